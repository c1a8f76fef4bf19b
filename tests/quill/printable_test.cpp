// Server text as quill prints it: what passes, what is escaped and how.
#include <gtest/gtest.h>

#include <string>

#include "tools/quill/printable.h"

namespace {

using quill::Escapes;
using quill::Printable;

// The two forms differ. Text keeps valid UTF-8 and writes other bytes as \xHH in upper-case hex,
// naming only \n, \r and \t, so BEL becomes \x07. Decimal writes three decimal digits per byte,
// non-ASCII included, so é (C3 A9) becomes \195\169.
TEST(Printable, EscapesControlsAndBrokenUtf8)
{
    // Malformed sequences (overlong, surrogate, above U+10FFFF, cut short) are escaped byte by
    // byte. A C1 control is escaped even when it is validly encoded. Bytes after a cut sequence,
    // such as the a in \xe2\x82a, pass unchanged.
    const struct {
        const char *what;
        std::string in;
        Escapes form;
        // The characters in this string get a backslash put before them. With it empty, as in the
        // last case, a backslash passes as it is while BEL still becomes \007.
        const char *marked;
        std::string out;
    } cases[] = {
        {"plain ASCII", "Hello, world~", Escapes::Text, "\\", "Hello, world~"},
        {"marked characters", "say \"a\\b\"", Escapes::Text, "\"\\", "say \\\"a\\\\b\\\""},
        {"C0 controls and DEL", "\x1b[2J\a\n\r\t\x7f", Escapes::Text, "\\", "\\x1B[2J\\x07\\n\\r\\t\\x7F"},
        {"a zero octet", std::string("a\0b", 3), Escapes::Text, "\\", "a\\x00b"},
        {"UTF-8 text", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", Escapes::Text, "\\",
         "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"C1 control in UTF-8",
         "\xc2\x9b"
         "2J",
         Escapes::Text, "\\", "\\xC2\\x9B2J"},
        {"raw C1 octet",
         "\x9b"
         "2J",
         Escapes::Text, "\\", "\\x9B2J"},
        {"overlong ESC", "\xc0\x9b", Escapes::Text, "\\", "\\xC0\\x9B"},
        {"overlong three octets", "\xe0\x80\xaf", Escapes::Text, "\\", "\\xE0\\x80\\xAF"},
        {"surrogate", "\xed\xa0\x80", Escapes::Text, "\\", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", Escapes::Text, "\\", "\\xF4\\x90\\x80\\x80"},
        {"sequence cut by the end", "a\xe2\x82", Escapes::Text, "\\", "a\\xE2\\x82"},
        {"sequence cut by ASCII",
         "\xe2\x82"
         "a",
         Escapes::Text, "\\", "\\xE2\\x82a"},
        {"decimal form", "\x1b\xc3\xa9\\\"", Escapes::Decimal, "\\", "\\027\\195\\169\\\\\""},
        {"decimal form, nothing marked", "a\\.b\x07", Escapes::Decimal, "", "a\\.b\\007"},
    };
    // Each row is checked on its own and named by its label when it fails.
    for (const auto &c : cases)
        EXPECT_EQ(Printable(c.in, c.form, c.marked), c.out) << c.what;
}

}  // namespace
