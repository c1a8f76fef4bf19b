// End to end on an X display: 50 MiB of mixed terminal output through our interpreter and drawing into
// a window, against xterm drawing the same file (xterm -e cat FILE) on the same display. Both windows
// are 80x24. Our side writes in 4 KiB pieces and handles the window's messages between them, so the
// repaints coalesce as they do under a host that reads faster than it draws. Prints seconds and the
// ratio (xterm's time over ours: above 1 means we are faster).
//
//   DISPLAY=:77 terminal_e2e_bench [MiB]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/terminal/streams.h"
#include "platform/base/window.h"
#include "terminal/display/terminal_view.h"

namespace {

constexpr std::size_t kWriteSize = 4096;
constexpr int kColumns = 80, kRows = 24;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void HandleMessages()
{
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
}

double Ours(const std::string &bytes)
{
    auto screen = qs::term::TerminalScreen::Create(qs::term::nvtANSI, kColumns, kRows);
    screen->SetModes(qs::term::kModeAutoWrap | qs::term::kModeCursorVisible, true);
    std::string error;
    auto view = qs::term::TerminalView::Create(screen.get(), qs::display::FontRequest{"DejaVu Sans Mono", 9}, 0, 0,
                                               nullptr, qs::display::DisplayWindow::Kind::Automatic, &error);
    if (!view || !view->Window().OnScreen()) {
        std::fprintf(stderr, "no window on the display: %s\n", error.c_str());
        std::exit(1);
    }
    HandleMessages();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < bytes.size(); at += kWriteSize) {
        screen->Write(reinterpret_cast<const std::uint8_t *>(bytes.data() + at), std::min(kWriteSize, bytes.size() - at));
        HandleMessages();
    }
    view->Refresh(true);  // the last screen is on the display before the clock stops
    return Seconds(start);
}

double Xterm(const std::string &file)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("xterm", "xterm", "-geometry", "80x24", "-fa", "DejaVu Sans Mono", "-fs", "9", "-e", "cat", file.c_str(),
               static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "xterm failed (status %d)\n", status);
        std::exit(1);
    }
    return Seconds(start);
}

}  // namespace

int main(int argc, char **argv)
{
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "set DISPLAY to the X server to draw on (the tests' Xvfb: QS_PEER_DISPLAY)\n");
        return 2;
    }
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
    const std::string bytes = qs::bench::Mixed(mib << 20, kColumns, kRows);
    char name[] = "/tmp/qs-e2e-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::fprintf(stderr, "cannot write the stream file\n");
        return 1;
    }
    close(fd);
    const double ours = Ours(bytes);
    const double xterm = Xterm(name);
    unlink(name);
    std::printf("%-34s %10s %10s %8s\n", "end to end (80x24 window)", "ours s", "xterm s", "ratio");
    std::printf("%-34s %10.2f %10.2f %8.2f\n", (std::to_string(mib) + " MiB mixed, drawn on the display").c_str(), ours,
                xterm, xterm / ours);
    return 0;
}
