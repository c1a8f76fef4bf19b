// NntpClient driven by name, as a script host drives it: against the scripted server (credentials and
// the certificate, listings cut short or abandoned, Command with Read, the Article bounds) and against
// INN over plain TCP, STARTTLS and NNTPS and the INN that greets in transit mode, in both modes (groups,
// overviews, articles byte for byte, post and read back, listings through events, a cancel in the middle
// of a long article).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "core/error/error_codes.h"
#include "nntp/control/nntp_client.h"
#include "platform/automation/safearray.h"
#include "tests/control/session_control_test.h"
#include "tests/control/control_crowd.h"
#include "tests/control/temporary_directory.h"
#include "tests/core/peers.h"
#include "tests/nntp/scripted_news.h"
#include "tests/secure/tls_peers.h"

namespace qs::nntp {
namespace {

using test::ScriptedNews;

// A peer setting (user, password) or "".
std::string PeerText(const char *variable)
{
    const char *value = std::getenv(variable);
    return value != nullptr ? value : "";
}

// The body of an article: what follows its first empty line.
std::string Body(const std::string &article)
{
    const std::size_t at = article.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : article.substr(at + 4);
}

class NntpControlTest : public test::SessionControlTest<NntpClient> {
  protected:
    static void SetUpTestSuite()
    {
        if (certificates_.empty())
            certificates_ = test::MakeCertificates();
    }
    static std::string File(const std::string &name) { return certificates_ + "/" + name; }
    // The authority of the INN whose state folder under QS_PEERS_DIR is `state`.
    static std::string InnCa(const std::string &state = "inn")
    {
        const char *peers = std::getenv("QS_PEERS_DIR");
        return std::string(peers != nullptr ? peers : "/tmp/qpeers") + "/" + state + "/certs/ca.pem";
    }

    size_t Count(const std::string &prefix)
    {
        const auto &seen = events_->seen();
        return static_cast<std::size_t>(
            std::count_if(seen.begin(), seen.end(), [&](const std::string &e) { return e.rfind(prefix, 0) == 0; }));
    }
    static std::string ArrayBytes(const Variant &array)
    {
        void *bytes = nullptr;
        SafeArrayAccessData(array.parray, &bytes);
        std::string data(static_cast<const char *>(bytes), automation::ArrayElementCount(array.parray));
        SafeArrayUnaccessData(array.parray);
        return data;
    }
    // An article into a byte array, every octet kept.
    std::string ArticleBytes(LONG article, const char *method = "GetArticle")
    {
        Variant array = Variant::Array(SafeArrayCreateVector(VT_UI1, 0, 0), VT_UI1);
        EXPECT_EQ(ErrorResult(method, {Variant(static_cast<int>(article)), Variant::Ref(&array)}), 0)
            << ::testing::PrintToString(events_->seen());
        return array.vt == (VT_ARRAY | VT_UI1) ? ArrayBytes(array) : std::string();
    }

    // The groups GetFirstGroup and GetNextGroup hand out, which must end in end of data.
    std::size_t WalkGroups()
    {
        Variant name, result;
        std::size_t walked = 0;
        for (HRESULT hr = driver_->Call("GetFirstGroup", {Variant::Ref(&name)}, &result);
             hr == S_OK && result.text() == "True"; hr = driver_->Call("GetNextGroup", {Variant::Ref(&name)}, &result))
            ++walked;
        EXPECT_EQ(driver_->Long("LastError"), qsErrorEndOfData);
        return walked;
    }

