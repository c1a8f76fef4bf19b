// Where the controls over the secure channel (news, mail) take the roots a server certificate must
// chain to.
#pragma once
#include <string>

namespace qs::control {

// A certificate store that names a PEM file also holds the only roots the server's certificate may
// chain to; otherwise (null) the system's trust store is used.
const char *TrustFile(const std::string &store);

}  // namespace qs::control
