// The quill host and DNS: `quill do Quillstream.DnsClient.6 ...` driving the control by ProgID, its
// output compared line by line, and `quill dns` compared with what dig says. Every run reads a
// resolver configuration that does not exist and names 127.0.0.1 as its only name server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/control/quill_fixture.h"
#include "tests/core/loopback.h"
#include "tests/core/peers.h"
#include "tests/dns/dig.h"
#include "tests/dns/message_builder.h"
#include "tests/dns/resolver_fixture.h"
#include "tests/dns/scripted_dns_server.h"

namespace qs::test {
namespace {

// Runs the quill host and compares its exit status and output with fixed text or with dig's
// answers from the same server. Run adds the resolver-configuration variable to every invocation.
// Dns builds a single-try `quill dns` command line. Do builds a `quill do` line on the control's
// ProgID with RemotePort and NameServer(0) set first. Scripted servers give each test exact
// control over the replies, including damaged ones. The peer named by QS_PEER_DNS_PORT serves the
// example.test data that dig is also asked about.
class QuillDns : public QuillTest {
  protected:
    QuillOutcome Run(const std::vector<std::string> &args)
    {
        // QS_RESOLV_CONF points at kNoResolverConfig on every invocation, so the host cannot take
        // name servers from the machine's configuration. Only the servers given on the command
        // line or to the control are asked.
        return RunQuill(args, std::string("QS_RESOLV_CONF=") + kNoResolverConfig);
    }
    // `quill dns WHAT NAME` asking only 127.0.0.1 on `port`, once.
    QuillOutcome Dns(int port, const std::string &what, const std::string &name)
    {
        // --timeout 2 with --retry 1 bounds how long a silent or broken server can hold one run.
        return Run({"dns", what, name, "--server", "127.0.0.1", "--port", std::to_string(port), "--timeout", "2",
                    "--retry", "1"});
    }
    // `quill do` on the DNS control with slot 0 set to 127.0.0.1 on `port`, then `operations`.
    QuillOutcome Do(int port, std::vector<std::string> operations)
    {
        // The port and first name-server slot are set before any caller operation, so every item
        // in `operations` already talks to the local server. Later items may still overwrite them,
        // as RemotePort=0 does below.
        std::vector<std::string> args = {"do", "Quillstream.DnsClient.6", "RemotePort=" + std::to_string(port),
                                         "NameServer(0)=127.0.0.1"};
        args.insert(args.end(), operations.begin(), operations.end());
        return Run(args);
    }
};

// Joins the lines, each preceded by `prefix` and ended by a newline; an empty vector gives an
// empty string. Used to turn dig's address list into the `address ` lines of `quill dns host`.
std::string Lines(const std::vector<std::string> &lines, const std::string &prefix = "")
{
    std::string out;
    for (const std::string &line : lines)
        out += prefix + line + "\n";
    return out;
}

TEST_F(QuillDns, DoDrivesTheControlByName)
{
    QS_REQUIRE_PEER(port, "QS_PEER_DNS_PORT");
    // Each item becomes one line of the transcript. Assignments print nothing and property reads
    // print `Name = value`. Method calls print their result followed by an indented output
    // property. Failures print an event line, an error line or both.
    const QuillOutcome run = Do(port, {"NameServer(0)",
                                       "NameServer(1)",
                                       "Timeout=5",
                                       "HostName=alias.example.test",
                                       "HostAliases",
                                       "HostAlias(0)",
                                       "HostAlias(3)",
                                       "HostAlias(4)",
                                       "HostAddress",
                                       "HostName=example.test",
                                       "MailExchanges",
                                       "MailExchange(0)",
                                       "MailExchange(2)",
                                       "HostInfo",
                                       "Query(example.test, 6, \"\")",
                                       "Query(txt.example.test, 16, \"\")",
                                       "Query(example.test, 0, \"\")",
                                       "Query(nosuch.example.test, 1, \"\")",
                                       "LastError",
                                       "Resolve(first.example.test, \"\")",
                                       "Resolve(nosuch.example.test, \"\")",
                                       "MatchHost(127.0.0.10, \"*.test\")",
                                       "MatchHost(127.0.0.10, \"*.test\", false)",
                                       "Retry=20",
                                       "Retry",
                                       "ServerAddress",
                                       "ThrowError=true",
                                       "Query(example.test, 28, \"\")",
                                       "RemotePort=0",
                                       "NameServer(4)",
                                       "HostAddress=bad",
                                       "Reset()",
                                       "NameServer(0)",
                                       "Retry"});
    // Status 1 even though the transcript runs to the end: the operations after each failure are
    // still carried out, as the lines following every error show.
    EXPECT_EQ(run.status, 1);
    // HostAliases is 3, yet HostAlias(3) reads back empty and only HostAlias(4) gives the
    // array-index error. HostAddress must be the first A address dig gets for example.test. For
    // type 16, RecordData keeps the leading length octet (5 before hello). Retry=20 reads back as
    // 8, and Reset() brings Retry back to 4 and empties NameServer(0). Once ThrowError is true, a
    // failed Query prints an error line instead of its result; the HRESULT's low word 0x2FDC is
    // 12252, the code of the OnError before it.
    EXPECT_EQ(run.output, "NameServer(0) = \"127.0.0.1\"\n"
                          "NameServer(1) = \"\"\n"
                          "HostAliases = 3\n"
                          "HostAlias(0) = \"example.test\"\n"
                          "HostAlias(3) = \"\"\n"
                          "error 0x800A017D: Invalid property array index\n"
                          "HostAddress = \"" +
                              Dig(port, "example.test", "A").at(0) +
                              "\"\n"
                              "MailExchanges = 3\n"
                              "MailExchange(0) = \"first.example.test\"\n"
                              "MailExchange(2) = \"mx20.example.test\"\n"
                              "HostInfo = \"x86-64 Linux\"\n"
                              "Query(example.test, 6, \"\") = 0\n"
                              "  RecordData = \"ns1.example.test\"\n"
                              "Query(txt.example.test, 16, \"\") = 0\n"
                              "  RecordData = \"\\x05hello\"\n"
                              "Query(example.test, 0, \"\") = 0\n"
                              "  RecordData = \"\"\n"
                              "event OnError(11002, \"The specified hostname could not be found\")\n"
                              "Query(nosuch.example.test, 1, \"\") = 11002\n"
                              "  RecordData = \"\"\n"
                              "LastError = 11002\n"
                              "Resolve(first.example.test, \"\") = 0\n"
                              "  HostAddress = \"127.0.0.13\"\n"
                              "Resolve(nosuch.example.test, \"\") = 11002\n"
                              "  HostAddress = \"\"\n"
                              "MatchHost(127.0.0.10, \"*.test\") = true\n"
                              "MatchHost(127.0.0.10, \"*.test\", false) = false\n"
                              "Retry = 8\n"
                              "ServerAddress = \"127.0.0.1\"\n"
                              "event OnError(12252, \"Invalid record type specified\")\n"
                              "error 0x800A2FDC: Invalid record type specified\n"
                              "error 0x800A017C: Invalid property value\n"
                              "error 0x800A017D: Invalid property array index\n"
                              "error 0x800A2EE5: Invalid host address specified\n"
                              "NameServer(0) = \"\"\n"
                              "Retry = 4\n")
        << run.output;
}

// A name server that never answers: OnTimeout comes before OnError from a method, alone from a property.
TEST_F(QuillDns, DoShowsATimeOut)
{
    // With an empty script the peer never replies, so each query waits out Timeout=1 with a single
    // try.
    ScriptedUdpPeer silent({});
    const QuillOutcome run = Do(
        silent.port(), {"Timeout=1", "Retry=1", "Query(example.test, 1, \"\")", "LastError", "HostName=example.test"});
    // The HostName assignment fails as an error whose low word 0x274C is 10060, the same code the
    // Query returned and LastError kept.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "event OnTimeout()\n"
                          "event OnError(10060, \"The specified operation has timed out\")\n"
                          "Query(example.test, 1, \"\") = 10060\n"
                          "  RecordData = \"\"\n"
                          "LastError = 10060\n"
                          "event OnTimeout()\n"
                          "error 0x800A274C: The specified operation has timed out\n")
        << run.output;
}

// `quill dns` shows what dig shows: the first record of a type, a host entry, the mail exchangers in
// ascending preference; a failure is the error on standard error and status 1.
TEST_F(QuillDns, DnsCommandAgreesWithDig)
{
    QS_REQUIRE_PEER(port, "QS_PEER_DNS_PORT");
    // No --timeout or --retry here, so these runs use the host's defaults.
    const std::vector<std::string> server = {"--server", "127.0.0.1", "--port", std::to_string(port)};
    auto dns = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "dns");
        args.insert(args.end(), server.begin(), server.end());
        return Run(args);
    };
    struct Case {
        const char *type, *name, *digName, *digType;
    } cases[] = {
        {"A", "example.test", "example.test", "A"},
        {"MX", "example.test", "example.test", "MX"},
        {"TXT", "multi.example.test", "multi.example.test", "TXT"},
        {"TXT", "www.example.test", "example.test", "TXT"},
        {"PTR", "127.0.0.13", "13.0.0.127.in-addr.arpa", "PTR"},
        {"UID", "uid.example.test", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.name);
        const QuillOutcome run = dns({c.type, c.name});
        EXPECT_EQ(run.status, 0);
        // at(0) throws if dig returns no line, which fails the test instead of comparing with an
        // empty string.
        EXPECT_EQ(run.output, (c.digName != nullptr ? Dig(port, c.digName, c.digType).at(0) : "1000") + "\n");
    }

    QuillOutcome run = dns({"host", "alias.example.test"});
    EXPECT_EQ(run.status, 0);
    // The entry is the canonical name first, then the two aliases as listed, then one `address `
    // line per A address in dig's order.
    EXPECT_EQ(run.output, "name example.test\nalias alias.example.test\nalias www.example.test\n" +
                              Lines(Dig(port, "example.test", "A"), "address "));
    run = dns({"mx", "example.test"});
    EXPECT_EQ(run.status, 0);
    // 10 comes before 20, and the two preference-10 exchangers appear as first then second.
    EXPECT_EQ(run.output, "10 first.example.test\n10 second.example.test\n20 mx20.example.test\n");
    run = dns({"A", "nosuch.example.test"});
    EXPECT_EQ(run.status, 1);
    // run.output holds the error line, so it captures what the host wrote to standard error too.
    EXPECT_EQ(run.output, "error 11002: The specified hostname could not be found\n");
}

