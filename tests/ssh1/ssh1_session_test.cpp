// The SSH-1 client against the scripted SSH-1 server (which Debian's ssh1 client also accepts): each
// cipher, the refused password, exit status, a shell on a terminal, long standard input, a server that
// hangs up during the login, and a byte flipped in flight.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "core/error/error_codes.h"
#include "ssh/ssh1/known_host_v1.h"
#include "tests/ssh1/ssh1_driver.h"
#include "tests/ssh1/ssh1_server.h"

namespace qs::ssh::v1::test {
namespace {

ClientOptions Options(std::string command, bool terminal = false)
{
    ClientOptions options;
    options.user = kUser;
    options.password = kPassword;
    options.command = std::move(command);
    options.terminal = terminal;
    return options;
}

struct CipherCase {
    const char *offered;
    CipherType expected;
};

class Ssh1CipherTest : public ::testing::TestWithParam<CipherCase> {};

TEST_P(Ssh1CipherTest, RunsCommandWithExitStatusAndBothStreams)
{
    Ssh1Server server({"--ciphers", GetParam().offered});
    const RunResult result = RunSsh1(server.port(), Options("echo out; echo err >&2; exit 7"));
    EXPECT_EQ(result.error, 0u);
    ASSERT_NE(result.cipher, nullptr);
    EXPECT_EQ(result.cipher->type, GetParam().expected);
    EXPECT_EQ(result.stdoutText, "out\n");
    EXPECT_EQ(result.stderrText, "err\n");
    EXPECT_EQ(result.exitStatus, 7);
}

// All three offered: Blowfish is preferred, then triple DES.
INSTANTIATE_TEST_SUITE_P(Ciphers, Ssh1CipherTest,
                         ::testing::Values(CipherCase{"des,3des,blowfish", CipherType::Blowfish},
                                           CipherCase{"des,3des", CipherType::TripleDes},
                                           CipherCase{"des", CipherType::Des}),
                         [](const auto &info) { return "type" + std::to_string(static_cast<int>(info.param.expected)); });

class Ssh1SessionTest : public ::testing::Test {
  protected:
    Ssh1Server server_;
};

TEST(Ssh1LoginTest, WrongPasswordFailsAfterOneAttempt)
{
    // The server allows three attempts and logs each password it gets.
    const std::string log = ::testing::TempDir() + "ssh1-attempts-" + std::to_string(getpid());
    std::remove(log.c_str());
    {
        Ssh1Server server({"--attempts-log", log});
        ClientOptions options = Options("true");
        options.password = "not-the-password";
        const RunResult result = RunSsh1(server.port(), options);
        EXPECT_EQ(result.error, MakeErrorCode(qsErrorAuthenticationFailed));
        EXPECT_EQ(result.exitStatus, -1);
    }
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "password\n");
    std::remove(log.c_str());
}

// A server or host key below 1024 bits is refused before the session key goes out, so nothing of the
// password can follow: the server (which logs every password it gets) gets none.
TEST(Ssh1LoginTest, WeakKeysAreRefusedBeforeAnythingIsSent)
{
    struct Case {
        const char *serverBits;
        const char *hostBits;
    };
    for (const Case &c : {Case{"512", "2048"}, Case{"1024", "768"}}) {
        SCOPED_TRACE(std::string("server key ") + c.serverBits + ", host key " + c.hostBits);
        const std::string log = ::testing::TempDir() + "ssh1-weak-" + std::to_string(getpid());
        std::remove(log.c_str());
        {
            Ssh1Server server({"--attempts-log", log, "--server-key-bits", c.serverBits, "--host-key-bits", c.hostBits});
            const RunResult result = RunSsh1(server.port(), Options("true"));
            EXPECT_EQ(result.error, MakeErrorCode(qsErrorSecurityContext));
        }
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "");
        std::remove(log.c_str());
    }
}

TEST_F(Ssh1SessionTest, StandardInputLongerThanOnePieceArrivesWhole)
{
    std::string input;
    for (int i = 0; input.size() < 5000; ++i)
        input += std::to_string(i) + "\n";
    const RunResult result = RunSsh1(server_.port(), Options("wc -c; md5sum"), input);
    ASSERT_EQ(result.error, 0u);
    EXPECT_EQ(result.stdoutText.substr(0, result.stdoutText.find('\n')), std::to_string(input.size()));
}

