// quill ssh's command line: argument vectors read as ssh reads them (host, port and user checked against
// what OpenSSH's `ssh -G` prints for the same vector, under a HOME and -F file of the test's own), the
// vectors refused before anything is sent, then the quill program against the local sshd.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/control/quill_runner.h"
#include "tests/control/temporary_directory.h"
#include "tests/core/peers.h"
#include "tests/ssh/session/login_peers.h"
#include "tests/ssh/shell_text.h"
#include "tools/quill/ssh_command_line.h"

namespace {

using qs::test::EnvOr;
using qs::test::ShellOutput;
using qs::test::ShellQuote;
using quill::SshParse;

// A Host block the vectors reach through the name "alias".
constexpr const char kConfig[] = "Host alias\n  HostName 127.0.0.9\n  Port 2207\n  User fromconfig\n";

// A vector as a line for the failure messages.
std::string Joined(const std::vector<std::string> &args)
{
    // Each argument is followed by one space, so the line keeps a trailing blank; it only labels
    // failures through SCOPED_TRACE.
    std::string line;
    for (const std::string &arg : args)
        line += arg + " ";
    return line;
}

// Each test gets a fresh temporary directory that serves as HOME and holds the -F file, so neither
// quill nor ssh reads the running user's own ssh configuration.
class QuillSshArgsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // An empty path means the directory could not be made; the config file and every HOME
        // below would then land in the wrong place.
        ASSERT_FALSE(dir_.path().empty());
        config_ = dir_.path() + "/config";
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before any case reads it.
        std::ofstream(config_) << kConfig;
        // The login name stands in for @LOCAL@, since both ssh and quill fall back to the local
        // user when neither the destination, -l nor the config names one.
        const passwd *entry = getpwuid(getuid());
        ASSERT_NE(entry, nullptr);
        localUser_ = entry->pw_name;
    }

    // "host port user" as ssh -G prints them for `args` (after -F), or what it printed when it refused.
    std::string SshDashG(const std::vector<std::string> &args) const
    {
        // env -i empties the environment and sets only HOME and PATH, so ssh -G sees the same bare
        // setting for each vector, and -F makes it read this test's config.
        std::string command =
            "env -i HOME=" + ShellQuote(dir_.path()) + " PATH=/usr/bin:/bin ssh -G -F " + ShellQuote(config_);
        for (const std::string &arg : args)
            command += " " + ShellQuote(arg);
        // Standard error is merged in, so when ssh refuses the vector its complaint is what comes
        // back; /dev/null keeps ssh from waiting on the test's input.
        const std::string printed = ShellOutput(command + " </dev/null 2>&1");
        std::string host, port, user;
        std::size_t at = 0;
        while (at < printed.size()) {
            const std::size_t end = printed.find('\n', at);
            const std::string line = printed.substr(at, end - at);
            // On the last line find gives npos, so substr takes the rest and `at` jumps to the
            // end, which ends the loop.
            at = end == std::string::npos ? printed.size() : end + 1;
            // The keys end in a space, so a prefix test on "port " matches only the keyword itself
            // and not a longer keyword that starts with the same letters.
            for (auto [key, value] : {std::pair{"hostname ", &host}, {"port ", &port}, {"user ", &user}})
                if (line.rfind(key, 0) == 0)
                    *value = line.substr(std::string(key).size());
        }
        return host.empty() ? printed : host + " " + port + " " + user;
    }

    qs::test::TemporaryDirectory dir_{"qs-quill-ssh-args"};
    std::string config_;
    std::string localUser_;
};

// The table holds the vectors that parse; @LOCAL@ in `target` is replaced by the local login name
// before comparing.
struct ParseCase {
    std::vector<std::string> args;  // after -F CONFIG
    std::string target;             // "host port user" resolved; @LOCAL@ for the local user
    std::vector<std::string> command;
    bool sshKnowsAll;  // every option is ssh's: ssh -G must print the same target
};

