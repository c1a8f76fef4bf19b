// quill's remote command subcommands and `quill do Quillstream.RshClient.6` against netkit in.rexecd,
// in.rshd and in.rlogind (tests/peers/start-rsh.sh), and against a scripted server where one misbehaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/control/pty_quill.h"
#include "tests/control/quill_fixture.h"
#include "tests/core/peers.h"
#include "tests/rsh/back_connection.h"
#include "tests/rsh/rsh_test_peers.h"

namespace qs::test {
namespace {

using QuillRshTest = QuillTest;

TEST_F(QuillRshTest, SubcommandsCopyTheOutputAndReportFailures)
{
    QS_REQUIRE_PEER(rexec, "QS_PEER_REXEC_PORT");
    QS_REQUIRE_PEER(rsh, "QS_PEER_RSH_PORT");
    QS_REQUIRE_PEER(rlogin, "QS_PEER_RLOGIN_PORT");
    const std::string target = RshUser() + "@127.0.0.1";
    struct Case {
        std::vector<std::string> args;
        std::string environment;
        int status;
        std::string output;
    } cases[] = {
        // rsh: standard error through its own channel (quill merges both into what the test reads).
        {{"rsh", target, "--port", std::to_string(rsh), "echo err >&2; sleep 0.2; echo out"}, "", 0, "err\nout\n"},
        {{"rexec", target, "--port", std::to_string(rexec), "echo", "two", "words"},
         "QUILL_REXEC_PASSWORD=" + RshPassword(), 0, "two words\n"},
        {{"rexec", target, "--port", std::to_string(rexec), "--password", "wrong", "id"}, "", 255,
         "error 12230: "},
        {{"rsh", RshUser2() + "@127.0.0.1", "--port", std::to_string(rsh), "id"}, "", 255, "error 12230: "},
        {{"rsh", target, "--port", std::to_string(rsh)}, "", 2, "usage: quill rsh"},
    };
    for (const Case &c : cases) {
        const QuillOutcome run = RunQuill(c.args, c.environment);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(run.output.substr(0, c.output.size()), c.output) << run.output;
    }
    // rlogin without a terminal: a login whose shell reads the (empty) input and ends.
    const QuillOutcome login = RunQuill({"rlogin", target, "--port", std::to_string(rlogin), "--terminal", "dumb"});
    EXPECT_EQ(login.status, 0) << login.output;
}

TEST_F(QuillRshTest, DrivesTheControlByName)
{
    QS_REQUIRE_PEER(rexec, "QS_PEER_REXEC_PORT");
    QS_REQUIRE_PEER(rlogin, "QS_PEER_RLOGIN_PORT");
    const QuillOutcome run =
        RunQuill({"do", "Quillstream.RshClient.6", "UserName=" + RshUser(), "Password=" + RshPassword(),
                  "Execute(127.0.0.1, " + std::to_string(rexec) + ", , , \"echo m-$((6*7))\")", "Connected",
                  "Search(\"m-42\")", "Disconnect()", "RemotePort=" + std::to_string(rlogin), "Terminal=dumb",
                  "Login(127.0.0.1)", "Password", "Search(\"$ \")", "SendKey(\"exit\")", "SendKey(13)",
                  "IsWritable", "Disconnect()", "ThrowError=true", "Execute(127.0.0.1, , , , \"a\nb\")"});
    EXPECT_EQ(run.status, 1) << run.output;
    for (const char *shown : {"Connected = true\nSearch(\"m-42\") = true\nDisconnect() = 0\n",
                              "Login(127.0.0.1) = 0\nPassword = \"\"\nSearch(\"$ \") = true\n",
                              "SendKey(13) = true\n", "error 0x800A2FB6: Invalid command specified"})
        EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
}

// Scripted server resetting the error channel mid-command: quill stops reading that channel and still
// copies the output that follows on the main one, ending as the command did.
TEST_F(QuillRshTest, ResetErrorChannelLeavesTheOutput)
{
    ScriptedPeer peer([](PeerConnection &c) {
        const int port = std::atoi(c.ReadUntil(std::string(1, '\0')).c_str());
        for (int i = 0; i < 3; ++i)
            c.ReadUntil(std::string(1, '\0'));
        BackConnection errors("127.0.0.1", true, "127.0.0.1", port);
        c.Send(std::string(1, '\0'));
        errors.Send("before\n");
        c.Pause(300);
        errors.Reset();
        c.Pause(300);
        c.Send("after the reset\n");
    });
    const QuillOutcome run = RunQuill({"rsh", "u@127.0.0.1", "--port", std::to_string(peer.port()), "id"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "before\nafter the reset\n");
}

// rlogin at a terminal: raw mode (keys go as typed, the remote side echoes), a login through the password
// prompt, and "~." at a line start ending it.
TEST_F(QuillRshTest, InteractiveLoginOnATerminal)
{
    QS_REQUIRE_PEER(rlogin, "QS_PEER_RLOGIN_PORT");
    PtyQuill quill({"rlogin", RshUser2() + "@127.0.0.1", "--port", std::to_string(rlogin), "--terminal", "vt100"},
                   24, 80);
    ASSERT_TRUE(quill.Started());
    ASSERT_TRUE(quill.WaitFor("Password: ")) << quill.Seen();
    quill.Type(RshPassword2() + "\r");
    ASSERT_TRUE(quill.WaitFor("$ ")) << quill.Seen();
    quill.Type("echo $TERM-$((6*7))\r");
    EXPECT_TRUE(quill.WaitFor("vt100-42")) << quill.Seen();
    ASSERT_TRUE(quill.WaitFor("$ ")) << quill.Seen();
    quill.Type("~.");
    EXPECT_EQ(quill.Wait(), 255) << quill.Seen();
    EXPECT_NE(quill.Seen().find("connection closed by the user"), std::string::npos) << quill.Seen();
}

}  // namespace
}  // namespace qs::test
