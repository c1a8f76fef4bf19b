// The quill host with the finger and whois controls: `quill finger` (asynchronous, on events) against
// netkit in.fingerd, `quill whois` (blocking) against the scripted whois peer compared byte for byte with
// Debian's whois client, their failures, and `quill do` driving both ProgIDs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/control/quill_fixture.h"
#include "tests/core/loopback.h"
#include "tests/core/peer_answers.h"
#include "tests/core/peers.h"
#include "tests/core/raw_tcp.h"
#include "tests/whois/debian_whois.h"

namespace qs::test {
namespace {

using QuillFingerWhois = QuillTest;

TEST_F(QuillFingerWhois, FingerPrintsTheDaemonsAnswer)
{
    QS_REQUIRE_PEER(port, "QS_PEER_FINGER_PORT");
    // Each case pairs the target quill takes with the exact query line the reference exchange
    // sends: the user before "@" becomes the query, and an empty user gives a bare CRLF.
    struct Case {
        const char *target;
        const char *query;
    } cases[] = {{"fingertest@127.0.0.1", "fingertest\r\n"}, {"@127.0.0.1", "\r\n"}};
    for (const Case &c : cases) {
        const QuillOutcome run = RunQuill({"finger", c.target, "--port", std::to_string(port)});
        EXPECT_EQ(run.status, 0) << run.output;
        // quill must print exactly the bytes that a raw TCP exchange of the same query gets from
        // the same daemon, so it neither adds nor drops anything from the answer.
        EXPECT_EQ(run.output, RawTcpExchange(port, c.query, 1u << 20)) << c.target;
    }
    // The plan's lines must keep their CRLF ends in quill's output, not be turned into bare
    // newlines.
    const QuillOutcome run = RunQuill({"finger", "fingertest@127.0.0.1", "--port", std::to_string(port)});
    EXPECT_NE(run.output.find("Plan:\r\nTesting the finger clients.\r\nSecond line of the plan.\r\n"),
              std::string::npos)
        << run.output;
}

// Each case gives the arguments, the whole expected output and the exit status: network failures
// print the error number and text with status 1, malformed arguments print the usage line with
// status 2.
TEST_F(QuillFingerWhois, FailuresEndWithTheErrorAndStatusOne)
{
    QS_REQUIRE_PEER(discard, "QS_PEER_DISCARD_PORT");
    // UnusedTcpPort gives a port with no listener, so connecting to it is refused (10061); the
    // discard peer accepts but never answers, so "--timeout 2" ends in 10060.
    const std::string refused = std::to_string(UnusedTcpPort());
    struct Case {
        std::vector<std::string> args;
        std::string output;
        int status;
    } cases[] = {
        {{"finger", "x@127.0.0.1", "--port", refused},
         "error 10061: The connection has been refused by the remote host\n",
         1},
        {{"finger", "x@127.0.0.1", "--port", std::to_string(discard), "--timeout", "2"},
         "error 10060: The specified operation has timed out\n",
         1},
        {{"finger", "x@"}, "error 11001: The specified hostname is invalid or could not be resolved\n", 1},
        {{"whois", "x", "--host", "127.0.0.1", "--port", refused},
         "error 10061: The connection has been refused by the remote host\n",
         1},
        {{"whois", "x", "--host", "127.0.0.1", "--port", std::to_string(discard), "--timeout", "2"},
         "error 10060: The specified operation has timed out\n",
         1},
        {{"whois", "x"}, "error 11001: The specified hostname is invalid or could not be resolved\n", 1},
        {{"finger", "nobody"}, "usage: quill finger [USER]@HOST [--port N] [--timeout S]\n", 2},
        {{"whois", "x", "--type", "4"},
         "usage: quill whois QUERY [--host H] [--port N] [--type any|handle|name|mailbox|0-3] [--timeout S]\n",
         2},
    };
    for (const Case &c : cases) {
        const QuillOutcome run = RunQuill(c.args);
        // c.args[1] is the target or query, which labels the failing case.
        EXPECT_EQ(run.output, c.output) << c.args[1];
        EXPECT_EQ(run.status, c.status) << c.args[1];
    }
}

// Every compared query, plus the large answer of big.test, must produce the same bytes from quill
// as from Debian's client, against both the plain and the referring peer ports.
TEST_F(QuillFingerWhois, WhoisMatchesDebiansClientByteForByte)
{
    QS_REQUIRE_PEER(port, "QS_PEER_WHOIS_PORT");
    QS_REQUIRE_PEER(referPort, "QS_PEER_WHOIS_REFER_PORT");
    std::vector<WhoisQuery> cases = ComparedWhoisQueries(port, referPort);
    cases.push_back({port, "big.test"});
    for (const WhoisQuery &c : cases) {
        bool ran = false;
        // DebianWhois clears ran when the client cannot be run; then there is no reference, and
        // the whole test is skipped.
        const std::string debian = DebianWhois(c.port, c.query, &ran);
        if (!ran)
            GTEST_SKIP() << "Debian's whois client is not installed";
        const QuillOutcome run = RunQuill({"whois", c.query, "--host", "127.0.0.1", "--port", std::to_string(c.port)});
        EXPECT_EQ(run.status, 0);
        // EXPECT_TRUE on == instead of EXPECT_EQ keeps a failure from printing the large answers
        // whole; only the first 400 bytes of quill's output are shown.
        EXPECT_TRUE(run.output == debian) << c.query << "\n" << run.output.substr(0, 400);
    }
    // Bytes Debian's client would not print unchanged, and a search type.
    QuillOutcome run = RunQuill({"whois", "binary.test", "--host", "127.0.0.1", "--port", std::to_string(port)});
    EXPECT_TRUE(run.output == WhoisBinaryAnswer());
    // The mailbox search type puts "@" before the query, as the peer's no-match line "@holder"
    // shows.
    run = RunQuill({"whois", "holder", "--type", "mailbox", "--host", "127.0.0.1", "--port", std::to_string(port)});
    EXPECT_EQ(run.output, "No match for \"@holder\".\n");
}

TEST_F(QuillFingerWhois, DoDrivesBothControlsByName)
{
    QS_REQUIRE_PEER(finger, "QS_PEER_FINGER_PORT");
    QS_REQUIRE_PEER(whois, "QS_PEER_WHOIS_PORT");
    // The steps run in order: the keyword is set before Connect, the first Read returns the
    // 173-byte answer, the second returns 0 once the server has closed, a Read after Disconnect
    // fails with -1 and raises OnError 10057, and SearchType=7 is refused as an invalid property
    // value. LastError still reads 10057 afterwards, so the refused property did not overwrite it;
    // the run ends with status 1.
    QuillOutcome run =
        RunQuill({"do", "Quillstream.WhoisClient.6", "Keyword=\"AS64500\"",
                  "Connect(\"127.0.0.1\", " + std::to_string(whois) + ")", "Connected", "Read(\"\", 300)",
                  "Read(\"\", 300)", "Disconnect()", "Read(\"\", 10)", "SearchType=7", "LastError"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output,
              "Connect(\"127.0.0.1\", " + std::to_string(whois) +
                  ") = 0\n"
                  "Connected = true\n"
                  "Read(\"\", 300) = 173\n"
                  "  Buffer = \"% Scripted whois peer of the Quillstream tests\\n\\naut-num:        AS64500\\n"
                  "as-name:        DOCUMENTATION-AS\\ndescr:          Autonomous system number reserved for "
                  "documentation\\n\"\n"
                  "Read(\"\", 300) = 0\n"
                  "  Buffer = \"\"\n"
                  "Disconnect() = 0\n"
                  "event OnError(10057, \"No connection established with remote host\")\n"
                  "Read(\"\", 10) = -1\n"
                  "  Buffer = \"\"\n"
                  "error 0x800A017C: Invalid property value\n"
                  "LastError = 10057\n");

    // Asynchronously: the events print as they fire while `wait` pumps the messages.
    run =
        RunQuill({"do", "Quillstream.FingerClient.6", "Blocking=false",
                  "Connect(\"127.0.0.1\", " + std::to_string(finger) + ", \"fingertest\")", "wait(500)", "Connected"});
    EXPECT_EQ(run.status, 0);
    // rfind(prefix, 0) == 0 is a starts-with test: the output must begin with the Connect line
    // followed by exactly OnConnect and then OnRead, while what comes after may vary with how the
    // answer arrives.
    EXPECT_EQ(run.output.rfind("Connect(\"127.0.0.1\", " + std::to_string(finger) +
                                   ", \"fingertest\") = 0\n"
                                   "event OnConnect()\nevent OnRead()\n",
                               0),
              0u)
        << run.output;
    // Connected is looked for anywhere in the output, since more events may print before it.
    EXPECT_NE(run.output.find("Connected = true\n"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace qs::test
