/*
 * Checks that a line starts with three digits followed by a blank, a tab or its end, turns them
 * into a code that must lie within 100-599, and hands back the rest without its surrounding blanks
 * as a view into the line.
 */
#include "core/line/status_line.h"

namespace qs {
namespace {

constexpr std::size_t kCodeDigits = 3;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace

ErrorCode ParseStatusLine(std::string_view line, StatusLine *status)
{
    // "250" alone and "250 OK" pass this test; "2500" fails because its fourth byte is not a
    // blank.
    if (line.size() < kCodeDigits || (line.size() > kCodeDigits && !IsBlank(line[kCodeDigits])))
        return MakeErrorCode(qsErrorInvalidServerResponse);
    int code = 0;
    for (std::size_t i = 0; i < kCodeDigits; ++i) {
        if (!IsDigit(line[i]))
            return MakeErrorCode(qsErrorInvalidServerResponse);
        code = code * 10 + (line[i] - '0');
    }
    if (code < kLowestStatusCode || code > kHighestStatusCode)
        return MakeErrorCode(qsErrorUnexpectedServerResponse);
    status->code = code;
    status->text = TrimBlanks(line.substr(kCodeDigits));
    return 0;
}

}  // namespace qs
