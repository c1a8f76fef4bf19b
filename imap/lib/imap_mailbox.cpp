/*
 * Carries out the mailbox-level IMAP operations for a client handle: selecting or examining,
 * leaving, creating, deleting, renaming, listing, searching and measuring mailboxes. Each public
 * call gets its session from StartImap or the handle table, builds an ImapCommandLine, and sends
 * it through RunCommand, which may set the session pointer to null. The session's selected,
 * mailbox and readWrite fields record the current selection and are checked before any command is
 * sent, so work that is already done is skipped. LIST, LSUB, SEARCH and FETCH replies are kept in
 * session->untagged by ImapKeep and parsed only after the tagged OK.
 */
#include <algorithm>

#include "core/error/last_error.h"
#include "imap/lib/imap_session.h"
#include "imap/lib/imap_utf7.h"

namespace qs {
namespace {

using Kind = ImapTokens::Kind;

// The logged-in session of a command on the mailbox `name`, whose encoded name starts `line`: null with
// the error stored (12302 for a name that cannot be sent).
ImapSession *StartOnMailbox(ClientHandle handle, const char *name, ImapCommandLine *line)
{
    ImapSession *session = StartImap(handle, false);
    // A null session passes through unchanged, keeping the error StartImap left; only a null name,
    // or one that line->Mailbox rejects, becomes the mailbox error.
    if (session != nullptr && (name == nullptr || !line->Mailbox(name))) {
        SetErrorCode(qsErrorInvalidMailbox);
        return nullptr;
    }
    return session;
}

// Selects `name` read-write or read-only; `force` sends the command even when that mailbox is
// already selected with the same access. Returns 0 for the cached case, RunCommand's result on
// success and -1 on failure.
int SelectAs(ClientHandle handle, const char *name, bool readOnly, bool force, MailboxInfo *info)
{
    ImapCommandLine line;
    ImapSession *session = StartOnMailbox(handle, name, &line);
    if (session == nullptr)
        return -1;
    // Nothing is sent when the same mailbox is already selected with the requested access; the
    // info stored at that selection is handed back instead.
    if (!force && session->selected && session->mailbox == name && session->readWrite == !readOnly) {
        if (info != nullptr)
            *info = session->info;
        return 0;
    }
    // A new SELECT leaves the old mailbox without expunging it.
    session->ClearMailbox();
    // Name and access are stored before the command is sent, and ClearMailbox runs first so it
    // does not wipe them.
    session->mailbox = name;
    session->readWrite = !readOnly;
    const int result = RunCommand(handle, &session, readOnly ? "EXAMINE" : "SELECT", line);
    if (result != kImapOk) {
        // RunCommand may have nulled the session; a live one is cleared so it does not claim a
        // half-done selection.
        if (session != nullptr)
            session->ClearMailbox();
        return -1;
    }
    session->selected = true;
    // info.readWrite reflects the access that was asked for, as 1 or 0.
    session->info.readWrite = session->readWrite ? 1 : 0;
    if (info != nullptr)
        *info = session->info;
    return result;
}

// Leaves the selected mailbox without expunging: UNSELECT, or EXAMINE of the same mailbox (which ends
// read-write access) followed by CLOSE, which then removes nothing.
int LeaveKeeping(ClientHandle handle, ImapSession **session)
{
    int result;
    if (ImapHasCapability(handle, "UNSELECT")) {
        result = RunCommand(handle, session, "UNSELECT");
    } else {
        // A read-only selection needs no EXAMINE first, because CLOSE expunges nothing there.
        if ((*session)->readWrite) {
            ImapCommandLine line;
            line.Mailbox((*session)->mailbox);
            // If the EXAMINE fails, the function returns before CLOSE and leaves the selection as
            // it was.
            if (RunCommand(handle, session, "EXAMINE", line) != kImapOk)
                return -1;
        }
        result = RunCommand(handle, session, "CLOSE");
    }
    // The selection is forgotten even when UNSELECT or CLOSE failed, as long as the session still
    // exists.
    if (*session != nullptr)
        (*session)->ClearMailbox();
    return result;
}

// Sends `word` with the encoded mailbox name as its only argument; returns -1 when the session or
// the name is refused.
int SimpleMailboxCommand(ClientHandle handle, const char *word, const char *name)
{
    ImapCommandLine line;
    ImapSession *session = StartOnMailbox(handle, name, &line);
    return session != nullptr ? RunCommand(handle, &session, word, line) : -1;
}

// Reads `keyword (attributes) delimiter name` from a LIST or LSUB reply, starting at the keyword
// token. Attribute atoms are ORed into entry->attributes, so `entry` must start with none set.
// Returns false on any other shape.
bool ParseListLine(const ImapResponse &response, ImapMailboxEntry *entry)
{
    ImapTokens tokens(response, 2);
    if (tokens.Next() != Kind::Atom || tokens.Next() != Kind::Open)
        return false;
    Kind kind;
    while ((kind = tokens.Next()) == Kind::Atom)
        entry->attributes |= FlagBit(tokens.Text());
    if (kind != Kind::Close)
        return false;
    kind = tokens.Next();
    // Only a one-character string becomes the delimiter; NIL, or a string of any other length,
    // leaves the entry's default in place.
    if (kind == Kind::String && tokens.Text().size() == 1)
        entry->delimiter = tokens.Text()[0];
    else if (kind != Kind::Nil && kind != Kind::String)
        return false;
    kind = tokens.Next();
    if (kind != Kind::String && kind != Kind::Atom)
        return false;
    if (!DecodeMailboxName(tokens.Text(), &entry->name))
        entry->name = tokens.Text();  // not modified UTF-7 after all: kept as the server wrote it
    return true;
}

// Fills `command` with `"reference" "pattern"`, each encoded.
bool ListArguments(const char *reference, const char *pattern, ImapCommandLine *line)
{
    std::string ref, pat;
    // A null or empty pattern becomes "%" and a null reference becomes "", so
    // ListArguments(nullptr, nullptr) lists the top level.
    const std::string_view patternText = pattern != nullptr && *pattern != '\0' ? pattern : "%";
    if (!EncodeMailboxName(reference != nullptr ? reference : "", &ref) || !EncodeMailboxName(patternText, &pat))
        return false;
    return line->String(ref) && line->Raw(" ") && line->String(pat);
}

// Adds RFC822.SIZE over every kept FETCH reply; replies that do not parse, or carry no size, add
// nothing.
long long SumSizes(const ImapSession &session)
{
    long long total = 0;
    for (const ImapResponse &response : session.untagged) {
        ImapFetch fetch;
        if (ParseFetch(response, &fetch) && fetch.hasSize)
            total += fetch.size;
    }
    return total;
}

// Total octets of the selected mailbox, fetched once and then served from cachedSize, where a
// negative value means not yet known. Returns -1 when the FETCH fails.
long long SelectedSize(ClientHandle handle, ImapSession **session)
{
    if ((*session)->cachedSize >= 0)
        return (*session)->cachedSize;
    // An empty mailbox answers 0 without a FETCH and leaves the cache unset.
    if ((*session)->info.messages == 0)
        return 0;
    if (RunCommand(handle, session, "FETCH", "1:* (RFC822.SIZE)", ImapKeep{"FETCH"}) != kImapOk)
        return -1;
    (*session)->cachedSize = SumSizes(**session);
    return (*session)->cachedSize;
}

}  // namespace

int ImapSelectMailbox(ClientHandle handle, const char *name, MailboxInfo *info)
{
    return SelectAs(handle, name, false, false, info);
}

int ImapExamineMailbox(ClientHandle handle, const char *name, MailboxInfo *info)
{
    return SelectAs(handle, name, true, false, info);
}

int ImapReselectMailbox(ClientHandle handle, MailboxInfo *info)
{
    ImapSession *session = StartImap(handle, true);
    if (session == nullptr)
        return -1;
    // The name is copied because SelectAs clears and reassigns session->mailbox, which would pull
    // the string out from under a pointer into it.
    const std::string name = session->mailbox;
    return SelectAs(handle, name.c_str(), !session->readWrite, true, info);
}

int ImapUnselectMailbox(ClientHandle handle, bool expunge)
{
    ImapSession *session = StartImap(handle, true);
    if (session == nullptr)
        return -1;
    // Without expunge the mailbox is left by UNSELECT, or by EXAMINE then CLOSE; with expunge a
    // plain CLOSE runs, which removes deleted messages from a read-write selection.
    if (!expunge)
        return LeaveKeeping(handle, &session);
    const int result = RunCommand(handle, &session, "CLOSE");
    if (session != nullptr)
        session->ClearMailbox();
    return result;
}

int ImapCreateMailbox(ClientHandle handle, const char *name) { return SimpleMailboxCommand(handle, "CREATE", name); }
int ImapSubscribeMailbox(ClientHandle handle, const char *name)
{
    return SimpleMailboxCommand(handle, "SUBSCRIBE", name);
}
int ImapUnsubscribeMailbox(ClientHandle handle, const char *name)
{
    return SimpleMailboxCommand(handle, "UNSUBSCRIBE", name);
}

int ImapDeleteMailbox(ClientHandle handle, const char *name)
{
    ImapSession *session = StartImap(handle, false);
    if (session == nullptr)
        return -1;
    // The selected mailbox is left without expunging before it is deleted. A null name goes on to
    // SimpleMailboxCommand, which reports the invalid-mailbox error.
    if (name != nullptr && session->selected && session->mailbox == name && LeaveKeeping(handle, &session) < 0)
        return -1;
    return SimpleMailboxCommand(handle, "DELETE", name);
}

int ImapRenameMailbox(ClientHandle handle, const char *oldName, const char *newName)
{
    ImapSession *session = StartImap(handle, false);
    if (session == nullptr)
        return -1;
    ImapCommandLine line;
    // Null names, identical names and names that cannot be encoded are all rejected before
    // anything is sent.
    if (oldName == nullptr || newName == nullptr || std::string_view(oldName) == newName || !line.Mailbox(oldName) ||
        !line.Raw(" ") || !line.Mailbox(newName))
        return FailImap(qsErrorInvalidMailbox);
    const bool wasSelected = session->selected && session->mailbox == oldName;
    // Captured before LeaveKeeping, which clears the session's selection state.
    const bool readOnly = !session->readWrite;
    if (wasSelected && LeaveKeeping(handle, &session) < 0)
        return -1;
    if (RunCommand(handle, &session, "RENAME", line) != kImapOk)
        return -1;
    // Returns 1 on success, whether or not the renamed mailbox had to be selected again.
    if (!wasSelected)
        return 1;
    // Renaming INBOX moves its messages and leaves INBOX in place.
    const bool inbox = UpperAscii(oldName) == "INBOX";
    return SelectAs(handle, inbox ? "INBOX" : newName, readOnly, true, nullptr) < 0 ? -1 : 1;
}

// Lists with LIST, or LSUB when kImapListSubscribed is set, into session->list and returns the
// entry count. Names starting with '.' need kImapListHidden; \Noselect entries need
// kImapListSubscribed or kImapListFolders.
int ImapListMailboxes(ClientHandle handle, const char *reference, const char *pattern, std::uint32_t listFlags)
{
    ImapSession *session = StartImap(handle, false);
    if (session == nullptr)
        return -1;
    ImapCommandLine line;
    if (!ListArguments(reference, pattern, &line))
        return FailImap(qsErrorInvalidParameter);
    // Cleared before the command, so a failed call leaves an empty list for ImapGetMailboxes.
    session->list.clear();
    const bool subscribed = (listFlags & kImapListSubscribed) != 0;
    const std::string_view keyword = subscribed ? "LSUB" : "LIST";
    if (RunCommand(handle, &session, keyword, line, ImapKeep{keyword}) != kImapOk)
        return -1;
    for (const ImapResponse &response : session->untagged) {
        ImapUntagged head;
        ImapMailboxEntry entry;
        // Untagged replies with any other keyword, such as EXISTS updates, are skipped; a
        // malformed matching reply fails the whole call.
        if (!ParseUntagged(response, &head) || head.keyword != keyword)
            continue;
        if (!ParseListLine(response, &entry)) {
            SetErrorCode(qsErrorInvalidServerResponse);
            return -1;
        }
        if (entry.name.starts_with('.') && (listFlags & kImapListHidden) == 0)
            continue;
        if ((entry.attributes & kImapFlagNoSelect) && (listFlags & (kImapListSubscribed | kImapListFolders)) == 0)
            continue;
        // More than kImapListEntries kept entries fails the call with out-of-buffers, leaving the
        // entries gathered so far in the list.
        if (session->list.size() >= kImapListEntries)
            return FailImap(qsErrorOutOfBuffers);
        session->list.push_back(std::move(entry));
    }
    return static_cast<int>(session->list.size());
}

int ImapGetMailboxes(ClientHandle handle, std::vector<ImapMailboxEntry> *entries)
{
    // Looks the handle up directly rather than through StartImap, and copies whatever the last
    // ImapListMailboxes left.
    ImapSession *session = ImapTable().Lookup(handle);
    if (session == nullptr)
        return -1;
    if (entries == nullptr)
        return FailImap(qsErrorInvalidParameter);
    *entries = session->list;
    return static_cast<int>(entries->size());
}

int ImapGetDelimiter(ClientHandle handle, const char *reference, std::string *delimiter)
{
    if (delimiter == nullptr)
        return FailImap(qsErrorInvalidParameter);
    ImapSession *session = StartImap(handle, false);
    if (session == nullptr)
        return -1;
    std::string ref;
    ImapCommandLine line;
    // A LIST with an empty mailbox name asks the server for the hierarchy delimiter of `reference`
    // without listing anything.
    if (!EncodeMailboxName(reference != nullptr ? reference : "", &ref) || !line.String(ref) || !line.Raw(" \"\""))
        return FailImap(qsErrorInvalidParameter);
    if (RunCommand(handle, &session, "LIST", line, ImapKeep{"LIST"}) != kImapOk)
        return -1;
    delimiter->clear();
    for (const ImapResponse &response : session->untagged) {
        ImapMailboxEntry entry;
        ImapUntagged head;
        // If several replies come back, the last one that parses wins; a NIL delimiter yields an
        // empty string, so the result is 0 or 1.
        if (ParseUntagged(response, &head) && head.keyword == "LIST" && ParseListLine(response, &entry))
            *delimiter = entry.delimiter != 0 ? std::string(1, entry.delimiter) : std::string();
    }
    return static_cast<int>(delimiter->size());
}

int ImapCheckMailbox(ClientHandle handle, std::uint32_t *messages, std::uint32_t *recent)
{
    ImapSession *session = StartImap(handle, true);
    if (session == nullptr)
        return -1;
    // The NOOP after CHECK gives the server a turn to report new counts, which are read from
    // session->info once both commands succeed.
    if (RunCommand(handle, &session, "CHECK") != kImapOk || RunCommand(handle, &session, "NOOP") != kImapOk)
        return -1;
    if (messages != nullptr)
        *messages = session->info.messages;
    if (recent != nullptr)
        *recent = session->info.recent;
    return 0;
}

// Runs SEARCH with `criteria` sent as written, optionally preceded by CHARSET. Every SEARCH reply
// adds its numbers to `numbers`; atoms that are not 32-bit numbers are skipped, and the count
// stops at kImapSearchNumbers without an error.
int ImapSearchMailbox(ClientHandle handle, const char *criteria, const char *charset,
                      std::vector<std::uint32_t> *numbers)
{
    if (criteria == nullptr || *criteria == '\0' || numbers == nullptr)
        return FailImap(qsErrorInvalidParameter);
    ImapSession *session = StartImap(handle, true);
    if (session == nullptr)
        return -1;
    ImapCommandLine line;
    if (charset != nullptr && *charset != '\0' && !(line.Raw("CHARSET ") && line.String(charset) && line.Raw(" ")))
        return FailImap(qsErrorInvalidParameter);
    if (!line.Raw(criteria))
        return FailImap(qsErrorInvalidParameter);
    if (RunCommand(handle, &session, "SEARCH", line, ImapKeep{"SEARCH"}) != kImapOk)
        return -1;
    numbers->clear();
    for (const ImapResponse &response : session->untagged) {
        ImapUntagged head;
        if (!ParseUntagged(response, &head) || head.keyword != "SEARCH")
            continue;
        ImapTokens tokens(response, 2);
        tokens.Next();  // SEARCH
        std::uint32_t n = 0;
        while (tokens.Next() == Kind::Atom)
            if (ParseNumber32(tokens.Text(), &n) && numbers->size() < kImapSearchNumbers)
                numbers->push_back(n);
    }
    return static_cast<int>(numbers->size());
}

long long ImapGetMailboxSize(ClientHandle handle, const char *name)
{
    ImapSession *session = StartImap(handle, false);
    if (session == nullptr)
        return -1;
    // A null or empty name, or the name of the selected mailbox, measures the current selection.
    const bool current = name == nullptr || *name == '\0' || (session->selected && session->mailbox == name);
    if (current) {
        if (!session->selected)
            return FailImap(qsErrorMailboxNotSelected);
        return SelectedSize(handle, &session);
    }
    // Another mailbox: looked at read-only, then the previous one selected again with its own access.
    const bool hadSelected = session->selected;
    const std::string previous = session->mailbox;
    const bool previousReadOnly = !session->readWrite;
    // The other mailbox is always examined read-only and forced, so no flags change while it is
    // measured.
    if (SelectAs(handle, name, true, true, nullptr) < 0)
        return -1;
    // SelectAs works on its own session pointer, so the pointer is fetched again before
    // SelectedSize uses it.
    session = ImapTable().Lookup(handle);
    const long long size = SelectedSize(handle, &session);
    // Saved because the restoring select or leave below can overwrite the error that SelectedSize
    // set.
    const ErrorCode error = GetErrorCode();
    int back;
    // A mailbox selected before the call is selected again with its own access; otherwise the
    // examined one is left without expunging.
    if (hadSelected) {
        back = SelectAs(handle, previous.c_str(), previousReadOnly, true, nullptr);
    } else {
        session = ImapTable().Lookup(handle);
        back = session != nullptr ? LeaveKeeping(handle, &session) : -1;
    }
    // A failure to restore the selection also returns -1, even though the size was obtained.
    if (size < 0 || back < 0) {
        if (size < 0)
            SetErrorCode(error);
        return -1;
    }
    return size;
}

// The count of the selected mailbox as session->info holds it now; -1 when StartImap fails.
long long ImapGetMessageCount(ClientHandle handle)
{
    ImapSession *session = StartImap(handle, true);
    return session != nullptr ? static_cast<long long>(session->info.messages) : -1;
}

int ImapGetMailboxInfo(ClientHandle handle, MailboxInfo *info)
{
    ImapSession *session = StartImap(handle, true);
    if (session == nullptr)
        return -1;
    if (info == nullptr)
        return FailImap(qsErrorInvalidParameter);
    *info = session->info;
    return 0;
}

}  // namespace qs
