// ssh_config text resolved for a host: any line, quote, block, value or %-token. The input's first byte
// picks the host and whether the text is a file or one -o option; Includes are checked, not followed.
// A resolution that succeeds always names a host, a valid port and a user, within the value caps.
#include <cstdlib>
#include <string_view>

#include "ssh/userconfig/config_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace qs::ssh;
    if (size == 0 || size > kMaxConfigFileBytes)
        return 0;
    static const char *const kHosts[] = {"server.test", "Web1.Internal", "10.0.0.5", "a"};
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    UserConfigRequest request;
    request.host = kHosts[data[0] % 4];
    request.localUser = "fuzz";
    request.homeDir = "/nonexistent-qs-home";
    if (data[0] & 0x80)
        request.options.emplace_back(text);
    UserConfig config;
    if (ResolveUserConfigText(data[0] & 0x80 ? std::string_view() : text, request, config) != 0)
        return 0;
    if (!config.hostName || !config.user || !config.port || *config.port < 1 || *config.port > 65535 ||
        config.identityFiles.size() > kMaxAccumulatedValues || config.localForwards.size() > kMaxAccumulatedValues)
        std::abort();
    return 0;
}
