/*
 * Turns a host text and a port into an IPv4 socket address for connecting. The port comes from the
 * caller when nonzero, else from the service database entry named by the DefaultService, else from
 * its fixed number. The host is first parsed as dotted text and looked up by name only when that
 * parse gives INADDR_NONE.
 */
#include "core/net/host_port.h"

#include <cstring>

#include "core/net/dotted_address.h"
#include "core/net/socket_api.h"

namespace qs {
namespace {

std::uint16_t ServicePort(int port, const DefaultService &service)
{
    // A nonzero caller port is in host order and is converted here, e.g. 21 becomes htons(21).
    // getservbyname's s_port is already in network order, so it is only narrowed.
    if (port != 0)
        return sock::htons(static_cast<ws::u_short>(port));
    ws::servent *entry = service.name != nullptr ? sock::getservbyname(service.name, service.protocol) : nullptr;
    return entry != nullptr ? static_cast<std::uint16_t>(entry->s_port) : sock::htons(service.port);
}

}  // namespace

ws::sockaddr_in InetAddress(std::uint32_t address, std::uint16_t port)
{
    ws::sockaddr_in result{};
    result.sin_family = ws::AF_INET;
    result.sin_port = port;
    result.sin_addr.s_addr = address;
    return result;
}

bool ResolveHostAndPort(const char *host, int port, const DefaultService &service, ws::sockaddr_in *address)
{
    *address = InetAddress(ParseDottedAddress(host), ServicePort(port, service));
    if (address->sin_addr.s_addr != ws::INADDR_NONE)
        return true;
    ws::hostent *entry = sock::gethostbyname(host);
    // Only an entry with at least one address of IPv4 length is accepted, and its first address is
    // used. On failure the port is already filled in but the address stays INADDR_NONE.
    if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr ||
        entry->h_length != sizeof address->sin_addr.s_addr)
        return false;
    std::memcpy(&address->sin_addr.s_addr, entry->h_addr_list[0], sizeof address->sin_addr.s_addr);
    return true;
}

}  // namespace qs
