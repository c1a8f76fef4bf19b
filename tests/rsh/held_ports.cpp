#include "tests/rsh/held_ports.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace qs::test {

HeldPorts::HeldPorts(const std::vector<int> &ports)
{
    for (int port : ports) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        fds_.push_back(fd);
        // Also over a connection of an earlier test still in TIME_WAIT; the client binds without reuse.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        held_ = held_ && fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
}

HeldPorts::~HeldPorts()
{
    for (int fd : fds_) {
        if (fd >= 0)
            ::close(fd);
    }
}

}  // namespace qs::test
