/*
 * Implements the loopback peers the TLS tests talk to. ServerProcess forks and execs a server with
 * its output appended to a log, then probes its port with throwaway connections until one succeeds
 * or 100 rounds of 50 ms pass. SplittingRelay and StartTlsServer each listen on a kernel-chosen
 * loopback port and serve one connection on their own thread. Their state sits behind a pointer
 * that the thread captures, and their destructors end and join the thread before closing the
 * listener. MakeCertificates, CommandOutput and PeakResidentKiB are standalone helpers for the
 * rest of the suite.
 */
#include "tests/secure/tls_peers.h"

#include "tests/core/loopback.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

namespace qs::test {
namespace {

// 100 rounds of 50 ms give a server about 5 seconds to start listening.
constexpr int kStartRounds = 100;  // 50 ms each
// Largest read or write the relay makes in one call, and the size of its buffer.
constexpr std::size_t kMaxPiece = 64 * 1024;

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A blocking connect; returns -1 when either the socket or the connect fails, with the socket
// closed.
int ConnectLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// A listening socket on 127.0.0.1 and its port.
int ListenLoopback(int *port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel choose a free port; getsockname then reads back which one was given.
    // The backlog of 1 suits peers that accept one client.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    listen(fd, 1);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

std::string MakeCertificates()
{
    // mkdtemp replaces the X's in place, so the array must be writable; the resulting folder is
    // what the script fills and what File() joins onto.
    char folder[] = "/tmp/qs-tls-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return {};
    // QS_MAKE_CERTS is a string literal joined at compile time; the script gets the folder as its
    // only argument, and any nonzero exit status yields the empty string.
    const std::string command = std::string("sh " QS_MAKE_CERTS " ") + folder;
    return std::system(command.c_str()) == 0 ? folder : std::string();
}

ServerProcess::ServerProcess(std::vector<std::string> argv, const std::string &logFile, bool typed)
{
    int pipeEnds[2] = {-1, -1};
    // With typed set, a pipe failure leaves pid_ at -1, so ready() is false and the destructor
    // neither signals nor waits.
    if (typed && pipe(pipeEnds) != 0)
        return;
    // The port is chosen before the fork so "{port}" can be filled into the arguments; only the
    // first "{port}" in each word is replaced.
    port_ = UnusedTcpPort();
    for (std::string &word : argv) {
        if (const auto at = word.find("{port}"); at != std::string::npos)
            word.replace(at, 6, std::to_string(port_));
    }
    // args points into argv's strings, so argv must stay unchanged until execvp.
    std::vector<char *> args;
    for (std::string &word : argv)
        args.push_back(word.data());
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // A non-typed child reads /dev/null, so a server that reads its input sees end of file at
        // once.
        const int in = typed ? pipeEnds[0] : open("/dev/null", O_RDONLY);
        if (typed)
            close(pipeEnds[1]);
        const int out = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(in, 0);
        // Standard output and error both go to the log, which is opened for append so earlier
        // contents stay.
        dup2(out, 1);
        dup2(out, 2);
        execvp(args[0], args.data());
        // Reached only when execvp fails; _exit ends the child without running the parent's exit
        // handlers or flushing its copied stdio buffers.
        _exit(127);
    }
    if (typed) {
        // The parent keeps only the write end; the read end now belongs to the child alone.
        close(pipeEnds[0]);
        input_ = pipeEnds[1];
    }
    // Stops at the first probe that connects; a failed fork leaves pid_ at -1, which skips the
    // loop and leaves ready_ false.
    for (int round = 0; pid_ > 0 && round < kStartRounds && !ready_; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A probe connection the server sees as a client that left at once.
        const int fd = ConnectLoopback(port_);
        if (fd >= 0) {
            ready_ = true;
            close(fd);
        }
    }
}

bool ServerProcess::Type(const std::string &text)
{
    // True only when the whole text goes out in one write; a non-typed server, with input_ at -1,
    // always gets false.
    return input_ >= 0 && write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

ServerProcess::~ServerProcess()
{
    // Closing the pipe first lets a server that reads its input see end of file before SIGTERM
    // arrives.
    if (input_ >= 0)
        close(input_);
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Waiting reaps the child, so no zombie is left behind and the server has exited before the
    // destructor returns.
    waitpid(pid_, nullptr, 0);
}

// Shared by the relay object and its thread; the thread holds a raw pointer to it, so the thread
// must be joined before the unique_ptr frees it.
struct SplittingRelay::State {
    int listener = -1;
    int port = 0;
    int serverPort = 0;
    // Set by the destructor and checked after each 100 ms poll, so the thread notices it within
    // about that time.
    std::atomic<bool> stop{false};
    std::mt19937 random;
    std::thread thread;

    void Run()
    {
        pollfd wait{listener, POLLIN, 0};
        // Waits for the one client in 100 ms slices, so a stop request ends the wait even when no
        // client ever comes.
        while (!stop && poll(&wait, 1, 100) == 0) {
        }
        if (stop)
            return;
        const int client = accept(listener, nullptr, nullptr);
        // The server side is dialled only after a client has arrived; only this one client is ever
        // accepted.
        const int server = ConnectLoopback(serverPort);
        if (client >= 0 && server >= 0) {
            // TCP_NODELAY on both sockets sends each small piece at once instead of letting
            // Nagle's algorithm join pieces, which keeps the cuts the relay chose.
            const int on = 1;
            setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            Relay(client, server);
        }
        if (client >= 0)
            close(client);
        if (server >= 0)
            close(server);
    }

    // Pieces of random size: a read takes up to a random count, its bytes go out in random pieces.
    bool Pass(int from, int to, std::vector<char> &buffer)
    {
        // want ranges from 1 to 65536 and never exceeds the buffer; for example, random() % 65536
        // == 0 gives a one-byte read.
        const std::size_t want = 1 + random() % kMaxPiece;
        const ssize_t got = read(from, buffer.data(), want);
        // End of file or an error on the source ends the whole relay.
        if (got <= 0)
            return false;
        for (ssize_t done = 0; done < got;) {
            // Each piece is at most what is left; a short write advances done by only what was
            // sent, and the rest goes out in the next turn of the loop.
            const ssize_t piece = std::min<ssize_t>(got - done, 1 + static_cast<ssize_t>(random() % kMaxPiece));
            const ssize_t sent = write(to, buffer.data() + done, static_cast<std::size_t>(piece));
            if (sent <= 0)
                return false;
            done += sent;
        }
        return true;
    }

    void Relay(int client, int server)
    {
        std::vector<char> buffer(kMaxPiece);
        // POLLHUP and POLLERR count as readable, so the read that follows reports the end and
        // breaks the loop.
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        while (!stop) {
            // A timeout or an interrupted poll just checks stop again.
            if (poll(fds, 2, 100) <= 0)
                continue;
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !Pass(client, server, buffer))
                break;
            if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !Pass(server, client, buffer))
                break;
        }
    }
};

// The listener and port exist before the thread starts, so port() is valid once the constructor
// returns, and a client may connect before the thread first polls.
SplittingRelay::SplittingRelay(int serverPort, unsigned seed) : state_(std::make_unique<State>())
{
    state_->serverPort = serverPort;
    state_->random.seed(seed);
    state_->listener = ListenLoopback(&state_->port);
    state_->thread = std::thread([state = state_.get()] { state->Run(); });
}

SplittingRelay::~SplittingRelay()
{
    // The thread ends within one poll period of stop; the listener is closed only after join, so
    // the thread never polls a closed descriptor.
    state_->stop = true;
    state_->thread.join();
    close(state_->listener);
}

int SplittingRelay::port() const { return state_->port; }

// State of the one-connection STARTTLS server; received is written by the server thread and read
// by the test thread, hence the mutex.
struct StartTlsServer::State {
    int listener = -1;
    int port = 0;
    std::string certificate, key;
    std::mutex lock;
    std::string received;
    std::thread thread;

