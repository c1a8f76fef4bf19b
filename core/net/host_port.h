// Host and port texts of the callers turned into an IPv4 socket address.
#pragma once
#include <cstdint>

#include "platform/winsock/ws2.h"

namespace qs {

// Where a connection goes when the caller gives port 0: the service `name` for `protocol` in the
// socket library's database (none: skip the lookup), else `port`.
struct DefaultService {
    const char *name = nullptr;
    const char *protocol = "tcp";
    std::uint16_t port = 0;
};

// `host` (dotted, else a name for the socket library's host lookup) and `port` (0: the default
// service's) as an IPv4 socket address. False when the name does not resolve to an IPv4 address: the
// socket library's last error then says why, when it says anything.
bool ResolveHostAndPort(const char *host, int port, const DefaultService &service, ws::sockaddr_in *address);

// An IPv4 socket address from an address and a port, both in network order.
ws::sockaddr_in InetAddress(std::uint32_t address, std::uint16_t port);

}  // namespace qs
