// `quill news` against INN: groups in the clear, an overview and an article over NNTPS, a post read back
// after a STARTTLS login, an overview and an article from the INN that greets in transit mode, and the
// refusals (a certificate not trusted, a wrong password, GROUP numbers it cannot use); against the
// scripted server, listings whose texts would act on the user's terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "tests/control/quill_fixture.h"
#include "tests/control/temporary_directory.h"
#include "tests/core/peers.h"
#include "tests/nntp/scripted_news.h"

namespace qs::test {
namespace {

class QuillNews : public QuillTest {
  protected:
    TemporaryDirectory files_{"qs-news"};
};

std::string InnAuthority()
{
    const char *peers = std::getenv("QS_PEERS_DIR");
    return std::string(peers != nullptr ? peers : "/tmp/qpeers") + "/inn/certs/ca.pem";
}

TEST_F(QuillNews, ListsReadsAndPosts)
{
    QS_REQUIRE_PEER(plain, "QS_PEER_NNTP_PORT");
    QS_REQUIRE_PEER(secure, "QS_PEER_NNTPS_PORT");
    const QuillOutcome groups = RunQuill({"news", "nntp://127.0.0.1:" + std::to_string(plain), "groups"});
    EXPECT_EQ(groups.status, 0) << groups.output;
    EXPECT_NE(groups.output.find("local.general 1 "), std::string::npos) << groups.output;

    const std::string nntps = "nntps://localhost:" + std::to_string(secure);
    const QuillOutcome over = RunQuill({"news", nntps, "over", "local.general", "1-3", "--ca-file", InnAuthority()});
    EXPECT_EQ(over.status, 0) << over.output;
    EXPECT_NE(over.output.find("2\tgeneral article 2\tSeeder <seed@test.invalid>\t"), std::string::npos) << over.output;
    EXPECT_EQ(over.output.find("4\tgeneral"), std::string::npos) << over.output;

    const std::string id = "quill-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string file = files_.path() + "/post.txt";
    std::ofstream(file, std::ios::binary) << "From: Quill <q@test.invalid>\nNewsgroups: local.test\nSubject: " << id
                                          << "\n\n.\nsecond line\n";
    const std::string login = "nntp://" + std::string(std::getenv("QS_PEER_NNTP_USER")) + "@localhost:" +
                              std::to_string(plain);
    const std::string password = "QUILL_PASSWORD=" + std::string(std::getenv("QS_PEER_NNTP_PASSWORD"));
    const QuillOutcome post =
        RunQuill({"news", login, "--starttls", "post", file, "--ca-file", InnAuthority()}, password);
    EXPECT_EQ(post.status, 0) << post.output;
    const QuillOutcome listed = RunQuill({"news", nntps, "over", "local.test", "--ca-file", InnAuthority()});
    const std::size_t row = listed.output.find("\t" + id + "\t");
    ASSERT_NE(row, std::string::npos) << listed.output;
    const std::string number = listed.output.substr(listed.output.rfind('\n', row) + 1,
                                                    row - listed.output.rfind('\n', row) - 1);
    const QuillOutcome article = RunQuill({"news", nntps, "article", "local.test", number, "--ca-file", InnAuthority()});
    EXPECT_EQ(article.status, 0) << article.output;
    EXPECT_NE(article.output.find("\r\n\r\n.\r\nsecond line\r\n"), std::string::npos) << article.output;
}

// INN as usually installed greets 127.0.0.1, also its feed peer, in transit mode: reading needs MODE READER.
TEST_F(QuillNews, ReadsFromAServerInTransitMode)
{
    QS_REQUIRE_PEER(transit, "QS_PEER_NNTP_TRANSIT_PORT");
    const std::string server = "nntp://127.0.0.1:" + std::to_string(transit);
    const QuillOutcome over = RunQuill({"news", server, "over", "local.general", "1-3"});
    EXPECT_EQ(over.status, 0) << over.output;
    EXPECT_NE(over.output.find("3\tgeneral article 3\tSeeder <seed@test.invalid>\t"), std::string::npos) << over.output;
    const QuillOutcome article = RunQuill({"news", server, "article", "local.general", "2"});
    EXPECT_EQ(article.status, 0) << article.output;
    EXPECT_NE(article.output.find("Subject: general article 2\r\n"), std::string::npos) << article.output;
}

// SCRIPTED server: a GROUP reply whose numbers do not fit, or are no numbers, fails the listing.
TEST_F(QuillNews, GroupNumbersItCannotUseAreAnError)
{
    for (const char *reply : {"211 3000000000 1 3000000000 local.test\r\n", "211 -3 1 3 local.test\r\n"}) {
        ScriptedNews server("200 ready\r\n", [&](const std::string &line) -> std::string {
            if (line == "GROUP local.test")
                return reply;
            return line.rfind("XOVER", 0) == 0 ? "224 overview\r\n.\r\n" : "500 what\r\n";
        });
        const QuillOutcome over =
            RunQuill({"news", "nntp://127.0.0.1:" + std::to_string(server.port()), "over", "local.test"});
        EXPECT_EQ(over.status, 1) << reply << over.output;
        EXPECT_EQ(server.received().find("XOVER"), std::string::npos) << reply << server.received();
    }
}

TEST_F(QuillNews, Refusals)
{
    QS_REQUIRE_PEER(plain, "QS_PEER_NNTP_PORT");
    QS_REQUIRE_PEER(secure, "QS_PEER_NNTPS_PORT");
    const QuillOutcome untrusted = RunQuill({"news", "nntps://localhost:" + std::to_string(secure), "groups"});
    EXPECT_EQ(untrusted.status, 1);
    EXPECT_NE(untrusted.output.find("error 12104"), std::string::npos) << untrusted.output;
    const QuillOutcome insecure =
        RunQuill({"news", "nntps://localhost:" + std::to_string(secure), "groups", "--insecure"});
    EXPECT_EQ(insecure.status, 0) << insecure.output;
    const QuillOutcome wrong = RunQuill({"news", "nntp://nntptest@localhost:" + std::to_string(plain), "--starttls",
                                         "groups", "--ca-file", InnAuthority(), "--password", "wrong"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.output.find("error 12230"), std::string::npos) << wrong.output;
}

// Group names and overview fields are the server's text: printed with their control characters escaped
// (as \xNN, the C1 CSI of UTF-8 too), so none reaches the terminal and none forges a column.
TEST_F(QuillNews, ListingsEscapeWhatTheServerSent)
{
    struct Case {
        const char *name, *sent, *shown;
    } cases[] = {
        {"ESC CSI", "\x1b[2J", "\\x1B[2J"},
        {"OSC ended by BEL", "\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"C1 CSI in UTF-8", "\xc2\x9bm", "\\xC2\\x9Bm"},
        {"C1 CSI octet", "\x9bm", "\\x9Bm"},
        {"carriage return", "a\rb", "a\\rb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sent = c.sent, shown = c.shown;
        // SCRIPTED: a hostile server, which no Debian news server can be made to be.
        ScriptedNews server("200 ready\r\n", [&sent](const std::string &line) -> std::string {
            if (line == "LIST")
                return "215 list\r\nlocal." + sent + " 3 1 y\r\n.\r\n";
            if (line.rfind("GROUP", 0) == 0)
                return "211 1 1 1 local.test\r\n";
            if (line.rfind("XOVER", 0) == 0)
                return "224 overview\r\n1\ts" + sent + "\ta" + sent + "\td" + sent + "\t<" + sent +
                       "@x>\t\t100\t3\r\n.\r\n";
            if (line == "QUIT")
                return "205 bye\r\n";
            return "500 what\r\n";
        });
        const std::string url = "nntp://127.0.0.1:" + std::to_string(server.port());
        const QuillOutcome groups = RunQuill({"news", url, "groups"});
        EXPECT_EQ(groups.status, 0) << groups.output;
        EXPECT_EQ(groups.output, "local." + shown + " 1 3 read-write\n");
        const QuillOutcome over = RunQuill({"news", url, "over", "local.test"});
        EXPECT_EQ(over.status, 0) << over.output;
        EXPECT_EQ(over.output, "1\ts" + shown + "\ta" + shown + "\td" + shown + "\t<" + shown + "@x>\t100\t3\n");
    }
}

}  // namespace
}  // namespace qs::test
