// Numeric status lines.
#include <gtest/gtest.h>

#include "core/line/status_line.h"

namespace qs {
namespace {

// A status line needs exactly three digits at its very start, followed by the end, a space or a
// tab. Blanks around the text are dropped, so "211  3 1 3 misc.test \t" gives "3 1 3 misc.test".
// Well-formed codes outside 100–599 are reported as unexpected rather than invalid.
TEST(StatusLineTest, ReadsCodeAndTextOrRefusesTheLine)
{
    struct Case {
        const char *line;
        std::uint32_t error;  // an error number, 0 for none
        int code;
        const char *text;
    };
    const Case cases[] = {
        {"200 news.example ready", 0, 200, "news.example ready"},
        {"211  3 1 3 misc.test \t", 0, 211, "3 1 3 misc.test"},
        {"480\tauthentication required", 0, 480, "authentication required"},
        {"100", 0, 100, ""},
        {"599 ", 0, 599, ""},
        {"099 too low", qsErrorUnexpectedServerResponse, 0, ""},
        {"600 too high", qsErrorUnexpectedServerResponse, 0, ""},
        {"2000 four digits", qsErrorInvalidServerResponse, 0, ""},
        {"20 two digits", qsErrorInvalidServerResponse, 0, ""},
        {"20", qsErrorInvalidServerResponse, 0, ""},
        {"200-continued", qsErrorInvalidServerResponse, 0, ""},
        {" 200 leading blank", qsErrorInvalidServerResponse, 0, ""},
        {"+20 sign", qsErrorInvalidServerResponse, 0, ""},
        {"* OK untagged", qsErrorInvalidServerResponse, 0, ""},
        {"", qsErrorInvalidServerResponse, 0, ""},
    };
    for (const Case &c : cases) {
        StatusLine status;
        const ErrorCode error = ParseStatusLine(c.line, &status);
        // Success returns 0. A refusal returns the error number wrapped by MakeErrorCode, and the
        // code and text stay 0 and empty.
        EXPECT_EQ(error, c.error == 0 ? 0 : MakeErrorCode(c.error)) << c.line;
        EXPECT_EQ(status.code, c.code) << c.line;
        EXPECT_EQ(status.text, c.text) << c.line;
    }
}

}  // namespace
}  // namespace qs
