// The remote command library's session library and the operations that are the common pattern's.
#include "rsh/lib/rsh_library.h"

#include <algorithm>
#include <chrono>

#include "core/error/last_error.h"
#include "core/net/host_port.h"
#include "core/net/network_error.h"
#include "core/net/socket_api.h"
#include "core/session/session_wait.h"
#include "rsh/lib/rsh_engine.h"

namespace qs {
namespace rsh {
namespace {

// The session library settings for this protocol. Hosts that cannot be resolved report the invalid
// host name error, and a failed connect releases its session.
constexpr SessionProfile kRshProfile{
    .description = "Quillstream Remote Command Library",
    .serviceName = nullptr,  // the port is chosen by RshExecute and RshLogin
    .checkEventMessage = true,
    .unknownHostError = MakeErrorCode(qsErrorInvalidHostName),
    .recordOptionsEarly = true,  // PrepareSocket reads them
    .releaseOnFailedConnect = true,
    .negativeTimeoutIsZero = true,
};

}  // namespace

Library::Library() : SessionLibraryOf<RshSession>(kRshProfile) {}

// A single library for the whole process, created the first time it is asked for.
Library &TheLibrary()
{
    static Library library;
    return library;
}

// Tries ports 1023 down to 513, a total of 511 ports, and keeps the first bind that works. Ports
// that are busy or unavailable are skipped, and any other bind error ends the search at once.
int BindReservedPort(ws::SOCKET socket, std::uint32_t address)
{
    // No address reuse: on this platform it lets a bind succeed over a connection in TIME_WAIT, and the
    // connect then fails for the same four-tuple; a port in that state is skipped instead.
    for (int port = kFirstReservedPort; port >= kLastReservedPort; --port) {
        const ws::sockaddr_in local = InetAddress(address, sock::htons(static_cast<ws::u_short>(port)));
        if (sock::bind(socket, reinterpret_cast<const ws::sockaddr *>(&local), sizeof local) == 0)
            return port;
        const int error = sock::WSAGetLastError();
        if (error != ws::WSAEADDRINUSE && error != ws::WSAEADDRNOTAVAIL) {
            StoreNetworkError(ws::WSAEACCES);
            return -1;
        }
    }
    // Reached only when every port in the range was busy or unavailable.
    SetErrorCode(qsErrorAddressInUse);
    return -1;
}

// A deadline is an absolute steady-clock millisecond count, for example now + 20000 for 20
// seconds. Zero or a negative number of seconds gives 0, meaning no deadline.
std::uint64_t DeadlineAfter(std::int32_t seconds)
{
    if (seconds <= 0)
        return 0;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint64_t>(now.count()) + static_cast<std::uint64_t>(seconds) * 1000u;
}

namespace {

// What is left until `deadline` as a wait limit: 0 once it passed.
std::uint32_t LimitUntil(std::uint64_t deadline)
{
    if (deadline == 0)
        return kWaitForever;
    const auto now = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    // The remaining time is capped below kWaitForever, so a far-off deadline is never read as an
    // endless wait. For a deadline 1500 ms away, the limit is 1500.
    return now >= deadline ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(deadline - now, kWaitForever - 1));
}

// 0 when `ready` (a wait's result) says something is ready, else the error.
ErrorCode WaitOutcome(int ready)
{
    // A negative wait result has already stored its error; a result of 0 means the limit ran out.
    if (ready < 0)
        return GetErrorCode();
    return ready == 0 ? MakeErrorCode(qsErrorOperationTimeout) : 0;
}

}  // namespace

ErrorCode WaitUntil(ClientHandle handle, ws::SOCKET socket, std::uint32_t events, std::uint64_t deadline)
{
    const std::uint32_t limit = LimitUntil(deadline);
    // Once the deadline has passed, no wait is started; a result of 0 turns straight into the
    // time-out error.
    return WaitOutcome(limit == 0 ? 0 : PumpingWait(socket, events, limit, SessionWaitCheck(TheLibrary(), handle)));
}

ErrorCode WaitReadableUntil(ClientHandle handle, std::span<const ws::SOCKET> sockets, std::uint64_t deadline,
                            int *ready)
{
    const std::uint32_t limit = LimitUntil(deadline);
    *ready = limit == 0 ? 0 : PumpingWaitAny(sockets, kSocketReadable, limit, SessionWaitCheck(TheLibrary(), handle));
    return WaitOutcome(*ready);
}

bool Library::PrepareSocket(ClientSession &session)
{
    // A reserved port is bound only when the options ask for one. Any port the search returns is
    // at least 513, so > 0 means it succeeded.
    return (session.options & kRshOptionReservedPort) == 0 ||
           BindReservedPort(session.socket, sock::htonl(ws::INADDR_ANY)) > 0;
}

void Library::CloseConnection(ClientSession &base)
{
    auto &session = static_cast<RshSession &>(base);
    // The error channel's socket is closed and reset before the base close, so it is never closed
    // twice and never outlives its session.
    if (session.errorSocket != ws::INVALID_SOCKET)
        sock::closesocket(session.errorSocket);
    session.errorSocket = ws::INVALID_SOCKET;
    SessionLibrary::CloseConnection(session);
}

void Library::HandleNotification(ClientSession &session, std::uint32_t bits, ErrorCode error)
{
    const ClientHandle handle = session.handle;
    // Only a successful first connect is intercepted here. Failed connects and every other
    // notification go straight to the base handler.
    if ((bits & ws::FD_CONNECT) != 0 && error == 0 && !static_cast<RshSession &>(session).handshakeDone) {
        // The connection is only half of Connect: the exchange decides it.
        const ErrorCode failure = Handshake(handle);
        if (failure != 0) {
            SetErrorCode(failure);
            RaiseEvent(handle, kEventConnect, failure);
            // When the exchange fails, the application gets a Connect event carrying the error,
            // then the session is released.
            ReleaseSession(handle);
            return;
        }
        if (RshSession *current = Lookup(handle)) {
            current->connected = true;
            current->state = kStateIdle;
        }
        RaiseEvent(handle, kEventConnect, 0);
        // Connect has been raised here, so the base handler must not raise it a second time. Other
        // bits in the same notification, such as Read, are still passed on.
        bits &= ~static_cast<std::uint32_t>(ws::FD_CONNECT);
        // The Connect event handler may have closed the session, so it is looked up again before
        // the remaining bits are handled.
        ClientSession *current = LookupSession(handle);
        if (current == nullptr || bits == 0)
            return;
        SessionLibrary::HandleNotification(*current, bits, error);
        return;
    }
    SessionLibrary::HandleNotification(session, bits, error);
}

}  // namespace rsh

