#include "tests/imap/scripted_imap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace qs::test {

struct ScriptedImap::State {
    int listener = -1;
    int port = 0;
    std::string greeting;
    Handler handler;
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    std::thread thread;

    // Waits up to 100 ms for the descriptor; false when the server is stopping.
    bool Ready(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        while (!stop) {
            if (poll(&p, 1, 100) > 0)
                return true;
        }
        return false;
    }

    void Serve(int fd)
    {
        if (!greeting.empty())
            send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
        std::string pending;
        bool stalled = false;
        char buffer[65536];
        while (Ready(fd)) {
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            pending.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            while ((end = pending.find("\r\n")) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                {
                    std::lock_guard lock(mutex);
                    lines.push_back(line);
                }
                if (stalled)
                    continue;
                const std::string answer = handler(line);
                if (answer == kClose)
                    return;
                if (answer == kStall) {
                    stalled = true;
                    continue;
                }
                if (!answer.empty())
                    send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
        }
    }

    void Run()
    {
        while (Ready(listener)) {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            Serve(fd);
            close(fd);
        }
    }
};

ScriptedImap::ScriptedImap(std::string greeting, Handler handler) : state_(std::make_unique<State>())
{
    state_->greeting = std::move(greeting);
    state_->handler = std::move(handler);
    state_->listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(state_->listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    listen(state_->listener, 4);
    socklen_t length = sizeof address;
    getsockname(state_->listener, reinterpret_cast<sockaddr *>(&address), &length);
    state_->port = ntohs(address.sin_port);
    state_->thread = std::thread([state = state_.get()] { state->Run(); });
}

ScriptedImap::~ScriptedImap()
{
    state_->stop = true;
    state_->thread.join();
    close(state_->listener);
}

int ScriptedImap::port() const { return state_->port; }

std::vector<std::string> ScriptedImap::lines() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

std::string ScriptedImap::Word(const std::string &line)
{
    const std::size_t start = line.find(' ');
    if (start == std::string::npos)
        return {};
    std::string word = line.substr(start + 1, line.find(' ', start + 1) - start - 1);
    for (char &c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

}  // namespace qs::test
