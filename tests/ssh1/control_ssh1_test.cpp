// The SshClient control over SSH-1, driven by name through `quill do`: the Protocol property asks for
// SSH-1 before connecting and reports it while connected, with the cipher's strength.
#include <gtest/gtest.h>

#include <string>

#include "tests/control/quill_fixture.h"
#include "tests/ssh1/ssh1_server.h"

namespace qs::test {
namespace {

using ssh::v1::test::kPassword;
using ssh::v1::test::kUser;
using ssh::v1::test::Ssh1Server;

using ControlSsh1Test = QuillTest;

TEST_F(ControlSsh1Test, ProtocolPropertyChoosesAndReportsSsh1)
{
    Ssh1Server server({"--ciphers", "3des"});
    const QuillOutcome run = RunQuill(
        {"do", "Quillstream.SshClient.6", "Protocol=16", "RemotePort=" + std::to_string(server.port()),
         "UserName=" + std::string(kUser), "Password=" + std::string(kPassword),
         "Execute(127.0.0.1, , , , \"echo hi; exit 3\")", "ExitCode", "Connect(127.0.0.1)", "Protocol",
         "CipherStrength", "Disconnect()"});
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char *shown : {") = \"hi\\r\\n\"\nExitCode = 3\n", "Connect(127.0.0.1) = 0\nProtocol = 16\n",
                              "CipherStrength = 168\n"})
        EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
}

}  // namespace
}  // namespace qs::test
