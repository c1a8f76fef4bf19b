/*
 * Splits an http or telnet proxy URL into type, credentials, host and port. On a false return,
 * `proxy` may already hold some of these.
 */
#include "tools/quill/proxy_url.h"

#include "tools/quill/command.h"

namespace quill {

bool ParseProxyUrl(const std::string &url, qs::ssh::ProxyConfig &proxy)
{
    std::string rest;
    if (url.rfind("http://", 0) == 0) {
        proxy.type = qs::ssh::ProxyType::Http;
        rest = url.substr(7);
    } else if (url.rfind("telnet://", 0) == 0) {
        proxy.type = qs::ssh::ProxyType::Telnet;
        rest = url.substr(9);
    } else {
        return false;
    }
    const std::size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        if (proxy.type != qs::ssh::ProxyType::Http)
            return false;
        const std::string credentials = rest.substr(0, at);
        const std::size_t colon = credentials.find(':');
        proxy.user = credentials.substr(0, colon);
        if (colon != std::string::npos)
            proxy.password = credentials.substr(colon + 1);
        rest = rest.substr(at + 1);
    }
    const std::size_t colon = rest.rfind(':');
    // A colon at 0 means an empty host.
    if (colon == std::string::npos || colon == 0)
        return false;
    proxy.host = rest.substr(0, colon);
    return ParseNumber(rest.substr(colon + 1), 1, 65535, &proxy.port);
}

}  // namespace quill
