// What the subcommands of the line protocols with TLS share: SCHEME://[USER@]HOST[:PORT] and the line
// that reports a failure of the error table.
#pragma once
#include <string>
#include <string_view>

#include "core/error/error_codes.h"

namespace quill {

struct ServerUrl {
    std::string host, user;
    int port = 0;  // 0: the protocol's default
    bool secure = false;  // the secure scheme: TLS from the first byte
};

// `plainScheme` and `secureScheme` without "://" ("nntp", "nntps"). A bare [USER@]HOST[:PORT] counts as
// the plain scheme unless `schemeRequired`. False for another scheme, an empty host or a bad port.
bool ParseServerUrl(std::string url, std::string_view plainScheme, std::string_view secureScheme,
                    bool schemeRequired, ServerUrl *target);

// Prints "error N: text" on standard error; returns 1, the subcommands' failure status.
int FailWithError(qs::ErrorCode error);

}  // namespace quill
