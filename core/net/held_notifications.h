// Socket notifications held back until the calling thread's wait ends. A handler that runs inside a
// wait (BlockingSelect pumps the thread's queue) cannot start a wait of its own; a notification whose
// handling needs one (another session's opening dialogue) is held and posted again when the wait ends,
// so it is handled as soon as the thread is free, never refused.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/base/window.h"
#include "platform/winsock/ws2.h"

namespace qs {

// Notifications one thread may hold (one per session waiting for the thread, and a thread rarely has
// more sessions than this); past them the handler runs at once and its wait fails with 10036.
inline constexpr std::size_t kHeldNotifications = 4096;

// Holds the notification `bits` of `socket` (message `message` to `window`) for the end of the calling
// thread's wait: false when kHeldNotifications are held already.
bool HoldUntilWaitEnds(HWND window, UINT message, ws::SOCKET socket, std::uint32_t bits);
// Posts the calling thread's held notifications again, in the order they came (as its wait ends).
void PostHeldNotifications();
// Forgets those of a socket being closed: its number may soon belong to another connection.
void DropHeldNotifications(ws::SOCKET socket);

}  // namespace qs
