// delay_relay LISTEN_PORT TARGET_PORT DELAY_MS: a TCP relay on 127.0.0.1:LISTEN_PORT to
// 127.0.0.1:TARGET_PORT that holds every chunk it reads for DELAY_MS before passing it on, in each
// direction, so that a loopback connection behaves like a link with a round trip of twice the delay.
// Chunks are delayed, not throttled: bytes read while earlier ones wait are on their way too, as on a
// long link. Stops on SIGTERM or SIGINT. For benchmarks only (this kernel has no netem).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkBytes = 64 * 1024;
// Bytes in flight per direction; the reader waits above it. Far above what 10 ms carries on loopback
// at the rates measured, so it never throttles, yet bounds the memory.
constexpr std::size_t kMaxInFlight = 64u << 20;

struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;  // empty: the sender closed
};

// One direction: a reader that stamps each chunk and a writer that releases it when due.
class DelayedPipe {
  public:
    DelayedPipe(int from, int to, std::chrono::milliseconds delay) : from_(from), to_(to), delay_(delay) {}

    void Run()
    {
        std::thread writer([this] { Write(); });
        Read();
        writer.join();
    }

  private:
    void Read()
    {
        for (;;) {
            std::vector<char> bytes(kChunkBytes);
            const ssize_t n = read(from_, bytes.data(), bytes.size());
            bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            std::unique_lock lock(mutex_);
            space_.wait(lock, [this] { return inFlight_ < kMaxInFlight; });
            inFlight_ += bytes.size();
            const bool end = bytes.empty();
            queue_.push_back({Clock::now() + delay_, std::move(bytes)});
            ready_.notify_one();
            if (end)
                return;
        }
    }

    void Write()
    {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                chunk = std::move(queue_.front());
                queue_.pop_front();
            }
            std::this_thread::sleep_until(chunk.due);
            if (chunk.bytes.empty()) {
                shutdown(to_, SHUT_WR);
                return;
            }
            for (std::size_t done = 0; done < chunk.bytes.size();) {
                const ssize_t n = write(to_, chunk.bytes.data() + done, chunk.bytes.size() - done);
                if (n <= 0) {
                    shutdown(from_, SHUT_RD);  // the reader sees the end and stops
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
            std::lock_guard lock(mutex_);
            inFlight_ -= chunk.bytes.size();
            space_.notify_one();
        }
    }

    const int from_, to_;
    const std::chrono::milliseconds delay_;
    std::mutex mutex_;
    std::condition_variable ready_, space_;
    std::deque<Chunk> queue_;
    std::size_t inFlight_ = 0;
};

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void Relay(int client, int targetPort, std::chrono::milliseconds delay)
{
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in target = Loopback(targetPort);
    if (server < 0 || connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
        std::perror("delay_relay: connect");
        close(client);
        if (server >= 0)
            close(server);
        return;
    }
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    DelayedPipe up(client, server, delay), down(server, client, delay);
    std::thread upstream([&up] { up.Run(); });
    down.Run();
    upstream.join();
    close(client);
    close(server);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: delay_relay LISTEN_PORT TARGET_PORT DELAY_MS\n");
        return 2;
    }
    const int listenPort = std::atoi(argv[1]), targetPort = std::atoi(argv[2]);
    const std::chrono::milliseconds delay(std::atoi(argv[3]));
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in address = Loopback(listenPort);
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0) {
        std::perror("delay_relay: listen");
        return 1;
    }
    for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        std::thread(Relay, client, targetPort, delay).detach();
    }
}
