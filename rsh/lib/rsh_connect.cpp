// rexec, rsh and rlogin connections: the arguments of each service checked and turned into the three
// start-up fields, the connection, and the start-up exchange (with the error channel when asked for).
#include <cstring>
#include <string>
#include <string_view>

#include "core/error/last_error.h"
#include "core/net/blocking_flags.h"
#include "core/net/host_port.h"
#include "core/net/network_error.h"
#include "core/net/socket_api.h"
#include "rsh/lib/rsh_engine.h"
#include "rsh/lib/rsh_error_channel.h"
#include "rsh/lib/rsh_startup.h"

namespace qs {
namespace rsh {
namespace {

// One service's connection request. first, second and last are the three start-up fields in
// sending order: user, password and command for rexec; user, user and command for rsh; user, user
// and terminal field for rlogin.
struct Request {
    int port = 0;
    std::uint32_t options = 0;
    bool rexec = false;
    std::string first, second, last;
};

// A null pointer reads as an empty view, so a null host, user or command fails the same emptiness
// checks as an empty string.
std::string_view Text(const char *text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

// Stores the error for the caller and returns the no-handle value, so every rejection is a single
// return statement.
ClientHandle Fail(ErrorCode error)
{
    SetErrorCode(error);
    return kNoHandle;
}

// Shared by RshExecute and RshLogin once their arguments are checked. It connects, copies the
// request onto the session, and runs the start-up exchange now for a blocking call, or later on
// the Connect notification when a window is given.
ClientHandle Connect(const char *host, int timeout, const Request &request, HWND window, UINT message)
{
    // An empty host or one longer than kMaxHostText is rejected before any socket is made.
    if (Text(host).empty() || std::strlen(host) > kMaxHostText)
        return Fail(MakeErrorCode(qsErrorInvalidHostName));
    Library &library = TheLibrary();
    // The message is passed only along with a window; without a window, 0 is passed and the
    // connection is blocking.
    const ClientHandle handle =
        library.SessionConnect(host, request.port, timeout, request.options, window, window != nullptr ? message : 0);
    // SessionConnect has already stored its error, so it is passed on as is.
    if (handle == kNoHandle)
        return kNoHandle;
    // Both this path and the notification path rely on the start-up fields being on the session
    // before the exchange runs.
    RshSession *session = library.Lookup(handle);
    session->first = request.first;
    session->second = request.second;
    session->last = request.last;
    session->rexec = request.rexec;
    if (window != nullptr)
        return handle;  // the exchange runs on the Connect notification
    // A blocking session counts as connecting until the exchange succeeds, so it is not reported
    // connected before the server's verdict.
    session->connected = false;
    session->state = kStateConnecting;
    if (const ErrorCode error = library.Handshake(handle); error != 0) {
        // A failed exchange releases the session, so the caller gets only an error, never a
        // half-open handle.
        library.ReleaseSession(handle);
        return Fail(error);
    }
    // The exchange waits in a loop, so the session can be gone by now; it is looked up again
    // instead of reusing the old pointer.
    if ((session = library.Lookup(handle)) == nullptr)
        return kNoHandle;
    session->connected = true;
    session->state = kStateIdle;
    return handle;
}

// Sends all of `bytes` before the deadline.
ErrorCode SendAll(ClientHandle handle, ws::SOCKET socket, std::string_view bytes, std::uint64_t deadline)
{
    // send may take only part of the bytes. The loop drops what was sent and waits for writability
    // again, until every byte is sent or the deadline or an error stops it.
    while (!bytes.empty()) {
        if (const ErrorCode error = WaitUntil(handle, socket, kSocketWritable, deadline); error != 0)
            return error;
        const int sent = sock::send(socket, bytes.data(), static_cast<int>(bytes.size()), 0);
        if (sent < 0)
            return StoreNetworkError(ws::WSAECONNRESET);
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return 0;
}

}  // namespace

// Handshake is the only way into Exchange. It makes sure the exchange runs at most once per
// session and keeps window notifications out while it runs.
ErrorCode Library::Handshake(ClientHandle handle)
{
    RshSession *session = Lookup(handle);
    if (session == nullptr)
        return GetErrorCode();
    // Exchange sets handshakeDone at its start, so a second call fails here even if the first one
    // failed.
    if (session->handshakeDone)
        return MakeErrorCode(qsErrorAlreadyAuthenticated);
    HWND window = session->notificationWindow;
    // The notification window is detached during the exchange, so no Read or Close event of this
    // session can arrive before its Connect.
    if (window != nullptr && BindNotificationWindow(handle, nullptr, 0) != 0)
        return GetErrorCode();
    const bool pumpWasOff = SetBlockingPumpDisabled(window != nullptr);
    ErrorCode error = Exchange(handle);
    SetBlockingPumpDisabled(pumpWasOff);
    // The window is reattached whenever the session still exists, even after a failed exchange. An
    // error from reattaching replaces only a successful result, never the exchange's own error.
    if (window != nullptr && Lookup(handle) != nullptr && BindNotificationWindow(handle, window, kSocketMessage) != 0 &&
        error == 0)
        error = GetErrorCode();
    return error;
}

// The start-up exchange runs blocking under one deadline. It opens the error-channel listener if
// asked, sends the request, then reads the server's verdict while, in the same loop, taking the
// server's connection back.
ErrorCode Library::Exchange(ClientHandle handle)
{
    RshSession *session = Lookup(handle);
    session->handshakeDone = true;
    session->blocking = true;
    const ws::SOCKET socket = session->socket;
    const std::uint64_t deadline = DeadlineAfter(session->timeout);
    ErrorChannelListener listener;
    ErrorCode error = 0;
    if ((session->options & kRshOptionErrorChannel) != 0)
        error = listener.Open(socket, (session->options & kRshOptionReservedPort) != 0);
    const bool rexec = session->rexec;
    if (error == 0)
        error = SendAll(handle, socket,
                        StartupRequest(listener.PortText(), session->first, session->second, session->last), deadline);

    // The server connects back before it answers, but one that gives up says so (or closes) on the main
    // connection at once: both are watched, so that verdict does not wait for the time-out.
    StartupReply reply;
    ws::SOCKET accepted = ws::INVALID_SOCKET;
    // A connection back is awaited only if a listener was opened and the request was sent without
    // error.
    bool awaitingBack = error == 0 && listener.socket() != ws::INVALID_SOCKET;
    char bytes[kMaxRefusalText];
    const auto gaveUp = [&reply] {
        return reply.state() == StartupReply::State::kRefused || reply.state() == StartupReply::State::kClosed;
    };
    // The loop ends on an error, on a refusal or close, or once the verdict is done and no
    // connection back is still awaited.
    while (error == 0 && !gaveUp() && (!reply.Done() || awaitingBack)) {
        // Once the verdict accepted, what follows on the main connection is the command's output: it stays.
        const bool readingVerdict = !reply.Done();
        ws::SOCKET watched[2];
        std::size_t count = 0;
        // The main socket always goes first and the listener last. While both are watched, count
        // is 2, bit 0 is the main socket and bit 1 the listener; after the verdict, count is 1 and
        // bit 0 is the listener.
        if (readingVerdict)
            watched[count++] = socket;
        if (awaitingBack)
            watched[count++] = listener.socket();
        int ready = 0;
        if ((error = WaitReadableUntil(handle, std::span(watched, count), deadline, &ready)) != 0)
            break;
        if (readingVerdict && (ready & 1) != 0) {
            // Only the bytes the reply still wants are requested, so no command output that
            // follows the verdict is read off the stream.
            const int got = sock::recv(socket, bytes, static_cast<int>(reply.Wanted()), 0);
            if (got < 0)
                error = StoreNetworkError(ws::WSAECONNRESET);
            else if (got == 0)
                reply.End();
            else
                reply.Feed(std::span(reinterpret_cast<const std::uint8_t *>(bytes), static_cast<std::size_t>(got)));
        }
        // This tests the listener's bit through count - 1, because the listener is always the last
        // socket watched.
        if (error == 0 && awaitingBack && (ready & (1 << (count - 1))) != 0) {
            error = listener.Take(&accepted);
            // If a stranger's connection was closed, accepted is invalid and the wait goes on.
            // Once the server's connection is taken, the wait ends.
            awaitingBack = accepted == ws::INVALID_SOCKET;
        }
    }
    // If the session survived, the error channel's socket now belongs to it and is closed with the
    // session. If the session is gone, the socket is closed here so it does not leak.
    if ((session = Lookup(handle)) != nullptr) {
        session->blocking = false;
        session->errorSocket = accepted;
    } else if (accepted != ws::INVALID_SOCKET) {
        sock::closesocket(accepted);
    }
    // Once the server has said no, a stall or a reset in its message does not change the verdict.
    if (reply.state() == StartupReply::State::kRefusing || reply.state() == StartupReply::State::kRefused)
        return MakeErrorCode(qsErrorAuthenticationFailed);
    if (error != 0)
        return error;
    // A close before any verdict counts as a refused login for rexec and as a closed connection
    // for rsh and rlogin.
    if (reply.state() == StartupReply::State::kClosed)
        return MakeErrorCode(rexec ? qsErrorAuthenticationFailed : qsErrorConnectionClosed);
    return 0;
}

}  // namespace rsh

ClientHandle RshExecute(const char *host, int port, int timeout, std::uint32_t options, const char *user,
                        const char *password, const char *command, HWND window, UINT message)
{
    using namespace rsh;
    // Argument checks come before any socket is created, so a bad call costs no connection.
    if (Text(host).empty())
        return Fail(MakeErrorCode(qsErrorInvalidHostName));
    // The rlogin port is rejected here because Login is the call that reaches it.
    if (port == kRshPortLogin || port < 0 || port > 0xFFFF)
        return Fail(MakeErrorCode(qsErrorInvalidServicePort));
    if (Text(user).empty())
        return Fail(MakeErrorCode(qsErrorInvalidUserName));
    Request request;
    // A null password selects rsh. A non-null but empty password is not treated as rsh; it is
    // rejected just below.
    request.rexec = password != nullptr;
    if (request.rexec) {
        // A password sent to rshd would be taken for the remote user's name.
        if (port == kRshPortShell)
            return Fail(MakeErrorCode(qsErrorInvalidServicePort));
        if (*password == '\0')
            return Fail(MakeErrorCode(qsErrorInvalidPassword));
        request.port = port != 0 ? port : kRshPortExec;
        // rexecd accepts a client from any port, so no reserved local port is bound, and the error
        // channel's listener does not need one either.
        request.options = options & ~kRshOptionReservedPort;
        request.second = password;
    } else {
        // The rexec port without a password gets the password error, since that is what the call
        // lacks.
        if (port == kRshPortExec)
            return Fail(MakeErrorCode(qsErrorInvalidPassword));
        request.port = port != 0 ? port : kRshPortShell;
        // rsh always binds a reserved local port, so PrepareSocket binds one and any error channel
        // listens on one too.
        request.options = options | kRshOptionReservedPort;
        request.second = user;
    }
    request.first = user;
    request.last = Text(command);
    if (request.last.empty())
        return Fail(MakeErrorCode(qsErrorInvalidCommand));
    // Every field is checked by kind before connecting; the first field that fails decides the
    // error.
    for (auto [kind, text] : {std::pair{FieldKind::kUser, std::string_view(request.first)},
                              std::pair{FieldKind::kPassword, std::string_view(request.second)},
                              std::pair{FieldKind::kCommand, std::string_view(request.last)}}) {
        if (const ErrorCode error = CheckField(kind, text); error != 0)
            return Fail(error);
    }
    return Connect(host, timeout, request, window, message);
}

ClientHandle RshLogin(const char *host, int port, int timeout, std::uint32_t options, const char *user,
                      const char *terminal, HWND window, UINT message)
{
    using namespace rsh;
    if (Text(host).empty())
        return Fail(MakeErrorCode(qsErrorInvalidHostName));
    if (port < 0 || port > 0xFFFF)
        return Fail(MakeErrorCode(qsErrorInvalidServicePort));
    if (Text(user).empty())
        return Fail(MakeErrorCode(qsErrorInvalidUserName));
    if (ErrorCode error = CheckField(FieldKind::kUser, Text(user)); error != 0)
        return Fail(error);
    if (ErrorCode error = CheckField(FieldKind::kTerminal, Text(terminal)); error != 0)
        return Fail(error);
    Request request;
    // Port 0 means the rlogin port. Any other port up to 0xFFFF is used as given, unlike Execute,
    // which rejects some service ports.
    request.port = port != 0 ? port : kRshPortLogin;
    // rlogind trusts (and answers) only a client on a reserved port; the error channel is rsh's alone.
    request.options = (options | kRshOptionReservedPort) & ~kRshOptionErrorChannel;
    request.first = user;
    request.second = user;
    request.last = TerminalField(Text(terminal));
    return Connect(host, timeout, request, window, message);
}

}  // namespace qs
