// Status lines of the numeric-reply protocols: "NNN text", a three-digit code, then a blank and free text.
#pragma once
#include <string_view>

#include "core/error/error_codes.h"

namespace qs {

inline constexpr int kLowestStatusCode = 100;
inline constexpr int kHighestStatusCode = 599;

struct StatusLine {
    int code = 0;
    std::string_view text;  // after the code, without the blanks around it; a view into the line
};

// Returns 0 and fills `status`, or the error: qsErrorInvalidServerResponse when the line does not start
// with exactly three digits followed by a blank or its end, qsErrorUnexpectedServerResponse for a code
// outside 100-599.
ErrorCode ParseStatusLine(std::string_view line, StatusLine *status);

}  // namespace qs
