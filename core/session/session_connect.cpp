// The shared connection pattern: resolve, open, and connect either blocking (waiting in BlockingSelect)
// or asynchronously (the outcome arrives as the Connect event).
#include "core/error/last_error.h"
#include "core/net/host_port.h"
#include "core/net/network_error.h"
#include "core/net/socket_api.h"
#include "core/net/socket_connect.h"
#include "core/net/socket_options.h"
#include "core/session/session_library.h"
#include "core/session/session_wait.h"
#include "platform/base/window.h"

namespace qs {

// Releases a session whose connection failed; the error is already stored and stays.
void SessionLibrary::FailConnect(ClientHandle handle) { ReleaseSession(handle); }

// With a window, the connect may still be under way when the handle returns, and its outcome
// arrives as an event. On failure it returns kNoHandle with the error stored.
ClientHandle SessionLibrary::SessionConnect(const char *host, int port, int timeout, std::uint32_t options, HWND window,
                                            UINT message)
{
    if (host == nullptr || *host == '\0') {
        SetErrorCode(qsErrorInvalidHostName);
        return kNoHandle;
    }
    // The message number is checked against the minimum only when the library's profile asks for
    // it.
    if (window != nullptr && (!IsWindow(window) || (profile_.checkEventMessage && message < kMinimumEventMessage))) {
        SetErrorCode(qsErrorInvalidParameter);
        return kNoHandle;
    }
    if (port < 0 || port > 0xFFFF) {
        SetErrorCode(qsErrorInvalidServicePort);
        return kNoHandle;
    }
    // From here on, every failure releases the new session through FailConnect.
    ClientHandle handle = NewSession();
    if (handle == kNoHandle)
        return kNoHandle;

    ws::sockaddr_in address;
    if (!ResolveHostAndPort(host, port, DefaultService{profile_.serviceName, "tcp", profile_.defaultPort}, &address)) {
        // A profile's own unknown-host error takes the place of the network error.
        if (profile_.unknownHostError != 0)
            SetErrorCode(profile_.unknownHostError);
        else
            StoreNetworkError(qsErrorInvalidHostName);
        FailConnect(handle);
        return kNoHandle;
    }

    ClientSession *session = LookupSession(handle);
    session->timeout = timeout != 0 ? timeout : kDefaultTimeout;
    // Only these profiles see the options during socket setup; all others get them only after the
    // connection is made.
    if (profile_.recordOptionsEarly)
        session->options = options;
    session->socket = sock::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    if (session->socket == ws::INVALID_SOCKET) {
        StoreNetworkError(ws::WSAENOBUFS);
        FailConnect(handle);
        return kNoHandle;
    }
    if (!PrepareSocket(*session)) {
        FailConnect(handle);
        return kNoHandle;
    }
    if (BindNotificationWindow(handle, window, kSocketMessage) != 0 ||
        SetEventWindow(handle, window, message, profile_.allEvents) != 0) {
        FailConnect(handle);
        return kNoHandle;
    }
    session = LookupSession(handle);
    const ws::SOCKET socket = session->socket;
    // Without a window, the socket is made non-blocking so that ConnectWithin can bound the
    // connect by the timeout. It is set back to blocking once connected.
    if (window == nullptr && !SetNonBlocking(socket, true)) {
        StoreNetworkError(ws::WSAEINVAL);
        FailConnect(handle);
        return kNoHandle;
    }
    // blocking stays true while the connect is pending, and is cleared when it completes or
    // continues asynchronously.
    session->blocking = true;
    session->state = kStateConnecting;
    if (window != nullptr) {
        const ConnectStart started = StartConnect(socket, address);
        if (started == ConnectStart::kFailed) {
            FailConnect(handle);
            return kNoHandle;
        }
        // The connect is still pending, so the handle returns in the Connecting state. A connect
        // that finished at once falls through to the idle setup.
        if (started == ConnectStart::kUnderWay) {
            session->blocking = false;
            return handle;
        }
    } else {
        // SessionWaitCheck lets the wait see a cancel of this session, which makes the connect
        // fail here.
        if (ConnectWithin(socket, address, WaitLimit(session->timeout), SessionWaitCheck(*this, handle)) !=
            ConnectResult::kConnected) {
            FailConnect(handle);
            return kNoHandle;
        }
        session = LookupSession(handle);
    }
    session->blocking = false;
    session->connected = true;
    session->options = options;
    session->state = kStateIdle;
    if (window == nullptr)
        SetNonBlocking(socket, false);
    return handle;
}

}  // namespace qs