TEST_F(QuillSshArgsTest, ReadsVectorsAsSshDoes)
{
    // Each case pins down one precedence rule, such as -o Port=3 given before -p 4 still giving 3,
    // a URI's port losing to an earlier -p, and a Host alias's HostName, Port and User being
    // overridden by the command line.
    const ParseCase cases[] = {
        {{"-p", "2201", "u@h", "echo", "--timeout", "5"}, "h 2201 u", {"echo", "--timeout", "5"}, true},
        {{"-p2202", "-l", "a", "b@h"}, "h 2202 a", {}, true},
        {{"b@h", "-l", "a", "-p", "2203"}, "h 2203 b", {}, true},  // options right after the destination
        {{"-vTqp2204", "h", "ls", "-p", "1"}, "h 2204 @LOCAL@", {"ls", "-p", "1"}, true},
        {{"--", "h", "-p", "5"}, "h 22 @LOCAL@", {"-p", "5"}, true},
        {{"h", "--", "-p", "5"}, "h 22 @LOCAL@", {"-p", "5"}, true},
        {{"-o", "Port=3", "-p", "4", "h"}, "h 3 @LOCAL@", {}, true},  // the first setting wins
        {{"-p", "4", "-o", "Port 3", "-o", "User=o", "h"}, "h 4 o", {}, true},
        {{"ssh://u@h:2205"}, "h 2205 u", {}, true},
        {{"-p", "2206", "ssh://u@h:9/", "true"}, "h 2206 u", {"true"}, true},
        // ssh 9.2 takes no brackets in its URI; the URI form of an IPv6 address has them.
        {{"ssh://[::1]:2207"}, "::1 2207 @LOCAL@", {}, false},
        {{"alias", "uptime"}, "127.0.0.9 2207 fromconfig", {"uptime"}, true},
        {{"-p", "2208", "-l", "cli", "alias"}, "127.0.0.9 2208 cli", {}, true},
        // quill's own options, with both value forms, before and right after the destination.
        {{"--port=2209", "h", "--password", "x", "--timeout", "5", "-1", "echo", "--port", "1"},
         "h 2209 @LOCAL@",
         {"echo", "--port", "1"},
         false},
        {{"u@alias", "--port", "2210", "--strict-host-key", "--known-hosts=kh", "cmd"},
         "127.0.0.9 2210 u",
         {"cmd"},
         false},
    };
    for (const ParseCase &c : cases) {
        // The -F pair goes first, so every case resolves against this test's config file and not a
        // default one.
        std::vector<std::string> args = {"-F", config_};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(Joined(c.args));
        quill::SshCommandLine line;
        std::string message;
        // ASSERT ends the whole test on the first vector that fails to parse, because the later
        // steps would read an unfilled line.
        ASSERT_EQ(ParseSshCommandLine(args, line, message), SshParse::Ok) << message;
        EXPECT_EQ(line.command, c.command);
        qs::ssh::UserConfig config;
        std::string where;
        // A nonzero result stops the test with `where` as the message; on 0 the code below reads
        // hostName, port and user through *, relying on resolution having set all three.
        ASSERT_EQ(ResolveSshCommandLine(line, localUser_, dir_.path(), config, &where), 0u) << where;
        const std::string target = *config.hostName + " " + std::to_string(*config.port) + " " + *config.user;
        std::string expected = c.target;
        if (const std::size_t at = expected.find("@LOCAL@"); at != std::string::npos)
            expected.replace(at, 7, localUser_);
        EXPECT_EQ(target, expected);
        // ssh -G gets the case's own args, without the -F pair, because SshDashG adds its own -F;
        // the cases that carry quill-only options skip this check.
        if (c.sshKnowsAll)
            EXPECT_EQ(SshDashG(c.args), expected);
    }
    // quill's own options land where the session takes them.
    quill::SshCommandLine line;
    std::string message;
    // Mixes quill-only options with ssh's and uses both forms of -i ("-i k1" and "-ik2"), showing
    // that identity files accumulate in order and that the command starts at "ls".
    ASSERT_EQ(ParseSshCommandLine({"-i", "k1", "h", "--timeout=7", "-1", "--proxy", "http://p:1", "--fingerprint",
                                   "SHA256:f", "--strict-host-key", "-T", "-ik2", "--password=pw", "ls"},
                                  line, message),
              SshParse::Ok)
        << message;
    EXPECT_EQ(line.identityFiles, (std::vector<std::string>{"k1", "k2"}));
    EXPECT_EQ(line.timeout, 7);
    EXPECT_EQ(line.proxy, "http://p:1");
    EXPECT_EQ(line.password, "pw");
    EXPECT_EQ(line.fingerprint, "SHA256:f");
    EXPECT_TRUE(line.strictHostKey && line.ssh1 && line.noTerminal);
    EXPECT_EQ(line.command, (std::vector<std::string>{"ls"}));
}

