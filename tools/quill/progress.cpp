/*
 * Draws a one-line transfer bar on a terminal descriptor. Update records the latest figures but
 * calls Draw only once showAfter_ has passed since construction, and after that no more often than
 * every kProgressRedrawMs. Finish draws the last figures and ends the line, and the destructor
 * calls Finish. TransferWatch feeds a bar from a figures callback on a timer while a blocking call
 * runs, and polls once more when it is destroyed.
 */
#include "tools/quill/progress.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <utility>


namespace quill {
namespace {

constexpr int kBarCells = 24;
constexpr int kFullPercent = 100;

std::string Bytes(std::uint64_t count)
{
    static constexpr const char *kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(count);
    std::size_t unit = 0;
    // 1536 becomes 1.5 KiB, and anything under 1024 stays whole bytes, as in "500 B". TiB is the
    // largest unit.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
    return text;
}

int TerminalWidth(int fd)
{
    winsize size{};
    return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : kProgressDefaultWidth;
}

void WriteAll(int fd, const std::string &text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        // Any error other than EINTR, or a write of nothing, abandons the rest of the line.
        if (n <= 0)
            return;  // a bar that cannot be drawn is no reason to stop the transfer
        at += static_cast<std::size_t>(n);
    }
}

constexpr UINT_PTR kWatchTimer = 1;

// The library's wait dispatches what comes to windows (not thread messages): the timer has a window.
LRESULT WatchWindow(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_TIMER)
        reinterpret_cast<TransferWatch *>(GetWindowLongPtr(window, GWLP_USERDATA))->Poll();
    return 0;
}

}  // namespace

ProgressBar::ProgressBar(std::string label, bool wanted, int fd, int showAfterMs)
    : label_(std::move(label)), active_(wanted && isatty(fd) == 1), fd_(fd), start_(std::chrono::steady_clock::now()),
      showAfter_(showAfterMs)
{}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(std::uint64_t done, std::uint64_t total)
{
    done_ = done;
    // Raising total to at least done keeps the percentage at most 100: done 150 of total 100 draws
    // as 150 of 150.
    total_ = total == 0 ? 0 : std::max(total, done);  // 0 stays unknown
    if (!active_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < showAfter_ || (shown_ && now - lastDraw_ < std::chrono::milliseconds(kProgressRedrawMs)))
        return;
    Draw();
}

void ProgressBar::Finish()
{
    if (!active_ || !shown_)
        return;
    Draw();
    WriteAll(fd_, "\n");
    // Cleared so the destructor's own Finish and any later Update or Poll do nothing.
    active_ = false;
}

void ProgressBar::Draw()
{
    lastDraw_ = std::chrono::steady_clock::now();
    shown_ = true;
    const double seconds = std::chrono::duration<double>(lastDraw_ - start_).count();
    const auto rate = seconds > 0 ? static_cast<std::uint64_t>(static_cast<double>(done_) / seconds) : 0;
    std::string line = label_ + "  ";
    if (total_ > 0) {
        const auto percent = static_cast<int>(done_ * kFullPercent / total_);
        // Done 300 of 1200 gives 25 percent, and 25*24/100 = 6 filled cells of 24.
        const int filled = percent * kBarCells / kFullPercent;
        line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(kBarCells - filled), '-') + "] " + std::to_string(percent) +
                "%  " + Bytes(done_) + " of " + Bytes(total_);
    } else {
        line += Bytes(done_);
    }
    const auto elapsed = static_cast<unsigned>(seconds);
    char clock[32];
    // 75 elapsed seconds print as 1:15. The rate is the bytes done divided by the seconds since
    // construction.
    std::snprintf(clock, sizeof clock, "  %s/s  %u:%02u", Bytes(rate).c_str(), elapsed / 60, elapsed % 60);
    line += clock;
    // One column short of the width, so the terminal never wraps the line.
    line.resize(std::min(line.size(), static_cast<std::size_t>(TerminalWidth(fd_) - 1)));
    // The carriage return redraws from column 0, and ESC[K erases whatever a longer earlier line
    // left to the right.
    WriteAll(fd_, "\r" + line + "\x1b[K");
}

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

TransferWatch::TransferWatch(ProgressBar &bar, Figures figures) : bar_(bar), figures_(std::move(figures))
{
    if (!bar_.Active())
        return;
    window_ = CreateMessageWindow(WatchWindow, reinterpret_cast<LONG_PTR>(this));
    // Without a window no timer runs, and the bar gets only the destructor's final Poll.
    if (window_ != nullptr)
        SetTimer(window_, kWatchTimer, kProgressRedrawMs, nullptr);
}

TransferWatch::~TransferWatch()
{
    if (window_ != nullptr) {
        KillTimer(window_, kWatchTimer);
        DestroyWindow(window_);
    }
    Poll();
}

void TransferWatch::Poll()
{
    if (!bar_.Active())
        return;
    std::uint64_t done = 0, total = 0;
    if (figures_(&done, &total))
        bar_.Update(done, total);
}

}  // namespace quill
