// The %-tokens of ssh_config values (%h remote host, %p port, %r remote user, %u local user, %d local home,
// %n the host as typed, %l local host name, %i user id, %% a percent sign) and a leading ~ or ~user.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/error/error_codes.h"

namespace qs::ssh {

using Token = std::pair<char, std::string_view>;

// 0 with every token of `tokens` replaced; qsErrorInvalidOption for a token not among them or a lone %
// at the end (a path with a token nobody fills would name the wrong file).
ErrorCode ExpandTokens(std::string_view text, std::span<const Token> tokens, std::string &out);

// A leading "~" or "~/" becomes `home`, "~name/" that user's home folder; qsErrorInvalidUserName for an
// unknown user.
ErrorCode ExpandTilde(std::string_view text, std::string_view home, std::string &out);

}  // namespace qs::ssh
