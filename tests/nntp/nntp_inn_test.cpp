// The news library against INN (tests/peers/start-inn.sh) over plain TCP, STARTTLS and NNTPS, and against
// the INN that greets 127.0.0.1 in transit mode (start-inn-transit.sh) in the clear and with STARTTLS:
// lists, overviews with long lines, articles byte for byte, posting dot lines and reading them back,
// AUTHINFO, and a cancel whose reconnect keeps TLS and the login.
#include <chrono>
#include <string>
#include <thread>

#include "tests/core/peers.h"
#include "tests/nntp/nntp_fixture.h"

namespace qs::test {
namespace {

// The parameters of one run: name labels the instance and its failure messages, portVariable is
// the environment variable whose port PeerPort reads, options are added to every connect, and
// state picks the certificate folder.
struct Mode {
    const char *name;
    const char *portVariable;
    std::uint32_t options;
    const char *state;  // the server's folder under QS_PEERS_DIR, where its certificates are
};

// The body of an article: what follows its first empty line.
std::string Body(const std::string &article)
{
    // The first CRLF CRLF ends the headers, and at + 4 skips those four bytes, so "A: b\r\n\r\nx"
    // gives "x". Text without that separator gives an empty body.
    const std::size_t at = article.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : article.substr(at + 4);
}

// Every TEST_P below runs once for each of the five Modes in the instantiation at the end.
// GetParam supplies the port, the TLS options and the trust file.
class InnTest : public NewsTest, public ::testing::WithParamInterface<Mode> {
  protected:
    // INN's certificate is signed by the authority start-inn.sh made in its state folder.
    ClientHandle OpenInn(std::uint32_t options = 0)
    {
        // Falls back to /tmp/qpeers when QS_PEERS_DIR is unset, as the quill test does.
        const char *peers = std::getenv("QS_PEERS_DIR");
        const std::string trust =
            std::string(peers != nullptr ? peers : "/tmp/qpeers") + "/" + GetParam().state + "/certs/ca.pem";
        const NntpConnectSecurity security{nullptr, trust.c_str()};
        // The mode's options are ORed with the caller's, so kOptionAnyThread from the cancel test
        // is added on top of StartTls or Secure. A failed connect is only an EXPECT here, so every
        // caller still asserts the handle itself.
        const ClientHandle handle = NntpConnect("localhost", PeerPort(GetParam().portVariable), kNewsTimeout,
                                                GetParam().options | options, &security, nullptr, 0);
        EXPECT_NE(handle, kNoHandle) << GetParam().name << " " << std::hex << GetErrorCode();
        return handle;
    }
};

// The macro ends in GTEST_SKIP, which returns from the test body, so it has to come before
// anything that needs the server. A port of 0 skips the test.
#define QS_REQUIRE_INN()                                                                                               \
    if (PeerPort(GetParam().portVariable) == 0)                                                                        \
    GTEST_SKIP() << GetParam().portVariable << " is not set: the local test servers are not running"

TEST_P(InnTest, GroupsAndTheOverviewOfEveryArticle)
{
    QS_REQUIRE_INN();
    const ClientHandle handle = OpenInn();
    ASSERT_NE(handle, kNoHandle);
    SecurityInfo info{};
    info.size = sizeof info;
    // The security info is expected to succeed exactly when the mode asks for TLS, so the plain
    // and transit modes must fail the call.
    EXPECT_EQ(NntpGetSecurityInfo(handle, &info) == 0, GetParam().options != 0);

    ASSERT_EQ(NntpListGroups(handle, nullptr, false), 215);
    std::vector<std::string> names;
    NewsGroupRecord group;
    // Groups are read from the session until First or Next returns something other than 1.
    for (int got = NntpGetFirstGroup(handle, &group); got == 1; got = NntpGetNextGroup(handle, &group))
        names.push_back(group.name);
    // The read loop has to end with end-of-data, not with another error.
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorEndOfData);
    for (const char *name : {"local.test", "local.general", "local.binaries"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    ASSERT_EQ(NntpSelectGroup(handle, "local.general"), 211);
    std::int32_t first = 0, last = 0;
    // first and last receive the group's number range, which the article count below must match.
    ASSERT_GE(NntpGetGroupInfo(handle, &first, &last), 300);
    char title[128];
    NntpGetGroupTitle(handle, title, sizeof title);
    EXPECT_STREQ(title, "A group of ordinary articles.");
    // With -1 at both ends, the count check below requires the overview to cover every number from
    // first to last.
    ASSERT_EQ(NntpListArticles(handle, -1, -1), 224);
    int count = 0, longReferences = 0;
    NewsArticleRecord article;
    for (int got = NntpGetFirstArticle(handle, &article); got == 1; got = NntpGetNextArticle(handle, &article)) {
        ++count;
        // At least 30 references fields must be over 4096 bytes, so long overview lines have to
        // arrive unclipped.
        if (article.references.size() > 4096u)
            ++longReferences;
    }
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorEndOfData);
    EXPECT_EQ(count, last - first + 1);
    EXPECT_GE(longReferences, 30);
    // The listing ended cleanly: the next command works.
    EXPECT_EQ(NntpSelectGroup(handle, "local.test"), 211);
    NntpDisconnect(handle);
}

TEST_P(InnTest, ArticlesByteForByte)
{
    QS_REQUIRE_INN();
    const ClientHandle handle = OpenInn();
    ASSERT_NE(handle, kNoHandle);
    ASSERT_EQ(NntpSelectGroup(handle, "local.test"), 211);
    // Looked up here without angle brackets and below with them, so both forms of a Message-ID
    // have to be found.
    const std::int32_t dots = NntpFindArticle(handle, "dots@test.invalid");
    ASSERT_GT(dots, 0) << GetErrorCode();
    std::string text, headers;
    ASSERT_EQ(NntpGetArticle(handle, dots, &text, 0), 0) << GetErrorCode();
    // A lone dot, a double dot and a dot-prefixed line must come back as stored. Reading must undo
    // dot-stuffing and must not stop at the "." line.
    EXPECT_EQ(Body(text), "before\r\n.\r\n..\r\n.hidden\r\nafter\r\n");
    ASSERT_EQ(NntpGetHeaders(handle, dots, &headers), 0);
    // The headers call has to return exactly the leading part of the full article text.
    EXPECT_EQ(text.substr(0, headers.size()), headers);
    const std::string dotsArticle = text;

    const std::int32_t eight = NntpFindArticle(handle, "<eightbit@test.invalid>");
    ASSERT_GT(eight, 0);
    ASSERT_EQ(NntpGetArticle(handle, eight, &text, 0), 0);
    std::string latin;
    // Adds all 96 bytes from 0xA0 to 0xFF, which must arrive unchanged next to UTF-8 text.
    for (int c = 0xA0; c < 0x100; ++c)
        latin += static_cast<char>(c);
    EXPECT_EQ(Body(text), latin + "\r\nGrüße aus Köln\r\n");

    // Streamed with a buffer smaller than a line, and streamed in part: the next command works.
    for (const std::size_t stop : {std::string::npos, std::size_t{40}}) {
        ASSERT_EQ(NntpOpenArticle(handle, dots), 220);
        std::string streamed;
        // A three-byte buffer is smaller than any line, so each line spans many reads.
        char piece[3];
        for (int n; streamed.size() < stop && (n = NntpRead(handle, piece, sizeof piece)) > 0;)
            streamed.append(piece, static_cast<std::size_t>(n));
        // The size check runs before each read, so the partial pass can go up to two bytes past 40
        // (39 plus a read of 3 is 42). For that reason only the prefix actually read is compared.
        EXPECT_EQ(streamed, dotsArticle.substr(0, stop == std::string::npos ? stop : streamed.size()));
        // The second pass reopens the article after closing it partway, so closing has to leave
        // the session ready for a new command.
        EXPECT_EQ(NntpCloseArticle(handle), 0);
    }

    ASSERT_EQ(NntpSelectGroup(handle, "local.binaries"), 211);
    ASSERT_EQ(NntpGetArticle(handle, -1, &text, 0), 0) << GetErrorCode();
    const std::string body = Body(text);
    EXPECT_GT(body.size(), 5u * 1024 * 1024 - 200);
    EXPECT_EQ(body.substr(0, 10), "0000000 xx");
    NntpTransferStatus status;
    ASSERT_EQ(NntpGetTransferStatus(handle, &status), 0);
    // copied must equal the whole article text, headers included.
    EXPECT_EQ(status.copied, text.size());
    NntpDisconnect(handle);
}

TEST_P(InnTest, PostedDotLinesReadBackEqual)
{
    QS_REQUIRE_INN();
    const ClientHandle handle = OpenInn();
    ASSERT_NE(handle, kNoHandle);
    // The clock count makes each run's Message-ID new, and the mode name keeps the five modes from
    // colliding.
    const std::string id = "post-" + std::string(GetParam().name) + "-" +
                           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                           "@test.invalid";
    // Starts with a lone dot, which would end the post if it were sent unstuffed, and has a line
    // that looks like a command.
    const std::string body = ".\r\n..two\r\nGROUP junk\r\n.hidden\r\nlast\r\n";
    const std::string article = "From: Tester <t@test.invalid>\r\nNewsgroups: local.test\r\nSubject: dots\r\n"
                                "Message-ID: <" + id + ">\r\n\r\n" + body;
    ASSERT_EQ(NntpPostArticle(handle, article.c_str(), -1), 0) << std::hex << GetErrorCode();
    ASSERT_EQ(NntpSelectGroup(handle, "local.test"), 211);
    const std::int32_t number = NntpFindArticle(handle, id.c_str());
    ASSERT_GT(number, 0) << GetErrorCode();
    std::string text;
    ASSERT_EQ(NntpGetArticle(handle, number, &text, 0), 0);
    EXPECT_EQ(Body(text), body);
    NntpDisconnect(handle);
}

TEST_P(InnTest, Authinfo)
{
    QS_REQUIRE_INN();
    // The first pass uses a wrong password and expects -1 with the authentication error. The
    // second uses the real one and expects 281.
    for (const auto &[password, expected] :
         {std::pair<const char *, int>{"wrong", -1}, {std::getenv("QS_PEER_NNTP_PASSWORD"), 281}}) {
        // Catches an unset QS_PEER_NNTP_PASSWORD before it is passed on.
        ASSERT_NE(password, nullptr);
        const ClientHandle handle = OpenInn();
        ASSERT_NE(handle, kNoHandle);
        EXPECT_EQ(NntpAuthenticate(handle, std::getenv("QS_PEER_NNTP_USER"), password), expected);
        if (expected < 0)
            EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorAuthenticationFailed);
        NntpDisconnect(handle);
    }
}

// A cancel during a long retrieval reconnects: the session keeps TLS, the login and the group.
TEST_P(InnTest, CancelReconnectsWithTheSameSecurityAndLogin)
{
    QS_REQUIRE_INN();
    // kOptionAnyThread is added because NntpCancel is called from another thread below.
    const ClientHandle handle = OpenInn(kOptionAnyThread);
    ASSERT_NE(handle, kNoHandle);
    ASSERT_EQ(NntpAuthenticate(handle, std::getenv("QS_PEER_NNTP_USER"), std::getenv("QS_PEER_NNTP_PASSWORD")), 281);
    ASSERT_EQ(NntpSelectGroup(handle, "local.binaries"), 211);
    // Cancelled in the middle of the 5 MiB article, with most of it still to come.
    ASSERT_EQ(NntpOpenArticle(handle, -1), 220);
    char line[256];
    // At most 100 × 256 = 25600 bytes are read, far short of the 5 MiB body.
    for (int i = 0; i < 100; ++i)
        ASSERT_GT(NntpRead(handle, line, sizeof line), 0);
    // The join makes the cancel finish before the next read.
    std::thread([handle] { NntpCancel(handle); }).join();
    EXPECT_EQ(NntpRead(handle, line, sizeof line), -1);
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorOperationCanceled);
    SecurityInfo info{};
    info.size = sizeof info;
    EXPECT_EQ(NntpGetSecurityInfo(handle, &info) == 0, GetParam().options != 0);
    // A second login is refused as already authenticated, which shows the reconnect logged in
    // again.
    EXPECT_EQ(NntpAuthenticate(handle, "again", "again"), -1);
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorAlreadyAuthenticated);
    EXPECT_GE(NntpGetGroupInfo(handle, nullptr, nullptr), 1);  // local.binaries selected again
    EXPECT_EQ(NntpSelectGroup(handle, "local.general"), 211);
    std::string text;
    ASSERT_EQ(NntpGetArticle(handle, -1, &text, 0), 0);
    EXPECT_NE(text.find("general article"), std::string::npos);
    NntpDisconnect(handle);
}

// The two transit modes use the other server's port and its own certificate folder. The lambda
// names each instance after Mode::name, so those names must be unique and valid in test names.
INSTANTIATE_TEST_SUITE_P(Modes, InnTest,
                         ::testing::Values(Mode{"plain", "QS_PEER_NNTP_PORT", 0, "inn"},
                                           Mode{"starttls", "QS_PEER_NNTP_PORT", kNntpOptionStartTls, "inn"},
                                           Mode{"nntps", "QS_PEER_NNTPS_PORT", kNntpOptionSecure, "inn"},
                                           Mode{"transit", "QS_PEER_NNTP_TRANSIT_PORT", 0, "inn-transit"},
                                           Mode{"transit_starttls", "QS_PEER_NNTP_TRANSIT_PORT",
                                                kNntpOptionStartTls, "inn-transit"}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qs::test
