/*
 * Opens a non-blocking TCP socket, binds it to any local port and starts an asynchronous connect;
 * every write is appended to a backlog that drains once the connection is known to be up. Events
 * reach HandleEvent either from the socket library's notifications or from Wait, which waits
 * itself and turns what is ready into the same events. Received chunks go straight to the owner;
 * sending drains the backlog until the socket would block, then reports the rest through Sent.
 * Finish closes and calls the owner's Closing once; Close stays silent.
 */
#include "ssh/proxy/direct_socket.h"

#include <algorithm>
#include <climits>

#include "core/error/last_error.h"
#include "core/net/host_port.h"
#include "core/net/network_error.h"
#include "core/net/socket_api.h"
#include "core/net/socket_connect.h"
#include "core/net/socket_options.h"
#include "core/net/socket_wait.h"

namespace qs::ssh {
namespace {

// One receive takes at most this much; the socket library reports the rest as still readable.
constexpr int kReceiveChunk = 16384;

bool SetOption(ws::SOCKET s, int level, int option)
{
    const int on = 1;
    return sock::setsockopt(s, level, option, reinterpret_cast<const char *>(&on), sizeof on) == 0;
}

}  // namespace

// Null means no object was made; only the socket-creation and option failures store their error
// here.
std::unique_ptr<DirectSocket> DirectSocket::Open(std::uint32_t address, int port, SshSocketOwner &owner)
{
    ws::SOCKET s = sock::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    if (s == ws::INVALID_SOCKET) {
        StoreNetworkError(ws::WSAENOBUFS);
        return nullptr;
    }
    const ws::sockaddr_in local = InetAddress(ws::INADDR_ANY, 0);
    // Any failure among the options, the bind to port 0 on any address, or switching to
    // non-blocking is reported as WSAEINVAL and the socket is released.
    if (!SetOption(s, ws::SOL_SOCKET, ws::SO_OOBINLINE) || !SetOption(s, ws::IPPROTO_TCP, ws::TCP_NODELAY) ||
        sock::bind(s, reinterpret_cast<const ws::sockaddr *>(&local), sizeof local) != 0 || !SetNonBlocking(s, true)) {
        StoreNetworkError(ws::WSAEINVAL);
        sock::closesocket(s);
        return nullptr;
    }
    // The port is put into network byte order here, while `address` is expected already in it.
    const ConnectStart started = StartConnect(s, InetAddress(address, sock::htons(static_cast<ws::u_short>(port))));
    if (started == ConnectStart::kFailed) {
        sock::closesocket(s);
        return nullptr;
    }
    // An immediate connect starts the object as connected, so the first Write sends at once
    // instead of waiting for FD_CONNECT or FD_WRITE.
    return std::unique_ptr<DirectSocket>(new DirectSocket(s, started == ConnectStart::kConnected, owner));
}

DirectSocket::DirectSocket(ws::SOCKET socket, bool connected, SshSocketOwner &owner)
    : socket_(socket), connected_(connected), owner_(owner)
{}

DirectSocket::~DirectSocket() { Close(); }

void DirectSocket::Close()
{
    if (socket_ == ws::INVALID_SOCKET)
        return;
    sock::closesocket(socket_);
    socket_ = ws::INVALID_SOCKET;
    backlog_.clear();
    backlogStart_ = 0;
}

void DirectSocket::Finish(ErrorCode error)
{
    // The Closed guard makes Closing reach the owner at most once, however many paths end the
    // connection.
    if (Closed())
        return;
    Close();
    owner_.Closing(error);
}

bool DirectSocket::Write(ByteView bytes)
{
    if (Closed())
        return false;
    // The limit counts unsent bytes plus the new ones, so already-sent bytes before backlogStart_
    // never count against it.
    if (backlog_.size() - backlogStart_ + bytes.size() > kMaxSendBacklog) {
        Finish(MakeErrorCode(qsErrorOutOfBuffers));
        return false;
    }
    // Sent bytes are dropped from the front only once they are half the buffer, so a long backlog is
    // not moved for every partial send.
    if (backlogStart_ > 0 && backlogStart_ >= backlog_.size() / 2) {
        backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<std::ptrdiff_t>(backlogStart_));
        backlogStart_ = 0;
    }
    backlog_.insert(backlog_.end(), bytes.begin(), bytes.end());
    if (connected_)
        SendBacklog();
    // Sending can end the connection on a send error, so the result is read after it.
    return !Closed();
}

