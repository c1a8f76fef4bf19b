// The user's side of an interactive session: the terminal in raw mode, its size, the signals that
// matter while it runs (size changes, hang-up, termination) as a descriptor to poll, and the password
// prompt that does not echo.
#pragma once
#include <termios.h>

#include <cstddef>
#include <string>

namespace quill {

// Puts the terminal of `fd` into raw mode for its lifetime and restores it afterwards.
class RawTerminal {
  public:
    explicit RawTerminal(int fd);
    ~RawTerminal();
    RawTerminal(const RawTerminal &) = delete;
    RawTerminal &operator=(const RawTerminal &) = delete;
    bool Active() const { return active_; }

  private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

// The columns and rows of the terminal of `fd`; false when it is none or does not say.
bool TerminalSize(int fd, int &columns, int &rows);

// SIGWINCH, SIGHUP and SIGTERM arrive as one byte each (the signal number) on Fd() while the object
// lives, so a raw terminal is restored before quill ends; the earlier handlers come back afterwards. One
// at a time per process.
class SignalPipe {
  public:
    SignalPipe();
    ~SignalPipe();
    SignalPipe(const SignalPipe &) = delete;
    SignalPipe &operator=(const SignalPipe &) = delete;
    int Fd() const { return fds_[0]; }
    // The signals that arrived since the last call, as a bit per signal number.
    unsigned long Take();

  private:
    int fds_[2] = {-1, -1};
};

// Asks on the controlling terminal, without echo, and reads one line (at most `cap` bytes kept).
// False when there is no terminal to ask on.
bool PromptPassword(const std::string &prompt, std::size_t cap, std::string &password);

}  // namespace quill
