// One query sent to the session's name servers, over UDP with retries, over TCP when too long or
// truncated.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/session/session.h"

namespace qs {

// Room for the longest reply: what the two-octet length of a TCP reply can announce. A UDP reply is
// received into at most its first kDnsMessageSize octets.
inline constexpr std::size_t kDnsReplyCap = 65535;

// Sends `query` (built with its first ID) and receives the reply into `reply`. A reply is taken only
// from a server this exchange asked, with an ID one of its attempts carried and the question it asked;
// anything else, an empty datagram included, is waited past. The reply length, or -1 with the error of
// the last attempt: 10004, 10036 (an exchange already runs on the session), 10060, 11003 (no server
// accepted the connection, or none is set), 12203 (the connection closed before the reply's length),
// 12204 (a reply cut short, empty or not answering the query), 10023 (a reply longer than `reply`), or
// the socket library's error.
int DnsSendQuery(ClientHandle handle, std::span<std::uint8_t> query, std::span<std::uint8_t> reply);

}  // namespace qs
