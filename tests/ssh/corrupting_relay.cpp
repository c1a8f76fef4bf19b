/*
 * Sits on a loopback port the system picks, accepts one client, connects it to the given server
 * port and copies bytes both ways on a background thread. The copying stops when either side
 * closes, a write falls short, the owner is destroyed or twenty seconds pass. Server-to-client
 * bytes go through ServerStream, which holds each plaintext packet back until it is whole. It then
 * either flips one byte after the first NEWKEYS or puts a fixed IGNORE packet ahead of it. The
 * thread shares a heap State whose stop and tampered flags are atomic.
 */
#include "tests/ssh/corrupting_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace qs::test {

namespace {

// Each poll waits at most this long, so a stop request or the deadline is noticed within about 100
// ms.
constexpr int kPollMs = 100;
constexpr auto kMaxLife = std::chrono::seconds(20);  // the relay ends by itself
constexpr std::uint8_t kNewKeys = 21;

// An IGNORE with an empty string, framed without keys: length 12, padding 6.
constexpr std::uint8_t kPlainIgnore[] = {0, 0, 0, 12, 6, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Follows the server's plaintext stream up to NEWKEYS (identification line, then length-framed packets,
// each passed on once it is whole), then passes everything on.
class ServerStream {
  public:
    ServerStream(std::size_t offset, bool inject) : offset_(offset), inject_(inject) {}
    // Appends what the client is to get for `data` to `out`; true when it tampered with it now.
    bool Pass(const std::uint8_t *data, std::size_t size, std::vector<std::uint8_t> &out)
    {
        bool tamperedNow = false;
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint8_t b = data[i];
            if (!lineDone_) {
                lineDone_ = b == '\n';
                out.push_back(b);
                continue;
            }
            if (afterNewKeys_) {
                out.push_back(b);
                // seen_ counts every byte after the NEWKEYS packet, so exactly one byte is
                // flipped: with offset 0 it is the first byte after NEWKEYS, with offset 5 the
                // sixth.
                if (!inject_ && seen_++ == offset_) {
                    out.back() ^= 0x01;
                    tamperedNow = true;
                }
                continue;
            }
            packet_.push_back(b);
            // Once the four length bytes are in, remaining_ is the count still due; each later
            // byte decrements it, and zero means the packet is complete.
            if (packet_.size() == 4)
                remaining_ = static_cast<std::uint32_t>(packet_[0]) << 24 | packet_[1] << 16 | packet_[2] << 8 | packet_[3];
            else if (packet_.size() > 4 && --remaining_ == 0) {
                // Index 5 is the first payload byte, after the 4-byte length and the 1-byte
                // padding length. Later bytes in this same chunk already take the pass-through
                // branch.
                afterNewKeys_ = packet_[5] == kNewKeys;
                if (afterNewKeys_ && inject_) {
                    // The IGNORE is appended before the NEWKEYS packet itself, so the client reads
                    // it while the stream is still unencrypted.
                    out.insert(out.end(), std::begin(kPlainIgnore), std::end(kPlainIgnore));
                    tamperedNow = true;
                }
                out.insert(out.end(), packet_.begin(), packet_.end());
                packet_.clear();
            }
        }
        return tamperedNow;
    }

  private:
    std::size_t offset_;
    bool inject_;
    bool lineDone_ = false;
    bool afterNewKeys_ = false;
    std::vector<std::uint8_t> packet_;
    std::uint32_t remaining_ = 0;
    std::size_t seen_ = 0;
};

// Binding to port zero lets the system choose a free port, which getsockname then reads back into
// port; any failure returns -1 and leaves port unchanged.
int Listen(int &port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return -1;
    port = ntohs(a.sin_port);
    return fd;
}

int ConnectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

}  // namespace

// Kept on the heap so the thread can hold a raw pointer to it; the destructor joins the thread
// before the unique_ptr frees it.
struct CorruptingRelay::State {
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> tampered{false};
    std::thread thread;
};

CorruptingRelay::CorruptingRelay(int serverPort, std::size_t offset) : CorruptingRelay(serverPort, offset, false) {}

CorruptingRelay::CorruptingRelay(int serverPort, InjectIgnore) : CorruptingRelay(serverPort, 0, true) {}

CorruptingRelay::CorruptingRelay(int serverPort, std::size_t offset, bool inject) : state_(std::make_unique<State>())
{
    state_->listenFd = Listen(state_->port);
    State *s = state_.get();
    s->thread = std::thread([s, serverPort, offset, inject] {
        const auto end = std::chrono::steady_clock::now() + kMaxLife;
        pollfd waitAccept{s->listenFd, POLLIN, 0};
        while (!s->stop && std::chrono::steady_clock::now() < end && poll(&waitAccept, 1, kPollMs) == 0) {
        }
        if (s->stop || !(waitAccept.revents & POLLIN))
            return;
        const int client = accept(s->listenFd, nullptr, nullptr);
        // The server connection is made only after a client is accepted; if either descriptor is
        // invalid, the loop never runs and whichever one opened is closed.
        const int server = ConnectTo(serverPort);
        ServerStream stream(offset, inject);
        std::vector<std::uint8_t> buffer(65536), toClient;
        while (client >= 0 && server >= 0 && !s->stop && std::chrono::steady_clock::now() < end) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(fds, 2, kPollMs) <= 0)
                continue;
            // POLLHUP counts too, so a closed server is read, read returns 0 and the relay stops.
            // When both sides are ready, the server is served first and the client on the next
            // round.
            const bool fromServer = (fds[1].revents & (POLLIN | POLLHUP)) != 0;
            const int from = fromServer ? server : client;
            const int to = fromServer ? client : server;
            const ssize_t n = read(from, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            const std::uint8_t *out = buffer.data();
            std::size_t length = static_cast<std::size_t>(n);
            if (fromServer) {
                toClient.clear();
                if (stream.Pass(buffer.data(), length, toClient))
                    s->tampered = true;
                out = toClient.data();
                length = toClient.size();
            }
            // Zero length happens while ServerStream holds a partial packet.
            if (length > 0 && write(to, out, length) != static_cast<ssize_t>(length))
                break;
        }
        if (client >= 0)
            close(client);
        if (server >= 0)
            close(server);
    });
}

CorruptingRelay::~CorruptingRelay()
{
    state_->stop = true;
    state_->thread.join();
    // Closed only after the join, since the thread may still be polling or accepting on it.
    if (state_->listenFd >= 0)
        close(state_->listenFd);
}

int CorruptingRelay::port() const { return state_->port; }

bool CorruptingRelay::tampered() const { return state_->tampered; }

}  // namespace qs::test
