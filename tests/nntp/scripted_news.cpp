/*
 * Runs a news server on a loopback port for the tests. The constructor binds a listener on a port
 * the kernel picks and starts a thread, and the destructor stops that thread and joins it. The
 * thread accepts one connection at a time and serves it to the end: it sends the greeting, reads
 * command lines, records each in `received` under the mutex, and sends what the script returns,
 * acting on the kCut and kStartTls markers. Link lets the same code run over the raw socket or
 * over OpenSSL.
 */
#include "tests/nntp/scripted_news.h"

#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <thread>

namespace qs::test {
namespace {

// Every poll waits at most this long, so a raised stop flag is seen within about 50 ms even while
// a client sits idle.
constexpr int kPollMs = 50;
// Longest command line accepted (1 MiB); reaching it makes ReadLine return false, which ends the
// connection.
constexpr std::size_t kLineCap = 1 << 20;

}  // namespace

struct ScriptedNews::State {
    std::string greeting;
    Script script;
    SSL_CTX *tls = nullptr;
    // When true, a connection stays plain even though `tls` is set, until an answer carries
    // kStartTls.
    bool startTls = false;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    std::string received;
    std::thread thread;

    // One connection: `ssl` is null while the link is plain and is set once a TLS handshake has
    // begun.
    struct Link {
        int fd;
        SSL *ssl;
        // Writes may be partial, so it loops until every octet is out and returns -1 on any
        // failure; MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
        int Send(const std::string &data)
        {
            std::size_t done = 0;
            while (done < data.size()) {
                const int n = ssl != nullptr ? SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done))
                                             : static_cast<int>(send(fd, data.data() + done, data.size() - done,
                                                                     MSG_NOSIGNAL));
                if (n <= 0)
                    return -1;
                done += static_cast<std::size_t>(n);
            }
            return 0;
        }
        // Reads a single octet so nothing past a line end is taken; after STARTTLS the next bytes
        // are the client's handshake and must be left for SSL_accept.
        int Receive(char *c)
        {
            if (ssl != nullptr)
                return SSL_read(ssl, c, 1);
            return static_cast<int>(recv(fd, c, 1, 0));
        }
    };

    // Strips a CR before the LF; returns false on stop, on a closed or failed link, or at
    // kLineCap.
    bool ReadLine(Link &link, std::string *line)
    {
        line->clear();
        char c = 0;
        while (!stop && line->size() < kLineCap) {
            // OpenSSL may already hold decrypted bytes that poll cannot see, so the socket is
            // polled only when none are pending.
            if (link.ssl == nullptr || SSL_pending(link.ssl) == 0) {
                pollfd p{link.fd, POLLIN, 0};
                if (poll(&p, 1, kPollMs) <= 0)
                    continue;
            }
            if (link.Receive(&c) != 1)
                return false;
            if (c == '\n') {
                if (!line->empty() && line->back() == '\r')
                    line->pop_back();
                return true;
            }
            line->push_back(c);
        }
        return false;
    }

    bool StartTls(Link &link)
    {
        link.ssl = SSL_new(tls);
        SSL_set_fd(link.ssl, link.fd);
        return SSL_accept(link.ssl) == 1;
    }

    void Serve(int fd)
    {
        Link link{fd, nullptr};
        // TLS from the first byte: the handshake comes before the greeting, and a failed one drops
        // the connection unanswered.
        if (tls != nullptr && !startTls && !StartTls(link)) {
            SSL_free(link.ssl);
            return;
        }
        bool clean = true;
        if (link.Send(greeting) == 0) {
            std::string line;
            while (ReadLine(link, &line)) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    received += line + "\n";
                }
                std::string answer = script(line);
                // With kCut the part before the marker is sent and `clean` is cleared, so no
                // close_notify goes out and the client sees the connection cut.
                const std::size_t cut = answer.find(kCut);
                if (cut != std::string::npos) {
                    link.Send(answer.substr(0, cut));
                    clean = false;
                    break;
                }
                // With no marker, substr(0, npos) sends the whole answer. With one, the handshake
                // follows on the same socket; a second kStartTls on a link already in TLS ends the
                // connection.
                const std::size_t upgrade = answer.find(kStartTls);
                if (link.Send(answer.substr(0, upgrade)) != 0 ||
                    (upgrade != std::string::npos && (link.ssl != nullptr || !StartTls(link))))
                    break;
            }
        }
        if (link.ssl != nullptr) {
            // Only a connection that ended normally sends close_notify.
            if (clean)
                SSL_shutdown(link.ssl);
            SSL_free(link.ssl);
        }
    }

    // Serves each accepted connection to its end before accepting the next, so no two scripts ever
    // run at the same time.
    void Run()
    {
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, kPollMs) <= 0)
                continue;
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            Serve(fd);
            close(fd);
        }
    }
};

ScriptedNews::ScriptedNews(std::string greeting, Script script, std::string certificate, std::string key,
                           bool startTls)
    : state_(std::make_unique<State>())
{
    state_->greeting = std::move(greeting);
    state_->script = std::move(script);
    state_->startTls = startTls;
    // An empty certificate path leaves `tls` null, so the server stays plain.
    if (!certificate.empty()) {
        state_->tls = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(state_->tls, certificate.c_str());
        SSL_CTX_use_PrivateKey_file(state_->tls, key.c_str(), SSL_FILETYPE_PEM);
    }
    state_->listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 from the zero-initialised address makes the kernel choose a free port, and
    // getsockname then reads which one it chose.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(state_->listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(state_->listener, reinterpret_cast<sockaddr *>(&address), &length);
    state_->port = ntohs(address.sin_port);
    listen(state_->listener, 4);
    // The thread starts last, once every field it reads has been set.
    state_->thread = std::thread([this] { state_->Run(); });
}

ScriptedNews::~ScriptedNews()
{
    // Run and ReadLine check `stop` after each poll. The join comes before the listener is closed
    // and the context freed, because the thread uses both.
    state_->stop = true;
    state_->thread.join();
    close(state_->listener);
    if (state_->tls != nullptr)
        SSL_CTX_free(state_->tls);
}

int ScriptedNews::port() const { return state_->port; }

// Copied under the mutex because the server thread appends to `received` while the test reads it.
std::string ScriptedNews::received() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->received;
}

}  // namespace qs::test
