// Logging in to real servers through the session library: every key type and file format against the
// legacy sshd, the stock sshd and dropbear; keyboard-interactive and partial success ("publickey,password")
// against sshd instances of the test's own; and host-key trust, where a refused key must stop the client
// before the server sees any authentication request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/error/last_error.h"
#include "platform/base/memory.h"
#include "ssh/session/ssh_library.h"
#include "tests/core/peers.h"
#include "tests/ssh/session/execute_outcome.h"
#include "tests/ssh/session/login_peers.h"

namespace qs::ssh {
namespace {

using qs::test::LoginKey;
using qs::test::PrivateSshd;
using qs::test::EnvOr;
using qs::test::ShellOutput;

// Read once, when the program starts; the fallbacks are the peers' test account.
const std::string kUser = EnvOr("QS_PEER_SSH_USER", "sshtest");
const std::string kPassword = EnvOr("QS_PEER_SSH_PASSWORD", "sshtest-pw");

// Each field maps to one SshSecurityOptions field or one SshExecute argument in Execute. The
// pointers handed over borrow from the Login, which must live until the call returns.
struct Login {
    std::string user = kUser;
    std::string password;
    std::string keyFile, passphrase;
    std::string knownHosts, fingerprint;
    bool strict = false;
    int (*verify)(void *, const char *, const char *, int) = nullptr;
    void *context = nullptr;
};

using Outcome = qs::test::ExecuteOutcome;

// Runs `echo login-ok` through SshExecute with the login's settings.
Outcome Execute(int port, const Login &login)
{
    SshSecurityOptions security{};
    // The size recorded in common is that of the whole SshSecurityOptions, not of common alone.
    security.common.size = sizeof security;
    security.common.certificateName = login.keyFile.c_str();
    security.common.pfxPassword = login.passphrase.c_str();
    security.knownHostsFile = login.knownHosts.c_str();
    security.hostFingerprint = login.fingerprint.c_str();
    // strict turns into sshHostKeyStrict, the only host-key flag these tests set.
    security.hostKeyFlags = login.strict ? sshHostKeyStrict : 0;
    security.verifyHostKey = login.verify;
    security.verifyContext = login.context;
    return qs::test::ExecuteCommand(port, login.user.c_str(), login.password.c_str(), "echo login-ok", security);
}

class SshLoginTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (qs::test::PeerPort("QS_PEER_SSH_PORT") == 0)
            GTEST_SKIP() << "QS_PEER_SSH_PORT is not set: the local test servers are not running";
        // SshInitialize must return 1 before any session call. TearDown uninitializes only when
        // the test was not skipped, which matches the skip happening before the initialize call.
        ASSERT_EQ(SshInitialize(nullptr, nullptr), 1);
    }
    void TearDown() override
    {
        if (!IsSkipped())
            SshUninitialize();
    }
};

TEST_F(SshLoginTest, EveryKeyTypeLogsInToEachServer)
{
    std::string why;
    const std::vector<LoginKey> keys = qs::test::LoginKeys(why);
    if (keys.empty())
        GTEST_SKIP() << why;
    // Each of the nine keys is tried against all three servers. A missing port is recorded as a
    // failure, and the other servers still run.
    for (const char *server : {"QS_PEER_SSH_PORT", "QS_PEER_SSH_STOCK_PORT", "QS_PEER_DROPBEAR_PORT"}) {
        const int port = qs::test::PeerPort(server);
        if (port == 0) {
            ADD_FAILURE() << server << " is not set";
            continue;
        }
        for (const LoginKey &key : keys) {
            SCOPED_TRACE(std::string(server) + " " + key.name);
            Login login;
            login.keyFile = key.file;
            login.passphrase = key.passphrase;
            const Outcome outcome = Execute(port, login);
            EXPECT_EQ(outcome.exitCode, 0) << std::hex << outcome.error;
            // The command's output comes back with CRLF line ends.
            EXPECT_EQ(outcome.output, "login-ok\r\n");
        }
    }
}

