// A bound on the asynchronous waits of the control: a window timer runs while the control waits for
// the server (the connection, then a request's answer); a whole period of the time-out without any
// event from the session ends the wait. Blocking calls have their own time-out in the library.
#pragma once
#include "platform/base/window.h"

namespace qs::gopher {

class AnswerWatch {
  public:
    static constexpr UINT_PTR kTimerId = 1;

    // Starts (or restarts) the watch on `window`; `seconds` of 0 or less: no limit.
    void Start(HWND window, LONG seconds);
    void Stop();
    // The session sent an event.
    void Heard() { heard_ = true; }
    // For the watch's WM_TIMER: true when the period passed without an event (the watch then stops).
    bool Expired();

  private:
    HWND window_ = nullptr;
    bool heard_ = false;
};

}  // namespace qs::gopher
