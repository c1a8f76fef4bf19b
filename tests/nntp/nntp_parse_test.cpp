// The I/O-free pieces of the news library: status lines and their errors, LIST and overview lines, the
// dot-stuffing of posts, free-form date text and the NEWGROUPS date.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "nntp/lib/date_text.h"
#include "nntp/lib/nntp_session.h"

namespace qs::test {
namespace {

// Each case gives the parse verdict and, only when parsing succeeds, the code and the error that
// NntpReplyError maps it to.
TEST(NntpReplyTest, StatusLinesAndTheirErrors)
{
    struct Case {
        const char *line;
        ErrorCode parse;  // ParseNntpReply's verdict
        int code;
        ErrorCode mapped;  // NntpReplyError of the code
    } cases[] = {
        {"200 news ready", 0, 200, 0},
        {"201 ready, no posting", 0, 201, 0},
        {"101 Capability list:", 0, 101, 0},  // HELP and CAPABILITIES announce data with 1xx
        {"200", MakeErrorCode(qsErrorInvalidServerResponse), 0, 0},
        {"20 short", MakeErrorCode(qsErrorInvalidServerResponse), 0, 0},
        {"099 low", MakeErrorCode(qsErrorUnexpectedServerResponse), 0, 0},
        {"481 Authentication failed", 0, 481, MakeErrorCode(qsErrorAuthenticationFailed)},
        {"483 Encryption required", 0, 483, MakeErrorCode(qsErrorInvalidSecurityLevel)},
        {"480 Authentication required", 0, 480, MakeErrorCode(qsErrorAuthenticationRequired)},
        {"411 No such group", 0, 411, MakeErrorCode(qsErrorInvalidNewsGroup)},
        {"430 No such article", 0, 430, MakeErrorCode(qsErrorInvalidArticle)},
        {"441 Posting failed", 0, 441, MakeErrorCode(qsErrorArticlePostingFailed)},
        {"599 odd", 0, 599, MakeErrorCode(qsErrorUnexpectedServerResponse)},
    };
    for (const Case &c : cases) {
        StatusLine status;
        EXPECT_EQ(ParseNntpReply(c.line, &status), c.parse) << c.line;
        // The code and its mapping are checked only for lines that parsed. A bare "200" and a
        // two-digit code are invalid, and a code below 100 is unexpected.
        if (c.parse == 0) {
            EXPECT_EQ(status.code, c.code) << c.line;
            EXPECT_EQ(NntpReplyError(status.code), c.mapped) << c.line;
        }
    }
}

TEST(NntpReplyTest, LongStatusTextIsCut)
{
    // The 400 characters after the code must be cut to kNntpReplyTextBytes, with the parse still
    // succeeding.
    const std::string line = "211 " + std::string(400, 'x');
    StatusLine status;
    ASSERT_EQ(ParseNntpReply(line, &status), 0u);
    EXPECT_EQ(status.text.size(), kNntpReplyTextBytes);
}

TEST(NntpArgumentTest, LineEndsAndZerosAreRefused)
{
    // A CR, LF or NUL in an argument is refused, so a group name cannot carry a second command
    // onto the wire.
    EXPECT_TRUE(NntpArgumentAllowed("local.test"));
    EXPECT_FALSE(NntpArgumentAllowed("local.test\r\nPOST"));
    EXPECT_FALSE(NntpArgumentAllowed("a\nb"));
    EXPECT_FALSE(NntpArgumentAllowed(std::string_view("a\0b", 3)));
}

// GROUP's numbers reach 2^63 - 1 and no further; a sign or a trailing letter makes none.
TEST(NntpReplyTest, GroupReplyNumbers)
{
    // 2^63 - 1 is accepted, while 2^63 and 2^64 are refused. All three numbers are checked even on
    // failure, so a refused reply must leave them at 0.
    struct Case {
        const char *text;
        bool ok;
        std::uint64_t count, first, last;
    } cases[] = {
        {"3 1 3 local.test", true, 3, 1, 3},
        {"0 0 0", true, 0, 0, 0},
        {"9223372036854775807 1 9223372036854775807 big", true, 9223372036854775807u, 1, 9223372036854775807u},
        {"9223372036854775808 1 3 big", false, 0, 0, 0},
        {"18446744073709551616 1 3 big", false, 0, 0, 0},
        {"-3 1 3 g", false, 0, 0, 0},
        {"3 1 3x g", false, 0, 0, 0},
        {"3 1", false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        GroupNumbers numbers;
        EXPECT_EQ(ParseGroupReply(c.text, &numbers) == 0, c.ok) << c.text;
        EXPECT_EQ(numbers.count, c.count) << c.text;
        EXPECT_EQ(numbers.first, c.first) << c.text;
        EXPECT_EQ(numbers.last, c.last) << c.text;
    }
}

TEST(NntpListTest, GroupLines)
{
    // The line is name, high and low, so "local.mod 5 1 m" gives first 1 and last 5. An alias
    // "=group" counts as read-write, and 3000000000 is refused because it exceeds std::int32_t.
    struct Case {
        const char *line;
        bool ok;
        std::int32_t first, last, access;
    } cases[] = {
        {"local.test 0000000012 0000000003 y", true, 3, 12, kNntpGroupReadWrite},
        {"local.mod 5 1 m", true, 1, 5, kNntpGroupModerated},
        {"local.ro 5 1 n", true, 1, 5, kNntpGroupReadOnly},
        {"local.alias 5 1 =local.test", true, 1, 5, kNntpGroupReadWrite},
        {"local.short 5 1", false, 0, 0, 0},
        {"local.bad x 1 y", false, 0, 0, 0},
        {"local.negative 5 -1 y", false, 0, 0, 0},
        {"local.wide 3000000000 1 y", false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        NewsGroupRecord record;
        ASSERT_EQ(ParseGroupLine(c.line, &record), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(record.first, c.first) << c.line;
            EXPECT_EQ(record.last, c.last) << c.line;
            EXPECT_EQ(record.access, c.access) << c.line;
        }
    }
}

TEST(NntpListTest, OverviewLinesKeepEmptyFields)
{
    NewsArticleRecord record;
    // The empty references field between two tabs must stay empty, so bytes (505) and lines (5)
    // stay in the seventh and eighth fields. The trailing Xref field is allowed.
    ASSERT_TRUE(ParseOverviewLine("7\tsubject\tauthor\tdate\t<id@x>\t\t505\t5\tXref: a b:7", &record));
    EXPECT_EQ(record.number, 7);
    EXPECT_EQ(record.messageId, "<id@x>");
    EXPECT_EQ(record.references, "");
    EXPECT_EQ(record.bytes, 505);
    EXPECT_EQ(record.lines, 5);
    EXPECT_FALSE(ParseOverviewLine("7\tsubject\tauthor\tdate\t<id@x>\t\t505", &record));  // seven fields
    // A number field that is not a digit string, or that has a sign, refuses the line.
    EXPECT_FALSE(ParseOverviewLine("x\ts\ta\td\t<i>\t\t1\t1", &record));
    EXPECT_FALSE(ParseOverviewLine("-7\ts\ta\td\t<i>\t\t1\t1", &record));
}

TEST(NntpPostTest, DotStuffingAcrossPieces)
{
    // The pieces go through Take in order, so the stuffer has to remember the start of a line and
    // a trailing CR from one piece to the next. Bare LF becomes CRLF, and a last line without an
    // end gets CRLF before the ".\r\n".
    struct Case {
        std::vector<std::string> pieces;
        std::string wire;
    } cases[] = {
        {{"a\r\n.\r\nb\r\n"}, "a\r\n..\r\nb\r\n.\r\n"},
        {{"a\r\n", ".", "hidden\r\n"}, "a\r\n..hidden\r\n.\r\n"},
        {{".first\r\nlast"}, "..first\r\nlast\r\n.\r\n"},
        {{"bare\n.\nend\n"}, "bare\r\n..\r\nend\r\n.\r\n"},
        {{"cr split\r", "\n..x\r\n"}, "cr split\r\n...x\r\n.\r\n"},
    };
    for (const Case &c : cases) {
        DotStuffer stuffer;
        std::string wire;
        for (const std::string &piece : c.pieces)
            stuffer.Take(piece, wire);
        // Finish writes the terminating dot line after any open line.
        stuffer.Finish(wire);
        EXPECT_EQ(wire, c.wire);
    }
}

// Runs a test body in a zone without daylight saving time, five and a half hours east of UTC.
class NntpDateTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The zone in force before the test is saved so TearDown can put it back for the tests
        // that follow.
        const char *saved = std::getenv("TZ");
        saved_ = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
        setenv("TZ", "IST-5:30", 1);
        // tzset makes localtime_r and the parser see the new zone.
        tzset();
    }
    void TearDown() override
    {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static std::string Text(const std::tm &when)
    {
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &when);
        return text;
    }

  private:
    std::optional<std::string> saved_;
};

TEST_F(NntpDateTest, DateTextReadsFieldByField)
{
    // Cases that omit a date use today's date, and cases whose year is refused use this year. The
    // date is taken in the test's zone.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    char date[16], year[8];
    std::strftime(date, sizeof date, "%Y-%m-%d", &today);
    std::strftime(year, sizeof year, "%Y", &today);
    struct Case {
        const char *text;
        std::string fields;  // as written; "" when the text is no date
        const char *utc;     // the instant in UTC, or null when not checked
    } cases[] = {
        {"13 Mar 2001 14:05", "2001-03-13 14:05:00", "2001-03-13 08:35:00"},
        {"5 Mar 99", "1999-03-05 00:00:00", "1999-03-04 18:30:00"},
        {"Sun, 13 Dec 2026 10:00:00 +0100", "2026-12-13 10:00:00", "2026-12-13 09:00:00"},
        {"Tue, 2 Jan 2001 03:04:05 -0500 (EST)", "2001-01-02 03:04:05", "2001-01-02 08:04:05"},
        {"2 Jan 2001 03:04:05 GMT", "2001-01-02 03:04:05", "2001-01-02 03:04:05"},
        {"March 13, 2001", "2001-03-13 00:00:00", nullptr},
        {"Mar 5 2001 7:08", "2001-03-05 07:08:00", nullptr},
        {"2001-03-13 14:05:06", "2001-03-13 14:05:06", nullptr},
        {"03/13/2001", "2001-03-13 00:00:00", nullptr},
        {"1 Jan 69", "2069-01-01 00:00:00", nullptr},
        {"1 Jan 70", "1970-01-01 00:00:00", nullptr},
        {"1 Jan 1850", std::string(year) + "-01-01 00:00:00", nullptr},  // no such year: this one
        {"00:30:15", std::string(date) + " 00:30:15", nullptr},
        {"12:10 pm", std::string(date) + " 12:10:00", nullptr},
        {"12:10 am", std::string(date) + " 00:10:00", nullptr},
        {"2:05 PM", std::string(date) + " 14:05:00", nullptr},
        {"30 Feb 2001", "2001-03-02 00:00:00", nullptr},  // as the calendar counts on
        {"", "", nullptr},
        {"yesterday-ish", "", nullptr},
        {"bad date", "", nullptr},
        {"99999999999999999999 Mar", std::string(year) + "-03-" + std::string(date).substr(8) + " 00:00:00", nullptr},
    };
    for (const Case &c : cases) {
        WrittenDate written;
        const bool read = ParseDateText(c.text, &written);
        ASSERT_EQ(read, !c.fields.empty()) << c.text;
        if (!read)
            continue;
        EXPECT_EQ(Text(written.fields), c.fields) << c.text;
        if (c.utc != nullptr) {
            std::tm utc{};
            gmtime_r(&written.moment, &utc);
            EXPECT_EQ(Text(utc), c.utc) << c.text;
        }
    }
    WrittenDate written;
    // Text one character longer than kDateTextChars is refused, even though it is all digits.
    EXPECT_FALSE(ParseDateText(std::string(kDateTextChars + 1, '1'), &written));
}

TEST_F(NntpDateTest, NewGroupsDatesGoOutInUtcUnlessLocalIsAsked)
{
    std::string date;
    ASSERT_TRUE(FormatNewGroupsDate("13 Mar 2001 14:05", false, &date));
    // The local 14:05 goes out as 08:35 UTC in YYMMDD HHMMSS form with "GMT". Asking for local
    // time keeps 14:05 with no suffix.
    EXPECT_EQ(date, "010313 083500 GMT");
    ASSERT_TRUE(FormatNewGroupsDate("13 Mar 2001 14:05", true, &date));
    EXPECT_EQ(date, "010313 140500");
    ASSERT_TRUE(FormatNewGroupsDate("5 Mar 99", true, &date));
    EXPECT_EQ(date, "990305 000000");
    EXPECT_FALSE(FormatNewGroupsDate("yesterday-ish", true, &date));
}

}  // namespace
}  // namespace qs::test
