/*
 * Runs curl through popen for a gopher URL on the loopback host, built from the port, the item
 * type and the percent-encoded selector, and returns everything curl writes to its standard
 * output. UrlPath leaves letters, digits, "-", ".", "_", "~" and "/" as they are and turns every
 * other byte into %XX. The result is empty when popen fails or curl exits with a nonzero status.
 */
#include "tests/gopher/curl_fetch.h"

#include <cstdio>

namespace qs::test {
namespace {

constexpr std::size_t kChunk = 65536;

// Percent-encodes all but the unreserved characters and "/", so the selector reaches the server as it is.
std::string UrlPath(const std::string &selector)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : selector) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // The high four bits select the first hex digit and the low four the second: a tab
            // (0x09) becomes "%09", a space (0x20) "%20".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace

std::string CurlFetch(int port, char type, const std::string &selector)
{
    // The URL is single-quoted for the shell, and the item type follows the first slash; -s keeps
    // curl's progress output out of the captured bytes, and --max-time 20 bounds a stalled server.
    const std::string command = "curl -s --max-time 20 'gopher://127.0.0.1:" + std::to_string(port) + "/" + type +
                                UrlPath(selector) + "'";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string out;
    char buffer[kChunk];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // A nonzero exit status from curl throws away any partial output, so callers see only complete
    // fetches or an empty string.
    return pclose(pipe) == 0 ? out : std::string();
}

}  // namespace qs::test
