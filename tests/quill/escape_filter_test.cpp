// The escape sequence of quill ssh's interactive shell, as typed in pieces of any size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/quill/escape_filter.h"

namespace {

struct Case {
    std::vector<std::string> typed;  // what each read of the terminal returned
    std::string sent;
    bool quit;
};

TEST(EscapeFilterTest, LineStartTildeDotQuitsAndEverythingElsePasses)
{
    const Case cases[] = {
        {{"~."}, "", true},                  // first thing typed
        {{"ls\r~.rest"}, "ls\r", true},      // after Enter, with what follows dropped
        {{"ls\n", "~", "."}, "ls\n", true},  // split over reads
        {{"a~."}, "a~.", false},             // not at a line start
        {{"~~."}, "~.", false},              // a doubled tilde sends one, and the line has begun
        {{"\r~x"}, "\r~x", false},           // a tilde before another key goes out as typed
        {{"~", "\r", "~."}, "~\r", true},    // a tilde before Enter, then the sequence on the new line
    };
    for (const Case &c : cases) {
        quill::EscapeFilter filter;
        std::string sent;
        bool quit = false;
        for (const std::string &piece : c.typed) {
            ASSERT_FALSE(quit) << c.sent;
            sent += filter.Filter(piece, quit);
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(quit, c.quit) << c.sent;
    }
}

}  // namespace