    // Reads up to and with the next LF, a byte at a time, so nothing after it is taken.
    static std::string PlainLine(int fd)
    {
        // Returns at most 1024 bytes, without the LF but with any CR before it, which is why Serve
        // compares with "STARTTLS\r"; end of file or an error ends the line early.
        std::string line;
        char byte;
        while (line.size() < 1024 && read(fd, &byte, 1) == 1 && byte != '\n')
            line += byte;
        return line;
    }

    void Serve(int fd)
    {
        const std::string greeting = "200 ready\r\n";
        if (write(fd, greeting.data(), greeting.size()) < 0 || PlainLine(fd) != "STARTTLS\r")
            return;
        // Both lines go out in one write, so the client's plain reader may already hold "999
        // injected" when the handshake starts; the test checks that it is never read as a line
        // received over TLS.
        const std::string answer = "382 go ahead\r\n999 injected\r\n";
        if (write(fd, answer.data(), answer.size()) < 0)
            return;
        SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
        SSL *ssl = nullptr;
        // If the certificate or key fails to load, ssl stays null and the connection closes with
        // no handshake.
        if (ctx != nullptr && SSL_CTX_use_certificate_file(ctx, certificate.c_str(), SSL_FILETYPE_PEM) == 1 &&
            SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) == 1) {
            ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
        }
        // Blocks until the client's handshake ends; a failed handshake skips the exchange.
        if (ssl != nullptr && SSL_accept(ssl) == 1) {
            const std::string hello = "hello after tls\r\n";
            SSL_write(ssl, hello.data(), static_cast<int>(hello.size()));
            char buffer[256];
            // Only what this first read returns, up to 256 bytes, is recorded.
            const int got = SSL_read(ssl, buffer, sizeof buffer);
            if (got > 0) {
                std::lock_guard<std::mutex> hold(lock);
                received.assign(buffer, static_cast<std::size_t>(got));
            }
            // Sends close_notify, which the client reads as a clean end of the stream.
            SSL_shutdown(ssl);
        }
        // Both free calls accept null, so every failure path ends here without extra checks.
        SSL_free(ssl);
        SSL_CTX_free(ctx);
    }
};

