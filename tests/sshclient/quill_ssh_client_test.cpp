// `quill do Quillstream.SshClient.6 ...` drives the control by name from the sshclient6 module: a command
// with its output and exit code, a shell worked with Search, and a failure printed as an error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/control/quill_fixture.h"
#include "tests/core/peers.h"

namespace qs::test {
namespace {

using QuillSshClientTest = QuillTest;

TEST_F(QuillSshClientTest, DrivesTheControlByName)
{
    QS_REQUIRE_PEER(port, "QS_PEER_SSH_PORT");
    const std::string user = std::getenv("QS_PEER_SSH_USER") ? std::getenv("QS_PEER_SSH_USER") : "sshtest";
    const std::string password =
        std::getenv("QS_PEER_SSH_PASSWORD") ? std::getenv("QS_PEER_SSH_PASSWORD") : "sshtest-pw";
    const QuillOutcome run = RunQuill({"do", "Quillstream.SshClient.6", "RemotePort=" + std::to_string(port),
                                       "UserName=" + user, "Password=" + password,
                                       "Execute(127.0.0.1, , , , \"echo hi; exit 3\")", "ExitCode",
                                       "Connect(127.0.0.1)", "Protocol", "WriteLine(\"echo m-$((6*7))\")",
                                       "Search(\"m-42\")", "Disconnect()", "ExitCode", "ThrowError=true",
                                       "Connect(127.0.0.1, , , \"\")"});
    EXPECT_EQ(run.status, 1) << run.output;
    for (const char *shown : {") = \"hi\\r\\n\"\nExitCode = 3\n", "Connect(127.0.0.1) = 0\nProtocol = 32\n",
                              "Search(\"m-42\") = true\nDisconnect() = 0\nExitCode = -1\n",
                              "error 0x800A2FBF: The specified password is invalid\n"})
        EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
}

}  // namespace
}  // namespace qs::test
