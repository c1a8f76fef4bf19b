/*
 * The IMAP session engine: connecting and opening (greeting, optional STARTTLS, CAPABILITY),
 * sending tagged commands, reading responses and keeping the session state that responses change.
 * A command goes through RunCommand, which sends its first piece, sends each further literal piece
 * when the server asks to continue, feeds untagged responses to ImapSession::Apply and ends on the
 * completion bearing its own tag. ReadResponse parses buffered bytes with the session's reader and
 * refills the buffer from the stream only once it is drained. A handler may release the session
 * during any wait, so callers pass ImapSession** and check it again afterwards.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/error/last_error.h"
#include "core/net/socket_api.h"
#include "core/session/session_wait.h"
#include "imap/lib/imap_session.h"
#include "platform/base/window.h"

namespace qs {
namespace {

constexpr SessionProfile kImapProfile{
    .description = "Quillstream Internet Message Access Protocol Library",
    .serviceName = nullptr,
    .defaultPort = kImapPortDefault,
    .allEvents = kEventsCommon | kImapEventCommand | kImapEventProgress,
    .checkEventMessage = true,
    .unknownHostError = MakeErrorCode(qsErrorInvalidHostName),
    .releaseOnFailedConnect = true,
    .raiseWaitEvents = true,
};

// Builds the transport for one read, write or handshake from the socket and the current timeout,
// with a wait check bound to this handle.
SecureTransport Link(ImapSession &session, ClientHandle handle)
{
    return SecureTransport{session.socket, session.timeout, SessionWaitCheck(ImapTable(), handle), false};
}

// The session again after a wait: a handler may have released it meanwhile. A failed wait closes the
// connection of a session that is still there.
ImapSession *AfterWait(ClientHandle handle, bool failed)
{
    // The error is saved before anything else runs and set again at the end, so the caller sees
    // the failure of the wait and not what BreakSession or an event handler left.
    const ErrorCode error = GetErrorCode();
    ImapSession *session = ImapTable().Lookup(handle);
    if (session == nullptr)
        return nullptr;
    session->blocking = false;
    session->state = kStateIdle;
    if (!failed)
        return session;
    session->cancel = false;  // a cancel ends this wait only
    BreakSession(*session);
    const std::uint32_t number = ErrorNumber(error);
    // Timeouts and cancels also raise their event; its handler may release the session, so it is
    // looked up once more and may come back null.
    if (number == qsErrorOperationTimeout || number == qsErrorOperationCanceled) {
        ImapTable().RaiseEvent(handle, number == qsErrorOperationTimeout ? kEventTimeout : kEventCancel, 0);
        session = ImapTable().Lookup(handle);
    }
    SetErrorCode(error);
    return session;
}

// Words are split on single blanks and upper-cased, and empty words from doubled blanks are
// dropped: "imap4rev1  idle" gives IMAP4REV1 and IDLE.
std::vector<std::string> CapabilityTokens(std::string_view text)
{
    std::vector<std::string> tokens;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        if (!word.empty())
            tokens.push_back(UpperAscii(word));
        text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
    }
    return tokens;
}

bool ReadNumber(std::string_view text, std::uint32_t *value)
{
    // The number ends at the first blank or ']', e.g. "42 more" reads as 42.
    return ParseNumber32(text.substr(0, text.find_first_of(" ]")), value);
}

// The response code of a status response ("[UIDVALIDITY 42] ..."), as far as the session keeps it.
void ApplyCode(ImapSession &session, std::string_view text)
{
    // Text without a leading '[' or without a closing ']' carries no code and changes nothing.
    if (text.empty() || text[0] != '[')
        return;
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos)
        return;
    // From "[UIDVALIDITY 42] ok" the code is "UIDVALIDITY 42": name UIDVALIDITY, upper-cased so
    // case does not matter, and argument "42"; unknown names are ignored.
    std::string_view code = text.substr(1, close - 1);
    const std::size_t blank = code.find(' ');
    const std::string name = UpperAscii(code.substr(0, blank));
    const std::string_view argument = blank == std::string_view::npos ? std::string_view() : code.substr(blank + 1);
    if (name == "CAPABILITY")
        session.capabilities = CapabilityTokens(argument);
    else if (name == "PERMANENTFLAGS")
        session.info.permanentFlags = ParseFlagList(argument);
    else if (name == "READ-ONLY")
        session.readWrite = false;
    else if (name == "READ-WRITE")
        session.readWrite = true;
    else if (name == "UIDVALIDITY")
        ReadNumber(argument, &session.info.uidValidity);
    else if (name == "UIDNEXT")
        ReadNumber(argument, &session.info.uidNext);
    else if (name == "UNSEEN")
        ReadNumber(argument, &session.info.unseen);
}

// "A0001 OK text" or "* OK text": the type and the text after the status word.
int StatusType(std::string_view line, std::string_view *text)
{
    // The first word (the tag or "*") is skipped and the second compared without regard to case:
    // "A0003 no [ALERT] x" gives kImapNo and the text "[ALERT] x"; a line of one word gives
    // kImapUnknown.
    const std::size_t blank = line.find(' ');
    line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
    const std::size_t end = line.find(' ');
    const std::string word = UpperAscii(line.substr(0, end));
    *text = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
    if (word == "OK")
        return kImapOk;
    if (word == "NO")
        return kImapNo;
    if (word == "BAD")
        return kImapBad;
    return kImapUnknown;
}

bool Keeps(ImapKeep keep, const ImapResponse &response)
{
    // A keyword of "*" keeps every untagged response and an empty keyword none; otherwise the
    // keyword must match and a message of 0 matches any number.
    if (keep.keyword == "*")
        return true;
    ImapUntagged head;
    return !keep.keyword.empty() && ParseUntagged(response, &head) && head.keyword == keep.keyword &&
           (keep.message == 0 || head.number == keep.message);
}

void ReleaseFailed(ClientHandle handle)
{
    // The error of the failure is saved around the disconnect so that the caller of ImapConnect
    // still sees it.
    const ErrorCode error = GetErrorCode();
    ImapTable().SessionDisconnect(handle);
    SetErrorCode(error);
}

// Reads the greeting: only an untagged OK lets the session go on.
bool ReadGreeting(ClientHandle handle, ImapSession **session)
{
    ImapResponse greeting;
    if (ReadResponse(handle, session, &greeting) < 0)
        return false;
    std::string_view text;
    if (!greeting.Untagged() || StatusType(greeting.lines[0], &text) != kImapOk) {
        SetErrorCode(qsErrorUnexpectedServerResponse);
        return false;
    }
    // A response code in the greeting, such as a CAPABILITY list, is applied to the session.
    ApplyCode(**session, text);
    return true;
}

bool StartTls(ClientHandle handle, ImapSession &session)
{
    // Certificates are checked unless kOptionNoValidation is set; an empty trustFile is passed as
    // null.
    const bool validate = (session.options & kOptionNoValidation) == 0;
    return session.stream.StartTls(Link(session, handle), session.host.c_str(), session.security.Record(), validate,
                                   session.trustFile.empty() ? nullptr : session.trustFile.c_str());
}

// A command of the opening: a refusal is an unexpected response, an I/O error (a reset, a TLS alert) stays.
bool RunOpeningCommand(ClientHandle handle, ImapSession **session, std::string_view word)
{
    if (RunCommand(handle, session, word) == kImapOk)
        return true;
    const std::uint32_t number = ErrorNumber(GetErrorCode());
    // A NO or BAD answer, or a failure with no error number, becomes an unexpected server
    // response; any other error number is kept.
    if (number == qsErrorInvalidCommand || number == qsErrorCommandNotImplemented || number == 0)
        SetErrorCode(qsErrorUnexpectedServerResponse);
    return false;
}

}  // namespace

bool OpenSession(ClientHandle handle, ImapSession **session)
{
    const bool implicit = ((*session)->options & kImapOptionImplicit) != 0;
    // With implicit TLS the handshake comes before the greeting; otherwise STARTTLS follows the
    // greeting when kImapOptionSecure asks for it.
    if (implicit && !StartTls(handle, **session))
        return false;
    if (!ReadGreeting(handle, session))
        return false;
    if (!implicit && ((*session)->options & kImapOptionSecure) != 0) {
        if (!RunOpeningCommand(handle, session, "STARTTLS"))
            return false;
        // Nothing that came before the handshake may pass for what comes after it.
        (*session)->receivedStart = (*session)->receivedCount = 0;
        (*session)->reader = ImapResponseReader();
        (*session)->capabilities.clear();
        if (!StartTls(handle, **session))
            return false;
    }
    // CAPABILITY runs last on every path, so the list is read again over the secured stream after
    // STARTTLS cleared it.
    return RunOpeningCommand(handle, session, "CAPABILITY");
}

ImapSessions &ImapTable()
{
    static ImapSessions library(kImapProfile);
    return library;
}

SessionLibrary &ImapLibrary() { return ImapTable(); }

int FailImap(std::uint32_t number)
{
    SetErrorCode(number);
    return -1;
}

void ImapSession::ClearMessage()
{
    open = false;
    openMessage = 0;
    openData.clear();
    // shrink_to_fit asks for the memory of a large open message to be handed back, not just its
    // length reset.
    openData.shrink_to_fit();
    openPosition = 0;
    headerValid = false;
    headerText.clear();
}

void ImapSession::ClearMailbox()
{
    selected = false;
    readWrite = false;
    mailbox.clear();
    info = MailboxInfo();
    // cachedSize goes back to -1 here and whenever the message count changes.
    cachedSize = -1;
    ClearMessage();
}

void ImapSession::Apply(const ImapResponse &response)
{
    ImapUntagged head;
    if (!ParseUntagged(response, &head))
        return;
    const std::uint32_t n = head.number;
    if (head.hasNumber && head.keyword == "EXISTS") {
        info.messages = n;
        cachedSize = -1;
    } else if (head.hasNumber && head.keyword == "RECENT") {
        info.recent = n;
    } else if (head.hasNumber && head.keyword == "EXPUNGE") {
        // Every number above n moves down by one; what pointed at n is gone.
        if (n == 0 || n > info.messages)
            return;
        // E.g. with message 5 open, EXPUNGE 3 makes it message 4 while EXPUNGE 5 closes it; a
        // number of 0 or above the count is ignored.
        --info.messages;
        cachedSize = -1;
        if (headerValid && headerMessage == n)
            headerValid = false;
        else if (headerValid && headerMessage > n)
            --headerMessage;
        if (open && openMessage == n)
            ClearMessage();
        else if (open && openMessage > n)
            --openMessage;
    } else if (head.keyword == "FLAGS") {
        // Bits of kImapMessageFlags are masked out, so info.flags keeps only the bits outside that
        // set.
        info.flags = ParseFlagList(response.lines[0]) & ~kImapMessageFlags;
    } else if (head.keyword == "CAPABILITY") {
        std::string_view line = response.lines[0];
        // The fixed prefix is removed by its length, capped at the line's size so a short line
        // leaves an empty view.
        line.remove_prefix(std::min(line.size(), std::strlen("* CAPABILITY ")));
        capabilities = CapabilityTokens(line);
    } else if (!head.hasNumber) {
        // An untagged status without a number, such as "* OK [UIDNEXT 9] ...", passes its response
        // code to ApplyCode.
        std::string_view text;
        StatusType(response.lines[0], &text);
        ApplyCode(*this, text);
    }
}

void BreakSession(ImapSession &session)
{
    // A second call does nothing. Shutting down both directions (2) ends the stream, the mailbox
    // and login state are cleared, and StartImap turns a broken session away with
    // qsErrorNotConnected.
    if (session.broken)
        return;
    session.broken = true;
    if (session.socket != ws::INVALID_SOCKET)
        sock::shutdown(session.socket, 2);
    session.ClearMailbox();
    session.authenticated = false;
}

ImapSession *StartImap(ClientHandle handle)
{
    ImapSession *session = static_cast<ImapSession *>(ImapTable().StartOperation(handle));
    if (session == nullptr)
        return nullptr;
    if (session->broken) {
        SetErrorCode(qsErrorNotConnected);
        return nullptr;
    }
    return session;
}

// Checks run in order: connection, then login, then a selected mailbox when needSelected is true;
// each failure leaves its own error code and returns null.
ImapSession *StartImap(ClientHandle handle, bool needSelected)
{
    ImapSession *session = StartImap(handle);
    if (session == nullptr)
        return nullptr;
    if (!session->authenticated) {
        SetErrorCode(qsErrorAuthenticationRequired);
        return nullptr;
    }
    if (needSelected && !session->selected) {
        SetErrorCode(qsErrorMailboxNotSelected);
        return nullptr;
    }
    return session;
}

// Returns 1 with one whole response, or -1 with the error set; a parse failure also breaks the
// session.
int ReadResponse(ClientHandle handle, ImapSession **session, ImapResponse *response)
{
    for (;;) {
        ImapSession &s = **session;
        if (s.receivedStart < s.receivedCount) {
            std::size_t used = 0;
            const auto *bytes = reinterpret_cast<const std::uint8_t *>(s.received.get() + s.receivedStart);
            // Progress is raised only during a running transfer and only when this call took more
            // literal octets than before.
            const std::uint64_t before = s.reader.LiteralTaken();
            const ImapResponseReader::Result got = s.reader.Feed(ByteView(bytes, s.receivedCount - s.receivedStart), used);
            s.receivedStart += used;
            if (got == ImapResponseReader::Result::Failed) {
                SetErrorCode(s.reader.Error());
                BreakSession(s);
                return -1;
            }
            if (s.transferRunning && s.reader.LiteralTaken() != before) {
                s.transfer.total = Figure(s.reader.LiteralSize());
                s.transfer.copied = Figure(s.reader.LiteralTaken());
                // RaiseProgress may let a handler release the session, so the caller's pointer is
                // replaced and a null ends the read.
                if ((*session = RaiseProgress(handle)) == nullptr)
                    return -1;
            }
            if (got == ImapResponseReader::Result::Response) {
                *response = (*session)->reader.Take();
                return 1;
            }
            // Feed used some bytes without completing a response: the rest of the buffer is fed,
            // or more is read once it is empty.
            continue;
        }
        // A long response may never need a wait (the data keeps coming): the cancel is seen here too.
        if (StopIfCanceled(handle, session))
            return -1;
        // Every received byte has been fed, so the buffer starts over at 0 before the next read.
        s.receivedStart = s.receivedCount = 0;
        s.state = kStateReading;
        s.blocking = true;
        const int got = s.stream.Read(Link(s, handle), s.received.get(), static_cast<int>(kImapReceiveBytes));
        // A read of 0 octets means the peer closed and becomes qsErrorConnectionClosed; any result
        // of 0 or below counts as a failed wait.
        if (got == 0)
            SetErrorCode(qsErrorConnectionClosed);
        *session = AfterWait(handle, got <= 0);
        if (*session == nullptr || got <= 0)
            return -1;
        (*session)->receivedCount = static_cast<std::size_t>(got);
    }
}

int SendRaw(ClientHandle handle, ImapSession **session, std::string_view bytes)
{
    ImapSession &s = **session;
    s.state = kStateWriting;
    s.blocking = true;
    // WriteWhole's 0 is success here; anything else is a failed wait, which closes the connection
    // in AfterWait.
    const int sent = s.stream.WriteWhole(Link(s, handle), bytes.data(), static_cast<int>(bytes.size()));
    *session = AfterWait(handle, sent != 0);
    return *session != nullptr && sent == 0 ? 0 : -1;
}

// A literal (with the text after it) in pieces, so that an APPEND shows its progress and can be
// cancelled between them: 0, or -1 with the session closed.
int SendPiece(ClientHandle handle, ImapSession **session, std::string_view bytes)
{
    while (!bytes.empty()) {
        // Pieces are at most kImapLiteralPiece octets long.
        const std::string_view piece = bytes.substr(0, kImapLiteralPiece);
        if (SendRaw(handle, session, piece) < 0)
            return -1;
        bytes.remove_prefix(piece.size());
        // Progress, window messages and cancel checks run only while an APPEND is under way.
        if (!(*session)->appending)
            continue;
        ImapTransferStatus &transfer = (*session)->transfer;
        // copied grows by each piece but never past total; the sum is taken in 64 bits so it
        // cannot wrap.
        transfer.copied = std::min(transfer.total, Figure(std::uint64_t{transfer.copied} + piece.size()));
        if ((*session = RaiseProgress(handle)) == nullptr)
            return -1;
        // One waiting window message (a Cancel button's click, say) before the next piece.
        MSG message;
        if (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessage(&message);
            // The dispatched message may have released the session.
            if ((*session = ImapTable().Lookup(handle)) == nullptr)
                return -1;
        }
        if (StopIfCanceled(handle, session))
            return -1;
    }
    return 0;
}

int RunCommand(ClientHandle handle, ImapSession **session, std::string_view word, const ImapCommandLine &arguments,
               ImapKeep keep)
{
    // The command word must be one non-empty token without blanks or line breaks.
    if (word.empty() || HasLineBreak(word) || word.find(' ') != std::string_view::npos)
        return FailImap(qsErrorInvalidParameter);
    ImapSession *s = *session;
    // Tags run A0001 to A9999 and then wrap: after 9999 the counter goes back to 1, giving
    // "A0001"; eight bytes hold the tag and its NUL.
    s->tagCounter = s->tagCounter >= 9999 ? 1 : s->tagCounter + 1;
    char tag[8];
    std::snprintf(tag, sizeof tag, "A%04u", s->tagCounter);
    std::string first = std::string(tag) + ' ' + std::string(word);
    // The first piece follows the word unless it is empty and nothing else follows; with literals
    // it ends with their "{n}\r\n" announcement.
    if (!arguments.pieces[0].empty() || arguments.pieces.size() > 1)
        first += ' ' + arguments.pieces[0];
    // Only the first line is measured against kImapCommandBytes.
    if (first.size() > kImapCommandBytes)
        return FailImap(qsErrorInvalidParameter);
    // untagged holds the kept responses of this command only.
    s->untagged.clear();
    std::size_t untaggedCount = 0;
    std::uint64_t untaggedBytes = 0;
    std::size_t next = 1;
    // A command without literals ends with CRLF here; with literals the first piece already ends
    // with its announcement's CRLF.
    if (SendRaw(handle, session, arguments.pieces.size() == 1 ? first + "\r\n" : first) < 0)
        return -1;
    for (;;) {
        ImapResponse response;
        if (ReadResponse(handle, session, &response) < 0)
            return -1;
        s = *session;
        if (response.Continuation()) {
            if (next >= arguments.pieces.size()) {  // nothing of ours is waiting for it
                s->lastType = kImapContinue;
                SetErrorCode(qsErrorUnexpectedServerResponse);
                BreakSession(*s);
                return -1;
            }
            const std::string &piece = arguments.pieces[next++];
            // After the last piece a CRLF ends the command line.
            if (SendPiece(handle, session, piece) < 0 ||
                (next == arguments.pieces.size() && SendRaw(handle, session, "\r\n") < 0))
                return -1;
            s = *session;
            continue;
        }
        if (response.Untagged()) {
            const bool kept = Keeps(keep, response);
            untaggedBytes += kept ? response.Bytes() : 0;
            // Every untagged response counts toward kImapUntaggedResponses, but only kept ones
            // toward kImapUntaggedBytes; passing either limit breaks the session.
            if (++untaggedCount > kImapUntaggedResponses || untaggedBytes > kImapUntaggedBytes) {
                SetErrorCode(qsErrorOutOfBuffers);
                BreakSession(*s);
                return -1;
            }
            // Apply sees every untagged response, kept or not, so counts and codes stay current.
            s->Apply(response);
            if (kept)
                s->untagged.push_back(std::move(response));
            continue;
        }
        if (response.Tag() != tag) {  // a completion that is not ours: the server is out of step
            SetErrorCode(qsErrorUnexpectedServerResponse);
            BreakSession(*s);
            return -1;
        }
        std::string_view text;
        s->lastType = StatusType(response.lines[0], &text);
        s->resultText = text;
        ApplyCode(*s, text);
        if (next < arguments.pieces.size() && s->lastType == kImapOk) {  // OK before our literal went out
            SetErrorCode(qsErrorUnexpectedServerResponse);
            BreakSession(*s);
            return -1;
        }
        switch (s->lastType) {
        case kImapOk: SetErrorCode(0); return kImapOk;
        case kImapNo: return FailImap(qsErrorInvalidCommand);
        case kImapBad: return FailImap(qsErrorCommandNotImplemented);
        default: BreakSession(*s); return FailImap(qsErrorUnexpectedServerResponse);
        }
    }
}

int RunCommand(ClientHandle handle, ImapSession **session, std::string_view word, std::string_view raw, ImapKeep keep)
{
    ImapCommandLine line;
    // Raw text with CR, LF or NUL is refused before anything is sent.
    if (!line.Raw(raw))
        return FailImap(qsErrorInvalidParameter);
    return RunCommand(handle, session, word, line, keep);
}

ClientHandle ImapConnect(const char *host, int port, int timeout, std::uint32_t options,
                         const SecurityOptions *security, HWND window, UINT message, const char *trustFile)
{
    // A security block must state its own size, so a block of another layout is refused.
    if (timeout < 0 || port < 0 || port > 65535 || (security != nullptr && security->size != sizeof *security))
        return FailImap(qsErrorInvalidParameter);
    // Port kImapPortSecure forces implicit TLS, implicit TLS implies kImapOptionSecure, and port 0
    // picks kImapPortSecure or kImapPortDefault from the implicit option.
    if (port == kImapPortSecure)
        options |= kImapOptionImplicit;
    if (options & kImapOptionImplicit)
        options |= kImapOptionSecure;
    if (port == 0)
        port = (options & kImapOptionImplicit) ? kImapPortSecure : kImapPortDefault;
    // A timeout of 0 takes kDefaultTimeout, and every timeout is capped at kImapMaximumTimeout.
    timeout = std::min(timeout == 0 ? kDefaultTimeout : timeout, kImapMaximumTimeout);
    ImapSessions &table = ImapTable();
    const ClientHandle handle = table.SessionConnect(host, port, timeout, options, window, message);
    if (handle == kNoHandle)
        return kNoHandle;
    ImapSession *session = table.Lookup(handle);
    if (session == nullptr)
        return kNoHandle;
    session->options = options;
    session->timeout = timeout;
    session->host = host;
    session->trustFile = trustFile != nullptr ? trustFile : "";
    if (security != nullptr)
        session->security.Keep(*security);
    // The receive buffer is allocated without throwing; a failed allocation releases the new
    // session.
    session->received.reset(new (std::nothrow) char[kImapReceiveBytes]);
    if (session->received == nullptr) {
        SetErrorCode(qsErrorOutOfMemory);
        ReleaseFailed(handle);
        return kNoHandle;
    }
    if (window != nullptr) {
        // The Connect notification opens the session and raises Connect, also after a connection
        // that was made at once.
        if (session->connected)
            ImapSessions::PostNotification(*session, ws::FD_CONNECT);
        return handle;
    }
    // Without a window the session is opened here and the call blocks through greeting, TLS and
    // CAPABILITY.
    if (!OpenSession(handle, &session)) {
        ReleaseFailed(handle);
        return kNoHandle;
    }
    session->state = kStateIdle;
    return handle;
}

int ImapDisconnect(ClientHandle handle)
{
    ImapSessions &table = ImapTable();
    ImapSession *session = table.Lookup(handle);
    if (session == nullptr)
        return -1;
    // LOGOUT is sent only on a connected, unbroken session that is not blocking; the last error is
    // saved and set again so disconnecting does not change it.
    if (session->connected && !session->broken && !session->blocking) {
        session->state = kStateDisconnecting;
        const ErrorCode saved = GetErrorCode();
        // The stream is closed only after a successful LOGOUT and only when the session still
        // exists.
        if (RunCommand(handle, &session, "LOGOUT") >= 0 && session != nullptr)
            session->stream.Close(Link(*session, handle));
        SetErrorCode(saved);
    }
    return table.SessionDisconnect(handle);
}

int ImapCancel(ClientHandle handle) { return ImapTable().SessionCancel(handle); }
int ImapIsBlocking(ClientHandle handle) { return ImapTable().SessionIsBlocking(handle); }
int ImapGetTimeout(ClientHandle handle) { return ImapTable().SessionGetTimeout(handle); }
int ImapGetStatus(ClientHandle handle) { return ImapTable().SessionGetStatus(handle); }

int ImapRegisterEvents(ClientHandle handle, HWND window, UINT message, std::uint32_t mask)
{
    // A null window clears the event registration instead of setting one.
    return window == nullptr ? ImapTable().ClearEvents(handle)
                             : ImapTable().SetEventWindow(handle, window, message, mask);
}

int ImapSetTimeout(ClientHandle handle, int seconds)
{
    if (seconds < 0)
        return FailImap(qsErrorInvalidParameter);
    ImapSession *session = ImapTable().Lookup(handle);
    if (session == nullptr)
        return -1;
    session->timeout = std::min(seconds, kImapMaximumTimeout);
    return 0;
}

int ImapCommand(ClientHandle handle, const char *word, const char *parameters)
{
    if (word == nullptr)
        return FailImap(qsErrorInvalidParameter);
    ImapSession *session = StartImap(handle);
    if (session == nullptr)
        return -1;
    // Every untagged response of a command sent this way is kept for ImapGetUntagged.
    return RunCommand(handle, &session, word, parameters != nullptr ? parameters : "", ImapKeep{"*"});
}

int ImapGetResult(ClientHandle handle)
{
    ImapSession *session = ImapTable().Lookup(handle);
    return session != nullptr ? session->lastType : -1;
}

int ImapGetResultString(ClientHandle handle, char *buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return FailImap(qsErrorInvalidParameter);
    ImapSession *session = ImapTable().Lookup(handle);
    if (session == nullptr)
        return -1;
    // The text is cut to capacity - 1 characters and NUL-terminated: with capacity 4, "Done" comes
    // back as "Don" and the result is 3.
    const std::size_t length = std::min(session->resultText.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, session->resultText.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

int ImapGetUntagged(ClientHandle handle, std::vector<std::string> *lines)
{
    ImapSession *session = ImapTable().Lookup(handle);
    if (session == nullptr || lines == nullptr)
        return session == nullptr ? -1 : FailImap(qsErrorInvalidParameter);
    lines->clear();
    // Only the first line of each kept response is returned.
    for (const ImapResponse &response : session->untagged)
        lines->push_back(response.lines[0]);
    return static_cast<int>(lines->size());
}

bool ImapHasCapability(ClientHandle handle, const char *word)
{
    ImapSession *session = ImapTable().Lookup(handle);
    if (session == nullptr || word == nullptr)
        return false;
    // Words are compared upper-cased, as CapabilityTokens stores them, so the check ignores case.
    const std::string upper = UpperAscii(word);
    return std::find(session->capabilities.begin(), session->capabilities.end(), upper) != session->capabilities.end();
}

int ImapLogin(ClientHandle handle, int mechanism, const char *user, const char *password)
{
    ImapSession *session = StartImap(handle);
    if (session == nullptr)
        return -1;
    if (session->authenticated)
        return FailImap(qsErrorAlreadyAuthenticated);
    if (user == nullptr || *user == '\0')
        return FailImap(qsErrorInvalidUserName);
    if (password == nullptr || *password == '\0')
        return FailImap(qsErrorInvalidPassword);
    if (mechanism != 0)
        return FailImap(qsErrorInvalidAuthenticationType);
    // A server that announces LOGINDISABLED gets no LOGIN.
    if (ImapHasCapability(handle, "LOGINDISABLED"))
        return FailImap(qsErrorInvalidSecurityLevel);
    // Credentials never go to a server whose certificate failed, unless validation was turned off.
    if (session->stream.Secure() && !session->stream.CertificateTrusted())
        return FailImap(qsErrorSecurityCertificate);
    ImapCommandLine line;
    // User and password go out quoted with escapes, or as literals when they hold 8-bit octets.
    if (!line.String(user))
        return FailImap(qsErrorInvalidUserName);
    line.Raw(" ");
    if (!line.String(password))
        return FailImap(qsErrorInvalidPassword);
    // Clearing the list first is how the check after the OK tells whether the server sent a new
    // one.
    session->capabilities.clear();
    const int result = RunCommand(handle, &session, "LOGIN", line);
    if (result != kImapOk) {
        // Only a NO becomes qsErrorAuthenticationFailed, and only while the session still stands;
        // other failures keep their error.
        if (session != nullptr && !session->broken && session->lastType == kImapNo)
            SetErrorCode(qsErrorAuthenticationFailed);
        return -1;
    }
    session->authenticated = true;
    // Servers offer more once a user is logged in; the OK may have named them already.
    if (session->capabilities.empty() && RunCommand(handle, &session, "CAPABILITY") != kImapOk)
        return -1;
    // Success returns 1, unlike ImapSetTimeout and ImapAppendMessage, which return 0.
    return 1;
}

int ImapGetSecurityInfo(ClientHandle handle, SecurityInfo *info)
{
    ImapSession *session = ImapTable().Lookup(handle);
    if (session == nullptr)
        return -1;
    // Security details exist only for a secured stream; without one the call fails with
    // qsErrorInvalidParameter.
    if (info == nullptr || !session->stream.Secure())
        return FailImap(qsErrorInvalidParameter);
    return session->stream.Channel()->GetInfo(info) ? 0 : -1;
}

bool ImapCertificateTrusted(ClientHandle handle)
{
    ImapSession *session = ImapTable().Lookup(handle);
    return session != nullptr && session->stream.CertificateTrusted();
}

}  // namespace qs