TEST_F(SshLoginTest, PassphraseMayComeFromThePasswordAndAWrongOneFailsBeforeConnecting)
{
    std::string why;
    const std::vector<LoginKey> keys = qs::test::LoginKeys(why);
    if (keys.empty())
        GTEST_SKIP() << why;
    // The index relies on the order of kKeySpecs.
    const LoginKey &key = keys[7];  // ed25519_passphrase
    ASSERT_FALSE(key.passphrase.empty());
    Login login;
    login.keyFile = key.file;
    // The passphrase field stays empty and the passphrase goes in as the password, which the first
    // call expects the library to use to open the key. A wrong one must give
    // qsErrorPrivateKeyPassphrase.
    login.password = key.passphrase;
    EXPECT_EQ(Execute(qs::test::PeerPort("QS_PEER_SSH_STOCK_PORT"), login).exitCode, 0);
    login.password = "not the pass phrase";
    EXPECT_EQ(Execute(qs::test::PeerPort("QS_PEER_SSH_STOCK_PORT"), login).error, qsErrorPrivateKeyPassphrase);
}

TEST_F(SshLoginTest, KeyboardInteractiveAnswersWithThePasswordOnce)
{
    // This sshd refuses plain password logins but allows keyboard-interactive. So a success, and
    // the log line naming that method, show the password was used as the prompt's answer.
    PrivateSshd sshd("PasswordAuthentication no\nKbdInteractiveAuthentication yes", "");
    ASSERT_TRUE(sshd.Running());
    Login login;
    login.password = kPassword;
    const Outcome ok = Execute(sshd.Port(), login);
    EXPECT_EQ(ok.exitCode, 0) << std::hex << ok.error;
    EXPECT_NE(sshd.Log().find("Accepted keyboard-interactive/pam for " + kUser), std::string::npos) << sshd.Log();
    login.password = "wrong-password";
    EXPECT_EQ(Execute(sshd.Port(), login).error, qsErrorAuthenticationFailed);
}

TEST_F(SshLoginTest, PartialSuccessGoesFromTheKeyToThePassword)
{
    std::string why;
    const std::vector<LoginKey> keys = qs::test::LoginKeys(why);
    if (keys.empty())
        GTEST_SKIP() << why;
    // AuthenticationMethods publickey,password requires the key first and then the password. The
    // log must show a partial publickey success followed by an accepted password, and the key
    // alone or the password alone must fail.
    PrivateSshd sshd("AuthenticationMethods publickey,password", qs::test::FileText(keys[0].file + ".pub"));
    ASSERT_TRUE(sshd.Running());
    Login both;
    both.keyFile = keys[0].file;
    both.password = kPassword;
    const Outcome ok = Execute(sshd.Port(), both);
    EXPECT_EQ(ok.exitCode, 0) << std::hex << ok.error;
    const std::string log = sshd.Log();
    EXPECT_NE(log.find("Partial publickey for " + kUser), std::string::npos) << log;
    EXPECT_NE(log.find("Accepted password for " + kUser), std::string::npos) << log;
    Login keyOnly = both, passwordOnly = both;
    keyOnly.password.clear();
    passwordOnly.keyFile.clear();
    EXPECT_EQ(Execute(sshd.Port(), keyOnly).error, qsErrorAuthenticationFailed);
    EXPECT_EQ(Execute(sshd.Port(), passwordOnly).error, qsErrorAuthenticationFailed);
}

Login Trusting(const std::string &user, const std::string &password, const std::string &knownHosts,
               const std::string &fingerprint, bool strict, int (*verify)(void *, const char *, const char *, int) = nullptr,
               void *context = nullptr)
{
    Login login;
    login.user = user;
    login.password = password;
    login.knownHosts = knownHosts;
    login.fingerprint = fingerprint;
    login.strict = strict;
    login.verify = verify;
    login.context = context;
    return login;
}

struct Seen {
    std::string type, fingerprint;
    int answer = 0;
};

// Records the key type and the fingerprint that the library reports, and returns seen->answer.
// That answer is left at 0 in the test below, where the verifier-refuses case expects
// qsErrorHostKeyRefused. The last argument is ignored.
int Verify(void *context, const char *type, const char *fingerprint, int)
{
    auto *seen = static_cast<Seen *>(context);
    seen->type = type;
    seen->fingerprint = fingerprint;
    return seen->answer;
}

