// The SSH library's sessions: start and teardown, connect and disconnect, the events of asynchronous
// sessions, and the small queries.
#include "ssh/session/ssh_library.h"

#include <new>

#include "core/error/last_error.h"
#include "core/net/socket_options.h"
#include "platform/base/window.h"
#include "ssh/session/ssh_session.h"
#include "ssh/session/ssh_wait.h"

namespace qs::ssh {
namespace {

// Handed to the base library at construction; its default port is the same kSshPortDefault that
// SshConfig starts from.
constexpr SessionProfile kSshProfile{
    .description = "Quillstream SSH Protocol Library",
    .defaultPort = kSshPortDefault,
    .checkEventMessage = true,
};

// Session time-outs are held in seconds, but Open and SetTimer take milliseconds: a 30-second
// time-out becomes 30000.
constexpr std::uint32_t kMillisecondsPerSecond = 1000;

// The timer of an asynchronous login is the session's, on the caller's window: its identifier sits far
// above the small numbers applications give their own timers.
constexpr UINT_PTR kLoginTimerBase = 0x53530000;

// One timer identifier per handle, so that several logins sharing a window never collide; handle 5
// gets 0x53530005, and LoginTimedOut subtracts the base to recover the handle.
UINT_PTR LoginTimerId(ClientHandle handle) { return kLoginTimerBase + static_cast<UINT_PTR>(handle); }

// Runs from the window's message dispatch once the login time-out passes. FailLogin does nothing
// for a handle that is already announced or released, so a tick after a successful login changes
// nothing.
void LoginTimedOut(HWND, UINT, UINT_PTR id, DWORD)
{
    TheSshLibrary().FailLogin(static_cast<ClientHandle>(id - kLoginTimerBase), MakeErrorCode(qsErrorOperationTimeout));
}

// Clearing loginTimer makes a second call a no-op, because the success path, the failure path and
// CloseConnection can each reach it for the same session.
void StopLoginTimer(SshSession &session)
{
    if (session.loginTimer != nullptr)
        KillTimer(session.loginTimer, LoginTimerId(session.handle));
    session.loginTimer = nullptr;
}

}  // namespace

SshLibrary::SshLibrary() : SessionLibraryOf<SshSession>(kSshProfile) {}

// A function-local static is built on the first call, and every exported function reaches the
// sessions through it.
SshLibrary &TheSshLibrary()
{
    static SshLibrary library;
    return library;
}

// The socket number is only forgotten, not closed. The closed flag stops SshRegisterEvents from
// binding a window to a socket that no longer exists.
void SshLibrary::MarkClosed(SshSession &session)
{
    session.closed = true;
    session.connected = false;
    session.socket = ws::INVALID_SOCKET;  // the link closed it; the number may be reused
    session.state = sshStatusIdle;
}

// The timer is stopped first so that LoginTimedOut cannot fire for this handle after its link has
// been dropped.
void SshLibrary::CloseConnection(ClientSession &base)
{
    auto &session = static_cast<SshSession &>(base);
    StopLoginTimer(session);
    session.socket = ws::INVALID_SOCKET;  // the link owns the socket and closes it
    if (session.link != nullptr)
        session.link->Close();  // also ends a wait of this thread on it
    session.link.reset();
}

// Buffered size and writability are sampled before the events are fed in, so that Announce can
// tell whether data arrived and whether writing became possible. The bits are fed connect, read,
// write, close in that order, so data that comes with a close is taken in before the close.
void SshLibrary::HandleNotification(ClientSession &base, std::uint32_t bits, ErrorCode error)
{
    auto &session = static_cast<SshSession &>(base);
    if (session.link == nullptr)
        return;
    SshLink &link = *session.link;
    const std::size_t before = link.Buffered().size();
    const bool writable = link.Writable();
    for (std::int32_t event : {ws::FD_CONNECT, ws::FD_READ, ws::FD_WRITE, ws::FD_CLOSE}) {
        if ((bits & static_cast<std::uint32_t>(event)) != 0)
            link.HandleEvent(event, static_cast<int>(ErrorNumber(error)));
    }
    // A blocking call of this session (a read line or a search) takes what arrived itself.
    if (!session.blocking)
        Announce(session.handle, link.Buffered().size() > before, writable, (bits & ws::FD_WRITE) != 0);
}

// Events are raised in the order Connect, Read, Write, Disconnect. The handle is looked up again
// after each event because a handler may disconnect, which releases the session.
void SshLibrary::Announce(ClientHandle handle, bool grew, bool writable, bool writeNotified)
{
    SshSession *session = Lookup(handle);
    if (session == nullptr || session->link == nullptr)
        return;
    if (!session->announced) {
        // Until the link is ready or gone, no event is raised at all; nothing may be announced
        // before Connect.
        if (session->link->Ready()) {
            StopLoginTimer(*session);
            session->announced = true;
            session->connected = true;
            session->state = sshStatusIdle;
            RaiseEvent(handle, kEventConnect, 0);
            // Bytes that arrived together with the login are reported by a Read right after
            // Connect.
            grew = true;
        } else if (session->link->Gone()) {
            FailLogin(handle, session->link->Error() != 0 ? session->link->Error()
                                                          : MakeErrorCode(qsErrorConnectionClosed));
            return;
        } else {
            return;
        }
    }
    if ((session = Lookup(handle)) != nullptr && grew && !session->link->Buffered().empty())
        RaiseEvent(handle, kEventRead, 0);
    // Write is raised when the link can write and either it could not before this notification or
    // the socket signalled FD_WRITE.
    if ((session = Lookup(handle)) != nullptr && session->link->Writable() && (!writable || writeNotified))
        RaiseEvent(handle, kEventWrite, 0);
    // disconnectRaised makes Disconnect fire once. MarkClosed runs first, so the handler already
    // sees a closed, idle session.
    if ((session = Lookup(handle)) != nullptr && session->link->Gone() && !session->disconnectRaised) {
        session->disconnectRaised = true;
        MarkClosed(*session);
        RaiseEvent(handle, kEventDisconnect, session->link->Error());
    }
}

// The login timer and a lost link can both report failure; the announced flag lets only the first
// of them act.
void SshLibrary::FailLogin(ClientHandle handle, ErrorCode error)
{
    SshSession *session = Lookup(handle);
    if (session == nullptr || session->announced)
        return;
    StopLoginTimer(*session);
    session->announced = true;
    if (session->link != nullptr)
        session->link->Close();  // no engine work may follow the verdict
    // Connect carries the failure cause. The session is released afterwards unless the handler
    // already released it.
    RaiseEvent(handle, kEventConnect, error);
    // The handler may have released it already.
    if ((session = Lookup(handle)) != nullptr && session->announced && !session->connected)
        ReleaseSession(handle);
    // Stored last, so that the thread's error is the cause even after the handler ran other calls.
    SetErrorCode(error);
}

int SshInitialize(const char *socketModule, LibraryInfo *info)
{
    return TheSshLibrary().LibraryInitialize(socketModule, info);
}

void SshUninitialize() { TheSshLibrary().LibraryUninitialize(); }

ClientHandle SshConnect(const char *host, int port, const char *user, const char *password, int timeout,
                        std::uint32_t options, const SshConnectOptions *connectOptions,
                        const SecurityOptions *security, HWND window, UINT message)
{
    SshConfig config;
    const ErrorCode refused =
        BuildSshConfig({host, port, user, password, options, connectOptions, security}, config);
    if (refused != 0) {
        SetErrorCode(refused);
        return kNoHandle;
    }
    // An asynchronous connect needs a real window and a message number at or above
    // kMinimumEventMessage.
    if (window != nullptr && (!IsWindow(window) || message < kMinimumEventMessage)) {
        SetErrorCode(qsErrorInvalidParameter);
        return kNoHandle;
    }
    SshLibrary &library = TheSshLibrary();
    const ClientHandle handle = library.NewSession();
    if (handle == kNoHandle)
        return kNoHandle;
    SshSession *session = library.Lookup(handle);
    session->options = options;
    // A connect always has a limit: a server that stalls the login must not hold the caller for ever.
    session->timeout = timeout > 0 ? std::min(timeout, kMaximumTimeout) : kDefaultTimeout;
    session->state = sshStatusConnect;
    // With nothrow, running out of memory becomes qsErrorOutOfMemory instead of an exception
    // crossing the library boundary.
    session->link.reset(new (std::nothrow) SshLink(config));
    if (session->link == nullptr) {
        library.ReleaseSession(handle);
        SetErrorCode(qsErrorOutOfMemory);
        return kNoHandle;
    }
    if (!session->link->Open(static_cast<std::uint32_t>(session->timeout) * kMillisecondsPerSecond)) {
        library.ReleaseSession(handle);
        return kNoHandle;
    }
    // The socket is recorded so that SshRegisterEvents can make it non-blocking again after
    // unbinding a window.
    session->socket = session->link->Handle();
    session->state = sshStatusAuthenticate;
    if (window != nullptr) {
        // The login runs on the socket's notifications; Connect tells how it ended.
        if (library.BindNotificationWindow(handle, window, kSocketMessage) != 0 ||
            library.SetEventWindow(handle, window, message, kEventsCommon) != 0) {
            library.ReleaseSession(handle);
            return kNoHandle;
        }
        // The same time-out as a blocking login, enforced by a timer because the call returns at
        // once.
        const UINT limit = static_cast<UINT>(session->timeout) * kMillisecondsPerSecond;
        if (SetTimer(window, LoginTimerId(handle), limit, LoginTimedOut) == 0) {
            library.ReleaseSession(handle);
            SetErrorCode(qsErrorInvalidParameter);  // a window of another thread
            return kNoHandle;
        }
        session->loginTimer = window;
        return handle;
    }
    // Waiting dispatches the thread's messages, so the session may be released meanwhile; hence
    // the fresh lookup below.
    ErrorCode error = WaitForLink(library, handle, Deadline(session->timeout),
                                  [](SshSession &s) { return s.link->Ready(); });
    session = library.Lookup(handle);
    if (session == nullptr)
        return kNoHandle;
    // A wait that ended without an error but without a ready link means the link is gone, so its
    // own error, or a closed connection, is reported.
    if (error == 0 && !session->link->Ready())
        error = session->link->Error() != 0 ? session->link->Error() : MakeErrorCode(qsErrorConnectionClosed);
    if (error != 0) {
        library.ReleaseSession(handle);
        SetErrorCode(error);
        return kNoHandle;
    }
    // Marked announced so that a later Announce does not raise a Connect for a blocking session.
    session->announced = true;
    session->connected = true;
    session->state = sshStatusIdle;
    return handle;
}

int SshDisconnect(ClientHandle handle)
{
    SshSession *session = TheSshLibrary().Lookup(handle);
    if (session == nullptr)
        return -1;
    session->state = sshStatusDisconnect;
    TheSshLibrary().ReleaseSession(handle);
    return 0;
}

int SshCancel(ClientHandle handle) { return TheSshLibrary().SessionCancel(handle); }
int SshIsBlocking(ClientHandle handle) { return TheSshLibrary().SessionIsBlocking(handle); }
int SshGetStatus(ClientHandle handle) { return TheSshLibrary().SessionGetStatus(handle); }
int SshGetTimeout(ClientHandle handle) { return TheSshLibrary().SessionGetTimeout(handle); }

int SshSetTimeout(ClientHandle handle, int seconds)
{
    if (TheSshLibrary().Lookup(handle) == nullptr)
        return -1;
    // The handle is checked before the value, so a bad handle fails the way the other calls do.
    if (seconds < 0) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    return TheSshLibrary().SessionSetTimeout(handle, seconds);
}

int SshRegisterEvents(ClientHandle handle, HWND window, UINT message, std::uint32_t mask)
{
    SshLibrary &library = TheSshLibrary();
    SshSession *session = library.Lookup(handle);
    if (session == nullptr)
        return -1;
    // A window is bound only when it changes and the connection is still open.
    if (window != nullptr && session->notificationWindow != window && !session->closed &&
        library.BindNotificationWindow(handle, window, kSocketMessage) != 0)
        return -1;
    if (window == nullptr && session->notificationWindow != nullptr) {
        if (library.BindNotificationWindow(handle, nullptr, 0) != 0)
            return -1;
        // Unbinding leaves the socket blocking; the engine's socket never is.
        if (session->socket != ws::INVALID_SOCKET)
            SetNonBlocking(session->socket, true);
    }
    return library.SetEventWindow(handle, window, message, mask);
}

// SshLink::ExitCode gives -1 until the link is gone, which is why the header reports -1 while
// connected.
int SshGetExitCode(ClientHandle handle)
{
    SshSession *session = TheSshLibrary().Lookup(handle);
    if (session == nullptr || session->link == nullptr)
        return -1;
    // What already arrived may carry the exit status: a blocking session, whose socket nobody watches
    // between calls, takes it in without waiting.
    if (session->notificationWindow == nullptr && !session->blocking && !session->link->Gone())
        session->link->Wait(0);
    return session->link->ExitCode();
}

}  // namespace qs::ssh
