// What curl, an independent gopher client, receives for a selector: the reference for byte-for-byte
// comparisons.
#pragma once
#include <string>

namespace qs::test {

// The octets `curl gopher://127.0.0.1:PORT/TYPE SELECTOR` writes; empty when curl fails.
std::string CurlFetch(int port, char type, const std::string &selector);

}  // namespace qs::test
