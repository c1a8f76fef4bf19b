// The news library against a scripted server: greetings, MODE READER where the server asks for it,
// refused arguments, GROUP numbers, AUTHINFO SIMPLE, replies cut short, overlong lines, and credentials
// withheld from a server whose certificate failed.
#include <atomic>
#include <string>

#include "tests/core/handler_window.h"
#include "tests/core/peer_answers.h"
#include "tests/nntp/nntp_fixture.h"
#include "tests/nntp/scripted_news.h"

namespace qs::test {
namespace {

// Answers every command with one line.
ScriptedNews::Script Always(const std::string &answer)
{
    // The answer is captured by value, so the server thread keeps its own copy for as long as the
    // script lives.
    return [answer](const std::string &) { return answer; };
}

class ScriptedNewsTest : public NewsTest {};

// Only the greeting differs between cases: 200 and 201 both connect; 400 and 502 map to their own
// errors; a bare code with no text is invalid; a 1xx code is unexpected.
TEST_F(ScriptedNewsTest, Greetings)
{
    struct Case {
        const char *greeting;
        std::uint32_t error;
    } cases[] = {
        {"200 ready\r\n", 0},
        {"201 ready, no posting\r\n", 0},
        {"400 go away\r\n", qsErrorServiceUnavailable},
        {"502 not for you\r\n", qsErrorCommandNotAuthorized},
        {"200\r\n", qsErrorInvalidServerResponse},
        {"100 odd\r\n", qsErrorUnexpectedServerResponse},
    };
    for (const Case &c : cases) {
        ScriptedNews server(c.greeting, Always("500 what\r\n"));
        std::uint32_t error = 0;
        // The connect error is written through the last argument, and stays 0 when the greeting is
        // accepted.
        const ClientHandle handle = Open(server.port(), 0, "127.0.0.1", &error);
        EXPECT_EQ(error, c.error) << c.greeting;
        // A refused greeting can leave no handle, so only a real one is disconnected.
        if (handle != kNoHandle)
            NntpDisconnect(handle);
    }
}

// A server in transit mode takes reader commands only after MODE READER: it is sent where CAPABILITIES
// lists MODE-READER, or, for a server without CAPABILITIES, after a transit-mode greeting once the first
// command is refused as unknown; a reader is never switched, and an endless capability list is refused.
TEST_F(ScriptedNewsTest, ReaderModeWhereTheServerAsksForIt)
{
    // Builds a CAPABILITIES reply of 2000 label lines plus the closing dot. The library refuses it
    // at connect, so CAPABILITIES is the only line the server receives.
    const std::string endless = "101 list\r\n" + [] {
        std::string lines;
        for (int i = 0; i < 2000; ++i)
            lines += "X-LABEL " + std::to_string(i) + "\r\n";
        return lines;
    }() + ".\r\n";
    struct Case {
        const char *name;
        const char *greeting;
        std::string capabilities;
        bool reader;          // reader commands work before MODE READER
        const char *refusal;  // the answer to one before it
        std::uint32_t error;  // of the connect
        int reply;            // to the GROUP command
        // Every line the server must have received, in order, each ended with "\n" as received()
        // returns them.
        const char *sent;
    } cases[] = {
        {"lists MODE-READER", "200 news (transit mode)\r\n", "101 list\r\nVERSION 2\r\nmode-reader\r\n.\r\n", false,
         "401 MODE-READER\r\n", 0, 211, "CAPABILITIES\nMODE READER\nGROUP local.test\n"},
        {"a reader", "200 ready\r\n", "101 list\r\nVERSION 2\r\nREADER\r\nMODE-READERS\r\n.\r\n", true, "", 0, 211,
         "CAPABILITIES\nGROUP local.test\n"},
        {"transit, no CAPABILITIES", "200 news (transit mode)\r\n", "500 what\r\n", false, "500 what\r\n", 0, 211,
         "CAPABILITIES\nGROUP local.test\nMODE READER\nGROUP local.test\n"},
        {"reader, no CAPABILITIES", "200 ready\r\n", "500 what\r\n", true, "", 0, 211,
         "CAPABILITIES\nGROUP local.test\n"},
        {"refused, no transit greeting", "200 ready\r\n", "500 what\r\n", false, "500 what\r\n", 0, -1,
         "CAPABILITIES\nGROUP local.test\n"},
        {"endless list", "200 ready\r\n", endless, true, "", qsErrorInvalidServerResponse, 0, "CAPABILITIES\n"},
    };
    // Tracing "transit, no CAPABILITIES": CAPABILITIES gets 500 and the first GROUP gets the 500
    // refusal. The greeting named transit mode, so MODE READER follows and the repeated GROUP gets
    // 211. In "refused, no transit greeting" the same refusal leads to no MODE READER, and GROUP
    // returns -1.
    for (const Case &c : cases) {
        std::atomic<bool> reader = c.reader;  // read by the server's thread
        ScriptedNews server(c.greeting, [&](const std::string &line) -> std::string {
            if (line == "CAPABILITIES")
                return c.capabilities;
            // The only thing that sets `reader`: after it, GROUP gets 211 instead of the case's
            // refusal.
            if (line == "MODE READER") {
                reader = true;
                return "200 reader\r\n";
            }
            return line != "GROUP local.test" ? "500 what\r\n" : reader ? "211 3 1 3 local.test\r\n" : c.refusal;
        });
        std::uint32_t error = 0;
        const ClientHandle handle = Open(server.port(), 0, "127.0.0.1", &error);
        EXPECT_EQ(error, c.error) << c.name;
        if (handle != kNoHandle) {
            // NntpCommand returns the reply code, or -1 when the command is refused.
            EXPECT_EQ(NntpCommand(handle, "GROUP", "local.test"), c.reply) << c.name;
            NntpDisconnect(handle);
        }
        // Compared whole, so an extra MODE READER or a repeated GROUP fails the case as surely as
        // a missing one.
        EXPECT_EQ(server.received(), c.sent) << c.name;
    }
}

// STARTTLS comes before any reader command and any credentials; what the server listed is asked for
// again after it and after the login (RFC 4642, RFC 4643).
TEST_F(ScriptedNewsTest, CapabilitiesAgainAfterStartTlsAndLogin)
{
    ScriptedNews server(
        "200 ready\r\n",
        [](const std::string &line) -> std::string {
            if (line == "CAPABILITIES")
                return "101 list\r\nVERSION 2\r\nREADER\r\nSTARTTLS\r\nAUTHINFO USER\r\n.\r\n";
            if (line == "STARTTLS")
                return std::string("382 go ahead\r\n") + ScriptedNews::kStartTls;
            if (line.rfind("AUTHINFO USER", 0) == 0)
                return "381 more\r\n";
            return line.rfind("AUTHINFO PASS", 0) == 0 ? "281 ok\r\n" : "500 what\r\n";
        },
        File("good.pem"), File("good.key"), true);
    const ClientHandle handle = Open(server.port(), kNntpOptionStartTls, "localhost");
    ASSERT_NE(handle, kNoHandle) << GetErrorCode();
    SecurityInfo info{};
    info.size = sizeof info;
    // Returns 0 here, so the session is in TLS before any login is attempted.
    EXPECT_EQ(NntpGetSecurityInfo(handle, &info), 0);
    EXPECT_EQ(NntpAuthenticate(handle, "user", "secret"), 281);
    NntpDisconnect(handle);
    // Three CAPABILITIES: at connect, after STARTTLS and after the login. STARTTLS comes before
    // the credentials.
    EXPECT_EQ(server.received(),
              "CAPABILITIES\nSTARTTLS\nCAPABILITIES\nAUTHINFO USER user\nAUTHINFO PASS secret\nCAPABILITIES\n");
}

// GROUP numbers are unsigned values of up to 63 bits: malformed or negative ones are refused, and so are
// ones past the session's 32-bit article numbers, before any command is built from them.
TEST_F(ScriptedNewsTest, GroupNumbersAreCheckedBeforeUse)
{
    // 2147483647 is accepted. 3000000000 fits in 63 bits but not in the session's article numbers,
    // so it gives qsErrorInvalidArticle. 9223372036854775808 is 2^63, one past 63 bits. It is
    // refused as an invalid response, as are signs, a trailing letter and a missing field.
    struct Case {
        const char *reply;
        std::uint32_t error;
        const char *over;  // the overview command sent, or null for none
    } cases[] = {
        {"211 3 1 3 local.test", 0, "XOVER 1-3\n"},
        {"211 2147483647 1 2147483647 local.test", 0, "XOVER 1-2147483647\n"},
        {"211 3000000000 1 3000000000 local.test", qsErrorInvalidArticle, nullptr},
        {"211 9223372036854775808 1 3 local.test", qsErrorInvalidServerResponse, nullptr},
        {"211 -3 1 3 local.test", qsErrorInvalidServerResponse, nullptr},
        {"211 3 1 -1 local.test", qsErrorInvalidServerResponse, nullptr},
        {"211 3 +1 3 local.test", qsErrorInvalidServerResponse, nullptr},
        {"211 3 1 3x local.test", qsErrorInvalidServerResponse, nullptr},
        {"211 3 1", qsErrorInvalidServerResponse, nullptr},
    };
    for (const Case &c : cases) {
        ScriptedNews server("200 ready\r\n", [&](const std::string &line) -> std::string {
            if (line == "GROUP local.test")
                return std::string(c.reply) + "\r\n";
            return line.rfind("XOVER", 0) == 0 ? "224 overview\r\n.\r\n" : "500 what\r\n";
        });
        const ClientHandle handle = Open(server.port());
        ASSERT_NE(handle, kNoHandle);
        // A refused GROUP returns -1, and the case's error is then read back.
        EXPECT_EQ(NntpSelectGroup(handle, "local.test"), c.error == 0 ? 211 : -1) << c.reply;
        if (c.error != 0)
            EXPECT_EQ(ErrorNumber(GetErrorCode()), c.error) << c.reply;
        // With -1, -1 the whole range from GROUP is listed, which gives XOVER 1-3 in the first
        // case. After a refused GROUP the listing fails with no XOVER sent.
        EXPECT_EQ(NntpListArticles(handle, -1, -1), c.error == 0 ? 224 : -1) << c.reply;
        NntpDisconnect(handle);
        const std::string received = server.received();
        // With `over` set, the exact XOVER range must appear; without it, no XOVER may have been
        // sent.
        if (c.over != nullptr)
            EXPECT_NE(received.find(c.over), std::string::npos) << c.reply << "\n" << received;
        else
            EXPECT_EQ(received.find("XOVER"), std::string::npos) << c.reply << "\n" << received;
    }
}

TEST_F(ScriptedNewsTest, LineEndsInArgumentsAreRefusedBeforeSending)
{
    // Every command gets 211, so a command that does reach the server is visible both in its
    // result and in received().
    ScriptedNews server("200 ready\r\n", Always("211 1 1 1 x\r\n"));
    const ClientHandle handle = Open(server.port());
    ASSERT_NE(handle, kNoHandle);
    // Sent as is, the CR LF would smuggle in POST as a second command; it is refused with
    // qsErrorInvalidParameter before anything is sent.
    EXPECT_EQ(NntpCommand(handle, "GROUP", "local.test\r\nPOST"), -1);
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorInvalidParameter);
    EXPECT_EQ(NntpSelectGroup(handle, "local.test\nPOST"), -1);
    EXPECT_EQ(NntpAuthenticate(handle, "user\r\nPOST", "pw"), -1);
    // An argument of kNntpCommandBytes octets is refused as too long.
    EXPECT_EQ(NntpCommand(handle, "DATE", std::string(kNntpCommandBytes, 'x').c_str()), -1);
    // A null argument sends the bare command "DATE".
    EXPECT_EQ(NntpCommand(handle, "DATE", nullptr), 211);
    // Only the connect's CAPABILITIES and DATE got through; none of the refused calls sent
    // anything.
    EXPECT_EQ(server.received(), "CAPABILITIES\nDATE\n");
    NntpDisconnect(handle);
}

TEST_F(ScriptedNewsTest, LoginAfter450UsesAuthinfoSimple)
{
    // The server asks for credentials with 450, so the login goes as AUTHINFO SIMPLE, answered
    // 350, then a "user secret" line, answered 250.
    ScriptedNews server("200 ready\r\n", [](const std::string &line) -> std::string {
        if (line == "GROUP local.test")
            return "450 authorization required\r\n";
        if (line == "AUTHINFO SIMPLE")
            return "350 continue\r\n";
        return line == "user secret" ? "250 ok\r\n" : "500 what\r\n";
    });
    const ClientHandle handle = Open(server.port());
    ASSERT_NE(handle, kNoHandle);
    EXPECT_EQ(NntpSelectGroup(handle, "local.test"), -1);
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorAuthenticationRequired);
    // The 250 from the credentials line is what NntpAuthenticate returns.
    EXPECT_EQ(NntpAuthenticate(handle, "user", "secret"), 250);
    // A second login on the same session is refused with qsErrorAlreadyAuthenticated.
    EXPECT_EQ(NntpAuthenticate(handle, "user", "secret"), -1);
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorAlreadyAuthenticated);
    NntpDisconnect(handle);
}

