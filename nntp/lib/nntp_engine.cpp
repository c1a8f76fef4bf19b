// The command engine: connecting (plain, NNTPS, STARTTLS), status lines, multi-line data, writing,
// AUTHINFO and the reconnect after a cancel.
#include <cstring>
#include <string>

#include "core/error/last_error.h"
#include "core/line/dot_block.h"
#include "core/net/socket_api.h"
#include "core/net/socket_connect.h"
#include "core/net/socket_options.h"
#include "core/session/session_wait.h"
#include "nntp/lib/nntp_session.h"

namespace qs {
namespace {

constexpr SessionProfile kNewsProfile{
    .description = "Quillstream Network News Transfer Protocol Library",
    .serviceName = nullptr,
    .defaultPort = kNntpPortDefault,
    .allEvents = kNewsEventsAll,
    .checkEventMessage = true,
    .recordOptionsEarly = true,
    .releaseOnFailedConnect = true,
    .negativeTimeoutIsZero = true,
};

constexpr int kReplyStartTls = 382;
constexpr int kReplyAuthPass = 381;
constexpr int kReplyAuthCont = 350;
constexpr int kReplyCapabilities = 101;
constexpr int kReplyReader = 200;
constexpr int kReplyReaderNoPosting = 201;
// How a transit-mode server refuses a reader command: unknown (500), or not in this mode (401).
constexpr int kReplyUnknownCommand = 500;
constexpr int kReplyWrongMode = 401;
// A capability list longer than this is no list: the server is not believed.
constexpr std::size_t kCapabilityLines = 1024;

// Holds the session's socket notifications back while the engine waits for data itself, so a handler
// does not read the same bytes; what arrived meanwhile is posted again afterwards.
class QuietNotifications {
  public:
    explicit QuietNotifications(ClientHandle handle) : handle_(handle)
    {
        NewsSession *s = NewsTable().Lookup(handle);
        active_ = s != nullptr && s->notificationWindow != nullptr && !s->suspended;
        if (active_)
            NewsTable().SuspendEvents(handle, true);
    }
    ~QuietNotifications()
    {
        if (active_ && NewsTable().LookupUnchecked(handle_, false) != nullptr) {
            const ErrorCode error = GetErrorCode();
            NewsTable().SuspendEvents(handle_, false);
            SetErrorCode(error);
        }
    }
    QuietNotifications(const QuietNotifications &) = delete;
    QuietNotifications &operator=(const QuietNotifications &) = delete;

