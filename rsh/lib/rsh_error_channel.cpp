#include "rsh/lib/rsh_error_channel.h"

#include "core/error/last_error.h"
#include "core/net/host_port.h"
#include "core/net/network_error.h"
#include "core/net/socket_api.h"
#include "core/net/socket_options.h"
#include "rsh/lib/rsh_engine.h"

namespace qs::rsh {

ErrorChannelListener::~ErrorChannelListener()
{
    if (listener_ != ws::INVALID_SOCKET)
        sock::closesocket(listener_);
}

ErrorCode ErrorChannelListener::Open(ws::SOCKET connection, bool reserved)
{
    reserved_ = reserved;
    ws::sockaddr_in local{};
    int localSize = sizeof local;
    int serverSize = sizeof server_;
    if (sock::getsockname(connection, reinterpret_cast<ws::sockaddr *>(&local), &localSize) != 0 ||
        sock::getpeername(connection, reinterpret_cast<ws::sockaddr *>(&server_), &serverSize) != 0)
        return StoreNetworkError(ws::WSAENOTCONN);
    if ((listener_ = sock::socket(ws::AF_INET, ws::SOCK_STREAM, 0)) == ws::INVALID_SOCKET)
        return StoreNetworkError(ws::WSAENOBUFS);
    // A connection that is gone again before it is taken must not leave the accept waiting.
    if (!SetNonBlocking(listener_, true))
        return StoreNetworkError(ws::WSAEINVAL);
    // Only the address the server already talks to: not every interface this computer has.
    if (reserved) {
        if (BindReservedPort(listener_, local.sin_addr.s_addr) < 0)
            return GetErrorCode();
    } else {
        const ws::sockaddr_in address = InetAddress(local.sin_addr.s_addr, 0);
        if (sock::bind(listener_, reinterpret_cast<const ws::sockaddr *>(&address), sizeof address) != 0)
            return StoreNetworkError(ws::WSAEADDRINUSE);
    }
    ws::sockaddr_in bound{};
    int size = sizeof bound;
    if (sock::listen(listener_, kErrorChannelBacklog) != 0 ||
        sock::getsockname(listener_, reinterpret_cast<ws::sockaddr *>(&bound), &size) != 0)
        return StoreNetworkError(ws::WSAEINVAL);
    portText_ = std::to_string(sock::ntohs(bound.sin_port));
    return 0;
}

bool ErrorChannelListener::Trusted(const ws::sockaddr_in &from) const
{
    const int port = sock::ntohs(from.sin_port);
    return from.sin_family == ws::AF_INET && from.sin_addr.s_addr == server_.sin_addr.s_addr &&
           (!reserved_ || (port >= kLowestTrustedPort && port <= kHighestTrustedPort));
}

ErrorCode ErrorChannelListener::Take(ws::SOCKET *accepted)
{
    ws::sockaddr_in from{};
    int size = sizeof from;
    *accepted = sock::accept(listener_, reinterpret_cast<ws::sockaddr *>(&from), &size);
    if (*accepted == ws::INVALID_SOCKET)
        return sock::WSAGetLastError() == ws::WSAEWOULDBLOCK ? 0 : StoreNetworkError(ws::WSAECONNABORTED);
    // The server's connection is read as the main one is: blocking, after a wait.
    if (size == sizeof from && Trusted(from))
        return SetNonBlocking(*accepted, false) ? 0 : StoreNetworkError(ws::WSAEINVAL);
    // A stranger is closed and the wait for the server goes on.
    sock::closesocket(*accepted);
    *accepted = ws::INVALID_SOCKET;
    return 0;
}

}  // namespace qs::rsh