SessionLibraryOf<RshSession> &RshLibrary() { return rsh::TheLibrary(); }

namespace {

// A cancel ends the one wait it interrupted; it is not held over to fail the next call as well.
int Settled(ClientHandle handle, int result)
{
    // After a canceled wait the cancel flag is cleared, so only that one call fails; the canceled
    // error is stored again for the caller.
    if (result < 0 && GetErrorCode() == MakeErrorCode(qsErrorOperationCanceled)) {
        if (ClientSession *session = RshLibrary().LookupSession(handle))
            session->cancel = false;
        SetErrorCode(qsErrorOperationCanceled);
    }
    return result;
}

}  // namespace

int RshRead(ClientHandle handle, char *buffer, int size)
{
    // A size of zero or less returns 0 without touching the session, and so does the write below.
    return size <= 0 ? 0 : Settled(handle, RshLibrary().SessionRead(handle, buffer, size));
}
int RshWrite(ClientHandle handle, const char *data, int size)
{
    return size <= 0 ? 0 : Settled(handle, RshLibrary().SessionWrite(handle, data, size));
}
int RshEndInput(ClientHandle handle)
{
    ClientSession *session = RshLibrary().StartOperation(handle);
    if (session == nullptr)
        return -1;
    // This closes only the sending side, so the remote command sees the end of its input while its
    // output can still be read.
    if (sock::shutdown(session->socket, ws::SD_SEND) != 0) {
        StoreNetworkError(ws::WSAENOTCONN);
        return -1;
    }
    return 0;
}
int RshDisconnect(ClientHandle handle) { return RshLibrary().SessionDisconnect(handle); }
int RshCancel(ClientHandle handle) { return RshLibrary().SessionCancel(handle); }
int RshIsBlocking(ClientHandle handle) { return RshLibrary().SessionIsBlocking(handle); }
int RshIsReadable(ClientHandle handle, int seconds, DWORD *count)
{
    return RshLibrary().SessionIsReadable(handle, seconds, count);
}
int RshGetTimeout(ClientHandle handle) { return RshLibrary().SessionGetTimeout(handle); }
int RshSetTimeout(ClientHandle handle, int seconds) { return RshLibrary().SessionSetTimeout(handle, seconds); }
int RshGetStatus(ClientHandle handle) { return RshLibrary().SessionGetStatus(handle); }
int RshSetEventWindow(ClientHandle handle, HWND window, UINT message, std::uint32_t mask)
{
    return RshLibrary().SetEventWindow(handle, window, message, mask);
}
int RshClearEvents(ClientHandle handle) { return RshLibrary().ClearEvents(handle); }
int RshSuspendEvents(ClientHandle handle, bool suspend) { return RshLibrary().SuspendEvents(handle, suspend); }

}  // namespace qs
