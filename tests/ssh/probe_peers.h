// What the probe tests against the servers of tests/peers share: the socket library's session library,
// the peers' ports from the environment and the probe's options for one of them.
#pragma once
#include <cstdlib>

#include "core/session/session_library.h"
#include "ssh/engine/probe.h"

namespace qs::test {

inline SessionLibraryOf<ClientSession> &ProbeNetworkLibrary()
{
    static constexpr SessionProfile kProfile{.description = "Quillstream SSH Probe Test Library"};
    static SessionLibraryOf<ClientSession> library(kProfile);
    return library;
}

// 0 when the variable is not set.
inline int PeerPort(const char *variable)
{
    const char *value = std::getenv(variable);
    return value != nullptr ? std::atoi(value) : 0;
}

inline ssh::ProbeOptions PeerOptions(int port)
{
    ssh::ProbeOptions options;
    options.host = "127.0.0.1";
    options.port = port;
    options.timeoutMs = 20000;
    return options;
}

}  // namespace qs::test