void DirectSocket::SendBacklog()
{
    bool sentSome = false;
    while (!Closed() && backlogStart_ < backlog_.size()) {
        const std::size_t pending = backlog_.size() - backlogStart_;
        // send takes an int length, so a larger backlog goes out in INT_MAX pieces.
        const int length = static_cast<int>(std::min<std::size_t>(pending, INT_MAX));
        int n = sock::send(socket_, reinterpret_cast<const char *>(backlog_.data() + backlogStart_), length, 0);
        if (n < 0) {
            // Would-block leaves the rest queued for the next FD_WRITE or writable wait.
            if (sock::WSAGetLastError() == ws::WSAEWOULDBLOCK)
                break;
            Finish(StoreNetworkError(qsErrorConnectionAborted));
            return;
        }
        backlogStart_ += static_cast<std::size_t>(n);
        sentSome = true;
    }
    // A fully sent backlog is reset so later writes start at the front without erasing.
    if (backlogStart_ == backlog_.size()) {
        backlog_.clear();
        backlogStart_ = 0;
    }
    // Sent is reported only when bytes actually left, with the count still queued.
    if (sentSome && !Closed())
        owner_.Sent(backlog_.size() - backlogStart_);
}

bool DirectSocket::ReadOnce()
{
    char buffer[kReceiveChunk];
    int n = sock::recv(socket_, buffer, sizeof buffer, 0);
    if (n > 0) {
        owner_.Receive(ByteView(reinterpret_cast<const std::uint8_t *>(buffer), static_cast<std::size_t>(n)));
        return true;
    }
    // A zero-byte receive is the peer's orderly end (Closing with 0); would-block is not an end.
    if (n == 0)
        Finish(0);
    else if (sock::WSAGetLastError() != ws::WSAEWOULDBLOCK)
        Finish(StoreNetworkError(qsErrorConnectionReset));
    return false;
}

void DirectSocket::HandleEvent(std::int32_t event, int error)
{
    if (Closed())
        return;
    // An error with any event ends the connection with that error code.
    if (error != 0) {
        Finish(MakeErrorCode(static_cast<std::uint32_t>(error)));
        return;
    }
    switch (event) {
    case ws::FD_CONNECT:
        connected_ = true;
        SendBacklog();
        break;
    case ws::FD_READ:
        ReadOnce();
        break;
    case ws::FD_WRITE:
        // A socket registered for notifications after its connect finished hears FD_WRITE instead.
        connected_ = true;
        SendBacklog();
        break;
    case ws::FD_CLOSE:
        // Everything the peer sent is in by now: hand it over, then report the end.
        while (!Closed() && ReadOnce()) {
        }
        Finish(0);
        break;
    default:
        break;
    }
}

int DirectSocket::Wait(std::uint32_t milliseconds)
{
    if (Closed())
        return 0;
    // Until connected, writability means the connect finished and the failure event means it
    // failed.
    std::uint32_t events = kSocketWritable | kSocketFailed;
    if (connected_)
        events = backlogStart_ < backlog_.size() ? kSocketReadable | kSocketWritable : kSocketReadable;
    const int ready = PumpingWait(socket_, events, milliseconds);
    if (ready <= 0)
        return ready;
    const auto readyEvents = static_cast<std::uint32_t>(ready);
    if (!connected_) {
        // ConnectError turns the ready set into the connect's error, so both outcomes go through
        // HandleEvent; reported as handled either way.
        HandleEvent(ws::FD_CONNECT, ConnectError(socket_, readyEvents));
        return 1;
    }
    if ((readyEvents & kSocketReadable) != 0)
        HandleEvent(ws::FD_READ, 0);
    // The read may have ended the connection, so writing is skipped then.
    if (!Closed() && (readyEvents & kSocketWritable) != 0)
        HandleEvent(ws::FD_WRITE, 0);
    return 1;
}

}  // namespace qs::ssh
