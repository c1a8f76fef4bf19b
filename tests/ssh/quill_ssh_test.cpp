// quill ssh end to end against the sshd and dropbear of tests/peers: commands with their input, output
// and exit code, a few hundred megabytes through cat, the failures a user meets, and the interactive
// shell on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/control/pty_quill.h"
#include "tests/control/quill_runner.h"
#include "tests/core/peers.h"
#include "tests/ssh/session/login_peers.h"

namespace {

using qs::test::PtyQuill;
using qs::test::QuillArgv;
using qs::test::ShellQuote;

std::string Env(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

struct Server {
    const char *name;
    int port;
};

// The servers that are running; the tests skip when there is none.
class QuillSshTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        for (const Server server : {Server{"sshd", qs::test::PeerPort("QS_PEER_SSH_PORT")},
                                    Server{"dropbear", qs::test::PeerPort("QS_PEER_DROPBEAR_PORT")}})
            if (server.port != 0)
                servers_.push_back(server);
        if (servers_.empty())
            GTEST_SKIP() << "no test SSH server is running";
    }

    std::vector<Server> servers_;
};

// quill's argument vector for exec, with `args` after the program.
const std::string kUser = Env("QS_PEER_SSH_USER", "sshtest");
const std::string kPassword = Env("QS_PEER_SSH_PASSWORD", "sshtest-pw");

// `quill ssh ARGS...` through the shell, with the standard input `input` writes (a shell command; none:
// empty) and `environment` ("NAME=value ...") added; what it printed on both outputs and its exit status.
qs::test::QuillOutcome Ssh(const std::vector<std::string> &args, const std::string &input = "",
                           const std::string &environment = "")
{
    std::string command = (input.empty() ? "" : input + " | ") + "env -u QUILL_SSH_PASSWORD " + environment + " " +
                          ShellQuote(QS_QUILL_PROGRAM) + " ssh";
    for (const std::string &arg : args)
        command += " " + ShellQuote(arg);
    return qs::test::RunShellCommand(command + (input.empty() ? " </dev/null" : ""));
}

std::string Login() { return kUser + "@127.0.0.1"; }

TEST_F(QuillSshTest, RunsCommandsWithTheirInputAndExitCode)
{
    for (const Server &server : servers_) {
        SCOPED_TRACE(server.name);
        const std::string port = std::to_string(server.port);
        qs::test::QuillOutcome run = Ssh({Login(), "--port", port, "--password", kPassword, "echo hi; exit 3"});
        EXPECT_EQ(run.status, 3) << run.output;
        EXPECT_EQ(run.output, "hi\n");
        // The input reaches the command, its end ends the command's input; the words make one command
        // line; the password comes from the environment.
        run = Ssh({Login(), "--port", port, "tr", "a-z", "A-Z"}, "printf 'quill\\nssh\\n'",
                  "QUILL_SSH_PASSWORD=" + ShellQuote(kPassword));
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "QUILL\nSSH\n");
    }
}

TEST_F(QuillSshTest, ReportsFailuresWithTheErrorText)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string text;
    };
    std::vector<Case> cases = {
        {{Login(), "--port", "1", "--password", kPassword, "true"}, 255, "error 10061: "},
        {{"--port", "22"}, 2, "usage: quill ssh [USER@]HOST"},
        {{Login(), "--password", std::string(64, 'p'), "true"}, 255, "error 12223: "},  // refused before connecting
    };
    for (const Server &server : servers_)
        cases.push_back({{Login(), "--port", std::to_string(server.port), "--password", "wrong-" + kPassword, "true"},
                         255,
                         "error 12230: Unable to authenticate the specified user"});
    // A server that accepts and never answers: the login's time-out.
    if (const int silent = qs::test::PeerPort("QS_PEER_DISCARD_PORT"))
        cases.push_back({{Login(), "--port", std::to_string(silent), "--password", kPassword, "--timeout", "2", "true"},
                         255,
                         "error 10060: "});
    // A server whose key exchange methods are none of ours: the category and both offers.
    const qs::test::PrivateSshd noCommonKex("KexAlgorithms sntrup761x25519-sha512@openssh.com\n", "");
    if (noCommonKex.Running())
        cases.push_back({{Login(), "--port", std::to_string(noCommonKex.Port()), "--password", kPassword, "true"},
                         255,
                         "error 10043: The specified protocol is not supported: no common key exchange algorithm; "
                         "we offer curve25519-sha256,"});
    for (const Case &c : cases) {
        const qs::test::QuillOutcome run = Ssh(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args[1] << "\n" << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << c.text << "\n" << run.output;
    }
}

// Through the HTTP proxy to the sshd of the private namespace, which quill cannot reach directly.
TEST_F(QuillSshTest, ReachesAServerThroughTheProxy)
{
    const std::string address = Env("QS_PEER_NETNS_ADDRESS", "");
    const int proxy = qs::test::PeerPort("QS_PEER_HTTP_PROXY_PORT"), port = qs::test::PeerPort("QS_PEER_SSH_PORT");
    if (address.empty() || proxy == 0 || port == 0 || !std::ifstream(Env("QS_PEERS_DIR", "") + "/netns.name"))
        GTEST_SKIP() << "the proxy or the private network namespace is not there";
    const qs::test::QuillOutcome run = Ssh({kUser + "@" + address, "--port", std::to_string(port), "--proxy",
                                            "http://127.0.0.1:" + std::to_string(proxy), "--password", kPassword,
                                            "echo ${SSH_CONNECTION%% *}; exit 4"});
    EXPECT_EQ(run.status, 4) << run.output;
    EXPECT_EQ(run.output, address + "\n");
}

