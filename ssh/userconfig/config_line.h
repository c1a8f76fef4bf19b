// One ssh_config line split as ssh splits it: a keyword, then "=" or blanks, then arguments separated by
// blanks, where double or single quotes keep blanks, a backslash escapes a quote, a backslash or a blank,
// and an argument starting with # ends the line.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error_codes.h"

namespace qs::ssh {

struct ConfigLine {
    std::string keyword;  // lower case; empty for a blank or comment line
    std::vector<std::string> args;
    std::string_view rest;  // the text after the keyword as written (ProxyCommand takes it whole)
};

// 0 (with an empty keyword for blank and comment lines); qsErrorInvalidOption for a keyword without an
// argument or an unclosed quote.
ErrorCode SplitConfigLine(std::string_view line, ConfigLine &out);

}  // namespace qs::ssh