// An article whose connection ends before its final "." line, plain and over TLS without close_notify.
TEST_F(ScriptedNewsTest, ArticleCutShortIsAnError)
{
    // The ARTICLE answer gives a header, the blank line and one body line, then kCut drops the
    // connection before the closing dot.
    const auto script = [](const std::string &line) -> std::string {
        if (line.rfind("GROUP", 0) == 0)
            return "211 1 1 1 local.test\r\n";
        if (line.rfind("XOVER", 0) == 0)
            return "224 overview\r\n1\ts\ta\td\t<i@x>\t\t100\t3\r\n.\r\n";
        if (line.rfind("ARTICLE", 0) == 0)
            return std::string("220 1 <i@x>\r\nSubject: s\r\n\r\nfirst line\r\n") + ScriptedNews::kCut;
        return "500 what\r\n";
    };
    for (const bool tls : {false, true}) {
        // With tls the certificate is used from the first byte; the empty strings keep the server
        // plain.
        ScriptedNews server("200 ready\r\n", script, tls ? File("good.pem") : "", tls ? File("good.key") : "");
        const ClientHandle handle = Open(server.port(), tls ? kNntpOptionSecure : 0, "localhost");
        ASSERT_NE(handle, kNoHandle) << GetErrorCode();
        ASSERT_EQ(NntpSelectGroup(handle, "local.test"), 211);
        std::string text;
        // The partial article is not handed out: `text` stays empty and the error is
        // qsErrorConnectionClosed, both plain and over TLS without close_notify.
        EXPECT_EQ(NntpGetArticle(handle, 1, &text, 0), -1) << (tls ? "tls" : "plain");
        EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorConnectionClosed);
        EXPECT_TRUE(text.empty());
        NntpDisconnect(handle);
    }
}

