// Debian's whois client as the reference for what a whois client prints from the local peer.
#pragma once
#include <string>

#include "tests/core/peer_answers.h"

namespace qs::test {

// What `whois -h 127.0.0.1 -p PORT QUERY` prints; empty, with `*ran` false, when the client is not
// installed or fails.
inline std::string DebianWhois(int port, const std::string &query, bool *ran = nullptr)
{
    bool ok = false;
    std::string output = CommandOutput("whois -h 127.0.0.1 -p " + std::to_string(port) + " '" + query + "'", &ok);
    if (ran != nullptr)
        *ran = ok;
    return ok ? output : std::string();
}

}  // namespace qs::test
