/*
 * A loopback test server that serves connections one at a time on a background thread. For each
 * connection it reads one request line, adds it to a shared log, carries out the chosen Act, and
 * closes. Every wait is a 50 ms poll that rechecks the atomic stop flag, so the destructor can set
 * the flag and join. Only the request log is guarded by the mutex, since the owner reads it while
 * the thread appends.
 */
#include "tests/gopher/scripted_gopher.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace qs::test {

namespace {

// Each loop notices stop within about this many milliseconds, which bounds how long the
// destructor's join waits.
constexpr int kPollMs = 50;
// The request is cut off at this length even without a line end.
constexpr std::size_t kRequestCap = 4096;
// A bound on what an endless answer sends, so a client that never stops reading ends the test anyway.
constexpr std::size_t kEndlessCap = std::size_t{1} << 30;

}  // namespace

struct ScriptedGopher::State {
    Act act;
    std::string octets;
    std::size_t documentBytes = 0;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    std::string requests;
    std::thread thread;

    // Returns true only when every octet went out. A timed-out poll just rechecks stop.
    // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE.
    bool SendAll(int fd, const char *data, std::size_t size)
    {
        while (size > 0 && !stop) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, kPollMs) <= 0)
                continue;
            const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return size == 0;
    }

    // The request is read one octet at a time so nothing after the line end is consumed. A partial
    // line is still logged when the loop ends on stop, on the cap or on a close.
    void ReadRequest(int fd)
    {
        std::string line;
        char c = 0;
        while (!stop && line.size() < kRequestCap) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, kPollMs) <= 0)
                continue;
            if (recv(fd, &c, 1, 0) != 1)
                break;
            line.push_back(c);
            if (c == '\n')
                break;
        }
        std::lock_guard lock(mutex);
        requests += line;
    }

    // Sends `piece` over and over, `limit` octets in all (the last piece cut short).
    void Repeat(int fd, const std::string &piece, std::size_t limit,
                std::chrono::milliseconds pause = std::chrono::milliseconds(0))
    {
        // With piece 4096 and limit 10000, the sends are 4096, 4096 and 1808 octets. The pause
        // follows every piece.
        for (std::size_t sent = 0; sent < limit && !stop; sent += piece.size()) {
            if (!SendAll(fd, piece.data(), std::min(piece.size(), limit - sent)))
                break;
            std::this_thread::sleep_for(pause);
        }
    }

    void Serve(int fd)
    {
        ReadRequest(fd);
        switch (act) {
        case Act::Send:
            SendAll(fd, octets.data(), octets.size());
            break;
        case Act::EndlessLine:
            SendAll(fd, "1", 1);
            Repeat(fd, std::string(4096, 'x'), kEndlessCap);
            break;
        case Act::EndlessDocument:
            Repeat(fd, std::string(4095, 'y') + "\n", kEndlessCap);
            break;
        case Act::SlowDocument:
            // Slow enough that a transfer reports progress long before any cap.
            Repeat(fd, std::string(4095, 'y') + "\n", kEndlessCap, std::chrono::milliseconds(5));
            break;
        case Act::LargeDocument:
            Repeat(fd, std::string(4095, 'z') + "\n", documentBytes);
            break;
        case Act::Stall:
            SendAll(fd, octets.data(), octets.size());
            // After the octets the connection stays open until the client closes it or stop is
            // set. Anything received meanwhile is discarded.
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                char c;
                if (poll(&p, 1, kPollMs) > 0 && recv(fd, &c, 1, 0) <= 0)
                    break;
            }
            break;
        case Act::Reset: {
            SendAll(fd, octets.data(), octets.size());
            // A linger of zero seconds makes the close below send a reset instead of an orderly
            // end.
            linger hard{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            break;
        }
        }
        close(fd);
    }

    void Run()
    {
        // Connections are served one after another, so a second client waits in the backlog of 8
        // until the current one is closed.
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, kPollMs) <= 0)
                continue;
            const int fd = accept(listener, nullptr, nullptr);
            if (fd >= 0)
                Serve(fd);
        }
    }
};

ScriptedGopher::ScriptedGopher(Act act, std::string octets, std::size_t documentBytes)
    : state_(std::make_unique<State>())
{
    state_->act = act;
    state_->octets = std::move(octets);
    state_->documentBytes = documentBytes;
    state_->listener = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the system for a free one, which getsockname then reads back. If any
    // step fails, port() stays 0.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(state_->listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        listen(state_->listener, 8) == 0 &&
        getsockname(state_->listener, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        state_->port = ntohs(address.sin_port);
    // The thread starts last, after every field it reads has been set.
    state_->thread = std::thread([this] { state_->Run(); });
}

ScriptedGopher::~ScriptedGopher()
{
    // Stop is set before the join, so the thread leaves its loops. The listener is closed only
    // once the thread no longer polls it.
    state_->stop = true;
    state_->thread.join();
    close(state_->listener);
}

int ScriptedGopher::port() const { return state_->port; }

std::string ScriptedGopher::requests() const
{
    // The log is copied under the lock because the serving thread may be appending to it.
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

}  // namespace qs::test
