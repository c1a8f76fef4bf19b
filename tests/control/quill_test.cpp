// The quill host driving the time control by name: its output compared line by line.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/control/quill_fixture.h"
#include "tests/core/peers.h"

namespace qs::test {
namespace {

using Outcome = QuillOutcome;
using Quill = QuillTest;

// The frame's members by name: results, raised errors with their texts, events, the About box, bad
// operations; the run goes on after each failure and ends with status 1.
TEST_F(Quill, DoDrivesTheFrameByName)
{
    // A property set prints nothing when it succeeds, so only reads, calls, events and errors
    // appear below. Cancel() before Initialize() returns 0 without an event; after it, Cancel()
    // reports 12009 both as an OnError event and as its result, and with ThrowError=true the same
    // call raises 0x800A2EE9 instead, whose low word 0x2EE9 is 12009. Interval=65535 is refused
    // and 65534 kept, as the later read shows.
    const Outcome run = RunQuill({"do",
                                  "Quillstream.TimeClient.6",
                                  "Cancel()",
                                  "Initialize()",
                                  "Cancel()",
                                  "ThrowError=true",
                                  "Cancel()",
                                  "Interval=65535",
                                  "Interval=65534",
                                  "Interval",
                                  "State",
                                  "Handle",
                                  "LastError=10004",
                                  "LastErrorString",
                                  "LastError=0",
                                  "LastErrorString",
                                  "Version",
                                  "Enabled",
                                  "RemotePort=abc",
                                  "RemoteService=37",
                                  "RemotePort",
                                  "RemoteService",
                                  "HostName=10.0.0.1",
                                  "HostAddress",
                                  "HostName",
                                  "Timeout=",
                                  "Timeout=\"2",
                                  "GetTime(,\"x\")",
                                  "GetTime(\"\")",
                                  "LastError",
                                  "SetTime()",
                                  "About()",
                                  "NoSuchMember",
                                  "Interval(",
                                  "wait(20)",
                                  "Reset()",
                                  "ThrowError",
                                  "Interval"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "Cancel() = 0\n"
                          "Initialize() = 0\n"
                          "event OnError(12009, \"No blocking operation in progress on this socket\")\n"
                          "Cancel() = 12009\n"
                          "event OnError(12009, \"No blocking operation in progress on this socket\")\n"
                          "error 0x800A2EE9: No blocking operation in progress on this socket\n"
                          "error 0x800A017C: Invalid property value\n"
                          "Interval = 65534\n"
                          "State = 0\n"
                          "Handle = -1\n"
                          "LastErrorString = \"The blocking operation has been canceled\"\n"
                          "LastErrorString = \"\"\n"
                          "Version = \"6.0.6010.1\"\n"
                          "Enabled = true\n"
                          "error 0x80020005: Type mismatch\n"
                          "RemotePort = 37\n"
                          "RemoteService = \"time\"\n"
                          "HostAddress = \"10.0.0.1\"\n"
                          "HostName = \"\"\n"
                          "error 0x80020005: Type mismatch\n"
                          "error: cannot read the value \"2\n"
                          "error 0x80020005: Type mismatch\n"
                          "GetTime(\"\") = \"\"\n"
                          "LastError = 11001\n"
                          "SetTime() = false\n"
                          "About Quillstream\n"
                          "  Quillstream Time Protocol Control 6.0\n"
                          "  Version 6.0 Build 6010\n"
                          "  Embeddable network components for Linux\n"
                          "  [OK]\n"
                          "error 0x80020006: Unknown name\n"
                          "error: cannot read the operation Interval(\n"
                          "ThrowError = false\n"
                          "Interval = 0\n")
        << run.output;
}

TEST_F(Quill, DoAsksTheLocalTimeServer)
{
    QS_REQUIRE_PEER(port, "QS_PEER_TIME_PORT");
    // GetTime is given only the host, so the port and timeout it uses are those set as properties
    // just before it.
    const Outcome run = RunQuill({"do", "Quillstream.TimeClient.6", "RemotePort=" + std::to_string(port), "Timeout=2",
                                  "GetTime(127.0.0.1)", "LastError", "SystemDate"});
    EXPECT_EQ(run.status, 0) << run.output;
    // The back-reference \1 requires SystemDate to equal the date part of the time GetTime
    // returned.
    EXPECT_TRUE(std::regex_match(
        run.output, std::regex("GetTime\\(127\\.0\\.0\\.1\\) = \"(\\d{4}-\\d\\d-\\d\\d) \\d\\d:\\d\\d:\\d\\d\"\n"
                               "LastError = 0\n"
                               "SystemDate = \"\\1\"\n")))
        << run.output;
    // TZ=QST-3 puts the program in a POSIX zone three hours east of UTC; only the line's shape and
    // its local suffix are checked.
    const Outcome time = RunQuill({"time", "127.0.0.1", "--port", std::to_string(port), "--local"}, "TZ=QST-3");
    EXPECT_EQ(time.status, 0);
    EXPECT_TRUE(std::regex_match(time.output, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d local\n")))
        << time.output;
}

TEST_F(Quill, DoWaitsOutASilentServer)
{
    QS_REQUIRE_PEER(port, "QS_PEER_DISCARD_PORT");
    // The discard peer never answers, so GetTime waits out the 2-second Timeout: OnTimeout prints
    // before the call's empty result, LastError is 10060 and SystemDate stays empty, yet the run
    // ends with status 0.
    const Outcome run = RunQuill({"do", "Quillstream.TimeClient.6", "RemotePort=" + std::to_string(port), "Timeout=2",
                                  "GetTime(127.0.0.1)", "LastError", "SystemDate"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "event OnTimeout()\nGetTime(127.0.0.1) = \"\"\nLastError = 10060\nSystemDate = \"\"\n");
    // The time command fails on the same silence after its 1-second --timeout, exiting 1 with the
    // 10060 text.
    const Outcome time = RunQuill({"time", "127.0.0.1", "--port", std::to_string(port), "--timeout", "1"});
    EXPECT_EQ(time.status, 1);
    EXPECT_EQ(time.output, "error 10060: The specified operation has timed out\n");
}

TEST_F(Quill, RegisterUnregisterAndMembers)
{
    // Unregistering first means the register run below starts from a store without the module; the
    // short name timeclient6 is printed as the absolute path of libtimeclient6.so.
    Outcome run = RunQuill({"unregister", "timeclient6"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::regex_match(run.output, std::regex("unregistered /.*/libtimeclient6\\.so\n"))) << run.output;
    // register takes several names: the first is registered, the second fails with its own error
    // line naming it, and that failure makes the status 1.
    run = RunQuill({"register", "timeclient6", "no-such-module"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(std::regex_match(run.output, std::regex("registered /.*/libtimeclient6\\.so\n"
                                                        "error 0x8007007E: .*\\(no-such-module\\)\n")))
        << run.output;

    run = RunQuill({"members", "Quillstream.TimeClient"});
    EXPECT_EQ(run.status, 0);
    // Each line is looked for with find, so other lines and their order go unchecked; the columns
    // are dispatch identifier, name, kind, type and parameters, optional ones in brackets, and the
    // event members follow under the events interface.
    for (const char *line :
         {"ITimeClient {15D4F046-9720-451E-B410-93E6D9518387}\n", "  -552  About            method\n",
          "    29  GetTime          method   variant   [RemoteHost], [RemotePort], [Timeout], "
          "[Localize]\n",
          "     5  Interval         get/put  long\n", "_ITimeClientEvents {58C93225-9C0C-464F-933C-A3F983337898}\n",
          "     2  OnError    method             ErrorCode: long, Description: string\n"}) {
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    }
    // An unknown ProgID fails before anything is listed, with status 1 and a single error line.
    run = RunQuill({"members", "Quillstream.NoSuchControl"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "error 0x800401F3: Invalid class string (Quillstream.NoSuchControl)\n");
}

// Indexed properties and in/out arguments, on the component runtime's sample control (registered by
// hand: it carries no version note, so quill does not register it by itself).
TEST_F(Quill, DoShowsIndexedPropertiesAndOutArguments)
{
    ASSERT_EQ(RunQuill({"register", QS_SAMPLE_MODULE}).status, 0);
    // Item(1)= stores a text holding a comma and escaped quotes, and its read prints it escaped
    // the same way; Item(7) lies outside the index range. Swap prints its in/out arguments after
    // the call as indented lines.
    const Outcome run =
        RunQuill({"do", "Quillstream.Sample.1", "Item(1)=\"one, \\\"two\\\"\"", "Item(1)", "Item(7)", "Swap(1, \"b\")",
                  "Swap(, 2)", "Describe()", "Describe(0x10)", "Fill(\"\", 3)", "Notify(5)", "wait(x)"});
    EXPECT_EQ(run.status, 1);
    // Swap(, 2) passes A as the missing-argument value DISP_E_PARAMNOTFOUND (0x80020004), which
    // ends up in B. Describe(0x10) shows hexadecimal literals read as numbers, Notify(5) prints
    // its two events before its result, and wait(x) is refused with the accepted range.
    EXPECT_EQ(run.output, "Item(1) = \"one, \\\"two\\\"\"\n"
                          "error 0x800A017D: Invalid property array index\n"
                          "Swap(1, \"b\")\n"
                          "  A = \"b\"\n"
                          "  B = 1\n"
                          "Swap(, 2)\n"
                          "  B = error 0x80020004\n"
                          "Describe() = \"missing\"\n"
                          "Describe(0x10) = \"16\"\n"
                          "Fill(\"\", 3) = 3\n"
                          "  Buffer = \"xxx\"\n"
                          "event OnChange(\"\")\n"
                          "event OnCount(5)\n"
                          "Notify(5) = 5\n"
                          "error: wait takes milliseconds, 0 to 86400000\n")
        << run.output;
}

}  // namespace
}  // namespace qs::test
