/*
 * Handles the user's local terminal on POSIX. RawTerminal switches a descriptor to raw mode and
 * restores the saved settings on destruction. TerminalSize reads the window size, and
 * PromptPassword reads a line from /dev/tty with echo off. SignalPipe installs one handler for the
 * watched signals that writes each signal number as a byte into a non-blocking pipe; the owner
 * polls Fd() and collects the bytes with Take. The handler finds the pipe through the global
 * signalWriteFd, so only one SignalPipe can work at a time.
 */
#include "tools/quill/user_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace quill {
namespace {

constexpr std::array<int, 3> kWatchedSignals = {SIGWINCH, SIGHUP, SIGTERM};
std::atomic<int> signalWriteFd{-1};
std::array<struct sigaction, kWatchedSignals.size()> savedActions;

void OnSignal(int signal)
{
    // The write can change errno, and the code the signal interrupted may be about to read it.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; the byte may be dropped.
    [[maybe_unused]] const ssize_t n = write(signalWriteFd.load(), &byte, 1);
    errno = saved;
}

// Closes the descriptor when the prompt is done with it.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
};

}  // namespace

RawTerminal::RawTerminal(int fd) : fd_(fd)
{
    // If the settings cannot be read, active_ stays false and the destructor leaves the terminal
    // alone.
    if (tcgetattr(fd, &saved_) != 0)
        return;
    termios raw = saved_;
    cfmakeraw(&raw);
    // Keys typed ahead (while the login ran) stay for the shell.
    active_ = tcsetattr(fd, TCSADRAIN, &raw) == 0;
}

RawTerminal::~RawTerminal()
{
    if (active_)
        tcsetattr(fd_, TCSADRAIN, &saved_);
}

bool TerminalSize(int fd, int &columns, int &rows)
{
    winsize size{};
    // A reported size of zero is treated like a failed ioctl, since the terminal then does not say
    // its size.
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return false;
    columns = size.ws_col;
    rows = size.ws_row;
    return true;
}

SignalPipe::SignalPipe()
{
    // Both ends are non-blocking, so the handler never waits on a full pipe and Take stops once
    // the pipe is empty.
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        fds_[0] = fds_[1] = -1;
        return;
    }
    signalWriteFd.store(fds_[1]);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    // SA_RESTART makes system calls that a watched signal interrupts resume instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kWatchedSignals.size(); ++i)
        sigaction(kWatchedSignals[i], &action, &savedActions[i]);
}

SignalPipe::~SignalPipe()
{
    if (fds_[0] < 0)
        return;
    for (std::size_t i = 0; i < kWatchedSignals.size(); ++i)
        sigaction(kWatchedSignals[i], &savedActions[i], nullptr);
    // The earlier handlers are restored before the write end is cleared and the pipe closed, so no
    // handler writes to a closed descriptor.
    signalWriteFd.store(-1);
    close(fds_[0]);
    close(fds_[1]);
}

unsigned long SignalPipe::Take()
{
    unsigned long arrived = 0;
    unsigned char bytes[16];
    for (ssize_t n; fds_[0] >= 0 && (n = read(fds_[0], bytes, sizeof bytes)) > 0;) {
        for (ssize_t i = 0; i < n; ++i)
            arrived |= 1ul << bytes[i];
    }
    return arrived;
}

bool PromptPassword(const std::string &prompt, std::size_t cap, std::string &password)
{
    const Fd tty{open("/dev/tty", O_RDWR | O_CLOEXEC)};
    termios saved{};
    if (tty.fd < 0 || tcgetattr(tty.fd, &saved) != 0)
        return false;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the closing newline, so the output after the prompt starts on a new
    // line.
    quiet.c_lflag |= ECHONL;
    // TCSAFLUSH drops any input typed before the prompt appears.
    if (tcsetattr(tty.fd, TCSAFLUSH, &quiet) != 0)
        return false;
    [[maybe_unused]] ssize_t n = write(tty.fd, prompt.data(), prompt.size());
    password.clear();
    char c = 0;
    while ((n = read(tty.fd, &c, 1)) == 1 && c != '\n' && c != '\r') {
        // Bytes beyond cap are read and dropped, so the whole line is still used up.
        if (password.size() < cap)
            password += c;
    }
    tcsetattr(tty.fd, TCSADRAIN, &saved);
    // True only if the last read got the newline or carriage return; end of file or an error gives
    // false.
    return n == 1;
}

}  // namespace quill
