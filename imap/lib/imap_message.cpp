/*
 * Reads messages of the selected mailbox: single FETCH items such as size, UID, flags, date and
 * structure; header fields; whole sections; and ranged sections that are then handed out piece by
 * piece with ImapRead. FetchOne sends the FETCH and merges the kept replies for one message number
 * into an ImapFetch, and FetchSection wraps it with the transfer fields that ImapGetTransferStatus
 * reports from. ImapOpenMessage buffers the data in the session, and ImapRead drains it, posting
 * an FD_READ notification while bytes remain, until a read of 0 clears it. Header text is cached
 * per message and part so that repeated ImapGetHeaderValue calls fetch only once.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/clipboard/clipboard_text.h"
#include "core/error/last_error.h"
#include "core/net/socket_api.h"
#include "imap/lib/imap_session.h"
#include "platform/base/thread.h"

namespace qs {
namespace {

// Logged-in session whose message number lies in 1..info.messages; otherwise null, with the
// invalid-message-number error set for a bad number.
ImapSession *StartMessage(ClientHandle handle, std::uint32_t message)
{
    ImapSession *session = StartImap(handle, true);
    if (session == nullptr)
        return nullptr;
    if (message == 0 || message > session->info.messages) {
        SetErrorCode(qsErrorInvalidMessageNumber);
        return nullptr;
    }
    return session;
}

// FETCH of `items` for one message: the parsed data of the response for that number (other messages'
// updates that arrive meanwhile are left alone), viewing the session's kept responses. 0 or -1.
int FetchOne(ClientHandle handle, ImapSession **session, std::uint32_t message, std::string_view items,
             ImapFetch *fetch)
{
    // For message 7 and items "UID", this builds "7 (UID)".
    const std::string parameters = std::to_string(message) + " (" + std::string(items) + ")";
    // ImapKeep is given the number, so the kept FETCH replies are those for this message.
    if (RunCommand(handle, session, "FETCH", parameters, ImapKeep{"FETCH", message}) != kImapOk) {
        // A NO from a session that is still usable means the server refused this message, so it is
        // reported as a bad message number.
        if (*session != nullptr && !(*session)->broken && (*session)->lastType == kImapNo)
            SetErrorCode(qsErrorInvalidMessageNumber);
        return -1;
    }
    bool found = false;
    for (const ImapResponse &response : (*session)->untagged) {
        ImapUntagged head;
        if (!ParseUntagged(response, &head) || head.keyword != "FETCH" || head.number != message)
            continue;
        ImapFetch one;
        if (!ParseFetch(response, &one))
            return FailImap(qsErrorInvalidServerResponse);
        if (!found) {
            *fetch = std::move(one);
            found = true;
            continue;
        }
        // A server may split the items over several responses for the same message.
        fetch->hasFlags |= one.hasFlags;
        // Items that show up again in a later reply overwrite the earlier value; sections are
        // appended.
        if (one.hasFlags)
            fetch->flags = one.flags;
        if (one.hasUid)
            fetch->uid = one.uid, fetch->hasUid = true;
        if (one.hasSize)
            fetch->size = one.size, fetch->hasSize = true;
        if (one.hasStructure)
            fetch->structure = std::move(one.structure), fetch->hasStructure = true;
        if (!one.internalDate.empty())
            fetch->internalDate = one.internalDate;
        for (auto &section : one.sections)
            fetch->sections.push_back(std::move(section));
        for (auto &quoted : one.quotedSections)
            fetch->quotedSections.push_back(std::move(quoted));
    }
    if (!found)  // expunged by another client, or never there
        return FailImap(qsErrorInvalidMessageNumber);
    return 0;
}

// FETCH of `items` for one message of the selected mailbox: 0 or -1.
int FetchItems(ClientHandle handle, std::uint32_t message, std::string_view items, ImapFetch *fetch)
{
    ImapSession *session = StartMessage(handle, message);
    return session != nullptr ? FetchOne(handle, &session, message, items, fetch) : -1;
}

// Section text for BODY[...]: header flag, part 0 gives "HEADER" and part 3 gives "3.HEADER"; MIME
// flag, part 0 gives "HEADER" and part 3 gives "3.MIME"; neither flag, part 0 gives "" (the whole
// message) and part 3 gives "3". The header flag wins when both flags are set.
std::string SectionFor(std::uint32_t part, std::uint32_t flags)
{
    if (flags & kImapSectionHeader)
        return part == 0 ? "HEADER" : std::to_string(part) + ".HEADER";
    if (flags & kImapSectionMimeHeader)
        return part == 0 ? "HEADER" : std::to_string(part) + ".MIME";
    return part == 0 ? "" : std::to_string(part);
}

// The value of `field` in a header block, continuation lines joined with one blank.
bool FindHeaderField(std::string_view header, std::string_view field, std::string *value)
{
    // A trailing colon is dropped, so "Subject" and "Subject:" match alike, case-insensitively,
    // and only at the start of a line.
    if (!field.empty() && field.back() == ':')
        field.remove_suffix(1);
    const std::string wanted = UpperAscii(field) + ":";
    std::size_t at = 0;
    while (at < header.size()) {
        std::size_t end = header.find('\n', at);
        if (end == std::string_view::npos)
            end = header.size();
        // Including the colon in the match keeps "Subject" from matching "Subject-Extra:". Only
        // the first matching line is used.
        if (UpperAscii(header.substr(at, wanted.size())) == wanted) {
            value->clear();
            std::size_t i = at + wanted.size();
            for (;;) {
                while (i < end && (header[i] == ' ' || header[i] == '\t'))
                    ++i;
                for (; i < end; ++i)
                    if (header[i] != '\r')
                        value->push_back(header[i]);
                // A following line that starts with a blank continues the field: "Subject: Hi\r\n
                // there\r\n" gives "Hi there", with carriage returns dropped and each line's
                // leading blanks skipped.
                if (end + 1 >= header.size() || (header[end + 1] != ' ' && header[end + 1] != '\t'))
                    break;
                value->push_back(' ');
                i = end + 1;
                end = header.find('\n', i);
                if (end == std::string_view::npos)
                    end = header.size();
            }
            return true;
        }
        at = end + 1;
    }
    return false;
}

}  // namespace

namespace {

// FETCH of a section, or of `partial` ("<origin.count>") of it, with Progress while its literal comes.
int FetchSection(ClientHandle handle, std::uint32_t message, const char *section, bool peek, std::string_view partial,
                 std::string *data)
{
    // The section is put inside BODY[...] unquoted, so line breaks, blanks, parentheses and
    // brackets are refused.
    if (section == nullptr || data == nullptr || HasLineBreak(section) || std::strpbrk(section, " ()[]") != nullptr)
        return FailImap(qsErrorInvalidParameter);
    ImapSession *session = StartMessage(handle, message);
    if (session == nullptr)
        return -1;
    // The returned section is looked up by its upper-cased name and without the partial range.
    const std::string name = "BODY[" + UpperAscii(section) + "]";
    // The transfer fields are set before the FETCH so that ImapGetTransferStatus can report this
    // message as running while its literal arrives.
    session->transfer = ImapTransferStatus{message};
    session->startTick = GetTickCount();
    session->transferRunning = true;
    ImapFetch fetch;
    const int fetched =
        FetchOne(handle, &session, message,
                 (peek ? "BODY.PEEK[" : "BODY[") + std::string(section) + "]" + std::string(partial), &fetch);
    // Running is cleared on success and failure alike, whenever the session survived the command.
    if (session != nullptr)
        session->transferRunning = false;
    if (fetched < 0)
        return -1;
    const std::string_view *found = fetch.Section(name);
    // A section that is absent or has no data, such as NIL, counts as a missing part.
    if (found == nullptr || found->data() == nullptr)
        return FailImap(qsErrorInvalidMessagePart);
    data->assign(found->data(), found->size());
    // Once the data is in hand, total and copied both equal its size.
    session->transfer.total = session->transfer.copied = Figure(data->size());
    return 0;
}

}  // namespace

int ImapFetchSection(ClientHandle handle, std::uint32_t message, const char *section, bool peek, std::string *data)
{
    return FetchSection(handle, message, section, peek, {}, data);
}

// FETCHes `items` for `set`, both sent as written, and calls `each` once per FETCH reply in
// arrival order. Returns the number of replies passed on, including the one whose false return
// stopped the loop; a reply that fails to parse returns -1 even after earlier callbacks ran.
int ImapFetchMessages(ClientHandle handle, const char *set, const char *items,
                      const std::function<bool(const ImapFetch &)> &each)
{
    if (set == nullptr || items == nullptr || !each)
        return FailImap(qsErrorInvalidParameter);
    ImapSession *session = StartImap(handle, true);
    if (session == nullptr)
        return -1;
    ImapCommandLine line;
    if (!line.Raw(set) || !line.Raw(" (") || !line.Raw(items) || !line.Raw(")"))
        return FailImap(qsErrorInvalidParameter);
    if (RunCommand(handle, &session, "FETCH", line, ImapKeep{"FETCH"}) != kImapOk)
        return -1;
    int count = 0;
    for (const ImapResponse &response : session->untagged) {
        ImapUntagged head;
        ImapFetch fetch;
        if (!ParseUntagged(response, &head) || head.keyword != "FETCH")
            continue;
        if (!ParseFetch(response, &fetch))
            return FailImap(qsErrorInvalidServerResponse);
        ++count;
        if (!each(fetch))
            break;
    }
    return count;
}

long long ImapGetMessageSize(ClientHandle handle, std::uint32_t message)
{
    ImapFetch fetch;
    if (FetchItems(handle, message, "RFC822.SIZE", &fetch) < 0)
        return -1;
    // A FETCH that succeeded but carries no size is reported as a bad message number.
    return fetch.hasSize ? static_cast<long long>(fetch.size) : FailImap(qsErrorInvalidMessageNumber);
}

long long ImapGetMessageUid(ClientHandle handle, std::uint32_t message)
{
    ImapFetch fetch;
    if (FetchItems(handle, message, "UID", &fetch) < 0)
        return -1;
    return fetch.hasUid ? static_cast<long long>(fetch.uid) : FailImap(qsErrorInvalidMessageNumber);
}

int ImapGetMessageFlags(ClientHandle handle, std::uint32_t message, std::uint32_t *flags)
{
    if (flags == nullptr)
        return FailImap(qsErrorInvalidParameter);
    ImapFetch fetch;
    if (FetchItems(handle, message, "FLAGS", &fetch) < 0)
        return -1;
    if (!fetch.hasFlags)
        return FailImap(qsErrorInvalidMessageNumber);
    *flags = fetch.flags;
    // Returns 1, not 0, on success.
    return 1;
}

int ImapGetInternalDate(ClientHandle handle, std::uint32_t message, std::string *date)
{
    if (date == nullptr)
        return FailImap(qsErrorInvalidParameter);
    ImapFetch fetch;
    if (FetchItems(handle, message, "INTERNALDATE", &fetch) < 0)
        return -1;
    if (fetch.internalDate.empty())
        return FailImap(qsErrorInvalidMessageNumber);
    *date = fetch.internalDate;
    return 0;
}

int ImapGetBodyStructure(ClientHandle handle, std::uint32_t message, ImapBodyPart *structure)
{
    if (structure == nullptr)
        return FailImap(qsErrorInvalidParameter);
    ImapFetch fetch;
    if (FetchItems(handle, message, "BODYSTRUCTURE", &fetch) < 0)
        return -1;
    if (!fetch.hasStructure)
        return FailImap(qsErrorInvalidMessageNumber);
    *structure = std::move(fetch.structure);
    // Returns the number of parts counted by CountBodyParts in the structure.
    return static_cast<int>(CountBodyParts(*structure));
}

int ImapCountMessageParts(ClientHandle handle, std::uint32_t message)
{
    ImapBodyPart structure;
    return ImapGetBodyStructure(handle, message, &structure);
}

int ImapGetHeaderValue(ClientHandle handle, std::uint32_t message, std::uint32_t part, const char *field,
                       std::string *value)
{
    if (field == nullptr || *field == '\0' || value == nullptr)
        return FailImap(qsErrorInvalidParameter);
    ImapSession *session = StartMessage(handle, message);
    if (session == nullptr)
        return -1;
    // The cached header is reused only for the same message and part, and only while headerValid
    // is set.
    if (!session->headerValid || session->headerMessage != message || session->headerPart != part) {
        std::string header;
        // Fetched with peek, so reading a header does not set \Seen.
        if (ImapFetchSection(handle, message, SectionFor(part, part == 0 ? kImapSectionHeader : kImapSectionMimeHeader).c_str(),
                             true, &header) < 0)
            return -1;
        // The session is looked up again because the pointer held before the fetch may no longer
        // be valid.
        session = ImapTable().Lookup(handle);
        if (session == nullptr)
            return -1;
        session->headerText = std::move(header);
        session->headerMessage = message;
        session->headerPart = part;
        session->headerValid = true;
    }
    if (!FindHeaderField(session->headerText, field, value))
        return FailImap(qsErrorInvalidMessageHeader);
    // The length of the value, which may be 0 for a field that is present but empty.
    return static_cast<int>(value->size());
}

int ImapGetMessage(ClientHandle handle, std::uint32_t message, std::uint32_t part, std::string *data,
                   std::uint32_t sectionFlags)
{
    // kImapSectionPreview selects BODY.PEEK, which leaves \Seen unchanged.
    const bool peek = (sectionFlags & kImapSectionPreview) != 0;
    return ImapFetchSection(handle, message, SectionFor(part, sectionFlags).c_str(), peek, data);
}

long long ImapOpenMessage(ClientHandle handle, std::uint32_t message, std::uint32_t part, std::uint64_t offset,
                          long long length, std::uint32_t sectionFlags)
{
    // Offset and length must fit in 32 bits, and a length of -1 means to the end.
    if (length < -1 || offset > 0xFFFFFFFFu || length > 0xFFFFFFFFll)
        return FailImap(qsErrorInvalidParameter);
    // A range is asked for only where the caller gave one; to the end is the largest count IMAP has.
    std::string partial;
    // Offset 100 with length -1 asks for "<100.4294967295>"; offset 0 with length -1 asks for no
    // range; offset 0 with length 0 asks for "<0.0>".
    if (offset != 0 || length != -1)
        partial = "<" + std::to_string(offset) + "." + std::to_string(length == -1 ? 0xFFFFFFFFll : length) + ">";
    std::string data;
    const bool peek = (sectionFlags & kImapSectionPreview) != 0;
    if (FetchSection(handle, message, SectionFor(part, sectionFlags).c_str(), peek, partial, &data) < 0)
        return -1;
    ImapSession *session = ImapTable().Lookup(handle);
    if (session == nullptr)
        return -1;
    // The whole result stays in the session until ImapRead drains it or ImapCloseMessage drops it;
    // copied restarts at 0 for the reads.
    session->openData = std::move(data);
    session->openPosition = 0;
    session->openMessage = message;
    session->open = true;
    session->transfer.copied = 0;
    session->startTick = GetTickCount();
    // Posted, so that a handler that reads in OnRead does not nest.
    if (!session->openData.empty())
        ImapSessions::PostNotification(*session, ws::FD_READ);
    return static_cast<long long>(session->openData.size());
}

// Copies up to `capacity` bytes from the opened data. Once nothing remains, it clears the open
// message, sets the end-of-data error and returns 0.
int ImapRead(ClientHandle handle, char *buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return FailImap(qsErrorInvalidParameter);
    ImapSession *session = StartImap(handle);
    if (session == nullptr)
        return -1;
    if (!session->open)
        return FailImap(qsErrorEndofMessageData);
    // For 10 bytes left and a capacity of 4, this returns 4 and posts another read notification.
    const std::size_t count = std::min(session->openData.size() - session->openPosition, static_cast<std::size_t>(capacity));
    if (count == 0) {
        session->ClearMessage();
        SetErrorCode(qsErrorEndofMessageData);
        return 0;
    }
    std::memcpy(buffer, session->openData.data() + session->openPosition, count);
    session->openPosition += count;
    session->transfer.copied = static_cast<std::uint32_t>(session->openPosition);
    // The next notification is posted only while bytes remain, so the reader receives one
    // notification per chunk.
    if (session->openPosition < session->openData.size())
        ImapSessions::PostNotification(*session, ws::FD_READ);
    return static_cast<int>(count);
}

int ImapCloseMessage(ClientHandle handle)
{
    ImapSession *session = StartImap(handle);
    if (session == nullptr)
        return -1;
    session->ClearMessage();
    return 0;
}

int ImapStoreMessage(ClientHandle handle, std::uint32_t message, const char *fileName)
{
    std::string data;
    // Part 0 with flags 0 fetches the whole message without peek.
    if (ImapGetMessage(handle, message, 0, &data, 0) < 0)
        return -1;
    // A null or empty file name sends the message to the clipboard instead; empty data there is an
    // error.
    if (fileName == nullptr || *fileName == '\0') {
        if (data.empty())
            return FailImap(qsErrorInvalidBuffer);
        return PutOnClipboard(data) ? 0 : -1;
    }
    std::FILE *file = std::fopen(fileName, "wb");
    if (file == nullptr)
        return FailImap(qsErrorFileNotCreated);
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // fclose runs even after a short write, and either failure reports the write error.
    if (std::fclose(file) != 0 || !written)
        return FailImap(qsErrorFileWriteFailed);
    return 0;
}

// Fills `status` and derives elapsed seconds, bytes per second and seconds left from copied, total
// and startTick. Returns 1 while FetchSection is running a FETCH, 0 otherwise.
int ImapGetTransferStatus(ClientHandle handle, ImapTransferStatus *status)
{
    if (status == nullptr)
        return FailImap(qsErrorInvalidParameter);
    ImapSession *session = ImapTable().Lookup(handle);
    if (session == nullptr)
        return -1;
    *status = session->transfer;
    const DWORD elapsedMs = session->startTick != 0 ? GetTickCount() - session->startTick : 0;
    status->elapsed = elapsedMs / 1000;
    // Bytes per second: 50000 bytes copied in 2500 ms gives 20000.
    status->rate = elapsedMs > 0 ? static_cast<std::uint32_t>(1000ull * status->copied / elapsedMs) : 0;
    const std::uint32_t remaining = status->total > status->copied ? status->total - status->copied : 0;
    // With total 90000 and rate 20000, 40000 bytes remain, which is 2 seconds; bytes remaining at
    // a rate of 0 report 3600.
    status->left = remaining == 0 ? 0 : status->rate > 0 ? remaining / status->rate : 3600;
    return session->transferRunning ? 1 : 0;
}

}  // namespace qs
