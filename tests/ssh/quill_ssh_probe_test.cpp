// The quill ssh-probe command end to end against the test sshd: what a user sees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/control/quill_runner.h"
#include "tests/ssh/proxy/scripted_peer.h"

namespace {

// The probe uses no registry; the test's own is passed along all the same.
std::string RunQuill(const std::vector<std::string> &arguments, int &status)
{
    // The registry path is fixed when QS_REGISTRY is unset, so the call never depends on an empty
    // value.
    const char *registry = std::getenv("QS_REGISTRY");
    const qs::test::QuillOutcome run =
        qs::test::RunQuillProgram(registry != nullptr ? registry : "/tmp/qs-ssh-probe-registry", arguments);
    status = run.status;
    return run.output;
}

TEST(QuillSshProbeTest, PrintsTheSuiteFingerprintAndServiceReply)
{
    const char *port = std::getenv("QS_PEER_SSH_PORT");
    if (port == nullptr)
        GTEST_SKIP() << "QS_PEER_SSH_PORT is not set";
    int status = -1;
    // Every algorithm is forced, so the negotiated suite is known in advance and each report line
    // can be matched exactly, padding included.
    const std::string out = RunQuill({"ssh-probe", "127.0.0.1", "--port", port, "--kex", "diffie-hellman-group14-sha1",
                                      "--hostkey", "ssh-rsa", "--cipher", "aes128-cbc", "--mac", "hmac-md5"},
                                     status);
    EXPECT_EQ(status, 0) << out;
    for (const char *line :
         {"kex          diffie-hellman-group14-sha1\n", "host-key     ssh-rsa\n", "cipher-out   aes128-cbc\n",
          "cipher-in    aes128-cbc\n", "mac-out      hmac-md5\n", "mac-in       hmac-md5\n", "compress-out none\n",
          "fingerprint  ssh-rsa ", "service      SERVICE_ACCEPT ssh-userauth\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// A login, then enough padding that our small data limit re-keys the logged-in connection; a command
// with its input and exit code; a refused password.
TEST(QuillSshProbeTest, LogsInAndRekeys)
{
    const char *port = std::getenv("QS_PEER_SSH_PORT");
    const char *user = std::getenv("QS_PEER_SSH_USER");
    const char *password = std::getenv("QS_PEER_SSH_PASSWORD");
    if (port == nullptr || user == nullptr || password == nullptr)
        GTEST_SKIP() << "the test sshd is not running";
    int status = -1;
    // 40000 padding bytes with a 16384-byte data limit pass the limit at least twice, so at least
    // one re-key follows the first key exchange.
    std::string out = RunQuill({"ssh-probe", "127.0.0.1", "--port", port, "--user", user, "--password", password,
                                "--pad", "40000", "--data-limit", "16384"},
                               status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("auth         USERAUTH_SUCCESS\n"), std::string::npos) << out;
    const std::size_t at = out.find("key-exchanges");
    ASSERT_NE(at, std::string::npos) << out;
    // 13 is the length of "key-exchanges"; atoi skips the column's blanks and reads the count that
    // follows.
    EXPECT_GE(std::atoi(out.c_str() + at + 13), 2) << out;

    // The remote exit code 2 is reported on an "exit-code" line before the command's output, while
    // the probe itself still exits with 0.
    out = RunQuill({"ssh-probe", "127.0.0.1", "--port", port, "--user", user, "--password", password, "--exec",
                    "echo quill | tr a-z A-Z; exit 2"},
                   status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("exit-code    2\nQUILL\n"), std::string::npos) << out;

    out = RunQuill(
        {"ssh-probe", "127.0.0.1", "--port", port, "--user", user, "--password", std::string("wrong-") + password},
        status);
    EXPECT_EQ(status, 1) << out;
    // A refused password shows as a DISCONNECT with reason 13 and makes the probe exit with 1.
    EXPECT_NE(out.find("auth         DISCONNECT 13\n"), std::string::npos) << out;
    EXPECT_NE(out.find("error 12230: Unable to authenticate the specified user"), std::string::npos) << out;
}

// A server's identification line and DISCONNECT text are its own words: control characters in them
// reach the terminal escaped, and UTF-8 text as it is.
TEST(QuillSshProbeTest, EscapesWhatTheServerSays)
{
    // The scripted server sends an identification line and then one binary packet right away,
    // without waiting to read anything from the client.
    qs::test::ScriptedPeer server([](qs::test::PeerConnection &c) {
        const std::string text = "bye\x1b]0;owned\x07 \xc3\xa9t\xc3\xa9 \xc2\x9b";
        // The payload is a message-number octet, a four-octet reason of 2, and a four-octet length
        // of which only the low octet is set, so the text must stay under 256 bytes.
        std::string payload = {1, 0, 0, 0, 2, 0, 0, 0, static_cast<char>(text.size())};
        payload += text + std::string(4, '\0');  // the empty language tag
        // Padding to a multiple of eight octets, at least four.
        const std::size_t padding = 4 + (8 - (5 + payload.size() + 4) % 8) % 8;
        const std::size_t length = 1 + payload.size() + padding;
        // The length goes out big-endian in four octets, of which the top two are zero, which
        // holds while the packet stays below 65536.
        std::string packet = {0, 0, static_cast<char>(length >> 8), static_cast<char>(length),
                              static_cast<char>(padding)};
        packet += payload + std::string(padding, '\0');
        c.Send("SSH-2.0-Evil\x1b[2J\x07\r\n" + packet);
    });
    int status = -1;
    const std::string out =
        RunQuill({"ssh-probe", "127.0.0.1", "--port", std::to_string(server.port()), "--timeout", "5"}, status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("server       SSH-2.0-Evil\\x1B[2J\\x07\n"), std::string::npos) << out;
    // ESC and BEL come out as \x escapes and the two-byte UTF-8 letters pass through unchanged,
    // while the final two-octet sequence is escaped octet by octet.
    EXPECT_NE(out.find("disconnect   2 bye\\x1B]0;owned\\x07 \xc3\xa9t\xc3\xa9 \\xC2\\x9B\n"), std::string::npos)
        << out;
    // No raw ESC may appear anywhere in the output, not only on the two lines checked above.
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
}

// A shell on a terminal, fed from the standard input: its output and the exit code it leaves with.
TEST(QuillSshProbeTest, RunsAShellOnATerminal)
{
    const char *port = std::getenv("QS_PEER_SSH_PORT");
    const char *user = std::getenv("QS_PEER_SSH_USER");
    const char *password = std::getenv("QS_PEER_SSH_PASSWORD");
    if (port == nullptr || user == nullptr || password == nullptr)
        GTEST_SKIP() << "the test sshd is not running";
    // The shell's input is a script piped to quill: it prints a marker the shell must compute and
    // then exits with 5.
    std::string command = "printf 'echo shell-$((6*7)); exit 5\\n' | " + qs::test::ShellQuote(QS_QUILL_PROGRAM);
    for (const std::string arg : {"ssh-probe", "127.0.0.1", "--port", port, "--user", user, "--password", password,
                                  "--timeout", "20", "--shell"})
        command += " " + qs::test::ShellQuote(arg);
    // 2>&1 merges the error output into the pipe, and the pipe is read to its end before pclose
    // collects the exit status.
    std::FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    // The probe exits with 0 while the shell's own code, 5, is only reported in its output.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("exit-code    5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("shell-42"), std::string::npos) << out;

    // A shell takes no command, and either needs a login.
    int usage = -1;
    // Both vectors must fail with the usage: a shell with --exec, and a shell without --user.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"ssh-probe", "127.0.0.1", "--user", "u", "--shell", "--exec", "true"},
          std::vector<std::string>{"ssh-probe", "127.0.0.1", "--shell"}}) {
        out = RunQuill(args, usage);
        EXPECT_NE(usage, 0);
        EXPECT_NE(out.find("ssh-probe HOST"), std::string::npos) << out;
    }
}

TEST(QuillSshProbeTest, ReportsUsageAndConnectionErrors)
{
    int status = -1;
    std::string out = RunQuill({"ssh-probe"}, status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("ssh-probe HOST"), std::string::npos) << out;
    // Only the status is checked: a proxy URL with an ftp scheme is rejected.
    out = RunQuill({"ssh-probe", "127.0.0.1", "--proxy", "ftp://x:1"}, status);
    EXPECT_NE(status, 0);
    // Nothing listens on port 1, so the connection is refused and the probe exits with 1 with
    // error 10061.
    out = RunQuill({"ssh-probe", "127.0.0.1", "--port", "1"}, status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("error 10061"), std::string::npos) << out;
}

}  // namespace
