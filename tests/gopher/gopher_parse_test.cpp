// The I/O-free pieces of the gopher library: menu lines, the end of a text, line-end conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gopher/lib/crlf_convert.h"
#include "gopher/lib/gopher_item.h"
#include "gopher/lib/text_end.h"

namespace qs {
namespace {

TEST(GopherMenuLine, FieldsTypesAndMalformedLines)
{
    struct Case {
        const char *line;
        MenuLine result;
        std::int32_t type = 0;
        const char *description = "";
        const char *selector = "";
        const char *host = "";
        std::int32_t port = 0;
    };
    const Case cases[] = {
        {"0Hello\t/hello.txt\t127.0.0.1\t70", MenuLine::Item, 0, "Hello", "/hello.txt", "127.0.0.1", 70},
        {"1Docs\t/docs\thost\t7070\t+", MenuLine::Item, 1, "Docs", "/docs", "host", 7070},  // Gopher+ field
        {"gPixel\t/p.gif\th\t70", MenuLine::Item, 10, "Pixel", "/p.gif", "h", 70},
        {"iJust text\tfake\t(NULL)\t0", MenuLine::Item, 255, "Just text", "fake", "(NULL)", 0},
        {"mBox\t\th\t70", MenuLine::Item, 18, "Box", "", "h", 70},
        {"hWeb\tURL:http://x/\th\t70 ", MenuLine::Item, 17, "Web", "URL:http://x/", "h", 70},
        {".", MenuLine::End},
        {"", MenuLine::Skip},
        {"a hand-written line", MenuLine::Skip},
        {"0two\tfields\tonly", MenuLine::Skip},
        {"0bad port\t/x\th\tseventy", MenuLine::Skip},
        {"0big port\t/x\th\t70000", MenuLine::Skip},
        {"0negative\t/x\th\t-1", MenuLine::Skip},
    };
    for (const Case &c : cases) {
        GopherItem item;
        EXPECT_EQ(ParseGopherMenuLine(c.line, &item), c.result) << c.line;
        if (c.result != MenuLine::Item)
            continue;
        EXPECT_EQ(item.type, c.type) << c.line;
        EXPECT_EQ(item.description, c.description) << c.line;
        EXPECT_EQ(item.selector, c.selector) << c.line;
        EXPECT_EQ(item.host, c.host) << c.line;
        EXPECT_EQ(item.port, c.port) << c.line;
    }
    // A selector longer than the old 255-character records is handed out whole.
    GopherItem item;
    const std::string selector(300, 's');
    ASSERT_EQ(ParseGopherMenuLine("0Long\t" + selector + "\th\t70", &item), MenuLine::Item);
    EXPECT_EQ(item.selector, selector);
}

TEST(GopherMenuLine, TypeCharacters)
{
    const std::string characters = "0123456789gITcsMPhm";
    for (std::size_t i = 0; i < characters.size(); ++i)
        EXPECT_EQ(GopherItemTypeOf(characters[i]), static_cast<std::int32_t>(i)) << characters[i];
    for (char c : {'i', '+', ';', 'X', '\0'})
        EXPECT_EQ(GopherItemTypeOf(c), kGopherItemUnknown) << c;
}

// Fed in one piece and one octet at a time: a lone "." line goes only when the connection ends after it.
TEST(GopherTextEnd, LoneDotLineEndsTheTextOnlyAtTheClose)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"one\r\n.\r\n", "one\r\n"},
        {"one\n.\n", "one\n"},
        {".\r\n", ""},
        {"one\r\n.\r\ntwo\r\n", "one\r\n.\r\ntwo\r\n"},
        {"one\n.\ntwo", "one\n.\ntwo"},                      // LF "." LF inside the text is text
        {"one\r\n..two\r\n", "one\r\n..two\r\n"},           // no period is removed
        {"one\r\n.", "one\r\n."},                            // an unfinished "." line is text
        {"one\r\n.\r", "one\r\n.\r"},
        {"one\r\n.x\r\n", "one\r\n.x\r\n"},
        {"a.\r\n", "a.\r\n"},                                // a period not at a line's start
        {"x\n.\r\n.\r\n", "x\n.\r\n"},                       // only the last one ends the text
    };
    for (const Case &c : cases) {
        GopherTextEnd end;
        std::string out;
        std::uint8_t buffer[GopherTextEnd::kMaxOut];
        for (char octet : c.in) {
            const int n = end.Take(static_cast<std::uint8_t>(octet), buffer);
            out.append(reinterpret_cast<const char *>(buffer), static_cast<std::size_t>(n));
        }
        const int n = end.Finish(buffer);
        out.append(reinterpret_cast<const char *>(buffer), static_cast<std::size_t>(n));
        EXPECT_EQ(out, c.out) << testing::PrintToString(c.in);
    }
}

TEST(GopherCrLfConvert, LineEndsBecomeCrLfUnlessTheTextHasThem)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"abcdef\nghijkl\nmnop\n", "abcdef\r\nghijkl\r\nmnop\r\n"},  // 20 octets, 3 LF: 23
        {"abcdefg\nhijklmn\nopq", "abcdefg\r\nhijklmn\r\nopq\r\n"},  // 20 octets, 2 LF, no final: 24
        {"abcdef\r\nghijk\nlmno\n", "abcdef\r\nghijk\nlmno\n"},      // first LF after a CR: unchanged
        {"", ""},
        {"\n", "\r\n"},
    };
    for (const Case &c : cases) {
        CrLfConvert convert;
        std::string out;
        // Split in two, so the decision may fall in either piece.
        const std::size_t half = c.in.size() / 2;
        convert.Take(reinterpret_cast<const std::uint8_t *>(c.in.data()), half, out);
        convert.Take(reinterpret_cast<const std::uint8_t *>(c.in.data()) + half, c.in.size() - half, out);
        convert.Finish(out);
        EXPECT_EQ(out, c.out) << testing::PrintToString(c.in);
    }
}

}  // namespace
}  // namespace qs
