// ImapClient's events, driven by name with the message pump as a script host drives it: a session opened
// and read through OnConnect, OnRead and OnProgress against Dovecot, a cancel in the middle of a 20 MiB
// fetch and of a 20 MiB APPEND, hundreds of asynchronous sessions side by side in one thread, and
// OnTimeout, OnDisconnect and OnError against a SCRIPTED server that stalls in mid-literal, drops the
// connection or resets it, or announces more messages than the mailbox counts can hold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/error/error_codes.h"
#include "imap/control/imap_client.h"
#include "platform/automation/safearray.h"
#include "tests/control/control_crowd.h"
#include "tests/control/session_control_test.h"
#include "tests/control/temporary_directory.h"
#include "tests/imap/reference_client.h"
#include "tests/imap/scripted_imap.h"

namespace qs::imap {
namespace {

using test::Env;
using test::Reference;
using test::ScriptedImap;

constexpr std::size_t kBigMessage = 20u << 20;
// A cancel is asked for once this much of a big transfer went by.
constexpr LONG kCancelAfter = 1 << 20;

std::string BigMessage()
{
    std::string big = "From: a@example.test\r\nSubject: big\r\n\r\n";
    const std::string line = std::string(76, 'Q') + "\r\n";
    while (big.size() < kBigMessage)
        big += line;
    return big;
}

// The figures of "OnProgress(message, size, copied, percent)".
std::vector<LONG> Figures(const std::string &event)
{
    std::vector<LONG> figures;
    std::size_t at = event.find('(');
    while (at != std::string::npos && at + 1 < event.size()) {
        figures.push_back(std::stol(event.substr(at + 1)));
        at = event.find(',', at + 1);
    }
    return figures;
}

class ImapAsyncTest : public test::SessionControlTest<ImapClient> {
  protected:
    void SetUp() override
    {
        SessionControlTest::SetUp();
        mailbox_ = "qsasync" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override
    {
        if (seeded_)
            Reference({"delete", mailbox_});
        SessionControlTest::TearDown();
    }
    bool HaveDovecot() const { return !Env("QS_PEER_IMAP_PORT").empty() && !Env("QS_IMAP_REFERENCE").empty(); }
    void Seed(const std::vector<std::string> &messages)
    {
        ASSERT_NE(Reference({"create", mailbox_}), "failed");
        seeded_ = true;
        std::vector<std::string> args{"append", mailbox_};
        for (std::size_t i = 0; i < messages.size(); ++i) {
            args.push_back(dir_.path() + "/m" + std::to_string(i));
            std::ofstream(args.back(), std::ios::binary) << messages[i];
        }
        ASSERT_NE(Reference(args), "failed");
    }
    // Connects without blocking as the test user and pumps until OnConnect: the Error result of Connect.
    LONG ConnectAsynchronously()
    {
        EXPECT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
        const LONG error = Connect({Variant("127.0.0.1"), Variant(std::stoi(Env("QS_PEER_IMAP_PORT"))),
                                    Variant(Env("QS_PEER_IMAP_USER")), Variant(Env("QS_PEER_IMAP_PASSWORD"))});
        EXPECT_EQ(driver_->Text("Connected"), "False");  // not before OnConnect
        EXPECT_TRUE(PumpUntilEvent("OnConnect")) << ::testing::PrintToString(events_->seen());
        return error;
    }
    // From now on the first OnProgress past kCancelAfter calls Cancel.
    void CancelInTheMiddle()
    {
        events_->SetHandler([this](const std::string &name) {
            if (name != "OnProgress" || cancelled_)
                return;
            const std::vector<LONG> figures = Figures(events_->seen().back());
            if (figures.size() == 4 && figures[2] >= kCancelAfter) {
                cancelled_ = true;
                EXPECT_EQ(ErrorResult("Cancel", {}), 0);
            }
        });
    }
    std::size_t Count(const std::string &prefix) const
    {
        const auto &seen = events_->seen();
        return static_cast<std::size_t>(
            std::count_if(seen.begin(), seen.end(), [&](const std::string &e) { return e.rfind(prefix, 0) == 0; }));
    }

    std::string mailbox_;
    bool seeded_ = false;
    bool cancelled_ = false;
    test::TemporaryDirectory dir_{"imap-async"};
};

// OnConnect comes after STARTTLS and LOGIN; an open message is read in OnRead handlers, whole or as the range that
// OpenMessage's Offset and Length ask the server for, octet for octet as imaplib reads it.
TEST_F(ImapAsyncTest, AsynchronousSessionIsReadThroughEvents)
{
    if (!HaveDovecot())
        GTEST_SKIP() << "QS_PEER_IMAP_PORT is not set: the local test servers are not running";
    const std::string message =
        "From: a@example.test\r\nSubject: async\r\n\r\n" + std::string(100000, 'x') + "\r\nend\r\n";
    Seed({message});
    // STARTTLS: the handshake runs in the Connect notification too.
    ASSERT_EQ(driver_->Put("CertificateStore", Variant(Env("QS_PEERS_DIR", "/tmp/qpeers") + "/dovecot/ca.pem")), S_OK);
    ASSERT_EQ(driver_->Put("Secure", Variant(true)), S_OK);
    ASSERT_EQ(ConnectAsynchronously(), 0);
    EXPECT_EQ(driver_->Text("Connected"), "True");
    EXPECT_EQ(driver_->Long("CertificateStatus"), 1);
    ASSERT_EQ(ErrorResult("SelectMailbox", {Variant(mailbox_)}), 0) << driver_->error();
    const std::string theirs = Reference({"fetch", mailbox_, "1", "BODY.PEEK[]"});
    ASSERT_EQ(theirs, message);

    struct Case {
        LONG offset, length;
        std::string expected;
    } cases[] = {
        {0, -1, theirs},
        {7, 20, theirs.substr(7, 20)},
        {0, 5, theirs.substr(0, 5)},
        {99990, -1, theirs.substr(99990)},
    };
    for (const Case &c : cases) {
        std::string data;
        ReadOnEachOnRead(&data);
        events_->Take();
        ASSERT_EQ(ErrorResult("OpenMessage", {Variant(1), Variant(0), Variant(static_cast<int>(c.offset)),
                                              Variant(static_cast<int>(c.length)), Variant(4096)}),
                  0)
            << driver_->error();
        EXPECT_TRUE(test::PumpUntil([&] { return data.size() >= c.expected.size(); })) << c.offset;
        events_->SetHandler({});
        EXPECT_EQ(data, c.expected) << c.offset << " " << c.length;
        EXPECT_TRUE(events_->Saw("OnProgress")) << ::testing::PrintToString(events_->seen());
        LONG last = -1;
        EXPECT_EQ(ReadAll(&last), "");
        EXPECT_EQ(last, 0);
    }
    HRESULT hr = S_OK;
    ErrorResult("OpenMessage", {Variant(1), Variant(0), Variant(0), Variant(-2)}, &hr);
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(Count("OnError"), 0u) << ::testing::PrintToString(events_->seen());
}

// Cancel from OnProgress stops a 20 MiB fetch and a 20 MiB APPEND half-way with OnCancel; the connection,
// out of step, is closed rather than read on, and the mailbox holds no half message afterwards.
TEST_F(ImapAsyncTest, CancelStopsALongFetchAndAnAppendHalfWay)
{
    if (!HaveDovecot())
        GTEST_SKIP() << "QS_PEER_IMAP_PORT is not set: the local test servers are not running";
    const std::string big = BigMessage();
    Seed({big});
    struct Case {
        const char *name;
        bool append;
    } cases[] = {{"fetch", false}, {"append", true}};
    for (const Case &c : cases) {
        cancelled_ = false;
        ASSERT_EQ(ConnectAsynchronously(), 0) << c.name;
        ASSERT_EQ(ErrorResult("SelectMailbox", {Variant(mailbox_)}), 0) << driver_->error();
        events_->Take();
        CancelInTheMiddle();
        LONG error = 0;
        if (c.append) {
            error = ErrorResult("CreateMessage", {Variant(big)});
        } else {
            Variant data = Variant::Array(SafeArrayCreateVector(VT_UI1, 0, 0), VT_UI1);
            error = ErrorResult("GetMessage", {Variant(1), Variant(0), Variant::Ref(&data), Variant(4096)});
        }
        events_->SetHandler({});
        EXPECT_EQ(error, static_cast<LONG>(qsErrorOperationCanceled)) << c.name;
        EXPECT_TRUE(cancelled_) << c.name;
        EXPECT_TRUE(events_->Saw("OnCancel")) << c.name << ::testing::PrintToString(events_->Sequence());
        const auto last = std::find_if(events_->seen().rbegin(), events_->seen().rend(),
                                       [](const std::string &e) { return e.rfind("OnProgress(", 0) == 0; });
        ASSERT_NE(last, events_->seen().rend());
        EXPECT_LT(Figures(*last)[2], static_cast<LONG>(big.size())) << c.name << " " << *last;
        EXPECT_EQ(Figures(*last)[1], static_cast<LONG>(big.size())) << c.name << " " << *last;
        // Nothing more is read from, or sent on, that connection.
        EXPECT_EQ(ErrorResult("CheckMailbox", {}), static_cast<LONG>(qsErrorNotConnected)) << c.name;
        EXPECT_EQ(ErrorResult("Disconnect", {}), 0);
    }
    // The cut APPEND left nothing behind, and the message fetched half-way is whole on the server.
    ASSERT_EQ(ConnectAsynchronously(), 0);
    ASSERT_EQ(ErrorResult("SelectMailbox", {Variant(mailbox_)}), 0) << driver_->error();
    EXPECT_EQ(driver_->Long("MessageCount"), 1);
    ASSERT_EQ(driver_->Put("Message", Variant(1)), S_OK);
    EXPECT_EQ(driver_->Long("MessageSize"), static_cast<LONG>(big.size()));
}

// A server that stalls in the middle of a literal: the fetch ends after Timeout with OnTimeout, in both
// modes, and the session is closed instead of reading the rest as responses.
TEST_F(ImapAsyncTest, StallInMidLiteralTimesOutWithOnTimeout)
{
    ScriptedImap server("* OK scripted server ready\r\n", [](const std::string &line) {
        const std::string tag = ScriptedImap::Tag(line);
        const std::string word = ScriptedImap::Word(line);
        if (word == "SELECT")
            return "* 3 EXISTS\r\n" + tag + " OK [READ-WRITE] done\r\n";
        if (word == "FETCH")
            return std::string("* 1 FETCH (BODY[] {100000}\r\n") + std::string(5000, 'z');
        if (word == "LOGOUT")
            return "* BYE bye\r\n" + tag + " OK done\r\n";
        return tag + " OK done\r\n";
    });
    for (const bool blocking : {true, false}) {
        events_->Take();
        ASSERT_EQ(driver_->Put("Blocking", Variant(blocking)), S_OK);
        ASSERT_EQ(Connect({Variant("127.0.0.1"), Variant(server.port()), Variant("u"), Variant("p"), Variant(1)}), 0);
        if (!blocking)
            ASSERT_TRUE(PumpUntilEvent("OnConnect")) << ::testing::PrintToString(events_->seen());
        ASSERT_EQ(driver_->Text("Connected"), "True");
        ASSERT_EQ(ErrorResult("SelectMailbox", {Variant("INBOX")}), 0) << driver_->error();
        Variant data = Variant::Array(SafeArrayCreateVector(VT_UI1, 0, 0), VT_UI1);
        EXPECT_EQ(ErrorResult("GetMessage", {Variant(1), Variant(0), Variant::Ref(&data)}),
                  static_cast<LONG>(qsErrorOperationTimeout))
            << blocking;
        EXPECT_EQ(Count("OnTimeout"), 1u) << blocking << ::testing::PrintToString(events_->Sequence());
        EXPECT_EQ(ErrorResult("CheckMailbox", {}), static_cast<LONG>(qsErrorNotConnected)) << blocking;
        EXPECT_EQ(ErrorResult("Disconnect", {}), 0);
    }
}

// Whatever keeps an asynchronous session from opening arrives as OnError instead of OnConnect, with no
// session left: a refused connection, a greeting other than OK, a refused LOGIN.
TEST_F(ImapAsyncTest, AsynchronousConnectFailuresArriveAsOnError)
{
    int closedPort = 0;
    {
        ScriptedImap gone("", [](const std::string &) { return std::string(); });
        closedPort = gone.port();
    }
    ScriptedImap bye("* BYE not today\r\n", [](const std::string &) { return std::string(); });
    ScriptedImap refusing("* OK ready\r\n", [](const std::string &line) {
        return ScriptedImap::Tag(line) + (ScriptedImap::Word(line) == "LOGIN" ? " NO wrong\r\n" : " OK done\r\n");
    });
    struct Case {
        int port;
        std::uint32_t error;
    } cases[] = {
        {closedPort, qsErrorConnectionRefused},
        {bye.port(), qsErrorUnexpectedServerResponse},
        {refusing.port(), qsErrorAuthenticationFailed},
    };
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    for (const Case &c : cases) {
        events_->Take();
        ASSERT_EQ(Connect({Variant("127.0.0.1"), Variant(c.port), Variant("u"), Variant("p")}), 0) << c.port;
        EXPECT_TRUE(PumpUntilEvent("OnError")) << c.port;
        EXPECT_EQ(events_->seen().front().rfind("OnError(" + std::to_string(c.error) + ",", 0), 0u)
            << ::testing::PrintToString(events_->seen());
        EXPECT_FALSE(events_->Saw("OnConnect"));
        EXPECT_EQ(driver_->Text("Connected"), "False");
        EXPECT_EQ(driver_->Long("Handle"), -1);
    }
    // Nothing, not even LOGOUT, goes to a server that refused the session in its greeting.
    EXPECT_EQ(bye.lines(), std::vector<std::string>{});
}

// A server that drops the connection of an asynchronous session raises OnDisconnect; the command it cut
// fails with a clear error.
TEST_F(ImapAsyncTest, ServerClosingRaisesOnDisconnect)
{
    ScriptedImap server("* OK scripted server ready\r\n", [](const std::string &line) {
        if (ScriptedImap::Word(line) == "NOOP")
            return std::string(ScriptedImap::kClose);
        return ScriptedImap::Tag(line) + " OK done\r\n";
    });
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    ASSERT_EQ(Connect({Variant("127.0.0.1"), Variant(server.port()), Variant("u"), Variant("p")}), 0);
    ASSERT_TRUE(PumpUntilEvent("OnConnect")) << ::testing::PrintToString(events_->seen());
    EXPECT_EQ(ErrorResult("Command", {Variant("NOOP")}), static_cast<LONG>(qsErrorConnectionClosed));
    EXPECT_TRUE(PumpUntilEvent("OnDisconnect")) << ::testing::PrintToString(events_->seen());
}

// A connection reset while the session is idle arrives as OnError with the reset, not OnDisconnect, and
// ends the session: nothing more (not even LOGOUT) is tried on it.
TEST_F(ImapAsyncTest, ServerResetEndsTheSession)
{
    ScriptedImap server("* OK scripted server ready\r\n", [](const std::string &line) {
        const std::string done = ScriptedImap::Tag(line) + " OK done\r\n";
        return ScriptedImap::Word(line) == "NOOP" ? done + ScriptedImap::kReset : done;
    });
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    ASSERT_EQ(Connect({Variant("127.0.0.1"), Variant(server.port()), Variant("u"), Variant("p")}), 0);
    ASSERT_TRUE(PumpUntilEvent("OnConnect")) << ::testing::PrintToString(events_->seen());
    ASSERT_EQ(ErrorResult("Command", {Variant("NOOP")}), 0);
    ASSERT_TRUE(PumpUntilEvent("OnError")) << ::testing::PrintToString(events_->seen());
    EXPECT_EQ(events_->seen().back().rfind("OnError(" + std::to_string(qsErrorConnectionReset) + ",", 0), 0u)
        << ::testing::PrintToString(events_->seen());
    EXPECT_FALSE(events_->Saw("OnDisconnect"));
    EXPECT_EQ(driver_->Text("Connected"), "False");
    EXPECT_EQ(driver_->Long("Handle"), -1);
    EXPECT_EQ(ErrorResult("CheckMailbox", {}), static_cast<LONG>(qsErrorNotConnected));
    EXPECT_EQ(ScriptedImap::Word(server.lines().back()), "NOOP");
}

// The mailbox counts are longs: a count the server announces beyond one (up to 2^32 - 1 is valid) fails
// with an error (LastError set) instead of reading as 0 or negative with no error.
TEST_F(ImapAsyncTest, MailboxCountsBeyondALongFailInsteadOfReadingWrong)
{
    const HRESULT tooLarge = MakeControlError(qsErrorInvalidServerResponse);
    for (const long long count : {2147483647LL, 2147483648LL, 4294967295LL}) {
        const bool fits = count <= 2147483647LL;
        ScriptedImap server("* OK ready\r\n", [count](const std::string &line) {
            const std::string tag = ScriptedImap::Tag(line), n = std::to_string(count);
            if (ScriptedImap::Word(line) == "SELECT")
                return "* " + n + " EXISTS\r\n* " + n + " RECENT\r\n" + tag + " OK [READ-WRITE] done\r\n";
            return tag + " OK done\r\n";
        });
        ASSERT_EQ(Connect({Variant("127.0.0.1"), Variant(server.port()), Variant("u"), Variant("p")}), 0);
        ASSERT_EQ(ErrorResult("SelectMailbox", {Variant("INBOX")}), 0);
        for (const char *property : {"MessageCount", "RecentMessages", "NewMessages"}) {
            driver_->Put("LastError", Variant(0));
            Variant value;
            EXPECT_EQ(driver_->Get(property, &value), fits ? S_OK : tooLarge) << property << " " << count;
            EXPECT_EQ(driver_->Long("LastError"), fits ? 0 : static_cast<LONG>(qsErrorInvalidServerResponse))
                << property << " " << count;
            if (fits)
                EXPECT_EQ(value.lVal, count) << property;
        }
        EXPECT_EQ(ErrorResult("CheckMailbox", {}), fits ? 0 : static_cast<LONG>(qsErrorInvalidServerResponse));
        if (fits)
            EXPECT_EQ(driver_->Put("Message", Variant(static_cast<int>(count))), S_OK);
        driver_->Call("Disconnect");
    }
}

// Hundreds of asynchronous sessions in one thread, as a script host runs them: every Connect returns at
// once, and each session gets its own OnConnect (logged in) and then answers a command of its own. An
// opening that needed a wait while another session's wait ran used to fail with 10036, and the session
// released for it cancelled the wait it ran inside (10004).
TEST_F(ImapAsyncTest, HundredsOfSessionsRunSideBySideInOneThread)
{
    if (!HaveDovecot())
        GTEST_SKIP() << "the mail peer is not running";
    test::ControlCrowd<ImapClient> crowd(200);
    crowd.ConnectEachAndCall({Variant("127.0.0.1"), Variant(std::stoi(Env("QS_PEER_IMAP_PORT"))),
                              Variant(Env("QS_PEER_IMAP_USER")), Variant(Env("QS_PEER_IMAP_PASSWORD"))},
                             "ExamineMailbox", {Variant("INBOX")});
}

}  // namespace
}  // namespace qs::imap
