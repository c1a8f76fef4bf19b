// quill as a command-line tool: the help of every subcommand of the table (quill --help, quill help
// NAME, NAME --help and the manual page say the same), --version, and the exit statuses and streams of
// usage errors and failures.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/control/temporary_directory.h"
#include "tests/quill/child_process.h"

namespace qs::test {
namespace {

class QuillCli : public ::testing::Test {
  protected:
    ChildOutcome Quill(std::vector<std::string> args)
    {
        args.insert(args.begin(), QS_QUILL_PROGRAM);
        return RunChild(args, {"QS_REGISTRY=" + directory_.path() + "/registry"}, Stream::Pipe);
    }

    // The subcommands as quill --help lists them ("  quill NAME ..." under "Commands:").
    std::set<std::string> Listed()
    {
        std::set<std::string> names;
        std::istringstream in(Quill({"--help"}).output);
        std::string line;
        bool commands = false;
        while (std::getline(in, line)) {
            if (line == "Commands:")
                commands = true;
            else if (line.empty())
                commands = false;
            else if (commands && line.rfind("  quill ", 0) == 0)
                names.insert(line.substr(8, line.find(' ', 8) - 8));
        }
        return names;
    }

  private:
    TemporaryDirectory directory_{"qs-quill-cli"};
};

TEST_F(QuillCli, EverySubcommandHasItsHelpEverywhere)
{
    const std::set<std::string> names = Listed();
    ASSERT_GE(names.size(), 10u);
    const ChildOutcome manual = Quill({"help", "--man"});
    ASSERT_EQ(manual.status, 0) << manual.error;
    std::set<std::string> inManual;
    std::istringstream in(manual.output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SS ", 0) == 0)
            inManual.insert(line.substr(4));
    }
    std::set<std::string> expected;
    for (const std::string &name : names) {  // roff writes hyphens as \-
        std::string escaped;
        for (const char c : name)
            escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        expected.insert(escaped);
    }
    EXPECT_EQ(inManual, expected);

    for (const std::string &name : names) {
        const ChildOutcome help = Quill({"help", name});
        EXPECT_EQ(help.status, 0) << name;
        const std::string usage = "usage: quill " + name;
        EXPECT_EQ(help.output.rfind(usage, 0), 0u) << help.output;
        EXPECT_NE(std::string(" \n").find(help.output[usage.size()]), std::string::npos) << help.output;
        // Below the usage, a description of its own.
        const std::size_t text = help.output.find("\n\n");
        ASSERT_NE(text, std::string::npos) << help.output;
        EXPECT_GT(help.output.find("\nExit status:") - text, 40u) << help.output;
        EXPECT_TRUE(help.error.empty()) << help.error;
        EXPECT_EQ(Quill({name, "--help"}).output, help.output) << name;
    }
}

TEST_F(QuillCli, VersionIsTheProjects)
{
    const ChildOutcome run = Quill({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "quill " QS_PROJECT_VERSION "\n");
}

// A usage error leaves 2 with the usage on standard error and nothing on standard output.
TEST_F(QuillCli, UsageErrorsLeaveTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"no-such-command"},
        {"help", "no-such-command"},
        {"time"},
        {"time", "127.0.0.1", "--port", "seventy"},
        {"gopher", "gopher://127.0.0.1:99999/"},
        {"dns", "A"},
        {"news", "nntp://127.0.0.1", "over"},
        {"news", "nntps://127.0.0.1", "--starttls", "groups"},
        {"mail", "imap://127.0.0.1", "list"},
        {"mail", "imap://u@127.0.0.1", "fetch", "INBOX"},
        {"ssh"},
        {"ssh", "127.0.0.1", "--timeout", "0"},
        {"ssh-probe"},
        {"rsh", "127.0.0.1", "true"},
        {"rlogin", "u@127.0.0.1", "extra"},
        {"term", "--cols", "80"},
        {"finger"},
        {"whois", "q", "--type", "nonsense"},
        {"members"},
        {"do"},
        {"register"},
        {"reference"},
    };
    for (const auto &args : cases) {
        std::string shown;
        for (const std::string &arg : args)
            shown += arg + " ";
        const ChildOutcome run = Quill(args);
        EXPECT_EQ(run.status, 2) << shown << "\n" << run.error;
        EXPECT_TRUE(run.output.empty()) << shown << "\n" << run.output;
        EXPECT_NE(run.error.find("usage: quill "), std::string::npos) << shown << "\n" << run.error;
    }
}

// A failure leaves 1 (255 for the remote-command subcommands) with the reason on standard error.
TEST_F(QuillCli, FailuresLeaveOneWithTheReasonOnStandardError)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *reason;
    };
    // Port 1 of the loopback address: nothing listens there, so the connection is refused at once.
    const Case cases[] = {
        {{"gopher", "gopher://127.0.0.1:1/"}, 1, "error 10061: "},
        {{"news", "nntp://127.0.0.1:1", "groups"}, 1, "error 10061: "},
        {{"mail", "imap://u@127.0.0.1:1", "list", "--password", "p"}, 1, "error 10061: "},
        {{"ssh", "u@127.0.0.1", "--port", "1", "--password", "p", "true"}, 255, "error 10061: "},
        {{"members", "No.Such.Control"}, 1, "(No.Such.Control)"},
        {{"register", "/nonexistent/module.so"}, 1, "(/nonexistent/module.so)"},
        {{"term", "--render", "/nonexistent/stream"}, 1, "/nonexistent/stream"},
    };
    for (const Case &c : cases) {
        const ChildOutcome run = Quill(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << "\n" << run.error;
        EXPECT_TRUE(run.output.empty()) << c.args[0] << "\n" << run.output;
        EXPECT_NE(run.error.find(c.reason), std::string::npos) << c.args[0] << "\n" << run.error;
    }
}

}  // namespace
}  // namespace qs::test
