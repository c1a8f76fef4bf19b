// quill run as a user runs it: its argument vector, and a pseudo-terminal of its own on which a test
// types keys, changes the size and reads what quill shows. QS_QUILL_PROGRAM names the program.
#pragma once
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace qs::test {

struct QuillArgv {
    explicit QuillArgv(const std::vector<std::string> &args) : words{QS_QUILL_PROGRAM}
    {
        words.insert(words.end(), args.begin(), args.end());
        for (std::string &word : words)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
    }
    std::vector<std::string> words;
    std::vector<char *> pointers;
};

// quill on a pseudo-terminal of its own, as a user at a terminal runs it.
class PtyQuill {
  public:
    PtyQuill(const std::vector<std::string> &args, unsigned short rows, unsigned short columns)
    {
        QuillArgv argv(args);
        winsize size{rows, columns, 0, 0};
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            // What a user at a terminal types is asked for, not taken from the test's environment.
            unsetenv("QUILL_SSH_PASSWORD");
            unsetenv("QUILL_REXEC_PASSWORD");
            execv(argv.pointers[0], argv.pointers.data());
            _exit(127);
        }
    }
    ~PtyQuill()
    {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
    }

    bool Started() const { return pid_ > 0; }
    void Type(const std::string &keys)
    {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    void Resize(unsigned short rows, unsigned short columns)
    {
        winsize size{rows, columns, 0, 0};
        ioctl(master_, TIOCSWINSZ, &size);
    }
    // Reads the terminal until `text` appears after what an earlier call found, or `seconds` pass.
    bool WaitFor(const std::string &text, int seconds = 20)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            const std::size_t at = seen_.find(text, mark_);
            if (at != std::string::npos) {
                mark_ = at + text.size();
                return true;
            }
            if (std::chrono::steady_clock::now() >= end || !ReadSome(100))
                return false;
        }
    }
    // Its exit status once it has ended within `seconds`, else -1.
    int Wait(int seconds = 20)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (status_ < 0 && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
            else
                ReadSome(100);
        }
        while (ReadSome(0)) {
        }
        return status_;
    }
    const std::string &Seen() const { return seen_; }

  private:
    // False once the terminal has nothing more to give (the program ended and everything was read).
    bool ReadSome(int milliseconds)
    {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, milliseconds) <= 0)
            return milliseconds > 0;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        seen_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    std::string seen_;
    std::size_t mark_ = 0;
};

}  // namespace qs::test
