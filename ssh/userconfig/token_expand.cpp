/*
 * Replaces %-tokens using a caller-supplied letter-to-text table and turns a leading tilde into a
 * home folder, either the one given or a user's from the password database. Both functions write
 * their result into `out` and do not depend on each other.
 */
#include "ssh/userconfig/token_expand.h"

#include <pwd.h>

#include <vector>

namespace qs::ssh {

ErrorCode ExpandTokens(std::string_view text, std::span<const Token> tokens, std::string &out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A % as the last character has no token letter after it, so the whole text is refused.
        if (++i == text.size())
            return MakeErrorCode(qsErrorInvalidOption);
        if (text[i] == '%') {
            out += '%';
            continue;
        }
        const Token *found = nullptr;
        // The table is scanned to the end without stopping, so if a letter appears twice, the last
        // entry wins.
        for (const Token &token : tokens) {
            if (token.first == text[i])
                found = &token;
        }
        if (!found)
            return MakeErrorCode(qsErrorInvalidOption);
        out += found->second;
    }
    return 0;
}

ErrorCode ExpandTilde(std::string_view text, std::string_view home, std::string &out)
{
    if (!text.starts_with('~')) {
        out = text;
        return 0;
    }
    const std::size_t slash = text.find('/');
    // For "~bob/x" the slash is at 4, so name is "bob" and tail is "/x". For "~" or "~/x" the name
    // is empty, and `home` is used.
    const std::string name(text.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
    const std::string_view tail = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    if (name.empty()) {
        out = std::string(home) + std::string(tail);
        return 0;
    }
    passwd entry{};
    passwd *result = nullptr;
    // getpwnam_r stores the entry's strings in this buffer. A non-zero return or a null result is
    // reported as an unknown user.
    std::vector<char> buffer(16384);
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result)
        return MakeErrorCode(qsErrorInvalidUserName);
    out = std::string(result->pw_dir) + std::string(tail);
    return 0;
}

}  // namespace qs::ssh
