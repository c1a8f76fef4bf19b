/*
 * Parses a server URL into ServerUrl by peeling off the scheme, a trailing slash, USER@ up to the
 * last @, and :PORT after the last colon, leaving the host. FailWithError prints a failure from
 * the error table.
 */
#include "tools/quill/server_url.h"

#include <cstdio>

#include "core/error/last_error.h"
#include "tools/quill/command.h"

namespace quill {

bool ParseServerUrl(std::string url, std::string_view plainScheme, std::string_view secureScheme,
                    bool schemeRequired, ServerUrl *target)
{
    const std::string secure = std::string(secureScheme) + "://", plain = std::string(plainScheme) + "://";
    if (url.rfind(secure, 0) == 0) {
        target->secure = true;
        url.erase(0, secure.size());
    } else if (url.rfind(plain, 0) == 0) {
        // Without either scheme and with schemeRequired false, the whole text is read as
        // [USER@]HOST[:PORT].
        url.erase(0, plain.size());
    } else if (schemeRequired) {
        return false;
    }
    if (!url.empty() && url.back() == '/')
        url.pop_back();
    const std::size_t at = url.rfind('@');
    if (at != std::string::npos) {
        target->user = url.substr(0, at);
        url.erase(0, at + 1);
    }
    const std::size_t colon = url.rfind(':');
    if (colon != std::string::npos) {
        if (!ParseNumber(url.substr(colon + 1), 1, 65535, &target->port))
            return false;
        url.erase(colon);
    }
    target->host = url;
    return !target->host.empty();
}

int FailWithError(qs::ErrorCode error)
{
    char text[256] = "";
    qs::GetErrorText(error, text, sizeof text);
    std::fflush(stdout);  // what was printed before the failure stays before it in a merged stream
    std::fprintf(stderr, "error %u: %s\n", qs::ErrorNumber(error), text);
    return 1;
}

}  // namespace quill