// Broken mail-exchanger answers are the error the typed query reports, from `quill dns mx` and from the
// control alike, never an empty list.
TEST_F(QuillDns, BrokenMailAnswersAreErrors)
{
    // Each case pairs a label with a captureless lambda that builds a damaged reply to the
    // question asked. Being captureless, each lambda converts to the plain function pointer
    // `reply`.
    struct Case {
        const char *what;
        std::vector<std::uint8_t> (*reply)(const Question &q);
    } cases[] = {
        {"record length past the end",
         [](const Question &q) {
             // 0x8580 sets the response, authoritative, recursion-desired and recursion-available
             // header bits. The question's id is echoed so the reply matches the query.
             MessageBuilder m(0x8580, q.id);
             m.Question(q.name.c_str(), q.type).Record(q.name.c_str(), kDnsTypeMX).U16(10).Name("mail.example.test");
             // LengthLies(9) makes the record's stated data length run past the end of the
             // message, as the case label says.
             return m.LengthLies(9).Build();
         }},
        {"owner name points at itself",
         [](const Question &q) {
             std::vector<std::uint8_t> reply = ReplyTo(q);
             // The pointer written below holds a one-byte offset, so this relies on ReplyTo's
             // message being shorter than 256 bytes. `at` is where the appended name begins.
             const auto at = static_cast<std::uint8_t>(reply.size());
             // 0xC0 followed by `at` is a compression pointer to its own position, so following it
             // never reaches a terminating label. It is followed by type MX, class 1, a TTL of
             // 0x0E10 (3600) and a zero data length.
             reply.insert(reply.end(), {0xC0, at, 0, kDnsTypeMX, 0, 1, 0, 0, 0x0E, 0x10, 0, 0});
             reply[7] = 1;  // ANCOUNT
             return reply;
         }},
        {"answer counted, none present",
         [](const Question &q) {
             std::vector<std::uint8_t> reply = ReplyTo(q);
             // Header byte 7 is the low byte of ANCOUNT: one answer is claimed, but the message
             // ends after the question.
             reply[7] = 1;
             return reply;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every question, whatever its type, is answered with the single datagram the case builds.
        ScriptedDnsServer server("127.0.0.1", [&c](const Question &q) { return std::vector<Datagram>{{c.reply(q)}}; });
        const QuillOutcome typed = Dns(server.port(), "MX", "example.test");
        EXPECT_EQ(typed.status, 1);
        // rfind with position 0 checks only that the output starts with the 12204 error.
        EXPECT_EQ(typed.output.rfind("error 12204: ", 0), 0u) << typed.output;
        const QuillOutcome list = Dns(server.port(), "mx", "example.test");
        EXPECT_EQ(list.status, 1);
        // The `mx` list command must fail with exactly the text of the typed MX query.
        EXPECT_EQ(list.output, typed.output);
        const QuillOutcome control =
            Do(server.port(), {"Timeout=2", "Retry=1", "HostName=example.test", "MailExchanges"});
        EXPECT_EQ(control.status, 1);
        // Through the control, the failure surfaces as an error whose low word 0x2FAC is 12204,
        // and MailExchanges never prints a count.
        EXPECT_NE(control.output.find("error 0x800A2FAC: "), std::string::npos) << control.output;
        EXPECT_EQ(control.output.find("MailExchanges ="), std::string::npos) << control.output;
    }
}

// Label octets a server chose (ESC, BEL) reach the terminal as dig would write them, in every form.
TEST_F(QuillDns, ServerNamesArePrintedEscaped)
{
    // The first label carries the ESC and BEL octets. Both must come out as dig's decimal escapes
    // \027 and \007.
    static constexpr char kEvil[] = "\x1b]0;owned\x07.example.test";
    ScriptedDnsServer server("127.0.0.1", [](const Question &q) {
        MessageBuilder m(0x8580, q.id);
        m.Question(q.name.c_str(), q.type);
        if (q.type == kDnsTypeMX) {
            m.Record(q.name.c_str(), kDnsTypeMX).U16(10).Name(kEvil);
        } else {
            m.Record(q.name.c_str(), kDnsTypeCNAME).Name(kEvil);
            m.Record(kEvil, kDnsTypeA).Bytes({127, 0, 0, 7});
        }
        return std::vector<Datagram>{{m.Build()}};
    });
    const std::string shown = "\\027]0;owned\\007.example.test";
    const struct {
        const char *what, *expected;
    } cases[] = {{"MX", "10 "}, {"mx", "10 "}, {"host", "name "}};
    for (const auto &c : cases) {
        const QuillOutcome run = Dns(server.port(), c.what, "example.test");
        EXPECT_EQ(run.status, 0) << c.what;
        // Only the first output line is compared. With no newline, find returns npos, and npos + 1
        // wraps to 0, giving an empty string that fails the comparison.
        EXPECT_EQ(run.output.substr(0, run.output.find('\n') + 1), c.expected + shown + "\n") << c.what;
    }
    // The full host entry has the escaped canonical name, the asked name as its alias, and the
    // address from the A record.
    EXPECT_EQ(Dns(server.port(), "host", "example.test").output,
              "name " + shown + "\nalias example.test\naddress 127.0.0.7\n");
}

}  // namespace
}  // namespace qs::test