    static inline std::string certificates_;
};

// The automatic AUTHINFO goes only to a server whose certificate holds for the name given, unless
// validation is off; otherwise Connect fails with the certificate error and leaves no session.
TEST_F(NntpControlTest, NoAutomaticLoginToAServerWhoseCertificateFailed)
{
    ASSERT_FALSE(certificates_.empty());
    struct Case {
        const char *certificate;
        LONG options;
        bool sent;
    } cases[] = {
        {"good", 0, true},
        {"untrusted", 0, false},
        {"other", 0, false},  // made for other.test
        {"expired", 0, false},
        {"untrusted", 2048, true},
    };
    ASSERT_EQ(driver_->Put("CertificateStore", Variant(File("ca.pem"))), S_OK);
    ASSERT_EQ(driver_->Put("Secure", Variant(true)), S_OK);
    for (const Case &c : cases) {
        ScriptedNews server("200 ready\r\n",
                            [](const std::string &line) -> std::string {
                                return line.rfind("AUTHINFO USER", 0) == 0 ? "381 more\r\n" : "281 ok\r\n";
                            },
                            File(std::string(c.certificate) + ".pem"), File(std::string(c.certificate) + ".key"));
        ASSERT_EQ(driver_->Put("HostName", Variant("localhost")), S_OK);
        const LONG error = Connect({Variant::Missing(), Variant(server.port()), Variant("user"), Variant("secret"),
                                    Variant::Missing(), Variant(static_cast<int>(4096 | c.options))});
        EXPECT_EQ(error, c.sent ? 0 : LONG{qsErrorSecurityCertificate}) << c.certificate;
        EXPECT_EQ(driver_->Text("Connected"), c.sent ? "True" : "False") << c.certificate;
        EXPECT_EQ(driver_->Long("Handle") == -1, !c.sent) << c.certificate;
        if (c.sent && c.options == 0)
            EXPECT_EQ(driver_->Long("CertificateStatus"), 1);
        EXPECT_EQ(ErrorResult("Disconnect", {}), 0);
        EXPECT_EQ(server.received().find("AUTHINFO") != std::string::npos, c.sent) << c.certificate;
    }
}

// The same with INN itself, on the nnrpd whose log start-nnrpd-syslog.sh keeps: trusting another
// authority, Connect fails with the certificate error and nnrpd logs no login for that connection;
// trusting INN's, the same Connect logs in, and the log shows it.
TEST_F(NntpControlTest, InnSeesNoLoginWhenItsCertificateFailed)
{
    QS_REQUIRE_PEER(port, "QS_PEER_NNTPS_LOGGED_PORT");
    const char *peers = std::getenv("QS_PEERS_DIR");
    const std::string logFile = std::string(peers != nullptr ? peers : "/tmp/qpeers") + "/inn/log/nnrpd-syslog.log";
    std::ifstream log(logFile, std::ios::binary);
    if (!log)
        GTEST_SKIP() << logFile << " is missing: start-nnrpd-syslog.sh has not run";
    log.seekg(0, std::ios::end);
    const std::string user = PeerText("QS_PEER_NNTP_USER");
    ASSERT_EQ(driver_->Put("Secure", Variant(true)), S_OK);
    for (const bool trusted : {false, true}) {
        ASSERT_EQ(driver_->Put("CertificateStore", Variant(trusted ? InnCa() : File("ca.pem"))), S_OK);
        EXPECT_EQ(Connect({Variant("localhost"), Variant(port), Variant(user), Variant(PeerText("QS_PEER_NNTP_PASSWORD"))}),
                  trusted ? 0 : LONG{qsErrorSecurityCertificate});
        EXPECT_EQ(ErrorResult("Disconnect", {}), 0);
    }
    // nnrpd's lines by connection (its process), until both connections have logged their end.
    std::map<std::string, std::vector<std::string>> lines;
    std::vector<std::string> order;
    std::size_t ended = 0;
    for (int wait = 0; wait < 100 && ended < 2; ++wait) {
        std::string line;
        while (std::getline(log, line)) {
            const std::size_t open = line.find("nnrpd["), close = line.find("]:", open);
            if (open == std::string::npos || close == std::string::npos)
                continue;
            const std::string process = line.substr(open, close - open);
            if (lines.find(process) == lines.end())
                order.push_back(process);
            lines[process].push_back(line);
            ended += line.find(" times ") != std::string::npos ? 1 : 0;
        }
        log.clear();
        usleep(50000);
    }
    ASSERT_EQ(order.size(), 2u) << ::testing::PrintToString(lines);
    const auto logged = [&](const std::string &process, const std::string &text) {
        const auto &seen = lines[process];
        return std::any_of(seen.begin(), seen.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
    };
    // AUTHINFO PASS starts the authenticator, whatever the password; a login ends in "user NAME".
    EXPECT_FALSE(logged(order[0], "authenticator")) << ::testing::PrintToString(lines[order[0]]);
    EXPECT_FALSE(logged(order[0], "localhost user ")) << ::testing::PrintToString(lines[order[0]]);
    EXPECT_TRUE(logged(order[1], "authenticator successful, user " + user))
        << ::testing::PrintToString(lines[order[1]]);
    EXPECT_TRUE(logged(order[1], "localhost user " + user)) << ::testing::PrintToString(lines[order[1]]);
}

// Listings end in OnLastArticle or OnLastGroup only at the end of their data; a connection that drops in
// the middle raises its error instead, and GetNext* after the last record says false with end of data.
TEST_F(NntpControlTest, ListingsEndOnlyAtTheirEnd)
{
    const std::string overview = "1\tone\ta@b\tSun, 13 Dec 2026 10:00:00 +0000\t<1@x>\t\t100\t5\r\n"
                                 "2\ttwo\ta@b\tbad date\t<2@x>\t<1@x>\t200\t7\r\n";
    std::atomic<bool> cut = false;  // read by the server's thread
    ScriptedNews server("200 ready\r\n", [&](const std::string &line) -> std::string {
        if (line == "GROUP local.test")
            return "211 2 1 2 local.test\r\n";
        if (line.rfind("XOVER", 0) == 0 || line.rfind("OVER", 0) == 0)
            return "224 overview\r\n" + overview + (cut ? ScriptedNews::kCut : ".\r\n");
        return "500 what\r\n";
    });
    ASSERT_EQ(Connect({Variant("127.0.0.1"), Variant(server.port())}), 0);
    ASSERT_EQ(ErrorResult("SelectGroup", {Variant("local.test")}), 0);
    EXPECT_EQ(driver_->Long("ArticleCount"), 2);
    EXPECT_EQ(driver_->Long("FirstArticle"), 1);
    EXPECT_EQ(driver_->Long("LastArticle"), 2);
    events_->Take();
    EXPECT_EQ(ErrorResult("ListArticles", {}), 0);
    const Events seen = events_->Take();
    ASSERT_EQ(seen.size(), 3u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[0].rfind("OnNewsArticle(1, one, a@b, ", 0), 0) << seen[0];
    EXPECT_NE(seen[0].find("2026"), std::string::npos) << seen[0];
    // A date that does not read is the zero date.
    EXPECT_EQ(seen[1], "OnNewsArticle(2, two, a@b, 1899-12-30, <2@x>, <1@x>, 200, 7)");
    EXPECT_EQ(seen[2], "OnLastArticle()");

    Variant article, subject, result;
    EXPECT_EQ(driver_->Call("GetFirstArticle", {Variant::Ref(&article), Variant::Ref(&subject)}, &result), S_OK);
    EXPECT_EQ(result.text(), "True");
    EXPECT_EQ(subject.text(), "one");
    EXPECT_EQ(driver_->Call("GetNextArticle", {Variant::Ref(&article)}, &result), S_OK);
    EXPECT_EQ(article.lVal, 2);
    EXPECT_EQ(driver_->Call("GetNextArticle", {Variant::Ref(&article)}, &result), S_OK);
    EXPECT_EQ(result.text(), "False");
    EXPECT_EQ(article.lVal, 0);
    EXPECT_EQ(driver_->Long("LastError"), qsErrorEndOfData);

    cut = true;
    events_->Take();
    EXPECT_NE(ErrorResult("ListArticles", {}), 0);
    EXPECT_EQ(Count("OnLastArticle"), 0u) << ::testing::PrintToString(events_->seen());
    EXPECT_EQ(Count("OnError"), 1u) << ::testing::PrintToString(events_->seen());
}

// An application that found what it wanted stops walking a listing part-way: the session goes on (the
// rest read and dropped, or after Cancel a new connection), blocking or not, and a listing through events
// arrives whole after it.
TEST_F(NntpControlTest, AbandonedListingsLeaveTheSessionUsable)
{
    std::string overview;
    for (int n = 1; n <= 40; ++n)
        overview += std::to_string(n) + "\tsubject " + std::to_string(n) + "\ta@b\t\t<" + std::to_string(n) +
                    "@x>\t\t100\t5\r\n";
    ScriptedNews server("200 ready\r\n", [&](const std::string &line) -> std::string {
        if (line == "GROUP local.test")
            return "211 40 1 40 local.test\r\n";
        if (line.rfind("XOVER", 0) == 0)
            return "224 overview\r\n" + overview + ".\r\n";
        if (line == "LIST")
            return "215 list\r\nlocal.a 2 1 y\r\nlocal.b 9 3 m\r\nlocal.test 40 1 y\r\n.\r\n";
        return "500 what\r\n";
    });
    for (const bool blocking : {true, false}) {
        for (const char *walk : {"GetFirstArticle", "GetFirstGroup"}) {
            for (const bool cancel : {false, true}) {
                SCOPED_TRACE(std::string(blocking ? "blocking " : "non-blocking ") + walk +
                             (cancel ? ", cancelled" : ""));
                ASSERT_EQ(driver_->Put("Blocking", Variant(blocking)), S_OK);
                ASSERT_EQ(Connect({Variant("127.0.0.1"), Variant(server.port())}), 0);
                if (!blocking)
                    ASSERT_TRUE(PumpUntilEvent("OnConnect")) << ::testing::PrintToString(events_->seen());
                ASSERT_EQ(ErrorResult("SelectGroup", {Variant("local.test")}), 0);
                Variant field, result;
                ASSERT_EQ(driver_->Call(walk, {Variant::Ref(&field)}, &result), S_OK);
                ASSERT_EQ(result.text(), "True");
                if (cancel)
                    EXPECT_EQ(ErrorResult("Cancel", {}), 0);

                EXPECT_EQ(ErrorResult("SelectGroup", {Variant("local.test")}), 0);
                EXPECT_EQ(WalkGroups(), 3u);
                events_->Take();
                ASSERT_EQ(ErrorResult("ListArticles", {}), 0);
                if (!blocking)
                    ASSERT_TRUE(PumpUntilEvent("OnLastArticle")) << ::testing::PrintToString(events_->seen());
                EXPECT_EQ(Count("OnNewsArticle("), 40u);
                EXPECT_EQ(Count("OnLastArticle"), 1u);
                EXPECT_EQ(Count("OnError"), 0u) << ::testing::PrintToString(events_->seen());
                EXPECT_EQ(ErrorResult("Disconnect", {}), 0);
                events_->Take();
            }
        }
    }
}

// Command with the multi-line option lets Read return the block's lines and then 0; a refused command
// leaves nothing to read. Writing Article clamps into the listing bounds before STAT.
TEST_F(NntpControlTest, CommandLinesAndTheArticleBounds)
{
    ScriptedNews server("200 ready\r\n", [](const std::string &line) -> std::string {
        if (line == "LIST")
            return "215 list\r\nlocal.test 2 1 y\r\n..dotted 5 3 n\r\n.\r\n";
        if (line == "GROUP local.test")
            return "211 20 10 29 local.test\r\n";
        if (line.rfind("STAT ", 0) == 0)
            return "223 " + line.substr(5) + " <n" + line.substr(5) + "@x>\r\n";
        return "500 what\r\n";
    });
    ASSERT_EQ(Connect({Variant("127.0.0.1"), Variant(server.port())}), 0);
    EXPECT_EQ(ErrorResult("Command", {Variant("LIST"), Variant::Missing(), Variant(1)}), 0);
    EXPECT_EQ(driver_->Long("ResultCode"), 215);
    std::string lines;
    LONG last = -1;
    lines = ReadAll(&last);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(lines, "local.test 2 1 y\r\n.dotted 5 3 n\r\n");
    EXPECT_NE(ErrorResult("Command", {Variant("HELLO"), Variant::Missing(), Variant(1)}), 0);
    EXPECT_EQ(driver_->Long("ResultCode"), 500);
    // A line end inside an argument is refused before anything is sent.
    EXPECT_NE(ErrorResult("Command", {Variant("GROUP"), Variant("local.test\r\nPOST")}), 0);

    ASSERT_EQ(driver_->Put("GroupName", Variant("local.test")), S_OK);
    EXPECT_EQ(driver_->Long("FirstArticle"), 10);
    for (const auto &[asked, sent] : {std::pair{5, 10}, std::pair{15, 15}, std::pair{40, 29}}) {
        ASSERT_EQ(driver_->Put("Article", Variant(asked)), S_OK) << asked;
        EXPECT_EQ(driver_->Long("Article"), sent);
        EXPECT_EQ(driver_->Text("MessageId"), "n" + std::to_string(sent) + "@x");
    }
    // Bounds outside the group's range are pulled back into it.
    ASSERT_EQ(driver_->Put("FirstArticle", Variant(3)), S_OK);
    EXPECT_EQ(driver_->Long("FirstArticle"), 10);
    ASSERT_EQ(driver_->Put("LastArticle", Variant(99)), S_OK);
    EXPECT_EQ(driver_->Long("LastArticle"), 29);
    const std::string received = server.received();
    EXPECT_NE(received.find("STAT 10\n"), std::string::npos) << received;
    EXPECT_EQ(received.find("STAT 5\n"), std::string::npos) << received;
    EXPECT_EQ(received.find("POST"), std::string::npos) << received;

    // SecureProtocol is the session's business while it runs.
    EXPECT_NE(driver_->Put("SecureProtocol", Variant(8)), S_OK);
    EXPECT_EQ(driver_->Long("LastError"), qsErrorAlreadyConnected);
    EXPECT_EQ(driver_->Long("SecureProtocol"), 0);
}

struct Transport {
    const char *name;
    const char *portVariable;
    LONG options;  // 4096 NNTPS, 8192 STARTTLS
    bool login;
    const char *state;  // the server's folder under QS_PEERS_DIR
};

class InnControlTest : public NntpControlTest, public ::testing::WithParamInterface<Transport> {
  protected:
    // Connects to INN as the transport says, trusting the authority its certificate comes from.
    void ConnectInn()
    {
        ASSERT_EQ(driver_->Put("CertificateStore", Variant(InnCa(GetParam().state))), S_OK);
        ASSERT_EQ(driver_->Put("HostName", Variant("localhost")), S_OK);
        ASSERT_EQ(driver_->Put("Options", Variant(static_cast<int>(GetParam().options))), S_OK);
        if (GetParam().login) {
            ASSERT_EQ(driver_->Put("UserName", Variant(PeerText("QS_PEER_NNTP_USER"))), S_OK);
            ASSERT_EQ(driver_->Put("Password", Variant(PeerText("QS_PEER_NNTP_PASSWORD"))), S_OK);
        }
        ASSERT_EQ(driver_->Put("RemotePort", Variant(test::PeerPort(GetParam().portVariable))), S_OK);
        ASSERT_EQ(Connect({}), 0) << ::testing::PrintToString(events_->seen());
    }
};

#define QS_REQUIRE_INN()                                                                                               \
    if (test::PeerPort(GetParam().portVariable) == 0)                                                                  \
    GTEST_SKIP() << GetParam().portVariable << " is not set: the local test servers are not running"

TEST_P(InnControlTest, GroupsOverviewsAndArticlesByteForByte)
{
    QS_REQUIRE_INN();
    ConnectInn();
    EXPECT_EQ(driver_->Long("CertificateStatus"), GetParam().options != 0 ? 1 : 0);
    EXPECT_EQ(driver_->Text("CertificateSubject").empty(), GetParam().options == 0);
    EXPECT_EQ(driver_->Long("SecureProtocol") != 0, GetParam().options != 0);

    // Every group once, whether listed through events or record by record.
    EXPECT_EQ(ErrorResult("ListGroups", {}), 0);
    const std::size_t listed = Count("OnNewsGroup(");
    EXPECT_GE(listed, 3u);
    EXPECT_EQ(Count("OnLastGroup"), 1u);
    EXPECT_EQ(driver_->Long("GroupCount"), static_cast<LONG>(listed));
    EXPECT_EQ(WalkGroups(), listed);

    ASSERT_EQ(ErrorResult("SelectGroup", {Variant("local.test")}), 0);
    const LONG count = driver_->Long("ArticleCount");
    EXPECT_GT(count, 0);
    events_->Take();
    ASSERT_EQ(ErrorResult("ListArticles", {}), 0);
    EXPECT_EQ(Count("OnNewsArticle("), static_cast<std::size_t>(count));
    EXPECT_EQ(Count("OnLastArticle"), 1u);

    // The dot lines come back unstuffed and the 8-bit body octet for octet.
    ASSERT_EQ(driver_->Put("MessageId", Variant("<dots@test.invalid>")), S_OK);
    const LONG dots = driver_->Long("Article");
    EXPECT_GT(dots, 0);
    const std::string dotsArticle = ArticleBytes(dots);
    EXPECT_EQ(Body(dotsArticle), "before\r\n.\r\n..\r\n.hidden\r\nafter\r\n");
    const std::string headers = ArticleBytes(dots, "GetHeaders");
    EXPECT_EQ(dotsArticle.substr(0, headers.size()), headers);
    Variant text;
    EXPECT_EQ(ErrorResult("GetArticle", {Variant(static_cast<int>(dots)), Variant::Ref(&text)}), 0);
    EXPECT_EQ(text.text(), dotsArticle);
    ASSERT_EQ(driver_->Put("MessageId", Variant("<eightbit@test.invalid>")), S_OK);
    std::string latin;
    for (int c = 0xA0; c < 0x100; ++c)
        latin += static_cast<char>(c);
    EXPECT_EQ(Body(ArticleBytes(driver_->Long("Article"))), latin + "\r\nGrüße aus Köln\r\n");

    // Streamed with Read, and into a file.
    ASSERT_EQ(ErrorResult("OpenArticle", {Variant(static_cast<int>(dots))}), 0);
    LONG last = -1;
    EXPECT_EQ(ReadAll(&last), dotsArticle);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(ErrorResult("CloseArticle", {}), 0);
    test::TemporaryDirectory directory("nntpctl");
    const std::string file = directory.path() + "/article";
    ASSERT_EQ(ErrorResult("StoreArticle", {Variant(static_cast<int>(dots)), Variant(file)}), 0);
    std::ifstream in(file, std::ios::binary);
    std::stringstream stored;
    stored << in.rdbuf();
    EXPECT_EQ(stored.str(), dotsArticle);
}

// Non-blocking listings: each record is one event (GroupCount counting the groups) and one OnLastGroup or
// OnLastArticle ends them, all raised from the message loop, none within the call. Walking the records
// with GetFirst/GetNext raises no events; the session raises them again after the walk's end.
TEST_P(InnControlTest, AsynchronousListingsArriveRecordByRecord)
{
    QS_REQUIRE_INN();
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    ConnectInn();
    ASSERT_TRUE(PumpUntilEvent("OnConnect")) << ::testing::PrintToString(events_->seen());
    ASSERT_EQ(Count("OnError"), 0u) << ::testing::PrintToString(events_->seen());

    events_->Take();
    ASSERT_EQ(ErrorResult("ListGroups", {}), 0);
    EXPECT_EQ(Count("OnNewsGroup("), 0u);
    ASSERT_TRUE(PumpUntilEvent("OnLastGroup")) << ::testing::PrintToString(events_->seen());
    const std::size_t listed = Count("OnNewsGroup(");
    EXPECT_GE(listed, 3u);
    EXPECT_EQ(Count("OnNewsGroup(local.general, "), 1u);
    EXPECT_EQ(Count("OnLastGroup"), 1u);
    EXPECT_EQ(events_->seen().back(), "OnLastGroup()");
    EXPECT_EQ(driver_->Long("GroupCount"), static_cast<LONG>(listed));

    events_->Take();
    EXPECT_EQ(WalkGroups(), listed);
    EXPECT_EQ(Count("OnNewsGroup("), 0u) << ::testing::PrintToString(events_->seen());

    // local.general's overview lines run past 4 KiB: the listing spans many reads.
    ASSERT_EQ(ErrorResult("SelectGroup", {Variant("local.general")}), 0);
    const LONG count = driver_->Long("ArticleCount"), first = driver_->Long("FirstArticle");
    ASSERT_GE(count, 300);
    events_->Take();
    ASSERT_EQ(ErrorResult("ListArticles", {}), 0);
    ASSERT_TRUE(PumpUntilEvent("OnLastArticle")) << ::testing::PrintToString(events_->seen());
    EXPECT_EQ(events_->seen().back(), "OnLastArticle()");
    Events records;
    for (const std::string &event : events_->Take())
        if (event.rfind("OnNewsArticle(", 0) == 0)
            records.push_back(event);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < records.size(); ++i)
        ASSERT_EQ(records[i].rfind("OnNewsArticle(" + std::to_string(first + static_cast<LONG>(i)) + ", general article ",
                                   0),
                  0u)
            << records[i];
    // The connection is in step after it.
    EXPECT_NE(ArticleBytes(first).find("Subject: general article"), std::string::npos);
}

// Cancel in the middle of the 5 MiB article, read in a loop or in OnRead handlers: the session comes back
// on a new connection with the same security, login and group, and what is read next is a whole article
// of its own, never the rest of the cancelled one.
TEST_P(InnControlTest, CancelInTheMiddleOfTheLargeArticle)
{
    QS_REQUIRE_INN();
    constexpr int kLinesFirst = 100;
    for (const bool blocking : {true, false}) {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        ASSERT_EQ(driver_->Put("Blocking", Variant(blocking)), S_OK);
        ConnectInn();
        if (!blocking)
            ASSERT_TRUE(PumpUntilEvent("OnConnect")) << ::testing::PrintToString(events_->seen());
        ASSERT_EQ(ErrorResult("SelectGroup", {Variant("local.binaries")}), 0);
        const LONG big = driver_->Long("Article");
        std::string start;
        LONG failure = 0;
        if (blocking) {
            ASSERT_EQ(ErrorResult("OpenArticle", {}), 0);
            for (int i = 0; i < kLinesFirst; ++i)
                ASSERT_GT(ReadBlock(&start), 0);
            EXPECT_EQ(ErrorResult("Cancel", {}), 0);
            EXPECT_EQ(ReadBlock(&start), -1);
            failure = driver_->Long("LastError");
        } else {
            int reads = 0;
            events_->SetHandler([&](const std::string &event) {
                if (event != "OnRead" || failure != 0)
                    return;
                if (++reads > kLinesFirst)
                    ErrorResult("Cancel", {});
                if (ReadBlock(&start) < 0)
                    failure = driver_->Long("LastError");
            });
            ASSERT_EQ(ErrorResult("OpenArticle", {}), 0);
            ASSERT_TRUE(test::PumpUntil([&] { return failure != 0; })) << ::testing::PrintToString(events_->seen());
            events_->SetHandler({});
        }
        EXPECT_EQ(failure, qsErrorOperationCanceled);
        EXPECT_EQ(driver_->Text("Connected"), "True");
        EXPECT_EQ(driver_->Long("SecureProtocol") != 0, GetParam().options != 0);
        EXPECT_EQ(driver_->Text("GroupName"), "local.binaries");

        const std::string whole = ArticleBytes(big);
        EXPECT_GE(whole.size(), 5u << 20);
        EXPECT_EQ(whole.substr(0, start.size()), start);
        EXPECT_EQ(whole.substr(whole.size() - 2), "\r\n");
        ASSERT_EQ(ErrorResult("SelectGroup", {Variant("local.general")}), 0);
        EXPECT_NE(ArticleBytes(driver_->Long("Article")).find("Subject: general article"), std::string::npos);
        EXPECT_EQ(ErrorResult("Disconnect", {}), 0);
        events_->Take();
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, InnControlTest,
                         ::testing::Values(Transport{"plain", "QS_PEER_NNTP_PORT", 0, false, "inn"},
                                           Transport{"starttls", "QS_PEER_NNTP_PORT", 8192, true, "inn"},
                                           Transport{"nntps", "QS_PEER_NNTPS_PORT", 4096, true, "inn"},
                                           Transport{"transit", "QS_PEER_NNTP_TRANSIT_PORT", 0, false, "inn-transit"},
                                           Transport{"transit_starttls", "QS_PEER_NNTP_TRANSIT_PORT", 8192, true,
                                                     "inn-transit"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Non-blocking: the connection, the login and the overview listing arrive through events; a post made
// with CreateArticle and Write reads back as written, dot lines and all.
TEST_F(NntpControlTest, AsynchronousSessionPostsAndReadsBack)
{
    QS_REQUIRE_PEER(port, "QS_PEER_NNTPS_PORT");
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    ASSERT_EQ(driver_->Put("CertificateStore", Variant(InnCa())), S_OK);
    ASSERT_EQ(driver_->Put("Secure", Variant(true)), S_OK);
    ASSERT_EQ(Connect({Variant("localhost"), Variant(port), Variant(PeerText("QS_PEER_NNTP_USER")),
                       Variant(PeerText("QS_PEER_NNTP_PASSWORD"))}),
              0);
    ASSERT_TRUE(PumpUntilEvent("OnConnect")) << ::testing::PrintToString(events_->seen());
    EXPECT_EQ(Count("OnError"), 0u) << ::testing::PrintToString(events_->seen());
    EXPECT_EQ(driver_->Text("Connected"), "True");
    EXPECT_EQ(driver_->Long("CertificateStatus"), 1);

    const std::string id = "ctl" + std::to_string(getpid()) + "@test.invalid";
    const std::string body = "first\r\n.\r\n.hidden\r\nGROUP junk\r\n..\r\nlast\r\n";
    const std::string article = "From: ctl@test.invalid\r\nNewsgroups: local.test\r\nSubject: control post\r\n"
                                "Message-ID: <" + id + ">\r\n\r\n" + body;
    ASSERT_EQ(ErrorResult("CreateArticle", {}), 0);
    Variant count;
    // In two pieces, the second starting in the middle of a line.
    ASSERT_EQ(driver_->Call("Write", {Variant(article.substr(0, article.size() - 12))}, &count), S_OK);
    ASSERT_EQ(driver_->Call("Write", {Variant(article.substr(article.size() - 12))}, &count), S_OK);
    ASSERT_EQ(ErrorResult("CloseArticle", {}), 0) << ::testing::PrintToString(events_->seen());

    ASSERT_EQ(ErrorResult("SelectGroup", {Variant("local.test")}), 0);
    ASSERT_EQ(driver_->Put("MessageId", Variant("<" + id + ">")), S_OK);
    const LONG number = driver_->Long("Article");
    EXPECT_EQ(Body(ArticleBytes(number)), body);

    events_->Take();
    ASSERT_EQ(ErrorResult("ListArticles", {Variant(static_cast<int>(number)), Variant(static_cast<int>(number))}), 0);
    ASSERT_TRUE(PumpUntilEvent("OnLastArticle")) << ::testing::PrintToString(events_->seen());
    ASSERT_EQ(Count("OnNewsArticle("), 1u) << ::testing::PrintToString(events_->seen());
    const auto record = std::find_if(events_->seen().begin(), events_->seen().end(),
                                     [](const std::string &e) { return e.rfind("OnNewsArticle(", 0) == 0; });
    EXPECT_NE(record->find("control post"), std::string::npos) << *record;

    // PostArticle does the same in one call.
    const std::string second = "From: ctl@test.invalid\r\nNewsgroups: local.test\r\nSubject: again\r\nMessage-ID: <2" +
                               id + ">\r\n\r\n.\r\nend\r\n";
    ASSERT_EQ(ErrorResult("PostArticle", {Variant(second)}), 0);
    ASSERT_EQ(driver_->Put("MessageId", Variant("<2" + id + ">")), S_OK);
    EXPECT_EQ(Body(ArticleBytes(driver_->Long("Article"))), ".\r\nend\r\n");
    HRESULT hr = S_OK;
    ErrorResult("PostArticle", {Variant("")}, &hr);
    EXPECT_EQ(hr, E_INVALIDARG);
}

// Asynchronous sessions side by side in one thread: each opening (greeting and capabilities) waits for
// its server inside the others' waits' reach, and each session gets its own OnConnect and answers a
// command of its own (an opening inside another's wait used to fail with 10036).
TEST_F(NntpControlTest, AsynchronousSessionsRunSideBySideInOneThread)
{
    QS_REQUIRE_PEER(port, "QS_PEER_NNTP_PORT");
    test::ControlCrowd<NntpClient> crowd(8);
    crowd.ConnectEachAndCall({Variant("127.0.0.1"), Variant(port)}, "SelectGroup", {Variant("local.test")});
}

// Listings of sessions side by side in one thread, each delivered record by record through events: a
// listing whose first data came while another listing's read waited used to start a wait of its own
// inside it, and failed with 10036.
TEST_F(NntpControlTest, AsynchronousListingsRunSideBySideInOneThread)
{
    QS_REQUIRE_PEER(port, "QS_PEER_NNTP_PORT");
    test::ControlCrowd<NntpClient> crowd(8);
    crowd.ConnectEachAndCall({Variant("127.0.0.1"), Variant(port)}, "SelectGroup", {Variant("local.general")});
    const std::vector<Events> seen = crowd.CallEachAndPumpUntil("ListArticles", {}, "OnLastArticle");
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Apart from the records and the listing's reply line, only the end: no OnError, nothing after it.
        std::size_t records = 0;
        Events others;
        for (const std::string &event : seen[i]) {
            if (event.rfind("OnNewsArticle(", 0) == 0)
                ++records;
            else if (event.rfind("OnCommand(224,", 0) != 0)
                others.push_back(event);
        }
        // local.general holds a few hundred articles, with overview lines long enough to span many reads.
        EXPECT_GE(records, 300u) << i;
        EXPECT_EQ(others, Events{"OnLastArticle()"}) << i;
        EXPECT_EQ(seen[i].back(), "OnLastArticle()") << i;
    }
}

}  // namespace
}  // namespace qs::nntp
