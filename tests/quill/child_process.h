// Runs quill as a child process with its standard error on a pipe or on a pseudo-terminal (and, when
// asked, its standard output on that terminal too), and gives back what it wrote and its exit status.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace qs::test {

enum class Stream { Pipe, Terminal };

struct ChildOutcome {
    int status = -1;     // the exit status, -1 when the child did not exit by itself
    std::string output;  // standard output read from its pipe
    std::string error;   // standard error, or everything written to the terminal
};

// A child that has not ended after this long is killed.
inline constexpr std::chrono::seconds kChildDeadline{60};
inline constexpr std::size_t kChildOutputCap = 16u << 20;

inline ChildOutcome RunChild(const std::vector<std::string> &argv, const std::vector<std::string> &environment,
                             Stream error, Stream output = Stream::Pipe)
{
    ChildOutcome outcome;
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, master = -1, slave = -1;
    winsize size{24, 80, 0, 0};
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        return outcome;
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char *> args, envp;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int input = open("/dev/null", O_RDONLY);
        dup2(input, STDIN_FILENO);
        dup2(output == Stream::Terminal ? slave : outPipe[1], STDOUT_FILENO);
        dup2(error == Stream::Terminal ? slave : errPipe[1], STDERR_FILENO);
        for (const int fd : {input, master, slave, outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            close(fd);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    close(slave);
    // The terminal's side ends with EIO once the child has closed its last descriptor of it.
    pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {master, POLLIN, 0}};
    std::string *into[3] = {&outcome.output, &outcome.error, &outcome.error};
    const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
    int live = 3;
    while (live > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 3, 100) < 0)
            break;
        for (int i = 0; i < 3; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0 && into[i]->size() < kChildOutputCap) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --live;
            }
        }
    }
    for (const pollfd &fd : fds) {
        if (fd.fd >= 0)
            close(fd.fd);
    }
    if (live > 0)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.status = WIFEXITED(status) && live == 0 ? WEXITSTATUS(status) : -1;
    return outcome;
}

}  // namespace qs::test
