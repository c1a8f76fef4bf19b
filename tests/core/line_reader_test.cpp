// The line reader and the literal hook, driven as the IMAP engine drives them, under every feed plan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/line/line_reader.h"
#include "core/line/literal_mark.h"
#include "tests/core/feed_plans.h"

namespace qs {
namespace {

using test::AsBytes;
using Events = std::vector<std::string>;

struct LineCase {
    const char *name;
    LineEnd end;
    std::size_t lineCap;
    std::uint64_t literalCap;
    std::string input;
    // "L" and each line, "D" and a literal's bytes, "F" and an error number, "X" for a literal mark
    // without a number, "P" and the unfinished line left when the input ends.
    Events events;
};

void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

// Each line that announces a literal is answered with ExpectLiteral, as the IMAP engine does.
Events ReadLines(const LineCase &c, const test::FeedPlan &plan)
{
    LineReader reader(c.end, c.lineCap, c.literalCap);
    Events events;
    std::size_t taken = 0;
    bool stopped = false;
    bool inData = false;
    for (std::string_view piece : plan.pieces) {
        ByteView in = AsBytes(piece);
        while (!stopped) {
            std::size_t used = 0;
            const LineReader::Result result = reader.Feed(in, used);
            EXPECT_LE(used, in.size());
            taken += used;
            in = in.subspan(used);
            if (result == LineReader::Result::NeedMore) {
                EXPECT_TRUE(in.empty());
                break;
            }
            if (result == LineReader::Result::Failed) {
                events.push_back("F" + std::to_string(ErrorNumber(reader.Error())));
                stopped = true;
            } else if (result == LineReader::Result::Data) {
                if (!inData)
                    events.emplace_back("D");
                events.back() += test::AsText(reader.Data());
            } else {
                EXPECT_LE(reader.Line().size(), c.lineCap);
                events.push_back("L" + std::string(reader.Line()));
                std::uint64_t size = 0;
                const LiteralMark mark = FindLiteral(reader.Line(), &size);
                if (mark == LiteralMark::Invalid) {
                    events.emplace_back("X");
                    stopped = true;
                } else if (mark == LiteralMark::Size && !reader.ExpectLiteral(size)) {
                    events.push_back("F" + std::to_string(ErrorNumber(reader.Error())));
                    stopped = true;
                }
            }
            inData = result == LineReader::Result::Data;
        }
    }
    if (!stopped) {
        EXPECT_EQ(taken, c.input.size());
        if (!reader.Partial().empty())
            events.push_back("P" + std::string(reader.Partial()));
    }
    return events;
}

class LineReaderTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReaderTest, HandsOutTheSameWhateverTheFeed)
{
    const LineCase &c = GetParam();
    for (const test::FeedPlan &plan : test::FeedPlans(c.input))
        EXPECT_EQ(ReadLines(c, plan), c.events) << plan.name;
}

constexpr LineEnd kCrLf = LineEnd::CrLf;
constexpr LineEnd kAny = LineEnd::CrLfOrLf;
constexpr std::size_t kCap = kDefaultLineBytes;
constexpr std::uint64_t kLit = kDefaultLiteralBytes;

const LineCase kLines[] = {
    {"crlf_lines", kCrLf, kCap, kLit, "a\r\n\r\nbc\r\n", {"La", "L", "Lbc"}},
    {"crlf_keeps_lone_lf_and_cr", kCrLf, kCap, kLit, "a\nb\rc\r\nd\r\r\n", {"La\nb\rc", "Ld\r"}},
    {"lf_peer", kAny, kCap, kLit, "a\nb\r\n\nc\r\r\n", {"La", "Lb", "L", "Lc\r"}},
    {"nul_is_text", kAny, kCap, kLit, std::string("a\0b\n", 4), {"L" + std::string("a\0b", 3)}},
    {"unfinished_line", kCrLf, kCap, kLit, "ok\r\nhalf\r", {"Lok", "Phalf\r"}},
    // The cap counts the text, not the line end, and a held CR only once it proves to be text.
    {"line_at_cap", kCrLf, 4, kLit, "abcd\r\nefgh\r", {"Labcd", "Pefgh\r"}},
    {"line_past_cap", kCrLf, 4, kLit, "ok\r\nabcde\r\n", {"Lok", "F12204"}},
    {"cr_past_cap", kAny, 4, kLit, "abcd\r\r\n", {"F12204"}},
    {"lone_lf_counts", kCrLf, 4, kLit, "abcd\n\r\n", {"F12204"}},
    {"endless_line", kAny, 16, kLit, std::string(5000, 'x'), {"F12204"}},
    {"literal",
     kAny,
     kCap,
     kLit,
     "* 1 FETCH (BODY[] {5}\r\nab\r\nc)\r\n",
     {"L* 1 FETCH (BODY[] {5}", "Dab\r\nc", "L)"}},
    // Literal bytes are never read as lines, even when they look like a line end and another literal.
    {"literal_is_not_parsed", kCrLf, kCap, kLit, "{3}\r\n{1}\r\nz\r\n", {"L{3}", "D{1}", "L", "Lz"}},
    {"literal_plus_and_empty", kCrLf, kCap, kLit, "a {2+}\r\n\r\n {0}\r\nb\r\n", {"La {2+}", "D\r\n", "L {0}", "Lb"}},
    {"literal_at_cap", kCrLf, kCap, 5, "{5}\r\nhello)\r\n", {"L{5}", "Dhello", "L)"}},
    {"literal_past_cap", kCrLf, kCap, 4, "{5}\r\nhello)\r\n", {"L{5}", "F10055"}},
    {"literal_unfinished", kCrLf, kCap, kLit, "{9}\r\nhello", {"L{9}", "Dhello"}},
    {"literal_without_number", kCrLf, kCap, kLit, "* {12x}\r\nmore\r\n", {"L* {12x}", "X"}},
};

INSTANTIATE_TEST_SUITE_P(Lines, LineReaderTest, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

TEST(LineReaderTest, FailureIsFinal)
{
    LineReader reader(kCrLf, 2);
    std::size_t used = 0;
    ASSERT_EQ(reader.Feed(AsBytes("abc\r\n"), used), LineReader::Result::Failed);
    EXPECT_EQ(reader.Feed(AsBytes("ok\r\n"), used), LineReader::Result::Failed);
    EXPECT_FALSE(reader.ExpectLiteral(0));
    EXPECT_EQ(reader.Error(), MakeErrorCode(qsErrorInvalidServerResponse));
}

// A literal asked for in the middle of a line, or during another literal, is the caller's mistake.
TEST(LineReaderTest, LiteralOnlyBetweenLines)
{
    LineReader partial(kCrLf);
    std::size_t used = 0;
    ASSERT_EQ(partial.Feed(AsBytes("half a line"), used), LineReader::Result::NeedMore);
    EXPECT_FALSE(partial.ExpectLiteral(1));
    EXPECT_EQ(partial.Error(), MakeErrorCode(qsErrorInvalidParameter));

    LineReader twice(kCrLf);
    ASSERT_TRUE(twice.ExpectLiteral(3));
    EXPECT_FALSE(twice.ExpectLiteral(1));
    EXPECT_EQ(twice.Error(), MakeErrorCode(qsErrorInvalidParameter));
}

TEST(LiteralMarkTest, ReadsTheSizeOrRefusesIt)
{
    struct Case {
        const char *line;
        LiteralMark mark;
        std::uint64_t size;
    };
    const Case cases[] = {
        {"* 3 FETCH (BODY[] {120}", LiteralMark::Size, 120},
        {"A1 APPEND x {7+}", LiteralMark::Size, 7},
        {"{0}", LiteralMark::Size, 0},
        {"a {1} {2}", LiteralMark::Size, 2},
        {"{18446744073709551615}", LiteralMark::Size, 18446744073709551615u},
        {"{18446744073709551616}", LiteralMark::Invalid, 0},
        {"{}", LiteralMark::Invalid, 0},
        {"{+}", LiteralMark::Invalid, 0},
        {"{-1}", LiteralMark::Invalid, 0},
        {"{ 5}", LiteralMark::Invalid, 0},
        {"{5} ", LiteralMark::None, 0},
        {"no brace }", LiteralMark::None, 0},
        {"", LiteralMark::None, 0},
    };
    for (const Case &c : cases) {
        std::uint64_t size = 0;
        EXPECT_EQ(FindLiteral(c.line, &size), c.mark) << c.line;
        EXPECT_EQ(size, c.size) << c.line;
    }
}

}  // namespace
}  // namespace qs
