/*
 * Claims free local TCP ports by binding one socket to each. It walks down from from to to until
 * count ports are held, and keeps them bound until the destructor closes every socket. A port
 * whose bind fails is skipped, while running out of sockets stops the walk early, so ports() can
 * be shorter than count.
 */
#include "tests/rsh/held_ports.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace qs::test {

HeldPorts::HeldPorts(int count, int from, int to)
{
    for (int port = from; port >= to && static_cast<int>(ports_.size()) < count; --port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            break;
        // Also over a connection of an earlier test still in TIME_WAIT; the client binds without reuse.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            continue;
        }
        fds_.push_back(fd);
        ports_.push_back(port);
    }
}

HeldPorts::~HeldPorts()
{
    for (int fd : fds_)
        ::close(fd);
}

}  // namespace qs::test
