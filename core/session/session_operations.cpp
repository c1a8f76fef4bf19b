// The blocking operations of a session and the small queries around them.
#include <algorithm>

#include "core/error/last_error.h"
#include "core/net/blocking_flags.h"
#include "core/net/socket_api.h"
#include "core/net/socket_wait.h"
#include "core/session/session_library.h"
#include "core/session/session_wait.h"
#include "platform/base/thread.h"

namespace qs {

ClientSession *SessionLibrary::StartOperation(ClientHandle handle)
{
    ClientSession *session = LookupSession(handle);
    if (session == nullptr)
        return nullptr;
    // The cancel flag is checked before the blocking flag. With clearPendingCancel, one
    // SessionCancel fails exactly one later operation; without it, every operation fails with
    // 10004 while the flag stays set, because FinishOperation never clears it.
    if (session->cancel) {
        if (profile_.clearPendingCancel)
            session->cancel = false;
        SetErrorCode(qsErrorOperationCanceled);
        return nullptr;
    }
    if (session->blocking) {
        SetErrorCode(qsErrorOperationInProgress);
        return nullptr;
    }
    return session;
}

void SessionLibrary::FinishOperation(ClientSession &session)
{
    session.blocking = false;
    session.state = kStateIdle;
}

ClientSession *SessionLibrary::WaitForSocket(ClientHandle handle, WaitFor direction)
{
    ClientSession *session = LookupSession(handle);
    if (session == nullptr)
        return nullptr;
    // The state is set before the wait, so SessionGetStatus called from another thread meanwhile
    // reports reading or writing.
    session->state = direction == WaitFor::kRead ? kStateReading : kStateWriting;
    if (profile_.markBlockingWhileWaiting)
        session->blocking = true;
    // A session with a notification window does not wait; it stays reading or writing, and
    // blocking when the profile marks it so, and the caller makes its socket call at once.
    if (session->notificationWindow != nullptr)
        return session;

    const std::uint32_t events = direction == WaitFor::kRead ? kSocketReadable : kSocketWritable;
    // A negative time-out has run out before the wait begins.
    const int ready = session->timeout < 0 ? 0
                                           : PumpingWait(session->socket, events, WaitLimit(session->timeout),
                                                         SessionWaitCheck(*this, handle));
    // A negative result means PumpingWait has already stored the error, and zero means time ran
    // out. For example, a stored timeout of -1 skips the wait, gives ready 0 and fails with 10060.
    const ErrorCode error = ready < 0 ? GetErrorCode() : ready == 0 ? MakeErrorCode(qsErrorOperationTimeout) : 0;
    // Pumping messages may have released the session; in that case the lookup's error replaces the
    // wait's error.
    session = LookupSession(handle);
    if (session == nullptr)
        return nullptr;
    if (error != 0) {
        FinishOperation(*session);
        if (profile_.raiseWaitEvents && error == MakeErrorCode(qsErrorOperationTimeout))
            RaiseEvent(handle, kEventTimeout, 0);
        else if (profile_.raiseWaitEvents && error == MakeErrorCode(qsErrorOperationCanceled))
            RaiseEvent(handle, kEventCancel, 0);
        // The error is stored after RaiseEvent, because the event handler may change the thread's
        // error code.
        SetErrorCode(error);
        return nullptr;
    }
    return session;
}

int SessionLibrary::SessionRead(ClientHandle handle, char *buffer, int size)
{
    // A size of 0 is accepted and becomes a zero-length receive.
    if (buffer == nullptr || size < 0) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    if (StartOperation(handle) == nullptr)
        return -1;
    ClientSession *session = WaitForSocket(handle, WaitFor::kRead);
    if (session == nullptr)
        return -1;
    // recv gives 0 when the peer has closed the connection, and that 0 is passed through as the
    // result.
    int received = sock::recv(session->socket, buffer, size, 0);
    FinishOperation(*session);
    if (received < 0)
        SetErrorFromNetwork();
    return received;
}

int SessionLibrary::SessionWrite(ClientHandle handle, const char *data, int size)
{
    if (data == nullptr || size < 0) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    if (StartOperation(handle) == nullptr)
        return -1;
    ClientSession *session = WaitForSocket(handle, WaitFor::kWrite);
    if (session == nullptr)
        return -1;
    int sent = sock::send(session->socket, data, size, 0);
    FinishOperation(*session);
    if (sent < 0)
        SetErrorFromNetwork();
    return sent;
}

int SessionLibrary::SessionDisconnect(ClientHandle handle)
{
    ClientSession *session = LookupSession(handle);
    if (session == nullptr)
        return -1;
    // The record is freed by ReleaseSession, so this state is seen only by code run during the
    // release, such as an overridden CloseConnection.
    session->state = kStateDisconnecting;
    ReleaseSession(handle);
    return 0;
}

int SessionLibrary::SessionCancel(ClientHandle handle)
{
    // kNoHandle means the calling thread's own wait, whatever session that wait belongs to.
    if (handle == kNoHandle) {
        if (IsBlockingCall())
            return CancelBlockingCall();
        SetErrorCode(qsErrorOperationNotBlocking);
        return -1;
    }
    ClientSession *session = LookupSessionUnchecked(handle, false);
    if (session == nullptr)
        return -1;
    session->cancel = true;
    // IsBlockingCall looks only at the calling thread, so only the owner's thread can end the wait
    // at once; any other thread relies on SessionWaitCheck noticing the flag.
    if (session->ownerThread == GetCurrentThreadId() && IsBlockingCall())
        CancelBlockingCall();
    return 0;
}

int SessionLibrary::SessionIsBlocking(ClientHandle handle)
{
    if (handle == kNoHandle)
        return IsBlockingCall();
    ClientSession *session = LookupSessionUnchecked(handle, false);
    if (session == nullptr)
        return 0;
    // With threadWaitIsBlocking, a session that is idle still reports 1 while its owner thread
    // waits for another session.
    return session->blocking || (profile_.threadWaitIsBlocking && IsBlockingCall()) ? 1 : 0;
}

int SessionLibrary::SessionIsReadable(ClientHandle handle, int seconds, DWORD *count)
{
    ClientSession *session = LookupSession(handle);
    // The count is cleared first, so every path that returns 0 leaves 0 in it.
    if (count != nullptr)
        *count = 0;
    if (session == nullptr)
        return 0;
    if (session->blocking || IsBlockingCall()) {
        SetErrorCode(qsErrorOperationInProgress);
        return 0;
    }
    // No SessionWaitCheck is passed, so a cancel flag does not end this wait.
    const int ready = PumpingWait(session->socket, kSocketReadable, SecondsLimit(seconds));
    session = LookupSession(handle);
    if (session == nullptr)
        return 0;
    if (ready <= 0) {
        // No data, or a failed wait, sleeps for a millisecond before returning 0, so a caller
        // polling with 0 seconds gives up the processor between calls.
        Sleep(1);
        return 0;
    }
    // A failing FIONREAD leaves the count at 0 but the result stays 1.
    if (session->connected && count != nullptr) {
        ws::u_long available = 0;
        if (sock::ioctlsocket(session->socket, ws::FIONREAD, &available) == 0)
            *count = available;
    }
    return 1;
}

int SessionLibrary::SessionGetTimeout(ClientHandle handle)
{
    ClientSession *session = LookupSession(handle);
    return session != nullptr ? session->timeout : -1;
}

int SessionLibrary::SessionSetTimeout(ClientHandle handle, int seconds)
{
    ClientSession *session = LookupSession(handle);
    if (session == nullptr)
        return -1;
    // For example, -5 is stored as 0 under negativeTimeoutIsZero; otherwise -5 is stored and
    // WaitForSocket then fails at once with 10060. A value of 700 is stored as kMaximumTimeout.
    if (profile_.negativeTimeoutIsZero && seconds < 0)
        seconds = 0;
    session->timeout = std::min(seconds, kMaximumTimeout);
    return 0;
}

int SessionLibrary::SessionGetStatus(ClientHandle handle)
{
    ClientSession *session = LookupSessionUnchecked(handle, false);
    return session != nullptr ? session->state : -1;
}

}  // namespace qs