TEST_F(Ssh1SessionTest, ShellOnTerminal)
{
    const RunResult result = RunSsh1(server_.port(), Options("", true), "tty; exit 3\n", false);
    ASSERT_EQ(result.error, 0u);
    EXPECT_NE(result.stdoutText.find("/dev/pts/"), std::string::npos) << result.stdoutText;
    EXPECT_EQ(result.exitStatus, 3);
}

TEST_F(Ssh1SessionTest, PasswordWithoutIgnorePacketsIsPaddedAndAccepted)
{
    ClientOptions options = Options("echo ok");
    options.bugs = 0x01;  // the server cannot take IGNORE packets
    const RunResult result = RunSsh1(server_.port(), options);
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(result.stdoutText, "ok\n");
}

TEST_F(Ssh1SessionTest, RefusedHostKeyEndsBeforeTheSessionKey)
{
    ClientOptions options = Options("true");
    int asked = 0;
    options.checkHostKey = [&](ByteView) {
        ++asked;
        return MakeErrorCode(qsErrorHostKeyChanged);
    };
    const RunResult result = RunSsh1(server_.port(), options);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(result.error, MakeErrorCode(qsErrorHostKeyChanged));
}

class Ssh1HangupTest : public ::testing::TestWithParam<const char *> {};

TEST_P(Ssh1HangupTest, ServerClosingDuringLoginIsAnError)
{
    Ssh1Server server({"--hangup-after", GetParam()});
    const RunResult result = RunSsh1(server.port(), Options("true"), "", true, 10000);
    EXPECT_EQ(result.error, MakeErrorCode(qsErrorConnectionClosed));
}

INSTANTIATE_TEST_SUITE_P(Steps, Ssh1HangupTest, ::testing::Values("public-key", "session-key", "user"),
                         [](const auto &info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(Ssh1IntegrityTest, FlippedByteEndsTheConnectionWithAnError)
{
    Ssh1Server server;
    // Byte 6 of the body: inside the padding or the type, never the length field, so the CRC (or the
    // attack detector) must catch it.
    FlippingRelay relay(server.port(), 6);
    const RunResult result = RunSsh1(relay.port(), Options("echo never"), "", true, 10000);
    EXPECT_TRUE(relay.flipped());
    EXPECT_EQ(result.error, MakeErrorCode(qsErrorSecurityDecryption));
    EXPECT_EQ(result.stdoutText, "");
}

TEST(Ssh1KnownHostsTest, LineWrittenByDebiansSsh1ClientNamesTheKeyOurClientSees)
{
    Ssh1Server server({"--ciphers", "3des"});
    const std::string line = Ssh1ClientKnownHostsLine(server.port());
    if (line.empty())
        GTEST_SKIP() << "Debian's ssh1 client is not installed";
    std::istringstream in(line);
    std::string hosts, bits, exponent, modulus;
    ASSERT_TRUE(in >> hosts >> bits >> exponent >> modulus) << line;
    EXPECT_EQ(hosts, "[127.0.0.1]:" + std::to_string(server.port()));
    std::vector<std::uint8_t> recorded;
    ASSERT_TRUE(Ssh1KnownHostBlob(bits, exponent, modulus, recorded));

    std::vector<std::uint8_t> seen;
    ClientOptions options = Options("true");
    options.checkHostKey = [&](ByteView blob) {
        seen.assign(blob.begin(), blob.end());
        return ErrorCode{0};
    };
    EXPECT_EQ(RunSsh1(server.port(), options).error, 0u);
    EXPECT_EQ(seen, recorded);
    // Numbers that are not decimal, or a bit count above the modulus, make no key.
    EXPECT_FALSE(Ssh1KnownHostBlob(bits, exponent, modulus + "x", recorded));
    EXPECT_FALSE(Ssh1KnownHostBlob("99999", exponent, modulus, recorded));
}

}  // namespace
}  // namespace qs::ssh::v1::test