TEST_F(QuillSshArgsTest, RefusesWhatItCannotDoBeforeConnecting)
{
    // Each case gives the parse result and exact message; sshRefuses marks vectors that ssh -G
    // also rejects, so quill refuses no less than ssh does.
    const struct {
        std::vector<std::string> args;
        SshParse result;
        std::string message;
        bool sshRefuses;  // ssh -G refuses the same vector
    } cases[] = {
        {{}, SshParse::NoDestination, "", true},
        {{"-p", "22"}, SshParse::NoDestination, "", true},
        {{"-Z", "h"}, SshParse::Refused, "quill ssh: unknown option -- Z", true},
        {{"h", "-vZ", "ls"}, SshParse::Refused, "quill ssh: unknown option -- Z", true},
        {{"--bogus=1", "h"}, SshParse::Refused, "quill ssh: unknown option --bogus", false},
        {{"--strict-host-key=yes", "h"}, SshParse::Refused, "quill ssh: unknown option --strict-host-key", false},
        {{"h", "-p"}, SshParse::Refused, "quill ssh: option requires an argument -- p", true},
        {{"h", "--port"}, SshParse::Refused, "quill ssh: option requires an argument --port", false},
        {{"-p", "0", "h"}, SshParse::BadValue, "quill ssh: bad port '0'", true},
        {{"-p", "65536", "h"}, SshParse::BadValue, "quill ssh: bad port '65536'", true},
        {{"ssh://h:x"}, SshParse::BadValue, "quill ssh: bad port 'x'", true},
        {{"--timeout", "0", "h"}, SshParse::BadValue, "quill ssh: bad time-out '0'", false},
        {{"ssh://u@"}, SshParse::BadValue, "quill ssh: bad destination 'ssh://u@'", false},
        {{"ssh://[::1:22"}, SshParse::BadValue, "quill ssh: bad destination 'ssh://[::1:22'", false},
        {{"-L", "8080:127.0.0.1:80", "h"}, SshParse::Refused, "quill ssh: -L is not supported yet", false},
        {{"h", "-R8080:127.0.0.1:80"}, SshParse::Refused, "quill ssh: -R is not supported yet", false},
        {{"-D", "1080", "h"}, SshParse::Refused, "quill ssh: -D is not supported yet", false},
        {{"-J", "jump", "h"}, SshParse::Refused, "quill ssh: -J is not supported yet", false},
        {{"-NA", "h"}, SshParse::Refused, "quill ssh: -N is not supported yet", false},
        {{"-A", "h"}, SshParse::Refused, "quill ssh: -A is not supported yet", false},
        {{"-t", "h", "top"}, SshParse::Refused, "quill ssh: -t with a command is not supported yet", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Joined(c.args));
        quill::SshCommandLine line;
        std::string message;
        // The message is compared even when it is expected to be empty, as it is for the two
        // NoDestination cases.
        EXPECT_EQ(ParseSshCommandLine(c.args, line, message), c.result);
        EXPECT_EQ(message, c.message);
        if (c.sshRefuses)
            EXPECT_EQ(SshDashG(c.args).find(" 22 "), std::string::npos);
    }
    // -t without a command is a shell's terminal, which quill asks for anyway.
    quill::SshCommandLine line;
    std::string message;
    // Only -t followed by a command is refused; this shows that the bare form still parses.
    EXPECT_EQ(ParseSshCommandLine({"-t", "h"}, line, message), SshParse::Ok) << message;
}

// The quill program with a HOME of the test's own, against the local sshd.
class QuillSshArgsServerTest : public QuillSshArgsTest {
  protected:
    void SetUp() override
    {
        QuillSshArgsTest::SetUp();
        // PeerPort is 0 when no sshd is there; the tests that need a login skip on that, while
        // refusals need no server.
        port_ = qs::test::PeerPort("QS_PEER_SSH_PORT");
    }

    // With the test user's password in the environment unless `password` is false.
    qs::test::QuillOutcome Ssh(const std::vector<std::string> &args, bool password = true) const
    {
        // env -u first drops any password the test itself inherited, so only the password added
        // here, or none when `password` is false, reaches quill.
        std::string command =
            "env -u QUILL_SSH_PASSWORD HOME=" + ShellQuote(dir_.path()) +
            (password ? " QUILL_SSH_PASSWORD=" + ShellQuote(EnvOr("QS_PEER_SSH_PASSWORD", "sshtest-pw")) : "") + " " +
            ShellQuote(QS_QUILL_PROGRAM) + " ssh";
        for (const std::string &arg : args)
            command += " " + ShellQuote(arg);
        // The standard input is /dev/null, so quill never reads the test's own input.
        return qs::test::RunShellCommand(command + " </dev/null");
    }

    int port_ = 0;
    const std::string user_ = EnvOr("QS_PEER_SSH_USER", "sshtest");
};

