// Debian's whois client as the reference for what a whois client prints from the local peer.
#pragma once
#include <string>
#include <vector>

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

struct WhoisQuery {
    int port;
    const char *query;
};

// The queries whose answers are compared with Debian's client: a domain, an address, an AS number and a
// miss on the registry peer (`port`), and the domain on the registrar peer it refers to (`referPort`).
inline std::vector<WhoisQuery> ComparedWhoisQueries(int port, int referPort)
{
    return {{port, "example.test"},
            {port, "127.0.0.1"},
            {port, "AS64500"},
            {port, "no-such.test"},
            {referPort, "example.test"}};
}

}  // namespace qs::test
