// The resolution behind ResolveUserConfig, with a way to read one text without following its Includes
// (the fuzz target's: a fuzzed Include must not walk the machine's folders).
#pragma once
#include <string>
#include <string_view>

#include "ssh/userconfig/user_config.h"

namespace qs::ssh {

// Resolves as ResolveUserConfig does, with `text` as the only file; Include lines are checked, not read.
ErrorCode ResolveUserConfigText(std::string_view text, const UserConfigRequest &request, UserConfig &out,
                                std::string *where = nullptr);

}  // namespace qs::ssh
