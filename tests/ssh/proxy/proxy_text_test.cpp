// The proxy handshake's texts without any network: the requests the client sends, the target texts it
// refuses, and the reading of an HTTP proxy's reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ssh/proxy/base64.h"
#include "ssh/proxy/http_reply_reader.h"
#include "ssh/proxy/proxy_request.h"

namespace qs::ssh {
namespace {

ByteView Bytes(const std::string &text)
{
    return ByteView(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
}

TEST(ProxyRequest, Base64MatchesTheRfcVectors)
{
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto &[in, out] : vectors)
        EXPECT_EQ(Base64Encode(in), out) << in;
}

TEST(ProxyRequest, HttpRequestCarriesAuthorizationOnlyWithCredentials)
{
    EXPECT_EQ(HttpConnectRequest("ssh.example.test", 22, "", ""),
              "CONNECT ssh.example.test:22 HTTP/1.1\r\nHost: ssh.example.test:22\r\n\r\n");
    EXPECT_EQ(HttpConnectRequest("10.1.2.3", 2222, "Aladdin", "open sesame"),
              "CONNECT 10.1.2.3:2222 HTTP/1.1\r\nHost: 10.1.2.3:2222\r\n"
              "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");
    // Either half alone still sends the pair, with the other half empty.
    EXPECT_NE(HttpConnectRequest("h", 1, "user", "").find("Basic dXNlcjo=\r\n"), std::string::npos);
    EXPECT_NE(HttpConnectRequest("h", 1, "", "pw").find("Basic OnB3\r\n"), std::string::npos);
}

TEST(ProxyRequest, TelnetCommandIsOneLine)
{
    EXPECT_EQ(TelnetConnectCommand("ssh.example.test", 22), "connect ssh.example.test 22\n");
}

TEST(ProxyRequest, TargetTextsThatCouldChangeTheRequestAreRefused)
{
    struct Case {
        std::string target;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"ssh.example.test", true},
        {"10.1.2.3", true},
        {std::string(kMaxTargetText, 'a'), true},
        {std::string(kMaxTargetText + 1, 'a'), false},
        {"", false},
        {"host\r\nX-Injected: 1", false},
        {"host\n", false},
        {"host\r", false},
        {"host 22\nconnect evil", false},
        {"host\tname", false},
        {std::string("ho\0st", 5), false},
        {"host\x7f", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ValidTargetText(c.target), c.valid) << '"' << c.target << '"';
}

struct ReplyCase {
    const char *name;
    std::string reply;
    bool credentials;
    HttpReplyReader::Result result;
    ErrorCode error;
    std::size_t tunnelBytes;  // bytes after the reply (when open)
};

const std::vector<ReplyCase> &ReplyCases()
{
    using R = HttpReplyReader::Result;
    static const std::vector<ReplyCase> cases = {
        {"open", "HTTP/1.0 200 Connection established\r\nProxy-agent: tinyproxy/1.11.1\r\n\r\n", false, R::Open, 0, 0},
        {"open with tunnel bytes", "HTTP/1.1 200 OK\r\n\r\nSSH-2.0-x\r\n", false, R::Open, 0, 11},
        {"folded header", "HTTP/1.1 200 OK\r\nX-A: one\r\n\ttwo\r\n three\r\n\r\nS", false, R::Open, 0, 1},
        {"bare line feeds", "HTTP/1.1 204 No Content\nX: y\n\nS", false, R::Open, 0, 1},
        {"status without reason", "HTTP/1.1 200\r\n\r\n", false, R::Open, 0, 0},
        {"still reading headers", "HTTP/1.1 200 OK\r\nX: y\r\n", false, R::NeedMore, 0, 0},
        {"needs proxy login", "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n", false, R::Failed,
         MakeErrorCode(qsErrorProxyAuthenticationRequired), 0},
        {"login refused", "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n", true, R::Failed,
         MakeErrorCode(qsErrorInvalidProxyLogin), 0},
        {"login refused as 401", "HTTP/1.0 401 Unauthorized\r\n\r\n", true, R::Failed,
         MakeErrorCode(qsErrorInvalidProxyLogin), 0},
        {"forbidden", "HTTP/1.0 403 Access violation\r\n\r\n", false, R::Failed,
         MakeErrorCode(qsErrorUnexpectedServerResponse), 0},
        {"gateway error", "HTTP/1.1 502 Bad Gateway\r\n\r\n", false, R::Failed,
         MakeErrorCode(qsErrorUnexpectedServerResponse), 0},
        {"not http", "SSH-2.0-OpenSSH_9.2\r\n", false, R::Failed, MakeErrorCode(qsErrorInvalidServerResponse), 0},
        {"no minor version", "HTTP/1 200 OK\r\n\r\n", false, R::Failed, MakeErrorCode(qsErrorInvalidServerResponse), 0},
        {"no blank before status", "HTTP/1.1200 OK\r\n\r\n", false, R::Failed,
         MakeErrorCode(qsErrorInvalidServerResponse), 0},
        {"four-digit status", "HTTP/1.1 2000 OK\r\n\r\n", false, R::Failed, MakeErrorCode(qsErrorInvalidServerResponse),
         0},
        {"empty first line", "\r\nHTTP/1.1 200 OK\r\n\r\n", false, R::Failed,
         MakeErrorCode(qsErrorInvalidServerResponse), 0},
    };
    return cases;
}

// Whole, and again one byte at a time: the outcome and the split between reply and tunnel bytes agree.
TEST(HttpReplyReader, ReadsRepliesWholeOrInPieces)
{
    for (const ReplyCase &c : ReplyCases()) {
        SCOPED_TRACE(c.name);
        HttpReplyReader whole(c.credentials);
        std::size_t used = 0;
        EXPECT_EQ(whole.Feed(Bytes(c.reply), used), c.result);
        EXPECT_EQ(whole.Error(), c.error);
        if (c.result == HttpReplyReader::Result::Open)
            EXPECT_EQ(c.reply.size() - used, c.tunnelBytes);

        HttpReplyReader pieces(c.credentials);
        HttpReplyReader::Result result = HttpReplyReader::Result::NeedMore;
        std::size_t fed = 0;
        while (fed < c.reply.size() && result == HttpReplyReader::Result::NeedMore) {
            std::size_t usedHere = 0;
            result = pieces.Feed(Bytes(c.reply).subspan(fed, 1), usedHere);
            fed += 1;
            EXPECT_LE(usedHere, 1u);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(pieces.Error(), c.error);
        if (c.result == HttpReplyReader::Result::Open)
            EXPECT_EQ(c.reply.size() - fed, c.tunnelBytes);
    }
}

TEST(HttpReplyReader, ReplyLongerThanTheCapFails)
{
    const std::string status = "HTTP/1.1 200 OK\r\n";
    const std::string end = "\r\n";
    // A header line filling the reply to exactly the cap is still read.
    const std::string header = "X: ";
    const std::string filler(kMaxProxyReplyBytes - status.size() - header.size() - 2 * end.size(), 'a');
    const std::string fits = status + header + filler + end + end;
    ASSERT_EQ(fits.size(), kMaxProxyReplyBytes);
    HttpReplyReader atCap(false);
    std::size_t used = 0;
    EXPECT_EQ(atCap.Feed(Bytes(fits + "S"), used), HttpReplyReader::Result::Open);
    EXPECT_EQ(used, kMaxProxyReplyBytes);

    // One line without an end.
    HttpReplyReader endless(false);
    used = 0;
    const std::string line = status + std::string(kMaxProxyReplyBytes, 'x');
    EXPECT_EQ(endless.Feed(Bytes(line), used), HttpReplyReader::Result::Failed);
    EXPECT_EQ(endless.Error(), MakeErrorCode(qsErrorInvalidServerResponse));
    EXPECT_EQ(used, kMaxProxyReplyBytes);
    // Failed stays failed.
    used = 0;
    EXPECT_EQ(endless.Feed(Bytes(end), used), HttpReplyReader::Result::Failed);
    EXPECT_EQ(used, 0u);
}

}  // namespace
}  // namespace qs::ssh
