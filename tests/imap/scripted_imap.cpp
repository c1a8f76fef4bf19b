#include "tests/imap/scripted_imap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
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
    std::string clientSubject;
    std::thread thread;
    SSL_CTX *tls = nullptr;
    SSL *ssl = nullptr;  // of the connection being served, once it went over to TLS

    // Waits up to 100 ms for the descriptor; false when the server is stopping.
    bool Ready(int fd)
    {
        // OpenSSL may already hold decrypted bytes that poll on the socket cannot see, so those
        // count as ready.
        if (ssl != nullptr && SSL_pending(ssl) > 0)
            return true;
        pollfd p{fd, POLLIN, 0};
        // Polling in 100 ms slices lets the destructor's stop flag end any wait within about that
        // time.
        while (!stop) {
            if (poll(&p, 1, 100) > 0)
                return true;
        }
        return false;
    }
    void Send(int fd, const std::string &data)
    {
        if (ssl != nullptr)
            SSL_write(ssl, data.data(), static_cast<int>(data.size()));
        else
            send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    }
    long Receive(int fd, char *buffer, std::size_t size)
    {
        return ssl != nullptr ? SSL_read(ssl, buffer, static_cast<int>(size)) : recv(fd, buffer, size, 0);
    }
    // Sends `answer`, going over to TLS where it ends in kStartTls, resetting where it ends in kReset: false
    // when the connection is over (reset, or the handshake failed).
    bool Answer(int fd, const std::string &answer)
    {
        if (answer.ends_with(kReset)) {
            Send(fd, answer.substr(0, answer.size() - std::string_view(kReset).size()));
            // The pause lets the client read the last answer first. Zero linger then turns the
            // close in Run into an abort.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const linger abort{1, 0};  // close sends an RST
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            return false;
        }
        const std::string marker = kStartTls;
        const bool upgrade = answer.ends_with(marker);
        Send(fd, upgrade ? answer.substr(0, answer.size() - marker.size()) : answer);
        // Without a TLS context a STARTTLS answer still goes out in plaintext, but the connection
        // then ends. A plain answer keeps it going.
        if (!upgrade || tls == nullptr)
            return !upgrade;
        ssl = SSL_new(tls);
        SSL_set_fd(ssl, fd);
        const bool accepted = SSL_accept(ssl) == 1;
        // The subject is stored whenever a peer certificate was presented, even if the handshake
        // failed.
        if (X509 *peer = SSL_get_peer_certificate(ssl)) {
            char subject[256] = {};
            X509_NAME_oneline(X509_get_subject_name(peer), subject, sizeof subject);
            X509_free(peer);
            std::lock_guard lock(mutex);
            clientSubject = subject;
        }
        return accepted;
    }

    void Serve(int fd)
    {
        if (!greeting.empty())
            send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
        std::string pending;
        bool stalled = false;
        char buffer[65536];
        while (Ready(fd)) {
            const long got = Receive(fd, buffer, sizeof buffer);
            if (got <= 0)
                return;
            pending.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            // One read can bring several lines and a line can span reads, so the unfinished
            // remainder stays in pending.
            while ((end = pending.find("\r\n")) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                {
                    std::lock_guard lock(mutex);
                    lines.push_back(line);
                }
                // After a stall, lines are still recorded, but the handler is not called again on
                // this connection.
                if (stalled)
                    continue;
                const std::string answer = handler(line);
                if (answer == kClose)
                    return;
                if (answer == kStall) {
                    stalled = true;
                    continue;
                }
                // An empty answer sends nothing. A false from Answer (reset or failed handshake)
                // ends this connection.
                if (!answer.empty() && !Answer(fd, answer))
                    return;
            }
        }
    }

    void Run()
    {
        // Connections are served one after another, so a second client waits in the backlog until
        // the first one ends.
        while (Ready(listener)) {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            Serve(fd);
            // ssl belongs to one connection and must be cleared before the next accept, or Ready,
            // Send and Receive would use it.
            if (ssl != nullptr) {
                SSL_shutdown(ssl);
                SSL_free(ssl);
                ssl = nullptr;
            }
            close(fd);
        }
    }
};

ScriptedImap::ScriptedImap(std::string greeting, Handler handler, const std::string &certificate,
                           const std::string &key, const std::string &clientAuthority)
    : state_(std::make_unique<State>())
{
    state_->greeting = std::move(greeting);
    state_->handler = std::move(handler);
    if (!certificate.empty()) {
        state_->tls = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(state_->tls, certificate.c_str());
        SSL_CTX_use_PrivateKey_file(state_->tls, key.c_str(), SSL_FILETYPE_PEM);
        if (!clientAuthority.empty()) {
            SSL_CTX_load_verify_locations(state_->tls, clientAuthority.c_str(), nullptr);
            SSL_CTX_set_client_CA_list(state_->tls, SSL_load_client_CA_file(clientAuthority.c_str()));
            SSL_CTX_set_verify(state_->tls, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        }
    }
    state_->listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With the port left at zero the system picks a free one, and getsockname reads it back.
    bind(state_->listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    listen(state_->listener, 4);
    socklen_t length = sizeof address;
    getsockname(state_->listener, reinterpret_cast<sockaddr *>(&address), &length);
    state_->port = ntohs(address.sin_port);
    // The thread holds the raw State pointer. This is sound only because the destructor joins
    // before state_ is destroyed.
    state_->thread = std::thread([state = state_.get()] { state->Run(); });
}

ScriptedImap::~ScriptedImap()
{
    state_->stop = true;
    state_->thread.join();
    close(state_->listener);
    if (state_->tls != nullptr)
        SSL_CTX_free(state_->tls);
}

int ScriptedImap::port() const { return state_->port; }

std::vector<std::string> ScriptedImap::lines() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

std::string ScriptedImap::clientSubject() const
{
    std::lock_guard lock(state_->mutex);
    return state_->clientSubject;
}

std::string ScriptedImap::Word(const std::string &line)
{
    const std::size_t start = line.find(' ');
    if (start == std::string::npos)
        return {};
    // The word lies between the first and second spaces. With no second space the length wraps and
    // substr takes the rest of the line, so "a1 login x" gives "LOGIN".
    std::string word = line.substr(start + 1, line.find(' ', start + 1) - start - 1);
    for (char &c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

}  // namespace qs::test
