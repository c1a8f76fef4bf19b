// Socket notifications in, session events out: the replacement window procedure, event delivery and
// the holding back of events while a handler runs.
#include "core/error/last_error.h"
#include "core/library/core_state.h"
#include "core/net/blocking_flags.h"
#include "core/net/held_notifications.h"
#include "core/session/session_library.h"
#include "platform/base/thread.h"
#include "platform/base/window.h"

namespace qs {
namespace {

// The order in which held notifications are posted again.
constexpr std::uint32_t kRepostOrder[] = {ws::FD_ACCEPT, ws::FD_CONNECT, ws::FD_CLOSE,
                                          ws::FD_READ,   ws::FD_WRITE,   ws::FD_OOB};

// Socket errors arrive as bare numbers in the notification's high word; small values are not errors of
// the table.
constexpr std::uint32_t kFirstNotificationError = 10000;

}  // namespace

// Holds back or resumes event delivery for one session and returns -1 only for an unknown handle.
// Without a notification window or a socket there is nothing to hold, so the flag is just cleared.
// While a handler runs (inEvent) the call changes nothing, so a handler cannot resume its own
// session early; RaiseEvent undoes the hold when the handler returns.
int SessionLibrary::SuspendEvents(ClientHandle handle, bool suspend)
{
    ClientSession *session = LookupSession(handle);
    if (session == nullptr)
        return -1;
    if (session->notificationWindow == nullptr || session->socket == ws::INVALID_SOCKET) {
        session->suspended = false;
        return 0;
    }
    if (session->inEvent)
        return 0;
    // On resuming, each notification that arrived while held is posted again, one message per bit,
    // in kRepostOrder, so a connect is seen before a read that followed it; the pending bits are
    // then cleared.
    if (!suspend && session->suspended && session->pendingEvents != 0) {
        for (std::uint32_t bit : kRepostOrder) {
            if ((session->pendingEvents & bit) != 0)
                PostNotification(*session, bit);
        }
        session->pendingEvents = 0;
    }
    session->suspended = suspend;
    return 0;
}

// Posts the bits as the socket library would. The high word is zero, so a reposted notification
// carries no error.
void SessionLibrary::PostNotification(const ClientSession &session, std::uint32_t bits)
{
    if (session.notificationWindow != nullptr && session.socket != ws::INVALID_SOCKET)
        PostMessage(session.notificationWindow, session.socketMessage, static_cast<WPARAM>(session.socket), bits);
}

// Sends one event synchronously to the event window unless the session is held or its mask lacks
// the event, and returns the handler's result or 0. Events are held for the duration of the call,
// so notifications arriving meanwhile collect in pendingEvents and are reposted afterwards.
LRESULT SessionLibrary::RaiseEvent(ClientHandle handle, std::uint32_t event, ErrorCode error)
{
    ClientSession *session = LookupSession(handle);
    if (session == nullptr || session->suspended || (session->eventMask & event) == 0)
        return 0;
    SuspendEvents(handle, true);
    session->inEvent = true;
    // The error is stored before the handler runs so the handler can read it.
    if (error != 0)
        SetErrorCode(error);
    LRESULT result = 0;
    if (session->eventWindow != nullptr) {
        // The error number goes in the high word and the event in the low word: number 10061 with
        // event bit 0x0002 gives 0x274D0002.
        LPARAM parameter = static_cast<LPARAM>((ErrorNumber(error) << 16) | (event & 0xFFFF));
        result = SendMessage(session->eventWindow, session->eventMessage, static_cast<WPARAM>(handle), parameter);
    }
    // The handler may have released the session; looking it up must not disturb the error it left.
    CoreLock();
    session = Find(handle);
    CoreUnlock();
    // If the handler released the session, the hold and inEvent are left alone; otherwise both are
    // undone.
    if (session != nullptr) {
        session->inEvent = false;
        SuspendEvents(handle, false);
    }
    return result;
}

// Turns one notification's bits into events in a fixed order: read, write, connect, close. Any
// RaiseEvent may release the session, so only the handle is kept, and the connect branch looks the
// session up again before marking it connected.
void SessionLibrary::HandleNotification(ClientSession &session, std::uint32_t bits, ErrorCode error)
{
    const ClientHandle handle = session.handle;
    if ((bits & ws::FD_READ) != 0)
        RaiseEvent(handle, kEventRead, error);
    // The library profile can switch write events off.
    if ((bits & ws::FD_WRITE) != 0 && !profile_.ignoreWriteNotifications)
        RaiseEvent(handle, kEventWrite, error);
    if ((bits & ws::FD_CONNECT) != 0) {
        CoreLock();
        ClientSession *current = Find(handle);
        CoreUnlock();
        if (current != nullptr && error == 0) {
            current->connected = true;
            current->state = kStateIdle;
        }
        RaiseEvent(handle, kEventConnect, error);
        // When the profile asks for it, a failed connect releases the session, but only after its
        // handler has seen the error.
        if (error != 0 && profile_.releaseOnFailedConnect)
            ReleaseSession(handle);
    }
    if ((bits & ws::FD_CLOSE) != 0)
        RaiseEvent(handle, kEventDisconnect, error);
}

// True when a blocking call is in progress and the notification was set aside for delivery after
// the wait; false means the caller handles it now.
bool SessionLibrary::HoldWhileWaiting(const ClientSession &session, std::uint32_t bits)
{
    return IsBlockingCall() != 0 &&
           HoldUntilWaitEnds(session.notificationWindow, session.socketMessage, session.socket, bits);
}

// Finishes an asynchronous connect. On success it marks the session connected and runs the
// protocol's open step with events held. It then raises the connect event, and any error from the
// connect or from open releases the session after that event.
void SessionLibrary::OpenAfterConnect(ClientSession &session, ErrorCode error, int (*open)(ClientHandle handle))
{
    const ClientHandle handle = session.handle;
    if (error == 0 && HoldWhileWaiting(session, ws::FD_CONNECT))
        return;
    if (error == 0) {
        session.connected = true;
        session.state = kStateIdle;
        SuspendEvents(handle, true);
        // open returns 0 on success; otherwise the error it stored becomes the event's error.
        error = open(handle) == 0 ? 0 : GetErrorCode();
        // If open released the session, nothing more may be done with it.
        if (LookupSession(handle) == nullptr)
            return;
        SuspendEvents(handle, false);
    }
    RaiseEvent(handle, kEventConnect, error);
    if (error != 0)
        ReleaseSession(handle);
}

// Serves as the replacement procedure of every subclassed window. It handles the notifications for
// the sessions' own sockets and passes every message on to the procedure it replaced; a window
// missing from the table gets 0.
LRESULT SessionLibrary::NotificationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC previous = nullptr;
    {
        CoreLockGuard lock;
        SubclassEntry *entry = subclassed_.Find(window);
        if (entry != nullptr)
            previous = entry->previousProc;
    }
    if (previous == nullptr)
        return 0;
    if (message < kMinimumEventMessage) {
        // When the window is being destroyed, each session of this thread bound to it is unbound
        // in turn, so the last one restores the old procedure. The loop stops if an unbind fails,
        // so it cannot spin.
        if (message == WM_NCDESTROY) {
            for (ClientHandle handle = FindSessionByWindow(window); handle != kNoHandle;
                 handle = FindSessionByWindow(window)) {
                if (!SubclassWindow(handle, nullptr))
                    break;
            }
        }
    } else {
        ClientSession *session = nullptr;
        {
            CoreLockGuard lock;
            session = FindOwnSocket(static_cast<ws::SOCKET>(wParam));
        }
        // A message for a foreign socket, or with another message number, goes straight to the
        // previous procedure.
        if (session != nullptr && message == session->socketMessage) {
            auto bits = static_cast<std::uint32_t>(LOWORD(static_cast<std::uintptr_t>(lParam)));
            std::uint32_t number = HIWORD(static_cast<std::uintptr_t>(lParam));
            if (session->suspended) {
                // While held, only the bits are kept and the error in the high word is dropped.
                session->pendingEvents |= bits;
            } else {
                ErrorCode error = 0;
                // A high word of 0 means success.
                if (number > kFirstNotificationError) {
                    error = MakeErrorCode(number);
                    SetErrorCode(error);
                }
                HandleNotification(*session, bits, error);
            }
        }
    }
    return CallWindowProc(previous, window, message, wParam, lParam);
}

}  // namespace qs
