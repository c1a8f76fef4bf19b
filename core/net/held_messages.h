// Window messages held back until the calling thread's wait ends. A handler that runs inside a wait
// (BlockingSelect pumps the thread's queue) cannot start a wait of its own; a socket notification whose
// handling needs one (an opening dialogue of another session) is held and posted again when the wait
// ends, so it is handled as soon as the thread is free, never refused.
#pragma once
#include <cstddef>

#include "platform/base/window.h"

namespace qs {

// Messages one thread may hold: more than it can have sessions.
inline constexpr std::size_t kHeldMessages = 4096;

// Holds the message for the end of the calling thread's wait: false when kHeldMessages are held already.
bool HoldUntilWaitEnds(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Posts the calling thread's held messages again, in the order they came (BlockingSelect, as its wait ends).
void PostHeldMessages();

}  // namespace qs
