/*
 * Every Finger function except FingerSendQuery forwards to the one SessionLibraryOf<ClientSession>
 * that FingerLibrary builds from kFingerProfile, so all of them share one session table and one
 * set of connect, read, timeout and event rules. FingerSendQuery is the only finger-specific step:
 * it checks the handle through StartOperation, then writes the query text and CR LF to the
 * session's socket. A client connects, sends the query once, then reads until FingerRead returns
 * 0.
 */
#include "finger/lib/finger_library.h"

#include <cstring>

#include "core/error/last_error.h"
#include "core/net/send_whole.h"

namespace qs {
namespace {

// These fields produce the departures the header lists: a default port of 79, the error code for a
// host that does not resolve, releasing the session after a failed Connect notification, and a
// negative timeout stored as 0.
constexpr SessionProfile kFingerProfile{
    .description = "Quillstream Finger Protocol Library",
    .serviceName = "finger",
    .defaultPort = kFingerPortDefault,
    .checkEventMessage = true,
    .unknownHostError = MakeErrorCode(qsErrorInvalidHostName),
    .releaseOnFailedConnect = true,
    .raiseWaitEvents = true,
    .negativeTimeoutIsZero = true,
};

constexpr char kLineBreak[] = "\r\n";

}  // namespace

SessionLibraryOf<ClientSession> &FingerLibrary()
{
    // This function-local static is built on the first call, and C++ makes that first construction
    // thread-safe.
    static SessionLibraryOf<ClientSession> library(kFingerProfile);
    return library;
}

ClientHandle FingerConnect(const char *host, int port, int timeout, std::uint32_t options, HWND window, UINT message)
{
    return FingerLibrary().SessionConnect(host, port, timeout, options, window, message);
}

int FingerDisconnect(ClientHandle handle) { return FingerLibrary().SessionDisconnect(handle); }
int FingerRead(ClientHandle handle, char *buffer, int size)
{
    return FingerLibrary().SessionRead(handle, buffer, size);
}
int FingerCancel(ClientHandle handle) { return FingerLibrary().SessionCancel(handle); }
int FingerIsBlocking(ClientHandle handle) { return FingerLibrary().SessionIsBlocking(handle); }
int FingerIsReadable(ClientHandle handle, int seconds, DWORD *count)
{
    return FingerLibrary().SessionIsReadable(handle, seconds, count);
}
int FingerGetTimeout(ClientHandle handle) { return FingerLibrary().SessionGetTimeout(handle); }
int FingerSetTimeout(ClientHandle handle, int seconds) { return FingerLibrary().SessionSetTimeout(handle, seconds); }
int FingerGetStatus(ClientHandle handle) { return FingerLibrary().SessionGetStatus(handle); }

int FingerSetEventWindow(ClientHandle handle, HWND window, UINT message, std::uint32_t mask)
{
    return FingerLibrary().SetEventWindow(handle, window, message, mask);
}
int FingerClearEvents(ClientHandle handle) { return FingerLibrary().ClearEvents(handle); }
int FingerSuspendEvents(ClientHandle handle, bool suspend) { return FingerLibrary().SuspendEvents(handle, suspend); }

int FingerSendQuery(ClientHandle handle, const char *text)
{
    // When the handle is refused, StartOperation has already stored the error, so this function
    // only returns -1.
    ClientSession *session = FingerLibrary().StartOperation(handle);
    if (session == nullptr)
        return -1;
    if (text == nullptr) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    std::size_t length = std::strlen(text);
    // SendWhole takes an int length, so text longer than INT32_MAX bytes fails here rather than
    // being cut short.
    if (length > static_cast<std::size_t>(INT32_MAX)) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    // The text and the line break are sent with two separate sends. If the first send fails, no
    // line break is sent, and the result of the second send becomes the function's result.
    if (SendWhole(session->socket, text, static_cast<int>(length)) != 0)
        return -1;
    return SendWhole(session->socket, kLineBreak, 2);
}

}  // namespace qs
