/*
 * Bounds a wait with a window timer. On each tick, Expired consumes the Heard flag, so a wait ends
 * only after one whole timer period passes with no event. A failed SetTimer leaves the watch
 * stopped.
 */
#include "gopher/control/answer_watch.h"

#include <algorithm>

namespace qs::gopher {
namespace {

constexpr LONG kMaximumSeconds = 600;

}  // namespace

void AnswerWatch::Start(HWND window, LONG seconds)
{
    Stop();
    if (window == nullptr || seconds <= 0)
        return;
    // For example, 5 seconds gives 5000 ms, and anything over 600 seconds runs at 600000 ms.
    const UINT period = static_cast<UINT>(std::min(seconds, kMaximumSeconds)) * 1000;
    if (SetTimer(window, kTimerId, period, nullptr) != 0)
        window_ = window;
    heard_ = false;
}

void AnswerWatch::Stop()
{
    if (window_ != nullptr)
        KillTimer(window_, kTimerId);
    window_ = nullptr;
}

bool AnswerWatch::Expired()
{
    if (window_ == nullptr)
        return false;
    if (heard_) {
        heard_ = false;
        return false;
    }
    Stop();
    return true;
}

}  // namespace qs::gopher
