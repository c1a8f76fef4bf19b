// `quill do Quillstream.SshClient.6 ...` drives the control by name from the sshclient6 module: a command
// with its output and exit code, a shell worked with Search, and a failure printed as an error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/control/quill_fixture.h"
#include "tests/core/peers.h"

namespace qs::test {
namespace {

using QuillSshClientTest = QuillTest;

// A single quill run carries every operation in turn, so settings made early hold for the calls
// after them.
TEST_F(QuillSshClientTest, DrivesTheControlByName)
{
    QS_REQUIRE_PEER(port, "QS_PEER_SSH_PORT");
    // User and password come from the environment, with the test peer's defaults when unset.
    const std::string user = std::getenv("QS_PEER_SSH_USER") ? std::getenv("QS_PEER_SSH_USER") : "sshtest";
    const std::string password =
        std::getenv("QS_PEER_SSH_PASSWORD") ? std::getenv("QS_PEER_SSH_PASSWORD") : "sshtest-pw";
    // The last Connect has ThrowError set and an empty password, so it fails with an error line
    // and ends the run with status 1.
    const QuillOutcome run = RunQuill({"do", "Quillstream.SshClient.6", "RemotePort=" + std::to_string(port),
                                       "UserName=" + user, "Password=" + password,
                                       "Execute(127.0.0.1, , , , \"echo hi; exit 3\")", "ExitCode",
                                       "Connect(127.0.0.1)", "Protocol", "WriteLine(\"echo m-$((6*7))\")",
                                       "Search(\"m-42\")", "Disconnect()", "ExitCode", "ThrowError=true",
                                       "Connect(127.0.0.1, , , \"\")"});
    // Status 1 comes from that final failing Connect; anything else means an earlier step went
    // wrong or the last one passed.
    EXPECT_EQ(run.status, 1) << run.output;
    // Each fragment is looked for on its own. ExitCode reads -1 after the Disconnect of a shell
    // still running, unlike the 3 from Execute.
    for (const char *shown : {") = \"hi\\r\\n\"\nExitCode = 3\n", "Connect(127.0.0.1) = 0\nProtocol = 32\n",
                              "Search(\"m-42\") = true\nDisconnect() = 0\nExitCode = -1\n",
                              "error 0x800A2FBF: The specified password is invalid\n"})
        EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
}

// On a connected shell every property of the control reads through `quill do`, and the stream and
// control methods work, with no operation failing.
TEST_F(QuillSshClientTest, EveryPropertyAndTheStreamMethodsWorkByName)
{
    QS_REQUIRE_PEER(port, "QS_PEER_SSH_PORT");
    const std::string user = std::getenv("QS_PEER_SSH_USER") ? std::getenv("QS_PEER_SSH_USER") : "sshtest";
    const std::string password =
        std::getenv("QS_PEER_SSH_PASSWORD") ? std::getenv("QS_PEER_SSH_PASSWORD") : "sshtest-pw";
    const char *const kProperties[] = {
        "AutoResolve",   "Blocking",       "CipherStrength", "Columns",           "Command",    "Connected",
        "ExitCode",      "Fingerprint",    "ForwardHost",    "ForwardPort",       "Handle",     "HashStrength",
        "HostAddress",   "HostName",       "IsBlocked",      "IsReadable",        "IsWritable", "KeepAlive",
        "LastError",     "LastErrorString", "Library",       "LocalAddress",      "LocalName",  "LocalPort",
        "Options",       "Password",       "PrivateKey",     "Protocol",          "ProxyHost",  "ProxyPassword",
        "ProxyPort",     "ProxyType",      "ProxyUser",      "RemotePort",        "RemoteService", "Rows",
        "Secure",        "SecureCipher",   "SecureHash",     "SecureKeyExchange", "State",      "Terminal",
        "ThrowError",    "Timeout",        "Trace",          "TraceFile",         "TraceFlags", "UserName",
        "Version",       "WinsockVendor",  "WinsockVersion",
    };
    // Connecting first means every property is read on a live session.
    std::vector<std::string> ops = {"RemotePort=" + std::to_string(port), "UserName=" + user, "Password=" + password,
                                    "Connect(127.0.0.1)"};
    ops.insert(ops.end(), std::begin(kProperties), std::end(kProperties));
    // Write sends its own "\r" to end the line, and Disconnect comes last so the stream calls all
    // run while connected.
    for (const char *op : {"WriteLine(\"echo m-$((6*7))\")", "Search(\"m-42\")", "ReadLine(\"\", 200)",
                           "Write(\"echo w-$((2*3))\r\")", "Search(\"w-6\")", "Control(2)", "Break()",
                           "SendKey(\"x\")", "Disconnect()"})
        ops.push_back(op);
    std::vector<std::string> args = {"do", "Quillstream.SshClient.6"};
    args.insert(args.end(), ops.begin(), ops.end());
    const QuillOutcome run = RunQuill(args);
    // Status 0: no operation in the whole run failed.
    EXPECT_EQ(run.status, 0) << run.output;
    // The leading newline anchors each name at the start of a line, so "\nPassword = " does not
    // match inside the "ProxyPassword" line.
    for (const char *name : kProperties)
        EXPECT_NE(run.output.find("\n" + std::string(name) + " = "), std::string::npos) << name << "\n" << run.output;
    EXPECT_NE(run.output.find("Search(\"m-42\") = true"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Search(\"w-6\") = true"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace qs::test