// Runs without checking port_, since every vector here fails before quill connects.
TEST_F(QuillSshArgsServerTest, RefusedOptionsExitWithTheUsage)
{
    const struct {
        std::vector<std::string> args;
        int status;
        std::string line;
    } cases[] = {
        {{"-Z", "127.0.0.1", "true"}, 255, "quill ssh: unknown option -- Z\n"},
        {{"-L", "1:127.0.0.1:2", "127.0.0.1", "true"}, 255, "quill ssh: -L is not supported yet\n"},
        {{"-p", "0", "127.0.0.1", "true"}, 2, "quill ssh: bad port '0'\n"},
    };
    for (const auto &c : cases) {
        const qs::test::QuillOutcome run = Ssh(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        // The output must begin with the error line, followed directly by the usage text; refused
        // options give status 255 and a bad value gives 2.
        EXPECT_EQ(run.output.rfind(c.line + "usage: quill ssh", 0), 0u) << run.output;
    }
}

TEST_F(QuillSshArgsServerTest, LogsInAsTheCommandLineAndConfigSay)
{
    if (port_ == 0)
        GTEST_SKIP() << "no sshd is running";
    const std::string port = std::to_string(port_);
    // A second config file, named by -F in one case, that carries the real port and user so that
    // the bare name "server" logs in.
    std::ofstream(dir_.path() + "/server")
        << "Host server\n  HostName 127.0.0.1\n  Port " << port << "\n  User " << user_ << "\n";
    const struct {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"-p", port, user_ + "@127.0.0.1", "echo", "--timeout", "5"}, "--timeout 5\n"},
        {{"ssh://" + user_ + "@127.0.0.1:" + port, "echo", "uri"}, "uri\n"},
        {{"-F", dir_.path() + "/server", "server", "echo", "config"}, "config\n"},
        {{"-o", "Port=" + port, "-l", user_, "127.0.0.1", "--", "echo", "-p", "1"}, "-p 1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        const qs::test::QuillOutcome run = Ssh(c.args);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, c.output);
    }
}

// The first of the config's IdentityFile lines that is there logs in, with no password to fall back on.
TEST_F(QuillSshArgsServerTest, LogsInWithTheConfigsIdentityFile)
{
    std::string why;
    const std::vector<qs::test::LoginKey> keys = qs::test::LoginKeys(why);
    if (port_ == 0 || keys.empty())
        GTEST_SKIP() << "no sshd or key files: " << why;
    // ~/missing_key names a file that is never written under the test's HOME, so a login only
    // succeeds if quill moves on to the next IdentityFile.
    std::ofstream(dir_.path() + "/keyed") << "Host keyed\n  HostName 127.0.0.1\n  IdentityFile ~/missing_key\n"
                                          << "  IdentityFile " << keys[0].file << "\n";
    const qs::test::QuillOutcome run =
        Ssh({"-F", dir_.path() + "/keyed", "-p", std::to_string(port_), "-l", user_, "keyed", "echo", "key"}, false);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "key\n");
}

// The config's trust keywords become quill's own trust options; without them quill's default is unchanged.
TEST_F(QuillSshArgsServerTest, ConfigTrustKeywordsBecomeTheTrustOptions)
{
    if (port_ == 0)
        GTEST_SKIP() << "no sshd is running";
    const std::string port = std::to_string(port_);
    const std::string key = dir_.path() + "/other";
    // A fresh key pair that is not the server's, used only to fill a known-hosts entry that must
    // not match.
    ShellOutput("ssh-keygen -q -t ed25519 -N '' -f " + ShellQuote(key) + " </dev/null >/dev/null 2>&1");
    const std::string changed = dir_.path() + "/changed_hosts";
    // The entry uses the bracketed "[host]:port" form for a non-default port and pairs it with the
    // wrong key, so the server's real key counts as changed.
    std::ofstream(changed) << "[127.0.0.1]:" << port << " " << qs::test::FileText(key + ".pub");
    // With an empty HOME there is no known-hosts file, so the default trusts the new key; "yes"
    // refuses an unknown key (12108), a mismatching entry gives 12107, and /dev/null stands for no
    // file at all.
    const struct {
        std::vector<std::string> options;
        int status;
        std::string output;
    } cases[] = {
        {{}, 0, "trusted\n"},
        {{"-o", "StrictHostKeyChecking=yes"}, 255, "error 12108: "},
        {{"-o", "StrictHostKeyChecking=accept-new"}, 0, "trusted\n"},
        {{"-o", "UserKnownHostsFile=" + changed}, 255, "error 12107: "},
        {{"-o", "UserKnownHostsFile=/dev/null"}, 0, "trusted\n"},  // ssh's "no file"
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-p", port, user_ + "@127.0.0.1", "echo", "trusted"});
        SCOPED_TRACE(c.output);
        const qs::test::QuillOutcome run = Ssh(args);
        EXPECT_EQ(run.status, c.status) << run.output;
        // Only the start of the output is compared, because the error text after the code names
        // the key and host.
        EXPECT_EQ(run.output.rfind(c.output, 0), 0u) << run.output;
    }
}

}  // namespace
