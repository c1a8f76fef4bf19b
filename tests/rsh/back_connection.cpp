/*
 * Opens one outgoing TCP connection from a chosen local address. Before connecting it binds to a
 * local port: either one the system picks, or the highest free reserved port. A test can then send
 * on it, watch for the other side closing, or abort it with a reset. If the socket, every bind or
 * the connect fails, connected_ stays false, and Send and ClosedWithin then return false. The
 * destructor closes whatever descriptor Reset has not already closed.
 */
#include "tests/rsh/back_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace qs::test {
namespace {

sockaddr_in Address(const char *text, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

}  // namespace

BackConnection::BackConnection(const char *source, bool reserved, const char *target, int port)
{
    if ((fd_ = ::socket(AF_INET, SOCK_STREAM, 0)) < 0)
        return;
    // Reserved ports from the top down, past those the client and other connections hold.
    const int highest = reserved ? 1023 : 0;
    // Without reserved, both bounds are 0, so the loop makes a single bind to port 0 and the
    // system chooses the port. With reserved it tries 1023, then 1022, down to 600, and stops at
    // the first bind that succeeds.
    const int lowest = reserved ? 600 : 0;
    bool bound = false;
    for (int local = highest; !bound && local >= lowest; --local) {
        const sockaddr_in from = Address(source, local);
        bound = ::bind(fd_, reinterpret_cast<const sockaddr *>(&from), sizeof from) == 0;
    }
    const sockaddr_in to = Address(target, port);
    connected_ = bound && ::connect(fd_, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0;
}

BackConnection::~BackConnection()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool BackConnection::Send(std::string_view bytes)
{
    // A partial send counts as failure. MSG_NOSIGNAL makes a peer that has gone away return an
    // error instead of raising SIGPIPE.
    return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool BackConnection::ClosedWithin(int ms)
{
    pollfd entry{fd_, POLLIN, 0};
    char byte = 0;
    // The socket must become readable within ms. A recv of 0 (an orderly close) or below 0 (for
    // example a reset) then counts as closed. Arriving data or a poll timeout gives false.
    return connected_ && ::poll(&entry, 1, ms) > 0 && ::recv(fd_, &byte, 1, 0) <= 0;
}

void BackConnection::Reset()
{
    // Linger on with a zero time makes the close below send a reset instead of a normal close.
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd_);
    fd_ = -1;
    connected_ = false;
}

}  // namespace qs::test