TEST_F(ScriptedNewsTest, OverlongDataLineIsRefused)
{
    ScriptedNews server("200 ready\r\n", [](const std::string &line) -> std::string {
        if (line == "LIST")
            return "215 list\r\n" + std::string(kNntpLineBytes + 10, 'g') + " 1 1 y\r\n.\r\n";
        return "500 what\r\n";
    });
    const ClientHandle handle = Open(server.port());
    ASSERT_NE(handle, kNoHandle);
    // LIST itself succeeds with 215; the overlong line is met only when records are read.
    ASSERT_EQ(NntpListGroups(handle, nullptr, false), 215);
    NewsGroupRecord record;
    // Returns 0 rather than 1, with the error set to qsErrorInvalidServerResponse.
    EXPECT_EQ(NntpGetFirstGroup(handle, &record), 0);
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorInvalidServerResponse);
    NntpDisconnect(handle);
}

// Malformed LIST lines are skipped, so a restarted enumeration hands out only whole records.
TEST_F(ScriptedNewsTest, MalformedListLinesAreSkipped)
{
    ScriptedNews server("200 ready\r\n", [](const std::string &line) -> std::string {
        if (line == "LIST")
            return "215 list\r\nlocal.a 2 1 y\r\nbroken\r\nlocal.b 9 3 m\r\n.\r\n";
        return "500 what\r\n";
    });
    const ClientHandle handle = Open(server.port());
    ASSERT_NE(handle, kNoHandle);
    ASSERT_EQ(NntpListGroups(handle, "", false), 215);
    // Two passes show that NntpGetFirstGroup restarts the enumeration and that each pass yields
    // exactly local.a and local.b.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::string> names;
        NewsGroupRecord record;
        // A result of 1 means a record was filled; the loop stops at anything else.
        for (int got = NntpGetFirstGroup(handle, &record); got == 1; got = NntpGetNextGroup(handle, &record))
            names.push_back(record.name);
        // Running out of records leaves qsErrorEndOfData.
        EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorEndOfData);
        EXPECT_EQ(names, (std::vector<std::string>{"local.a", "local.b"}));
    }
    NntpDisconnect(handle);
}

