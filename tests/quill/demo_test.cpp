// quill demo against the running test servers: every component it drives shows its result, and none of
// its steps fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/control/quill_runner.h"

namespace qs::test {
namespace {

// The test needs both port variables set, and skips rather than fails when either is missing, so
// it runs only beside the local servers.
TEST(QuillDemoTest, EveryStepShowsItsResult)
{
    if (std::getenv("QS_PEER_TIME_PORT") == nullptr || std::getenv("QS_PEER_SSH_PORT") == nullptr)
        GTEST_SKIP() << "the local test servers are not running";
    // mkdtemp replaces the six X characters in place, which is why the template is a writable
    // array and not a pointer to a literal.
    char dir[] = "/tmp/qs-quill-demo-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The registry lives in a fresh directory, so registrations made by the demo stay out of any
    // other run's registry.
    const QuillOutcome run = RunQuillProgram(std::string(dir) + "/registry", {"demo"});
    // The directory goes as soon as the child has finished, since nothing below reads it.
    std::filesystem::remove_all(dir);
    const std::string &out = run.output;
    EXPECT_EQ(run.status, 0) << out;
    const char *user = std::getenv("QS_PEER_SSH_USER");
    // The user name falls back to sshtest when QS_PEER_SSH_USER is unset; the expected text has CR
    // LF written as the escapes \r\n inside quotes, then an ExitCode line of 3.
    EXPECT_NE(out.find(std::string(" = \"hello from ") + (user ? user : "sshtest") + "\\r\\n\"\nExitCode = 3\n"),
              std::string::npos)
        << out;
    // Each fragment only has to appear somewhere in the output; the order of steps is not checked.
    for (const char *shown : {"LastError = 0\n", "10 first.example.test\n", "HostAddress = \"127.0.0.13\"\n",
                              "Name: Finger Test User", "Domain Name: EXAMPLE.TEST", "SERVICE_ACCEPT ssh-userauth\n",
                              "plain bold reverse\n", "9  Every byte value  ", " 00 01 02 03 04 05 06 07",
                              " via rsh\n", "and its error output\n"})
        EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
    // The absence check covers the whole output, so that text from any single step fails the test.
    EXPECT_EQ(out.find("(exit status"), std::string::npos) << out;
}

}  // namespace
}  // namespace qs::test
