// The keywords the reader acts on, as a table: each row checks its line's arguments (in every block, as
// ssh does, so a bad value is found whichever host is resolved) and stores them when the block applies.
#pragma once
#include "ssh/userconfig/config_line.h"
#include "ssh/userconfig/user_config.h"

namespace qs::ssh {

// 0 with `config` updated when `active`; keywords not in the table are ignored. qsErrorInvalidOption for a
// bad value or argument count, qsErrorTooManyParameters past kMaxAccumulatedValues.
ErrorCode ApplyConfigKeyword(const ConfigLine &line, bool active, UserConfig &config);

}  // namespace qs::ssh