  private:
    ClientHandle handle_;
    bool active_ = false;
};

int Resynchronize(ClientHandle handle);

// A failed read or write: a cancel reconnects the session (and still reports the cancel), a time-out
// raises Timeout.
int WaitFailure(ClientHandle handle)
{
    const ErrorCode error = GetErrorCode();
    if (ErrorNumber(error) == qsErrorOperationCanceled)
        Resynchronize(handle);
    else if (ErrorNumber(error) == qsErrorOperationTimeout)
        NewsTable().RaiseEvent(handle, kEventTimeout, error);
    SetErrorCode(error);
    return -1;
}

// The next raw line of the connection: 1, or -1 (qsErrorConnectionClosed when it ends first). `s` is
// the session of `handle`; after a wait it is looked up again (null when a handler released it).
int ReadRawLine(ClientHandle handle, NewsSession *&s, std::string_view *line)
{
    if (s->peerClosed)
        return NewsFail(qsErrorConnectionClosed);
    // A long reply may never need a wait (the data keeps coming): the cancel is seen line by line too.
    if (s->cancel) {
        SetErrorCode(qsErrorOperationCanceled);
        return WaitFailure(handle);
    }
    // A line already received needs no wait, so nothing can run meanwhile.
    if (s->stream.BufferedLine(s->lines)) {
        *line = s->lines.Line();
        return 1;
    }
    if (s->lines.Error() != 0)
        return NewsFail(ErrorNumber(s->lines.Error()));
    int got;
    {
        QuietNotifications quiet(handle);
        s->state = kStateReading;
        s->blocking = true;
        got = s->stream.ReadLine(NewsLink(*s), s->lines);
        s = NewsTable().Lookup(handle);
        if (s == nullptr)
            return -1;
        s->blocking = false;
        s->state = kStateIdle;
    }
    if (got < 0) {
        if (s->lines.Error() != 0)
            return NewsFail(ErrorNumber(s->lines.Error()));
        return WaitFailure(handle);
    }
    if (got == 0) {
        // Also a TLS stream cut without close_notify: what came is not the whole reply.
        s->peerClosed = true;
        NewsTable().RaiseEvent(handle, kEventDisconnect, MakeErrorCode(qsErrorConnectionClosed));
        s = NewsTable().LookupUnchecked(handle, false);  // the handler may have released it
        return NewsFail(qsErrorConnectionClosed);
    }
    *line = s->lines.Line();
    return 1;
}

int WriteAll(ClientHandle handle, const std::string &bytes)
{
    NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    if (s->peerClosed)
        return NewsFail(qsErrorConnectionClosed);
    s->state = kStateWriting;
    s->blocking = true;
    const int result = s->stream.WriteWhole(NewsLink(*s), bytes.data(), static_cast<int>(bytes.size()));
    s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    s->blocking = false;
    s->state = kStateIdle;
    return result == 0 ? 0 : WaitFailure(handle);
}

// A connection that cannot go on: the session stays, closed, and says so on every later call.
int ServerGone(ClientHandle handle, std::uint32_t error = qsErrorConnectionClosed)
{
    NewsSession *s = NewsTable().Lookup(handle);
    if (s != nullptr) {
        s->stream = SecureStream();
        s->peerClosed = true;
    }
    return NewsFail(error);
}

// CAPABILITIES: 0 with what the server listed (`known` false when it does not know the command or
// answers something else), or -1.
int AskCapabilities(ClientHandle handle, bool *known, bool *modeReader)
{
    *known = *modeReader = false;
    NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    const ErrorCode before = GetErrorCode();
    s->replyCode = 0;
    const int reply = SendCommand(handle, "CAPABILITIES", "");
    s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    if (reply != kReplyCapabilities) {
        // A server older than RFC 3977 refuses it; only a reply that never came is a failure.
        if (s->replyCode == 0)
            return -1;
        SetErrorCode(before);
        return 0;
    }
    *known = true;
    s->multiLine = true;
    std::string_view line;
    std::size_t lines = 0;
    int got;
    while ((got = ReadDataLine(handle, s, &line)) > 0) {
        if (++lines > kCapabilityLines)
            return ServerGone(handle, qsErrorInvalidServerResponse);
        *modeReader = *modeReader || CapabilityNamed(line, "MODE-READER");
    }
    return got;
}

int SwitchToReader(ClientHandle handle)
{
    const int reply = SendCommand(handle, "MODE", "READER");
    if (reply < 0)
        return -1;
    return reply == kReplyReader || reply == kReplyReaderNoPosting ? 0 : NewsFail(qsErrorUnexpectedServerResponse);
}

// CAPABILITIES, and MODE READER when the server lists MODE-READER: 0 (`known` false for a server
// without CAPABILITIES), or -1. Asked again after STARTTLS and AUTHINFO, whose success may change the
// list (RFC 4642, RFC 4643).
int NegotiateReader(ClientHandle handle, bool *known)
{
    bool modeReader = false;
    if (AskCapabilities(handle, known, &modeReader) < 0)
        return -1;
    return modeReader ? SwitchToReader(handle) : 0;
}

bool StartSecure(NewsSession &s)
{
    const bool validate = (s.options & kNntpOptionNoValidation) == 0;
    if (!s.stream.StartTls(NewsLink(s), s.host.c_str(), s.security.Record(),
                           validate, s.trustFile.empty() ? nullptr : s.trustFile.c_str()))
        return false;
    s.lines = LineReader(LineEnd::CrLf, kNntpLineBytes);
    return true;
}

}  // namespace

int OpenNewsProtocol(ClientHandle handle)
{
    NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    if (s->implicitTls && !StartSecure(*s))
        return -1;
    s->replyPending = true;
    const int greeting = ReadReply(handle);
    if (greeting < 0)
        return -1;
    if (greeting != kReplyReader && greeting != kReplyReaderNoPosting)
        return NewsFail(qsErrorUnexpectedServerResponse);
    s = NewsTable().Lookup(handle);  // a Command handler may have released it
    if (s == nullptr)
        return -1;
    const bool transit = s->replyText.find("transit mode") != std::string::npos;
    bool known = false;
    if (NegotiateReader(handle, &known) != 0)
        return -1;
    s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    s->readerModeUnsure = transit && !known;
    if (!s->startTls)
        return 0;
    const int reply = SendCommand(handle, "STARTTLS", "");
    if (reply < 0)
        return -1;
    if (reply != kReplyStartTls)
        return NewsFail(qsErrorUnexpectedServerResponse);
    s = NewsTable().Lookup(handle);
    if (s == nullptr || !StartSecure(*s))
        return -1;
    return NegotiateReader(handle, &known);
}

namespace {

// After a cancel the connection is out of step: a new one takes its place, with the same TLS, the same
// login, the selected group and the current article. On failure the session stays closed.
int Resynchronize(ClientHandle handle)
{
    NewsSessions &table = NewsTable();
    NewsSession *s = table.LookupUnchecked(handle, false);
    if (s == nullptr || s->blocking)
        return -1;
    s->cancel = false;
    s->groups.clear();
    s->articles.clear();
    s->multiLine = s->endOfData = s->posting = s->groupListing = s->overviewListing = s->listingWalked =
        s->progress = false;
    s->pendingLine.clear();
    s->pendingOffset = 0;
    ws::sockaddr_in address{};
    int length = sizeof address;
    const bool known = sock::getpeername(s->socket, reinterpret_cast<ws::sockaddr *>(&address), &length) == 0;
    const HWND window = s->notificationWindow;
    const UINT message = s->socketMessage;
    if (window != nullptr)
        table.BindNotificationWindow(handle, nullptr, 0);
    s = table.Lookup(handle);
    s->stream = SecureStream();
    s->lines = LineReader(LineEnd::CrLf, kNntpLineBytes);
    sock::closesocket(s->socket);
    s->socket = sock::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    s->peerClosed = true;
    if (!known || s->socket == ws::INVALID_SOCKET || !SetNonBlocking(s->socket, true))
        return NewsFail(qsErrorConnectionClosed);
    s->blocking = true;
    const ConnectResult connected =
        ConnectWithin(s->socket, address, WaitLimit(s->timeout), SessionWaitCheck(table, handle));
    s = table.Lookup(handle);
    if (s == nullptr)
        return -1;
    s->blocking = false;
    if (connected != ConnectResult::kConnected || !SetNonBlocking(s->socket, false))
        return NewsFail(qsErrorConnectionClosed);
    s->peerClosed = false;
    const bool relogin = s->authenticated;
    s->authenticated = false;
    const std::string user = s->user, password = s->password, group = s->groupName;
    const std::int32_t article = s->currentArticle;
    if (OpenNewsProtocol(handle) != 0 || (relogin && NntpAuthenticate(handle, user.c_str(), password.c_str()) < 0))
        return ServerGone(handle);
    if (!group.empty() && SendCommand(handle, "GROUP", group) == 211 && StoreGroupNumbers(*table.Lookup(handle)) == 0) {
        s = table.Lookup(handle);
        const std::int32_t first = s->firstArticle, last = s->lastArticle;
        if (s->articleCount > 0) {
            s->currentArticle = article < first ? first : article > last ? last : article;
            s->currentSize = 0;
            SendCommand(handle, "STAT", std::to_string(s->currentArticle));
        }
    }
    if (window != nullptr)
        table.BindNotificationWindow(handle, window, message);
    return 0;
}

}  // namespace

NewsSessions &NewsTable()
{
    static NewsSessions table(kNewsProfile);
    return table;
}

SessionLibrary &NntpLibrary() { return NewsTable(); }

int NewsFail(std::uint32_t number)
{
    SetErrorCode(number);
    return -1;
}

SecureTransport NewsLink(NewsSession &session)
{
    const std::int32_t timeout = session.timeout != 0 ? session.timeout : session.multiLine ? 0 : kDefaultTimeout;
    return SecureTransport{session.socket, timeout, SessionWaitCheck(NewsTable(), session.handle), false};
}

namespace {

// A listing nobody will read on: the caller walked part of it itself (or walks it without events) and
// went on to something else, or cancelled it. An event-driven listing still running is not one.
bool ListingAbandoned(const NewsSession &s)
{
    return (s.groupListing || s.overviewListing) && !s.blocking &&
           (s.cancel || s.listingWalked || s.notificationWindow == nullptr);
}

// The rest of an abandoned listing is read and dropped, so the next command finds the connection in
// step; after a cancel the connection is replaced instead. 0, or -1 with the error.
int FinishAbandonedListing(ClientHandle handle)
{
    if (NewsTable().Lookup(handle)->cancel)
        return Resynchronize(handle);
    const int got = SkipData(handle);
    if (NewsSession *s = NewsTable().LookupUnchecked(handle, false); s != nullptr)
        s->groupListing = s->overviewListing = s->listingWalked = false;
    return got;
}

}  // namespace

NewsSession *StartNewsOperation(ClientHandle handle, bool allowMultiLine)
{
    if (NewsSession *s = NewsTable().Lookup(handle);
        s != nullptr && ListingAbandoned(*s) && FinishAbandonedListing(handle) != 0)
        return nullptr;
    NewsSession *s = static_cast<NewsSession *>(NewsTable().StartOperation(handle));
    if (s == nullptr)
        return nullptr;
    if (s->posting || s->retrieving || (s->multiLine && !allowMultiLine)) {
        SetErrorCode(qsErrorOperationInProgress);
        return nullptr;
    }
    return s;
}

void NewsSessions::CloseConnection(ClientSession &base)
{
    auto &session = static_cast<NewsSession &>(base);
    if (session.stream.Secure() && !session.peerClosed && session.socket != ws::INVALID_SOCKET) {
        SecureTransport link = NewsLink(session);
        link.check = {};  // the session is being released: its lookup no longer answers
        session.stream.Close(link);
    }
    SessionLibraryOf<NewsSession>::CloseConnection(base);
}

ClientHandle NntpConnect(const char *host, int port, int timeout, std::uint32_t options,
                         const NntpConnectSecurity *security, HWND window, UINT message)
{
    const bool implicit = (options & kNntpOptionSecure) != 0 || port == kNntpPortSecure;
    if (implicit && (options & kNntpOptionStartTls) != 0) {
        SetErrorCode(qsErrorInvalidParameter);
        return kNoHandle;
    }
    if (implicit) {
        options |= kNntpOptionSecure;
        if (port == 0)
            port = kNntpPortSecure;
    }
    NewsSessions &table = NewsTable();
    const ClientHandle handle = table.SessionConnect(host, port, timeout, options, window, message);
    if (handle == kNoHandle)
        return kNoHandle;
    NewsSession *s = table.Lookup(handle);
    s->host = host;
    s->port = port;
    s->implicitTls = implicit;
    s->startTls = (options & kNntpOptionStartTls) != 0;
    if (security != nullptr && security->options != nullptr) {
        s->security.Keep(*security->options);
    }
    if (security != nullptr && security->trustFile != nullptr)
        s->trustFile = security->trustFile;
    if (window != nullptr && !s->connected)
        return handle;  // the Connect notification finishes the opening
    if (OpenNewsProtocol(handle) != 0) {
        const ErrorCode error = GetErrorCode();
        table.ReleaseSession(handle);
        SetErrorCode(error);
        return kNoHandle;
    }
    return handle;
}

int NntpDisconnect(ClientHandle handle) { return NewsTable().SessionDisconnect(handle); }

int ReadReply(ClientHandle handle)
{
    NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    if (!s->replyPending)
        return s->replyCode;
    s->replyPending = false;
    s->multiLine = false;
    std::string_view line;
    if (ReadRawLine(handle, s, &line) < 0)
        return -1;
    StatusLine status;
    const ErrorCode parsed = ParseNntpReply(line, &status);
    if (parsed != 0) {
        SetErrorCode(parsed);
        return -1;
    }
    s->replyCode = status.code;
    s->replyText.assign(status.text);
    if (status.code == 450)
        s->authKind = 2;
    else if (status.code == 480)
        s->authKind = 1;
    const ErrorCode error = NntpReplyError(status.code);
    NewsTable().RaiseEvent(handle, kNewsEventCommand, error);
    if (error != 0) {
        SetErrorCode(error);
        return -1;
    }
    return status.code;
}

int SendCommand(ClientHandle handle, std::string_view word, std::string_view parameter)
{
    if (word.empty() || !NntpArgumentAllowed(word) || !NntpArgumentAllowed(parameter) ||
        word.size() + parameter.size() + 3 >= kNntpCommandBytes)
        return NewsFail(qsErrorInvalidParameter);
    NewsSession *s = StartNewsOperation(handle);
    if (s == nullptr)
        return -1;
    s->endOfData = false;
    s->pendingLine.clear();
    s->pendingOffset = 0;
    std::string line(word);
    if (!parameter.empty()) {
        line += ' ';
        line += parameter;
    }
    line += "\r\n";
    if (WriteAll(handle, line) != 0)
        return -1;
    s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    s->replyPending = true;
    const int reply = ReadReply(handle);
    s = NewsTable().LookupUnchecked(handle, false);  // a Command handler may have released it
    if (s == nullptr || !s->readerModeUnsure)
        return reply;
    s->readerModeUnsure = false;
    if (reply >= 0 || ErrorNumber(GetErrorCode()) != qsErrorInvalidCommand ||
        (s->replyCode != kReplyUnknownCommand && s->replyCode != kReplyWrongMode))
        return reply;
    return SwitchToReader(handle) == 0 ? SendCommand(handle, word, parameter) : -1;
}

int ReadDataLine(ClientHandle handle, std::string_view *line)
{
    NewsSession *s = NewsTable().Lookup(handle);
    return s == nullptr ? -1 : ReadDataLine(handle, s, line);
}

int ReadDataLine(ClientHandle handle, NewsSession *&s, std::string_view *line)
{
    if (!s->multiLine || s->endOfData)
        return 0;
    if (ReadRawLine(handle, s, line) < 0)
        return -1;
    if (!UnstuffLine(*line)) {
        s->multiLine = false;
        s->endOfData = true;
        return 0;
    }
    return 1;
}

int SkipData(ClientHandle handle)
{
    std::string_view line;
    int got;
    while ((got = ReadDataLine(handle, &line)) > 0) {
    }
    return got;
}

int NntpCommand(ClientHandle handle, const char *word, const char *parameter)
{
    return SendCommand(handle, word != nullptr ? word : "", parameter != nullptr ? parameter : "");
}

int NntpGetResultCode(ClientHandle handle) { return ReadReply(handle); }

int NntpGetResultString(ClientHandle handle, char *buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0) {
        SetErrorCode(qsErrorInvalidParameter);
        return 0;
    }
    if (ReadReply(handle) < 0 && NewsTable().Lookup(handle) == nullptr)
        return 0;
    const NewsSession *s = NewsTable().Lookup(handle);
    const std::size_t n = std::min(s->replyText.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, s->replyText.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int NntpSetMultiLine(ClientHandle handle, bool on)
{
    NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    s->multiLine = on;
    s->endOfData = false;
    return 0;
}

int NntpRead(ClientHandle handle, char *buffer, int capacity)
{
    NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    if (s->posting)
        return NewsFail(qsErrorOperationInProgress);
    if (buffer == nullptr || capacity < 0)
        return NewsFail(qsErrorInvalidParameter);
    if (capacity == 0)
        return 0;
    const bool block = s->multiLine;
    if (s->pendingOffset >= s->pendingLine.size()) {
        std::string_view line;
        int got;
        if (s->multiLine) {
            got = ReadDataLine(handle, s, &line);
        } else if (s->endOfData) {
            got = 0;
        } else {
            got = ReadRawLine(handle, s, &line);
        }
        if (got <= 0)
            return got;
        s->pendingLine.assign(line);
        s->pendingLine += "\r\n";
        s->pendingOffset = 0;
    }
    const std::size_t n = std::min(s->pendingLine.size() - s->pendingOffset, static_cast<std::size_t>(capacity));
    std::memcpy(buffer, s->pendingLine.data() + s->pendingOffset, n);
    s->pendingOffset += n;
    if (s->progress)
        s->copied += static_cast<std::uint32_t>(n);
    // Bytes taken into the buffers raise no socket notification: an asynchronous reader is told of them
    // (and of the block's end) here, or it would wait for data that has already come.
    ws::u_long waiting = 0;
    if (block && s->notificationWindow != nullptr &&
        (!s->multiLine || s->pendingOffset < s->pendingLine.size() || s->stream.HasBuffered() ||
         (sock::ioctlsocket(s->socket, ws::FIONREAD, &waiting) == 0 && waiting > 0)))
        NewsSessions::PostNotification(*s, ws::FD_READ);
    return static_cast<int>(n);
}

int NntpWrite(ClientHandle handle, const char *data, int size)
{
    if (data == nullptr || size <= 0)
        return NewsFail(qsErrorInvalidParameter);
    NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    std::string bytes;
    if (s->posting)
        s->stuffer.Take(std::string_view(data, static_cast<std::size_t>(size)), bytes);
    else
        bytes.assign(data, static_cast<std::size_t>(size));
    if (WriteAll(handle, bytes) != 0)
        return -1;
    s = NewsTable().Lookup(handle);
    if (s != nullptr && s->progress)
        s->copied += static_cast<std::uint32_t>(size);
    return size;
}

int NntpAuthenticate(ClientHandle handle, const char *user, const char *password)
{
    if (user == nullptr || *user == '\0')
        return NewsFail(qsErrorInvalidUserName);
    if (password == nullptr || *password == '\0')
        return NewsFail(qsErrorInvalidPassword);
    NewsSession *s = StartNewsOperation(handle);
    if (s == nullptr)
        return -1;
    if (s->authenticated)
        return NewsFail(qsErrorAlreadyAuthenticated);
    // Credentials never go to a server whose certificate failed, unless validation was turned off.
    if (s->stream.Secure() && !s->stream.CertificateTrusted())
        return NewsFail(qsErrorSecurityCertificate);
    int reply;
    if (s->authKind == 2) {
        reply = SendCommand(handle, "AUTHINFO", "SIMPLE");
        if (reply == kReplyAuthCont)
            reply = SendCommand(handle, user, password);
    } else {
        reply = SendCommand(handle, "AUTHINFO USER", user);
        if (reply == kReplyAuthPass)
            reply = SendCommand(handle, "AUTHINFO PASS", password);
    }
    if (reply < 0)
        return -1;
    s = NewsTable().Lookup(handle);
    s->authenticated = true;
    s->user = user;
    s->password = password;
    bool known = false;
    return NegotiateReader(handle, &known) == 0 ? reply : -1;
}

int NntpCancel(ClientHandle handle) { return NewsTable().SessionCancel(handle); }
int NntpIsBlocking(ClientHandle handle) { return NewsTable().SessionIsBlocking(handle); }
int NntpIsReadable(ClientHandle handle, int seconds, DWORD *count)
{
    return NewsTable().SessionIsReadable(handle, seconds, count);
}
int NntpGetTimeout(ClientHandle handle) { return NewsTable().SessionGetTimeout(handle); }
int NntpSetTimeout(ClientHandle handle, int seconds) { return NewsTable().SessionSetTimeout(handle, seconds); }
int NntpGetStatus(ClientHandle handle) { return NewsTable().SessionGetStatus(handle); }
int NntpRegisterEvents(ClientHandle handle, HWND window, UINT message, std::uint32_t mask)
{
    return window == nullptr ? NewsTable().ClearEvents(handle)
                             : NewsTable().SetEventWindow(handle, window, message, mask);
}

int NntpGetSecurityInfo(ClientHandle handle, SecurityInfo *info)
{
    NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    if (!s->stream.Secure())
        return NewsFail(qsErrorSecurityNotInitialized);
    return s->stream.Channel()->GetInfo(info) ? 0 : -1;
}

}  // namespace qs