StartTlsServer::StartTlsServer(const std::string &certificate, const std::string &key)
    : state_(std::make_unique<State>())
{
    state_->certificate = certificate;
    state_->key = key;
    state_->listener = ListenLoopback(&state_->port);
    // Serves one connection only; if accept fails, as it does after the destructor's shutdown, the
    // thread just ends.
    state_->thread = std::thread([state = state_.get()] {
        const int fd = accept(state->listener, nullptr, nullptr);
        if (fd >= 0) {
            state->Serve(fd);
            close(fd);
        }
    });
}

StartTlsServer::~StartTlsServer()
{
    // Wakes an accept that never got its client.
    shutdown(state_->listener, SHUT_RDWR);
    // join also waits for a Serve in progress, so the destructor returns only after that exchange
    // ends.
    state_->thread.join();
    close(state_->listener);
}

int StartTlsServer::port() const { return state_->port; }

// Empty until the server has read something over TLS.
std::string StartTlsServer::received()
{
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->received;
}

std::string CommandOutput(const std::string &command)
{
    std::string output;
    // Standard error is redirected into the pipe, so both streams come back in one string in the
    // order the command wrote them.
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[512];
    // fgets reads at most 511 bytes per call, so long lines arrive in pieces that are joined
    // unchanged.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    pclose(pipe);
    return output;
}

long PeakResidentKiB()
{
    // The Linux per-process status file; VmHWM is the resident high-water mark, given in kB.
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:" && status >> value)
            return value;
        // Every other line is skipped after its first word. The function returns -1 when the field
        // is missing or the file cannot be read.
        status.ignore(1 << 10, '\n');
    }
    return -1;
}

}  // namespace qs::test
