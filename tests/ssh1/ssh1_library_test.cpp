// SSH-1 through the session library: the protocol chosen from the preference and the server's version,
// a command with its output, exit code and security record, and the host-key settings applied to an
// SSH-1 server's key.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core/error/last_error.h"
#include "ssh/session/ssh_library.h"
#include "ssh/session/ssh_session.h"
#include "tests/control/library_session_test.h"
#include "tests/core/peers.h"
#include "tests/ssh/session/execute_outcome.h"
#include "tests/ssh1/ssh1_server.h"

namespace qs::ssh {
namespace {

using v1::test::kPassword;
using v1::test::kUser;
using v1::test::Ssh1Server;

using Outcome = qs::test::ExecuteOutcome;

// Runs one command through the session library with the given protocol mask; naming a known-hosts
// file also asks for strict host-key checking.
Outcome Execute(int port, std::uint32_t protocols, const char *fingerprint = "", const std::string &knownHosts = "")
{
    SshSecurityOptions security{};
    security.common.size = sizeof security;
    security.common.protocols = protocols;
    security.hostFingerprint = fingerprint;
    security.knownHostsFile = knownHosts.c_str();
    // Strict checking is asked for only when a known-hosts file is named.
    security.hostKeyFlags = knownHosts.empty() ? 0 : sshHostKeyStrict;
    return qs::test::ExecuteCommand(port, kUser, kPassword, "echo ssh1-ok; exit 4", security);
}

class Ssh1LibraryTest : public test::LibrarySessionTest<TheSshLibrary> {
  protected:
    // Each test gets a fresh server that offers only triple DES.
    Ssh1Server server_{{"--ciphers", "3des"}};
};

TEST_F(Ssh1LibraryTest, PreferenceChoosesTheProtocol)
{
    // A zero protocol mask leaves the choice open, and the first case expects it to land on SSH-1
    // against this server.
    struct Case {
        const char *name;
        std::uint32_t protocols;
        std::uint32_t error;  // 0: the command runs
    };
    const Case cases[] = {
        {"default: SSH-1 when the server has nothing newer", 0, 0},
        {"SSH-1 only", qsProtocolSSH1, 0},
        {"SSH-2 only refuses an SSH-1 server", qsProtocolSSH2, qsErrorInvalidProtocolVersion},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Execute(server_.port(), c.protocols);
        EXPECT_EQ(outcome.error, c.error);
        // Output and exit code are checked only in cases where the command is expected to run.
        if (c.error == 0) {
            EXPECT_EQ(outcome.exitCode, 4);
            EXPECT_EQ(outcome.output, "ssh1-ok\r\n");
        }
    }
}

TEST_F(Ssh1LibraryTest, SshOneOnlyRefusesAnSshTwoServer)
{
    // This needs a separately started SSH-2 server whose port comes from the environment; without
    // one the test is skipped.
    const int port = test::PeerPort("QS_PEER_SSH_PORT");
    if (port == 0)
        GTEST_SKIP() << "QS_PEER_SSH_PORT is not set: the local test servers are not running";
    EXPECT_EQ(Execute(port, qsProtocolSSH1).error, qsErrorInvalidProtocolVersion);
}

TEST_F(Ssh1LibraryTest, ExpectedFingerprintOfAnotherKeyIsRefused)
{
    // The fingerprint cannot match the server's key, so the command must not run and no output
    // appears.
    const Outcome outcome = Execute(server_.port(), qsProtocolSSH1, "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    EXPECT_EQ(outcome.error, qsErrorHostKeyChanged);
    EXPECT_EQ(outcome.output, "");
}

TEST_F(Ssh1LibraryTest, KnownHostsSsh1LinesVouchForTheKeyOrRefuseAnother)
{
    const std::string line = v1::test::Ssh1ClientKnownHostsLine(server_.port());
    if (line.empty())
        GTEST_SKIP() << "Debian's ssh1 client is not installed";
    std::string other = line;
    // Changing the last digit of the modulus names a different key under the same host entry.
    other.back() = other.back() == '1' ? '3' : '1';  // another modulus for the same host
    // The process id keeps concurrent test runs from sharing one file.
    const std::string file = ::testing::TempDir() + "ssh1-known-hosts-" + std::to_string(getpid());
    struct Case {
        const char *name;
        std::string text;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"the line the ssh1 client wrote, under strict checking", line + "\n", 0},
        {"the same host with another key", other + "\n", qsErrorHostKeyChanged},
        {"nothing about this host, under strict checking", "other.test 1024 35 12345\n", qsErrorHostKeyUnknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file is rewritten for each case, so each run sees only that case's line.
        std::ofstream(file) << c.text;
        EXPECT_EQ(Execute(server_.port(), qsProtocolSSH1, "", file).error, c.error);
    }
    std::remove(file.c_str());
}

TEST_F(Ssh1LibraryTest, SessionReportsTripleDesAndTheExitCode)
{
    SshConnectOptions co{};
    co.size = sizeof co;
    // The command is copied into the fixed-size command field of the connect options.
    std::strcpy(co.command, "cat; exit 5");
    SecurityOptions security{};
    security.size = sizeof security;
    security.protocols = qsProtocolSSH1;
    const ClientHandle handle = SshConnect("127.0.0.1", server_.port(), kUser, kPassword, 20, sshOptionCommand, &co,
                                           &security, nullptr, 0);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    SecurityInfo info{};
    info.size = sizeof info;
    ASSERT_EQ(SshGetSecurityInfo(handle, &info), 1);
    EXPECT_EQ(info.protocol, qsProtocolSSH1);
    // Triple DES is reported with strength 168, and the issuer field carries the host key's type
    // and size.
    EXPECT_EQ(info.cipher, qsCipherDES3);
    EXPECT_EQ(info.cipherStrength, 168u);
    ASSERT_NE(info.issuer, nullptr);
    EXPECT_STREQ(info.issuer, "ssh-rsa 2048");

    const std::string input(1500, 'x');  // three stdin pieces
    ASSERT_EQ(SshWrite(handle, input.data(), static_cast<int>(input.size())), static_cast<int>(input.size()));
    ASSERT_EQ(SshControl(handle, 3), 0);  // end of file
    std::string output;
    char buffer[4096];
    // Reads until SshRead returns zero or less; cat echoes its input, so the collected output must
    // equal the input exactly.
    for (int n; (n = SshRead(handle, buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    EXPECT_EQ(output, input);
    // The exit code set by exit 5 is still readable after the output has been drained.
    EXPECT_EQ(SshGetExitCode(handle), 5);
    SshDisconnect(handle);
}

}  // namespace
}  // namespace qs::ssh
