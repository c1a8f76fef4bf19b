/*
 * Keeps each thread's held messages in its own thread-local list; posting swaps the list out
 * before its loop, so the thread's list is empty again once the posting starts.
 */
#include "core/net/held_messages.h"

#include <vector>

namespace qs {
namespace {

thread_local std::vector<MSG> tHeld;

}  // namespace

bool HoldUntilWaitEnds(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (tHeld.size() >= kHeldMessages)
        return false;
    MSG held{};
    held.hwnd = window;
    held.message = message;
    held.wParam = wParam;
    held.lParam = lParam;
    tHeld.push_back(held);
    return true;
}

void PostHeldMessages()
{
    std::vector<MSG> held;
    held.swap(tHeld);
    for (const MSG &message : held)
        PostMessage(message.hwnd, message.message, message.wParam, message.lParam);
}

}  // namespace qs