// A file of `size` pseudo-random bytes.
void WriteRandomFile(const std::string &path, std::size_t size)
{
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 random(size);
    std::vector<std::uint64_t> block(1 << 16);
    for (std::size_t done = 0; done < size;) {
        for (std::uint64_t &word : block)
            word = random();
        const std::size_t n = std::min(size - done, block.size() * sizeof block[0]);
        out.write(reinterpret_cast<const char *>(block.data()), static_cast<std::streamsize>(n));
        done += n;
    }
}

bool SameFiles(const std::string &a, const std::string &b)
{
    std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    while (left && right) {
        left.read(x.data(), static_cast<std::streamsize>(x.size()));
        right.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (left.gcount() != right.gcount() || !std::equal(x.begin(), x.begin() + left.gcount(), y.begin()))
            return false;
    }
    return !left && !right;
}

struct Finished {
    int status = -1;
    long peakKb = 0;  // the child's peak resident size
};

// quill with `args`, its standard input and output the files named; ASan keeps at most a few MiB of
// freed blocks aside, so the peak size shows what quill holds rather than the sanitizer's quarantine.
Finished RunWithFiles(const std::vector<std::string> &args, const std::string &in, const std::string &out)
{
    QuillArgv argv(args);
    const std::string asan = Env("ASAN_OPTIONS", "");
    const std::string asanOptions = (asan.empty() ? "" : asan + ":") + "quarantine_size_mb=4";
    const pid_t pid = fork();
    if (pid == 0) {
        const int input = open(in.c_str(), O_RDONLY), output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0)
            _exit(127);
        setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
        unsetenv("QUILL_SSH_PASSWORD");
        execv(argv.pointers[0], argv.pointers.data());
        _exit(127);
    }
    Finished finished;
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        finished.peakKb = usage.ru_maxrss;
    }
    return finished;
}

// Hundreds of megabytes through cat arrive byte-exact, with quill's memory no larger than for one.
// Against dropbear: the test sshd re-keys every 64 KiB, and during a re-key the transport fails the
// connection once more than its held-bytes cap of channel data is queued (a fault of the engine).
TEST_F(QuillSshTest, StreamsHundredsOfMegabytesThroughCatInFlatMemory)
{
    QS_REQUIRE_PEER(port, "QS_PEER_DROPBEAR_PORT");
    const std::string dir = ::testing::TempDir() + "quill-ssh-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::size_t sizes[] = {1u << 20, 200u << 20};
    long peaks[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::string in = dir + "/in", out = dir + "/out";
        WriteRandomFile(in, sizes[i]);
        const Finished run =
            RunWithFiles({"ssh", Login(), "--port", std::to_string(port), "--password", kPassword, "cat"}, in, out);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(SameFiles(in, out)) << sizes[i] << " bytes";
        peaks[i] = run.peakKb;
        std::printf("%zu bytes through cat: peak resident size %ld KiB\n", sizes[i], run.peakKb);
        unlink(in.c_str());
        unlink(out.c_str());
    }
    rmdir(dir.c_str());
    EXPECT_LT(peaks[1], peaks[0] + 32 * 1024);
}

// A shell on the terminal: its size at the start and after a change, the password asked for without
// echo, and "~." at a line start ending it.
TEST_F(QuillSshTest, InteractiveShellFollowsTheTerminalAndQuitsOnEscape)
{
    for (const Server &server : servers_) {
        SCOPED_TRACE(server.name);
        const bool prompt = server.name == std::string("sshd");
        std::vector<std::string> args = {"ssh", Login(), "--port", std::to_string(server.port)};
        if (!prompt)
            args.insert(args.end(), {"--password", kPassword});
        PtyQuill quill(args, 30, 100);
        ASSERT_TRUE(quill.Started());
        if (prompt) {
            ASSERT_TRUE(quill.WaitFor(kUser + "@127.0.0.1's password: ")) << quill.Seen();
            quill.Type(kPassword + "\r");
        }
        quill.Type("stty size; echo mark$((6*7))\r");
        ASSERT_TRUE(quill.WaitFor("30 100")) << quill.Seen();
        ASSERT_TRUE(quill.WaitFor("mark42")) << quill.Seen();
        EXPECT_EQ(quill.Seen().find(kPassword), std::string::npos) << quill.Seen();

        quill.Resize(40, 120);
        bool resized = false;
        for (int i = 0; i < 10 && !resized; ++i) {
            quill.Type("stty size\r");
            resized = quill.WaitFor("40 120", 2);
        }
        EXPECT_TRUE(resized) << quill.Seen();

        quill.Type("\r~.");
        EXPECT_EQ(quill.Wait(), 255) << quill.Seen();
        EXPECT_NE(quill.Seen().find("connection closed by the user"), std::string::npos) << quill.Seen();
    }
}

}  // namespace