// Each refusal uses a user name of its own: sshd logs every name that asks to authenticate, so its absence
// from the log shows the client stopped before. A wrong password shows that the log would have it.
TEST_F(SshLoginTest, HostKeyTrustDecidesBeforeAnyAuthenticationRequest)
{
    // With no extra config and no authorized keys, this sshd takes only passwords.
    PrivateSshd sshd("", "");
    ASSERT_TRUE(sshd.Running());
    const std::string dir = sshd.State();
    const std::string name = "[127.0.0.1]:" + std::to_string(sshd.Port());
    const std::string known = dir + "/known", hashed = dir + "/hashed", changed = dir + "/changed";
    std::ofstream(known) << ShellOutput("for f in " + dir + "/ssh_host_*_key.pub; do printf '" + name +
                                        " '; cut -d' ' -f1,2 $f; done");
    std::ofstream(hashed) << qs::test::FileText(known);
    ASSERT_EQ(std::system(("ssh-keygen -q -H -f " + hashed + " >/dev/null 2>&1").c_str()), 0);
    std::ofstream(changed) << ShellOutput("ssh-keygen -q -t ed25519 -N '' -f " + dir + "/other >/dev/null && printf '" +
                                          name + " ' && cut -d' ' -f1,2 " + dir + "/other.pub");

    // Only the verifier-refuses case passes `seen` to the library, so only that case fills it.
    Seen seen;
    // known and hashed must log in under strict checking. Each of changed, unknown-strict,
    // other-fingerprint and verifier-refuses must stop with its own host-key error. wrong-password
    // passes the trust check and fails only at authentication.
    const struct {
        const char *name;
        Login login;
        std::uint32_t error;
    } cases[] = {
        {"known", Trusting(kUser, kPassword, known, "", true), 0},
        {"hashed", Trusting(kUser, kPassword, hashed, "", true), 0},
        {"changed", Trusting("trust-changed", kPassword, changed, "", false), qsErrorHostKeyChanged},
        {"unknown-strict", Trusting("trust-unknown", kPassword, "", "", true), qsErrorHostKeyUnknown},
        {"other-fingerprint",
         Trusting("trust-fingerprint", kPassword, "", "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false),
         qsErrorHostKeyChanged},
        {"verifier-refuses", Trusting("trust-verifier", kPassword, "", "", false, Verify, &seen), qsErrorHostKeyRefused},
        {"wrong-password", Trusting("trust-control", "wrong", known, "", true), qsErrorAuthenticationFailed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Execute(sshd.Port(), c.login);
        // error is 0 on success, because ExecuteOutcome sets it only when the exit code is
        // negative.
        EXPECT_EQ(outcome.error, c.error);
        if (c.error == 0)
            EXPECT_EQ(outcome.output, "login-ok\r\n");
    }
    const std::string log = sshd.Log();
    // Each refused user name must be absent from the log. trust-control must be present, otherwise
    // the absence of the others would prove nothing.
    for (const char *refused : {"trust-changed", "trust-unknown", "trust-fingerprint", "trust-verifier"})
        EXPECT_EQ(log.find(refused), std::string::npos) << refused << " reached authentication:\n" << log;
    EXPECT_NE(log.find("trust-control"), std::string::npos) << log;

    // The verifier saw the key the server used, named as ssh-keygen -l names its file.
    const std::string kind = seen.type == "ssh-ed25519"         ? "ed25519"
                             : seen.type.starts_with("ecdsa-") ? "ecdsa"
                             : seen.type == "ssh-rsa"          ? "rsa"
                                                               : "dsa";
    const std::string file = dir + "/ssh_host_" + kind + "_key.pub";
    // The fingerprint must appear as a whole space-bounded field in ssh-keygen's listing of that
    // host-key file.
    EXPECT_NE(ShellOutput("ssh-keygen -l -f " + file).find(" " + seen.fingerprint + " "), std::string::npos)
        << seen.type << " " << seen.fingerprint;
}

}  // namespace
}  // namespace qs::ssh