// Credentials go only to a server whose certificate holds for the name given, unless validation is off.
TEST_F(ScriptedNewsTest, NoCredentialsToAServerWhoseCertificateFailed)
{
    struct Case {
        const char *certificate;
        const char *host;
        std::uint32_t options;
        bool sent;
    } cases[] = {
        {"good", "localhost", 0, true},
        {"untrusted", "localhost", 0, false},
        {"other", "localhost", 0, false},  // made for other.test
        {"expired", "localhost", 0, false},
        {"untrusted", "localhost", kNntpOptionNoValidation, true},
    };
    for (const Case &c : cases) {
        // The script answers AUTHINFO USER with 381 and everything else with 281, so the only sign
        // that credentials went out is "AUTHINFO" in received().
        ScriptedNews server("200 ready\r\n",
                            [](const std::string &line) -> std::string {
                                return line.rfind("AUTHINFO USER", 0) == 0 ? "381 more\r\n" : "281 ok\r\n";
                            },
                            File(std::string(c.certificate) + ".pem"), File(std::string(c.certificate) + ".key"));
        // The connection opens even for a failed certificate; the refusal comes when credentials
        // are to be sent.
        const ClientHandle handle = Open(server.port(), kNntpOptionSecure | c.options, c.host);
        ASSERT_NE(handle, kNoHandle) << c.certificate << " " << GetErrorCode();
        const int reply = NntpAuthenticate(handle, "user", "secret");
        if (c.sent) {
            EXPECT_EQ(reply, 281) << c.certificate;
        } else {
            // Refused with -1 and qsErrorSecurityCertificate, and no AUTHINFO line leaves the
            // client.
            EXPECT_EQ(reply, -1) << c.certificate;
            EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorSecurityCertificate) << c.certificate;
        }
        NntpDisconnect(handle);
        // AUTHINFO reached the server exactly when the case says credentials may be sent.
        EXPECT_EQ(server.received().find("AUTHINFO") != std::string::npos, c.sent) << c.certificate;
    }
}

