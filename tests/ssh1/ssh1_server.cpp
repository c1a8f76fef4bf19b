/*
 * Test helpers around the scripted SSH-1 server. Ssh1Server finds a free loopback port and starts
 * the server program on it with the fixed user and password plus any extra arguments. It then
 * waits until the server accepts connections, and its destructor stops and reaps the process.
 * Ssh1ClientKnownHostsLine runs an installed ssh1 client once against the server to get the
 * known_hosts line it records. FlippingRelay runs a thread that accepts one client, relays both
 * directions to the server, and follows the server's stream so it can flip one bit at a chosen
 * offset, setting an atomic flag when it does.
 */
#include "tests/ssh1/ssh1_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <chrono>
#include <cstdint>
#include <thread>

namespace qs::ssh::v1::test {
namespace {

// Upper bound on how long the relay thread waits for a client and then relays, so a stuck test
// cannot keep the thread alive indefinitely.
constexpr auto kMaxRelayLife = std::chrono::seconds(20);
// Poll interval; it also bounds how long the relay takes to notice the stop flag or the deadline.
constexpr int kPollMs = 100;

int Listen(int &port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

int ConnectLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

Ssh1Server::Ssh1Server(std::vector<std::string> extraArgs)
{
    // A port that was free a moment ago; the server binds it itself.
    const int probe = Listen(port_);
    close(probe);
    std::vector<std::string> args = {QS_SSH1D_PROGRAM, "--port", std::to_string(port_), "--user", kUser,
                                     "--password", kPassword};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // The child replaces itself with the server program; if execv returns, the child exits with
    // 127 and never goes back into test code.
    pid_ = fork();
    if (pid_ == 0) {
        // execv needs a null-terminated array of mutable char pointers, built here from the
        // strings' own buffers.
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Until it listens (key generation takes a moment).
    for (int i = 0; i < 200; ++i) {
        // Tries every 50 ms for up to 200 attempts, about 10 seconds; if the server never listens,
        // the constructor returns anyway.
        const int fd = ConnectLoopback(port_);
        if (fd >= 0) {
            close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

Ssh1Server::~Ssh1Server()
{
    if (pid_ > 0) {
        // SIGTERM followed by waitpid, so the child is reaped before the test moves on.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string Ssh1ClientKnownHostsLine(int port)
{
    // An empty result means no ssh1 command was found in the PATH.
    if (std::system("command -v ssh1 >/dev/null 2>&1") != 0)
        return "";
    const std::string file = "/tmp/qs-ssh1-known-hosts-" + std::to_string(getpid());
    // Any stale file is removed first, so the line read later can only come from this run.
    std::remove(file.c_str());
    // The client records the key before it logs in; without a password (batch mode) it then gives up.
    const std::string command = "OPENSSL_CONF=" QS_PEER_SCRIPTS "/ssh1d/legacy-openssl.cnf timeout 20 ssh1 -1 -F /dev/null "
                                "-c 3des -o BatchMode=yes -o StrictHostKeyChecking=no -o LogLevel=ERROR "
                                "-o UserKnownHostsFile=" + file + " -p " + std::to_string(port) +
                                " -l nobody 127.0.0.1 true >/dev/null 2>&1";
    (void)std::system(command.c_str());
    std::ifstream in(file);
    std::string line;
    // Only the first line is returned; it is empty if the client wrote nothing.
    std::getline(in, line);
    std::remove(file.c_str());
    return line;
}

struct FlippingRelay::State {
    int listener = -1;
    int port = 0;
    int serverPort = 0;
    std::size_t offset = 0;
    // flipped is set by the relay thread and read by the test through flipped(), and stop is set
    // by the destructor while Run reads it, which is why both are atomic.
    std::atomic<bool> flipped{false};
    std::atomic<bool> stop{false};
    std::thread thread;

    void Run()
    {
        const auto end = std::chrono::steady_clock::now() + kMaxRelayLife;
        int client = -1;
        // Waits for one client in short polls so that stop and the deadline are checked between
        // them; only one connection is ever relayed.
        while (client < 0 && !stop && std::chrono::steady_clock::now() < end) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, kPollMs) > 0)
                client = accept(listener, nullptr, nullptr);
        }
        // The server connection is opened only once a client has arrived.
        const int server = client >= 0 ? ConnectLoopback(serverPort) : -1;
        // Server stream: the identification line, the public-key packet (length, padding, body), then the
        // byte to flip.
        std::size_t seen = 0;
        bool lineDone = false;
        std::uint32_t length = 0;
        std::size_t headerBytes = 0;
        std::size_t firstPacketLeft = 0;
        bool firstDone = false;
        std::size_t afterFirst = 0;
        std::uint8_t buffer[4096];
        while (server >= 0 && !stop && std::chrono::steady_clock::now() < end) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            // A quiet interval just loops back to check stop and the deadline again.
            if (poll(p, 2, kPollMs) <= 0)
                continue;
            if (p[0].revents) {
                const ssize_t n = read(client, buffer, sizeof buffer);
                // Client bytes are forwarded unchanged; a closed side or a short write ends the
                // relay.
                if (n <= 0 || write(server, buffer, static_cast<std::size_t>(n)) != n)
                    break;
            }
            if (p[1].revents) {
                const ssize_t n = read(server, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                // Every server byte passes through this small parser before being forwarded: first
                // the identification line up to its newline, then the first packet's four length
                // bytes, then its padded body.
                for (ssize_t i = 0; i < n; ++i, ++seen) {
                    const std::uint8_t b = buffer[i];
                    if (!lineDone) {
                        lineDone = b == '\n';
                    } else if (headerBytes < 4) {
                        length = (length << 8) | b;
                        if (++headerBytes == 4)
                            firstPacketLeft = length + (8 - length % 8);
                    } else if (!firstDone) {
                        firstDone = --firstPacketLeft == 0;
                    } else if (afterFirst++ == 4 + offset) {
                        buffer[i] ^= 0x01;
                        flipped = true;
                    }
                }
                // The buffer is forwarded with the flipped bit already in place.
                if (write(client, buffer, static_cast<std::size_t>(n)) != n)
                    break;
            }
        }
        if (server >= 0)
            close(server);
        if (client >= 0)
            close(client);
    }
};

FlippingRelay::FlippingRelay(int serverPort, std::size_t offset) : state_(std::make_unique<State>())
{
    state_->serverPort = serverPort;
    state_->offset = offset;
    state_->listener = Listen(state_->port);
    // The thread gets a raw pointer to State, which stays valid because the destructor joins the
    // thread before state_ is destroyed.
    state_->thread = std::thread([s = state_.get()] { s->Run(); });
}

FlippingRelay::~FlippingRelay()
{
    // Setting stop first lets Run leave its loop within one poll interval, so join does not wait
    // out the whole relay lifetime.
    state_->stop = true;
    state_->thread.join();
    close(state_->listener);
}

int FlippingRelay::port() const { return state_->port; }
bool FlippingRelay::flipped() const { return state_->flipped; }

}  // namespace qs::ssh::v1::test
