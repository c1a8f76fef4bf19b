// Dot-terminated blocks, streamed, under every feed plan.
#include <gtest/gtest.h>

#include <string>

#include "core/line/dot_block.h"
#include "tests/core/feed_plans.h"

namespace qs {
namespace {

using test::AsBytes;

struct BlockCase {
    const char *name;
    LineEnd end;
    std::string input;
    std::string data;   // what the block holds once unstuffed
    std::size_t taken;  // bytes up to and including the final line; npos when the block has not ended
};

void PrintTo(const BlockCase &c, std::ostream *os) { *os << c.name; }

constexpr std::size_t kOpen = std::string::npos;

struct Outcome {
    std::string data;
    std::size_t taken = kOpen;
};

Outcome ReadBlock(LineEnd end, const test::FeedPlan &plan)
{
    DotBlockReader reader(end);
    Outcome out;
    std::size_t taken = 0;
    for (std::string_view piece : plan.pieces) {
        ByteView in = AsBytes(piece);
        for (;;) {
            std::size_t used = 0;
            const DotBlockReader::Result result = reader.Feed(in, used);
            EXPECT_LE(used, in.size());
            taken += used;
            in = in.subspan(used);
            if (result == DotBlockReader::Result::Data) {
                EXPECT_FALSE(reader.Data().empty());
                out.data += test::AsText(reader.Data());
                continue;
            }
            if (result == DotBlockReader::Result::End && out.taken == kOpen)
                out.taken = taken;
            if (result == DotBlockReader::Result::NeedMore)
                EXPECT_TRUE(in.empty());
            break;
        }
    }
    return out;
}

class DotBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(DotBlockTest, UnstuffsAndEndsAtTheDotLine)
{
    const BlockCase &c = GetParam();
    for (const test::FeedPlan &plan : test::FeedPlans(c.input)) {
        const Outcome out = ReadBlock(c.end, plan);
        EXPECT_EQ(out.data, c.data) << plan.name;
        EXPECT_EQ(out.taken, c.taken) << plan.name;
    }
}

constexpr LineEnd kCrLf = LineEnd::CrLf;
constexpr LineEnd kAny = LineEnd::CrLfOrLf;

const BlockCase kBlocks[] = {
    // What follows the final line is the next reply's.
    {"article", kCrLf, "a\r\nb\r\n.\r\n200 next\r\n", "a\r\nb\r\n", 9},
    {"empty_block", kCrLf, ".\r\n.\r\n", "", 3},
    {"stuffed_lines", kCrLf, "..\r\n...x\r\n.y\r\n.\r\n", ".\r\n..x\r\ny\r\n", 17},
    {"dot_inside_line", kCrLf, "a.\r\nb .\r\n.\r\n", "a.\r\nb .\r\n", 12},
    // Under CR LF only a lone LF does not start a line, so the period after it is text.
    {"lone_lf_then_dot", kCrLf, "a\n.\r\n.\r\n", "a\n.\r\n", 8},
    {"dot_lf_is_text_under_crlf", kCrLf, ".\n.\r\n", "\n.\r\n", kOpen},
    {"lf_peer_ends_at_dot_lf", kAny, "a\n..b\n.\nrest", "a\n.b\n", 8},
    {"lf_peer_dot_crlf", kAny, "a\n.\r\n", "a\n", 5},
    // A CR after a leading period is held back until the next byte shows it is text.
    {"dot_cr_text", kCrLf, ".\rx\r\n.\r\n", "\rx\r\n", 8},
    {"dot_cr_cr_lf", kAny, ".\r\r\n.\n", "\r\r\n", 6},
    {"unended", kCrLf, "a\r\n.", "a\r\n", kOpen},
    {"unended_after_dot_cr", kAny, "a\n.\r", "a\n", kOpen},
};

INSTANTIATE_TEST_SUITE_P(Blocks, DotBlockTest, ::testing::ValuesIn(kBlocks),
                         [](const ::testing::TestParamInfo<BlockCase> &info) { return std::string(info.param.name); });

TEST(DotBlockTest, TakesNothingOnceEnded)
{
    DotBlockReader reader(kCrLf);
    std::size_t used = 0;
    ASSERT_EQ(reader.Feed(AsBytes(".\r\n"), used), DotBlockReader::Result::End);
    used = 0;
    EXPECT_EQ(reader.Feed(AsBytes("..x\r\n"), used), DotBlockReader::Result::End);
    EXPECT_EQ(used, 0u);
}

TEST(UnstuffLineTest, EndsOrDropsTheStuffedPeriod)
{
    struct Case {
        std::string_view line;
        bool more;
        std::string_view text;
    };
    const Case cases[] = {
        {".", false, "."}, {"..", true, "."}, {".x", true, "x"}, {"x.", true, "x."}, {"", true, ""}, {". ", true, " "},
    };
    for (const Case &c : cases) {
        std::string_view line = c.line;
        EXPECT_EQ(UnstuffLine(line), c.more) << c.line;
        EXPECT_EQ(line, c.text) << c.line;
    }
}

}  // namespace
}  // namespace qs
