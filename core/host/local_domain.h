// The domain the system names for this host, as the local host name and the resolver's search list
// both take it.
#pragma once
#include <cstddef>

namespace qs {

// The "Domain" string of the first registry location that holds one as a string, the transient location
// (what the network set up for now) before the configured one; an empty value there means no domain,
// whatever the other location holds. Copied into `out` cut to `capacity` - 1 octets; empty when no
// location holds a domain. Returns its length.
std::size_t ReadLocalDomain(char *out, std::size_t capacity);

}  // namespace qs
