// The start-up exchange without a network: the verdict read from any split of the server's octets,
// and the request's framing.
#include <gtest/gtest.h>

#include <string>

#include "rsh/lib/rsh_startup.h"

namespace qs::rsh {
namespace {

using namespace std::string_literals;
using State = StartupReply::State;

std::span<const std::uint8_t> Bytes(const std::string &text)
{
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

TEST(StartupReplyTest, VerdictFromEverySplit)
{
    struct Case {
        std::string wire;
        bool ends;  // the stream ends after `wire`
        State state;
        std::size_t taken;
        std::string message;
    } cases[] = {
        {"\0output"s, false, State::kAccepted, 1, ""},
        {"\1Permission denied.\nmore"s, false, State::kRefused, 20, "Permission denied."},
        {"\1cut short"s, true, State::kRefused, 10, "cut short"},
        {"\1still talking"s, false, State::kRefusing, 14, "still talking"},
        {"\x7f" + std::string(200, 'x'), false, State::kRefused, 128, std::string(127, 'x')},
        {"", true, State::kClosed, 0, ""},
    };
    for (const Case &c : cases) {
        // Whole, then in two pieces at every point: the same verdict, never past it.
        for (std::size_t split = 0; split <= c.wire.size(); ++split) {
            StartupReply reply;
            const auto bytes = Bytes(c.wire);
            std::size_t taken = reply.Feed(bytes.first(split));
            if (taken == split)
                taken += reply.Feed(bytes.subspan(split));
            if (c.ends)
                reply.End();
            EXPECT_EQ(reply.state(), c.state) << c.wire << " split " << split;
            EXPECT_EQ(taken, c.taken) << c.wire << " split " << split;
            EXPECT_EQ(reply.Message(), c.message);
        }
    }
}

TEST(StartupFieldsTest, FramingAndChecks)
{
    EXPECT_EQ(StartupRequest("", "u", "p", "ls"), "\0u\0p\0ls\0"s);
    EXPECT_EQ(StartupRequest("1022", "u", "u", ""), "1022\0u\0u\0"s);
    EXPECT_EQ(TerminalField(""), "unknown/9600");
    EXPECT_EQ(TerminalField("vt220"), "vt220/9600");
    EXPECT_EQ(CheckField(FieldKind::kPassword, "a\r\nb"), 0u);  // only a zero octet matters inside a password
    EXPECT_NE(CheckField(FieldKind::kPassword, "a\0b"s), 0u);
    EXPECT_EQ(CheckField(FieldKind::kCommand, std::string(kMaxCommandText, 'c')), 0u);
    EXPECT_NE(CheckField(FieldKind::kCommand, "ls\0rm"s), 0u);
}

}  // namespace
}  // namespace qs::rsh
