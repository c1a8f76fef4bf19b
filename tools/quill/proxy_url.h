// The --proxy argument of the ssh subcommands.
#pragma once
#include <string>

#include "ssh/proxy/proxy_config.h"

namespace quill {

// http://[USER:PASS@]HOST:PORT or telnet://HOST:PORT into `proxy`; false for anything else.
bool ParseProxyUrl(const std::string &url, qs::ssh::ProxyConfig &proxy);

}  // namespace quill
