// Binding sessions to the windows that receive their socket notifications and their events.
#include "core/error/last_error.h"
#include "core/library/core_state.h"
#include "core/net/socket_api.h"
#include "core/net/socket_options.h"
#include "core/session/session_library.h"
#include "platform/base/thread.h"
#include "platform/base/window.h"

namespace qs {
namespace {

// The socket library's notifications a session asks for: read, write, connect and close.
constexpr std::int32_t kNotifications = ws::FD_READ | ws::FD_WRITE | ws::FD_CONNECT | ws::FD_CLOSE;

}  // namespace

// Moves a session's notification window to `window` (null: none) under the core lock. Windows are
// shared through subclassed_: the first session installs replacementProc_ and records the old
// procedure, each further session adds a use, and the last to leave restores it. Returns 1, or 0
// with the error stored; an unknown handle gives 0.
int SessionLibrary::SubclassWindow(ClientHandle handle, HWND window)
{
    CoreLockGuard lock;
    ClientSession *session = LookupSession(handle);
    if (session == nullptr)
        return 0;
    if (window != nullptr) {
        if (!IsWindow(window)) {
            SetErrorCode(qsErrorInvalidParameter);
            return 0;
        }
        // The window must belong to the session's owner thread, matching FindSessionByWindow,
        // which only finds sessions of the calling thread.
        if (GetWindowThreadProcessId(window, nullptr) != session->ownerThread) {
            SetErrorCode(qsErrorNotHandleOwner);
            return 0;
        }
    }
    // The old window is left first: its use count drops, and at zero the original procedure is put
    // back (if the window still exists) and the entry is removed.
    if (session->previousProc != nullptr) {
        SubclassEntry *entry = subclassed_.Find(session->notificationWindow);
        if (entry != nullptr && --entry->uses == 0) {
            if (IsWindow(entry->window))
                SetWindowLongPtr(entry->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(entry->previousProc));
            subclassed_.Remove(entry);
        }
        session->previousProc = nullptr;
    }
    session->notificationWindow = window;
    if (window == nullptr)
        return 1;
    SubclassEntry *entry = subclassed_.Find(window);
    if (entry == nullptr) {
        // Without a replacement procedure no entry is made, and the call fails as out of memory,
        // just as a failed Add does.
        entry = replacementProc_ != nullptr
                    ? subclassed_.Add(window, reinterpret_cast<WNDPROC>(GetWindowLongPtr(window, GWLP_WNDPROC)))
                    : nullptr;
        if (entry == nullptr) {
            session->notificationWindow = nullptr;
            SetErrorCode(qsErrorOutOfMemory);
            return 0;
        }
        SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replacementProc_));
    }
    // Each session keeps the replaced procedure. A non-null previousProc is what marks it as
    // holding one use of the entry.
    session->previousProc = entry->previousProc;
    ++entry->uses;
    return 1;
}

void SessionLibrary::RestoreSubclassedWindows()
{
    CoreLockGuard lock;
    subclassed_.RestoreAll();
}

// Returns the first session of the calling thread bound to `window`, scanning every table slot; a
// null window or no match gives kNoHandle.
ClientHandle SessionLibrary::FindSessionByWindow(HWND window)
{
    CoreLockGuard lock;
    DWORD thread = GetCurrentThreadId();
    for (std::size_t i = 0; window != nullptr && i < sessions_.Capacity(); ++i) {
        ClientSession *session = sessions_.At(static_cast<std::int32_t>(i));
        if (session != nullptr && session->ownerThread == thread && session->notificationWindow == window)
            return session->handle;
    }
    return kNoHandle;
}

// Points the socket's notifications at `window` with `socketMessage`. A null window instead stops
// them and returns the socket to blocking mode. Refused while one of the session's handlers runs;
// returns 0, or -1 with the error stored.
int SessionLibrary::BindNotificationWindow(ClientHandle handle, HWND window, UINT socketMessage)
{
    ClientSession *session = LookupSession(handle);
    if (session == nullptr)
        return -1;
    if (session->inEvent) {
        SetErrorCode(qsErrorOperationInProgress);
        return -1;
    }
    // Checked before anything changes, so a refused window leaves the session as it was.
    if (window != nullptr && (!IsWindow(window) || socketMessage < kMinimumEventMessage)) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    // The old window is needed because the socket's selection is cancelled on the window it was
    // made for.
    HWND previous = session->notificationWindow;
    if (!SubclassWindow(handle, window))
        return -1;
    const bool hasSocket = session->socket != ws::INVALID_SOCKET;
    if (window == nullptr) {
        session->socketMessage = 0;
        if (hasSocket) {
            if (previous != nullptr)
                sock::WSAAsyncSelect(session->socket, previous, 0, 0);
            SetNonBlocking(session->socket, false);
        }
        return 0;
    }
    session->socketMessage = socketMessage;
    // The error is the socket library's, or WSAENOTSOCK when it stored none.
    if (hasSocket && sock::WSAAsyncSelect(session->socket, window, socketMessage, kNotifications) != 0) {
        if (SetErrorFromNetwork() == 0)
            SetErrorCode(ws::WSAENOTSOCK);
        return -1;
    }
    return 0;
}

// Unbinds the notification window first, if there is one, and only then drops the event window,
// message and mask; if unbinding fails, nothing is cleared.
int SessionLibrary::ClearEvents(ClientHandle handle)
{
    ClientSession *session = LookupSession(handle);
    if (session == nullptr)
        return -1;
    if (session->notificationWindow != nullptr && BindNotificationWindow(handle, nullptr, 0) != 0)
        return -1;
    session->eventWindow = nullptr;
    session->eventMessage = 0;
    session->eventMask = 0;
    return 0;
}

// Sets where events go and which ones; a null window clears everything through ClearEvents. When
// the mask asks for network events and no notification window is bound, the event window itself is
// bound with kSocketMessage so socket notifications arrive at all.
int SessionLibrary::SetEventWindow(ClientHandle handle, HWND window, UINT message, std::uint32_t mask)
{
    ClientSession *session = LookupSession(handle);
    if (session == nullptr)
        return -1;
    if (window == nullptr)
        return ClearEvents(handle);
    if (!IsWindow(window) || message < kMinimumEventMessage) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    if (session->notificationWindow == nullptr && (mask & kEventsNetwork) != 0 &&
        BindNotificationWindow(handle, window, kSocketMessage) != 0)
        return -1;
    // These are stored only after every check and the binding have succeeded, so a failure keeps
    // the previous event settings.
    session->eventMessage = message;
    session->eventWindow = window;
    session->eventMask = mask;
    return 0;
}

}  // namespace qs
