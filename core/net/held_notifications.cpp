/*
 * Keeps each thread's held notifications in its own thread-local list, with the socket packed into
 * wParam and the bits into lParam. Posting empties that list and then reposts the entries in the
 * order they came. Dropping removes every entry whose wParam is the given socket.
 */
#include "core/net/held_notifications.h"

#include <algorithm>
#include <vector>

namespace qs {
namespace {

thread_local std::vector<MSG> tHeld;

}  // namespace

bool HoldUntilWaitEnds(HWND window, UINT message, ws::SOCKET socket, std::uint32_t bits)
{
    if (tHeld.size() >= kHeldNotifications)
        return false;
    MSG held{};
    held.hwnd = window;
    held.message = message;
    held.wParam = static_cast<WPARAM>(socket);
    held.lParam = static_cast<LPARAM>(bits);
    tHeld.push_back(held);
    return true;
}

void PostHeldNotifications()
{
    std::vector<MSG> held;
    held.swap(tHeld);
    for (const MSG &message : held)
        PostMessage(message.hwnd, message.message, message.wParam, message.lParam);
}

void DropHeldNotifications(ws::SOCKET socket)
{
    std::erase_if(tHeld, [socket](const MSG &held) { return held.wParam == static_cast<WPARAM>(socket); });
}

}  // namespace qs
