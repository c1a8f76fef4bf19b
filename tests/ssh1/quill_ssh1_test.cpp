// quill ssh -1 against the scripted SSH-1 server: a command under each cipher with its input, output and
// exit code, and a refused password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/control/quill_runner.h"
#include "tests/ssh1/ssh1_server.h"

namespace {

using qs::ssh::v1::test::kPassword;
using qs::ssh::v1::test::kUser;
using qs::ssh::v1::test::Ssh1Server;
using qs::test::ShellQuote;

// `quill SUBCOMMAND -1 ARGS...` with `input` (a shell command; none: empty) piped in; both outputs and the status.
qs::test::QuillOutcome Quill1(const char *subcommand, const std::vector<std::string> &args, const std::string &input = "")
{
    // Input, when given, is a shell command whose output is piped into quill; each argument is
    // quoted so the shell passes it through unchanged.
    std::string command =
        (input.empty() ? "" : input + " | ") + ShellQuote(QS_QUILL_PROGRAM) + " " + subcommand + " -1";
    for (const std::string &arg : args)
        command += " " + ShellQuote(arg);
    // With no input, standard input comes from /dev/null, so quill sees its end at once instead of
    // reading the test's own input.
    return qs::test::RunShellCommand(command + (input.empty() ? " </dev/null" : ""));
}

qs::test::QuillOutcome Ssh1(const std::vector<std::string> &args, const std::string &input = "")
{
    return Quill1("ssh", args, input);
}

const std::string kLogin = std::string(kUser) + "@127.0.0.1";

TEST(QuillSsh1Test, RunsACommandWithEachCipher)
{
    // Each cipher gets its own server that offers only that cipher, so the session has to use it.
    for (const char *cipher : {"blowfish", "3des", "des"}) {
        SCOPED_TRACE(cipher);
        Ssh1Server server({"--ciphers", cipher});
        const std::string port = std::to_string(server.port());
        qs::test::QuillOutcome run =
            Ssh1({kLogin, "--port", port, "--password", kPassword, "tr", "a-z", "A-Z;", "exit", "6"},
                 "printf 'quill\\nssh1\\n'");
        EXPECT_EQ(run.status, 6) << run.output;
        EXPECT_EQ(run.output, "QUILL\nSSH1\n");
    }
}

TEST(QuillSsh1Test, RefusedPasswordLeavesTheAuthenticationError)
{
    Ssh1Server server;
    const qs::test::QuillOutcome run =
        Ssh1({kLogin, "--port", std::to_string(server.port()), "--password", "wrong", "true"});
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.output.find("error 12230"), std::string::npos) << run.output;
}

TEST(QuillSsh1Test, ProbeReportsTheCipherAndHostKeyAndRunsACommand)
{
    Ssh1Server server({"--ciphers", "3des,des"});
    const std::string port = std::to_string(server.port());
    qs::test::QuillOutcome run = Quill1("ssh-probe", {"127.0.0.1", "--port", port});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("server       SSH-1.5-"), std::string::npos) << run.output;
    // The server offers 3des and des, and the probe must report 3DES as the outgoing cipher.
    EXPECT_NE(run.output.find("cipher-out   3DES inner CBC"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("sha256       SHA256:"), std::string::npos) << run.output;

    // The second probe also logs in and runs a command: the command's exit code 2 is reported as a
    // field while the probe itself still exits 0.
    run = Quill1("ssh-probe", {"127.0.0.1", "--port", port, "--user", kUser, "--password", kPassword, "--exec", "cat; exit 2"},
                 "printf probe");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("exit-code    2\nprobe"), std::string::npos) << run.output;
}

}  // namespace