// An asynchronous session: the Connect event once TLS and the greeting are done, then a listing whose
// records arrive as Group events, each taken by its handler, and LastGroup at its end.
TEST_F(ScriptedNewsTest, AsynchronousListingArrivesAsEvents)
{
    ScriptedNews server("200 ready\r\n",
                        [](const std::string &line) -> std::string {
                            if (line == "LIST")
                                return "215 list\r\nlocal.a 2 1 y\r\nlocal.b 9 3 m\r\nlocal.c 5 5 n\r\n.\r\n";
                            return "500 what\r\n";
                        },
                        File("good.pem"), File("good.key"));
    // Captured by reference, so the handler uses the handle that NntpConnect returns.
    ClientHandle handle = kNoHandle;
    std::vector<std::uint32_t> events;
    std::vector<std::string> taken;
    HandlerWindow window([&](UINT message, WPARAM, LPARAM lParam) {
        if (message != kControlEventMessage)
            return;
        // Every event must carry zero in the high word of lParam; if not, the low word, the
        // event's code, is printed.
        EXPECT_EQ(HIWORD(lParam), 0) << LOWORD(lParam);
        events.push_back(LOWORD(lParam));
        // The listing is started from the Connect event, after TLS and the greeting.
        if (LOWORD(lParam) == kEventConnect)
            EXPECT_EQ(NntpListGroups(handle, nullptr, false), 215);
        NewsGroupRecord record;
        // Each Group event takes one record with NntpGetNextGroup, so the names arrive in the
        // server's order.
        if (LOWORD(lParam) == kNewsEventGroup && NntpGetNextGroup(handle, &record) == 1)
            taken.push_back(record.name);
    });
    const std::string trust = File("ca.pem");
    // ca.pem's path is given as the trust file, so good.pem's certificate validates for localhost.
    const NntpConnectSecurity security{nullptr, trust.c_str()};
    handle = NntpConnect("localhost", server.port(), kNewsTimeout, kNntpOptionSecure, &security, window.hwnd(),
                         kControlEventMessage);
    ASSERT_NE(handle, kNoHandle);
    // Messages are pumped until LastGroup is the most recent event.
    ASSERT_TRUE(PumpUntil([&] { return !events.empty() && events.back() == kNewsEventLastGroup; }));
    EXPECT_EQ(taken, (std::vector<std::string>{"local.a", "local.b", "local.c"}));
    // Connect must arrive exactly once.
    EXPECT_EQ(std::count(events.begin(), events.end(), kEventConnect), 1);
    SecurityInfo info{};
    info.size = sizeof info;
    ASSERT_EQ(NntpGetSecurityInfo(handle, &info), 0);
    // The session reports the certificate as valid.
    EXPECT_EQ(info.certificateStatus, static_cast<std::uint32_t>(qsCertificateValid));
    NntpDisconnect(handle);
}

}  // namespace
}  // namespace qs::test
