// The progress bar of quill's transfers, on standard error: drawn only when that is a terminal, once a
// transfer has run long enough to need one, redrawn at most every kProgressRedrawMs, and ended with its
// own line. One bar serves every subcommand; what feeds it differs: a control's OnProgress event, a
// library's transfer-status figures read between (or, with TransferWatch, during) its calls, or the
// bytes a subcommand copied itself.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/window.h"

namespace quill {

// A transfer shorter than this shows no bar.
inline constexpr int kProgressShowAfterMs = 700;
inline constexpr int kProgressRedrawMs = 100;
// The width assumed when the terminal does not tell its own.
inline constexpr int kProgressDefaultWidth = 80;

class ProgressBar {
  public:
    // Draws nothing unless `fd` is a terminal and `wanted` (false: the data goes to that same terminal).
    explicit ProgressBar(std::string label, bool wanted = true, int fd = STDERR_FILENO,
                         int showAfterMs = kProgressShowAfterMs);
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    // The bytes done so far and the total expected (0: not known).
    void Update(std::uint64_t done, std::uint64_t total);
    // Draws the last figures and ends the line; nothing when the bar never showed.
    void Finish();
    bool Active() const { return active_; }

  private:
    void Draw();

    std::string label_;
    bool active_;
    int fd_;
    std::chrono::steady_clock::time_point start_, lastDraw_;
    std::chrono::milliseconds showAfter_;
    std::uint64_t done_ = 0, total_ = 0;
    bool shown_ = false;
};

// Whether standard output is a terminal (a bar beside data written there would tear it).
bool OutputIsTerminal();

// Reads a library's transfer figures every kProgressRedrawMs while a blocking call runs on this thread
// (its wait dispatches the thread's window messages, a timer's among them) and hands them to the bar.
class TransferWatch {
  public:
    // Fills in the bytes done and expected (0: not known); false when there are none to show.
    using Figures = std::function<bool(std::uint64_t *done, std::uint64_t *total)>;
    TransferWatch(ProgressBar &bar, Figures figures);
    ~TransferWatch();  // reads the figures a last time
    TransferWatch(const TransferWatch &) = delete;
    TransferWatch &operator=(const TransferWatch &) = delete;

    void Poll();

  private:
    ProgressBar &bar_;
    Figures figures_;
    HWND window_ = nullptr;
};

// The figures of a library's transfer-status function (-1 on failure) whose record counts `copied`
// of `total` bytes.
template <class Handle, class Status>
TransferWatch::Figures StatusFigures(int (*get)(Handle, Status *), Handle handle)
{
    return [get, handle](std::uint64_t *done, std::uint64_t *total) {
        Status status;
        if (get(handle, &status) < 0)
            return false;
        *done = status.copied;
        *total = status.total;
        return true;
    };
}

}  // namespace quill
