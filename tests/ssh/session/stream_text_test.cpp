// The byte-level stream operations and the configuration checks of the SSH session library, without a
// server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/security/security_records.h"
#include "ssh/session/read_buffer.h"
#include "ssh/session/ssh_config.h"
#include "ssh/session/stream_text.h"

namespace qs::ssh {
namespace {

ByteView Bytes(std::string_view text) { return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()}; }

// Where the text is first complete (bytes fed up to and including it), or npos.
std::size_t FoundAt(std::string_view text, std::string_view stream)
{
    StreamMatcher matcher(text);
    for (std::size_t i = 0; i < stream.size(); ++i) {
        if (matcher.Feed(static_cast<std::uint8_t>(stream[i])))
            return i + 1;
    }
    return std::string_view::npos;
}

TEST(StreamMatcherTest, FindsTheTextWhereverItStartsOverlappingIncluded)
{
    struct Case {
        std::string_view text, stream;
        std::size_t at;
    } cases[] = {
        {"ab", "aab", 3},           {"aab", "aaab", 4},         {"abab", "ababab", 4}, {"abac", "ababac", 6},
        {"$ ", "login\r\n$ ", 9},   {"x", "abc", std::string_view::npos},               {"aa", "a", std::string_view::npos},
        {"abc", "ababc", 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FoundAt(c.text, c.stream), c.at) << c.text << " in " << c.stream;
}

TEST(CutLineTest, TakesOneLineWithinTheRoomAndWaitsForMore)
{
    struct Case {
        std::string_view buffered;
        std::size_t room;
        bool ended;
        bool ready;
        std::size_t consumed;
        std::string_view line;
    } cases[] = {
        {"hello\r\nrest", 100, false, true, 7, "hello"},
        {"bare\nrest", 100, false, true, 5, "bare"},
        {"partial", 100, false, false, 0, ""},
        {"partial", 100, true, true, 7, "partial"},
        {"0123456789abcdefghij\n", 9, false, true, 9, "012345678"},  // the rest stays buffered
        {"01234567890", 9, false, true, 9, "012345678"},             // longer than the room: no wait
        {"\r\n", 10, false, true, 2, ""},
        {"", 10, true, true, 0, ""},
    };
    for (const Case &c : cases) {
        const LineCut cut = CutLine(Bytes(c.buffered), c.room, c.ended);
        EXPECT_EQ(cut.ready, c.ready) << c.buffered;
        EXPECT_EQ(cut.consumed, c.consumed) << c.buffered;
        EXPECT_EQ(std::string_view(c.buffered).substr(0, cut.length), c.line) << c.buffered;
    }
}

TEST(WithCrLfTest, GivesBareLineFeedsCarriageReturnsOnlyInPlainText)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\nb", "a\r\nb\r\n"},
        {"a\r\nb\n", "a\r\nb\n"},  // the first line end decides
        {"\x1b[1ma\n", "\x1b[1ma\n"},
        {std::string("a\0\n", 3), std::string("a\0\n", 3)},
        {"no line end", "no line end"},
        {"", ""},
    };
    for (const Case &c : cases) {
        const std::vector<std::uint8_t> out = WithCrLf({c.in.begin(), c.in.end()});
        EXPECT_EQ(std::string(out.begin(), out.end()), c.out);
    }
}

TEST(ReadBufferTest, RefusesWhatPassesItsCapAndKeepsOrderAcrossConsumes)
{
    ReadBuffer buffer(8);
    ASSERT_TRUE(buffer.Append(Bytes("abcdef")));
    EXPECT_FALSE(buffer.Append(Bytes("ghi")));
    buffer.Consume(4);
    ASSERT_TRUE(buffer.Append(Bytes("ghijkl")));
    EXPECT_EQ(std::string(buffer.View().begin(), buffer.View().end()), "efghijkl");
    buffer.Consume(100);
    EXPECT_TRUE(buffer.Empty());
}

TEST(SshConfigTest, RefusesBadArgumentsInOrderBeforeAnyNetwork)
{
    SshConnectOptions options{};
    options.size = sizeof options;
    SshConnectOptions wrongSize = options;
    wrongSize.size = 952;
    SshConnectOptions badProxy = options;
    badProxy.proxyType = 3;
    SecurityOptions key{};
    key.size = sizeof key;
    key.certificateName = "/nonexistent/id_rsa";
    SecurityOptions wrongSecurity = key;
    wrongSecurity.size = sizeof(SecurityOptions) + 4;
    SecurityOptions tls{};
    tls.size = sizeof tls;
    tls.protocols = qsProtocolTLS1;
    const std::string longHost(128, 'h');
    struct Case {
        const char *name;
        SshConnectRequest request;
        std::uint32_t error;
    } cases[] = {
        {"empty host", {"", 22, "u", "p"}, qsErrorInvalidHostName},
        {"long host", {longHost.c_str(), 22, "u", "p"}, qsErrorInvalidHostName},
        {"no user", {"h", 22, nullptr, "p"}, qsErrorInvalidUserName},
        {"empty password", {"h", 22, "u", ""}, qsErrorInvalidPassword},
        {"missing key file", {"h", 22, "u", "", 0, nullptr, &key}, qsErrorFileNotFound},
        {"other record size", {"h", 22, "u", "p", 0, nullptr, &wrongSecurity}, qsErrorInvalidParameter},
        {"options size", {"h", 22, "u", "p", 0, &wrongSize}, qsErrorInvalidParameter},
        {"tls asked", {"h", 22, "u", "p", 0, nullptr, &tls}, qsErrorInvalidProtocol},
        {"proxy type", {"h", 22, "u", "p", sshOptionProxy, &badProxy}, qsErrorInvalidProxyType},
        {"empty command", {"h", 22, "u", "p", sshOptionCommand, &options}, qsErrorInvalidCommand},
    };
    for (const Case &c : cases) {
        SshConfig config;
        EXPECT_EQ(BuildSshConfig(c.request, config), MakeErrorCode(c.error)) << c.name;
    }
}

TEST(SshConfigTest, CommandImpliesNoTerminalAndSizesAreCapped)
{
    SshConnectOptions options{};
    options.size = sizeof options;
    std::strcpy(options.command, "ls");
    std::strcpy(options.terminalType, "vt100");
    options.columns = 900;
    SshConfig config;
    ASSERT_EQ(BuildSshConfig({"h", 0, "u", "p", sshOptionCommand | sshOptionTerminal, &options}, config), 0u);
    EXPECT_EQ(config.port, 22);
    EXPECT_EQ(config.session.command, "ls");
    EXPECT_TRUE(config.session.noPty);
    EXPECT_EQ(config.session.terminalType, "vt100");
    EXPECT_EQ(config.session.columns, kMaxTerminalSize);
    EXPECT_EQ(config.session.rows, 25u);
}

TEST(SecurityInfoTest, RefusesASmallRecordAndZeroesARightOne)
{
    SecurityInfo info;
    std::memset(static_cast<void *>(&info), 0xAB, sizeof info);
    info.size = sizeof info - 1;
    EXPECT_FALSE(StartSecurityInfo(&info));
    info.size = sizeof info;
    ASSERT_TRUE(StartSecurityInfo(&info));
    EXPECT_EQ(info.size, sizeof info);
    EXPECT_EQ(info.cipher, 0u);
    EXPECT_EQ(info.subject, nullptr);
}

}  // namespace
}  // namespace qs::ssh
