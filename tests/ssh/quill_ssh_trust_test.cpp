// quill ssh and ssh-probe with the host-key and key-file options, against the peers: the SHA256 fingerprint
// printed is what ssh-keygen -l says of the server's host-key file for every key type, and the options
// refuse a changed or unknown key and log in with a key file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/control/quill_runner.h"
#include "tests/core/peers.h"
#include "tests/ssh/session/login_peers.h"

namespace {

using qs::test::EnvOr;
using qs::test::ShellOutput;

// Runs the quill program against the registry named by QS_REGISTRY, or a fixed /tmp folder when
// that is unset, with `environment` passed through. Each test reads only the status and the
// combined output of the outcome.
qs::test::QuillOutcome Quill(const std::vector<std::string> &arguments, const std::string &environment = "")
{
    return qs::test::RunQuillProgram(EnvOr("QS_REGISTRY", "/tmp/qs-ssh-trust-registry"), arguments, environment);
}

// The value of a "label   value" line of the probe's report.
std::string ReportLine(const std::string &output, const std::string &label)
{
    // The label must start a line and be followed by a space, so a label on the very first line of
    // the output is not found and gives "". For "\nsha256   SHA256:abc\n" and the label "sha256",
    // the value starts at the first non-space after the label and ends before the newline, giving
    // "SHA256:abc". When no newline follows, find gives npos and substr takes the rest of the
    // output.
    const std::size_t at = output.find("\n" + label + " ");
    if (at == std::string::npos)
        return "";
    const std::size_t start = output.find_first_not_of(' ', at + 1 + label.size());
    return output.substr(start, output.find('\n', start) - start);
}

TEST(QuillSshTrustTest, PrintedFingerprintIsWhatSshKeygenSaysOfTheHostKeyFile)
{
    // Only the peers folder and the main sshd port are checked here. The stock sshd and dropbear
    // ports fall back to "0" further down, so a missing one shows up as a failed probe status, not
    // a skip.
    const std::string peers = EnvOr("QS_PEERS_DIR", "");
    if (peers.empty() || qs::test::PeerPort("QS_PEER_SSH_PORT") == 0)
        GTEST_SKIP() << "the local test servers are not running";
    // dropbear's own key format is read through dropbearkey.
    const std::string dropbear = "for f in " + peers + "/dropbear/dropbear_*_host_key; do dropbearkey -y -f $f; done | ";
    // Each case pairs a server's port variable with the host-key algorithm the probe asks for, and
    // a pipeline whose ssh-keygen -l lines must hold the probed fingerprint. The dropbear cases
    // convert all of dropbear's host keys to OpenSSH lines and keep the one with the matching key
    // prefix.
    const struct {
        const char *server;
        const char *hostKey;
        std::string listKeys;  // a command printing ssh-keygen -l lines of the server's keys
    } cases[] = {
        {"QS_PEER_SSH_PORT", "ssh-ed25519", "ssh-keygen -l -f " + peers + "/sshd/ssh_host_ed25519_key.pub"},
        {"QS_PEER_SSH_PORT", "ecdsa-sha2-nistp256", "ssh-keygen -l -f " + peers + "/sshd/ssh_host_ecdsa_key.pub"},
        {"QS_PEER_SSH_PORT", "rsa-sha2-512", "ssh-keygen -l -f " + peers + "/sshd/ssh_host_rsa_key.pub"},
        {"QS_PEER_SSH_PORT", "ssh-dss", "ssh-keygen -l -f " + peers + "/sshd/ssh_host_dsa_key.pub"},
        {"QS_PEER_SSH_STOCK_PORT", "ssh-ed25519", "ssh-keygen -l -f " + peers + "/sshd-stock/ssh_host_ed25519_key.pub"},
        {"QS_PEER_SSH_STOCK_PORT", "rsa-sha2-256", "ssh-keygen -l -f " + peers + "/sshd-stock/ssh_host_rsa_key.pub"},
        {"QS_PEER_DROPBEAR_PORT", "ssh-ed25519", dropbear + "grep '^ssh-' | ssh-keygen -l -f -"},
        {"QS_PEER_DROPBEAR_PORT", "ecdsa-sha2-nistp256", dropbear + "grep '^ecdsa-' | ssh-keygen -l -f -"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.server) + " " + c.hostKey);
        const qs::test::QuillOutcome run =
            Quill({"ssh-probe", "127.0.0.1", "--port", EnvOr(c.server, "0"), "--hostkey", c.hostKey});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(ReportLine(run.output, "host-key"), c.hostKey) << run.output;
        const std::string fingerprint = ReportLine(run.output, "sha256");
        // rfind at position 0 is a prefix test. A missing sha256 line makes ReportLine return "",
        // which stops the case here before any shell command runs.
        ASSERT_EQ(fingerprint.rfind("SHA256:", 0), 0u) << run.output;
        const std::string listed = ShellOutput(c.listKeys);
        // ssh-keygen -l prints the bit count, the fingerprint, the comment and the type, separated
        // by spaces. The spaces around the fingerprint make it match one whole field, not the
        // start of a longer one.
        EXPECT_NE(listed.find(" " + fingerprint + " "), std::string::npos) << fingerprint << "\n" << listed;
    }
}

TEST(QuillSshTrustTest, HostKeyOptionsRefuseAndKeyFileLogsIn)
{
    const std::string port = EnvOr("QS_PEER_SSH_STOCK_PORT", "");
    std::string why;
    const std::vector<qs::test::LoginKey> keys = qs::test::LoginKeys(why);
    if (port.empty() || keys.empty())
        GTEST_SKIP() << "the stock sshd or the key files are not there: " << why;
    const std::string user = EnvOr("QS_PEER_SSH_USER", "sshtest") + "@127.0.0.1";
    const std::string password = "QUILL_SSH_PASSWORD=" + EnvOr("QS_PEER_SSH_PASSWORD", "sshtest-pw");
    const std::string stockDir = EnvOr("QS_PEERS_DIR", "") + "/sshd-stock";
    // Field 2 of ssh-keygen -l is the SHA256 fingerprint of the stock server's ed25519 host key.
    // Only its first line is kept, and the "fingerprint" case expects a login with it even under
    // --strict-host-key.
    const std::string ours = ShellOutput("ssh-keygen -l -f " + stockDir + "/ssh_host_ed25519_key.pub | cut -d' ' -f2");
    const std::string fingerprint = ours.substr(0, ours.find('\n'));
    // A known_hosts file that names the server with another key.
    const std::string changed = keys[0].file + ".known_hosts";
    std::ofstream(changed) << "[127.0.0.1]:" << port << " " << qs::test::FileText(keys[0].file + ".pub");

    // Each case's options go between the fixed connection arguments and the command. A refusal
    // must end with status 255 and an "error N: " prefix; a login must end with 0 and the echoed
    // text.
    const struct {
        const char *name;
        std::vector<std::string> options;
        std::string environment;
        int status;
        std::string expect;
    } cases[] = {
        {"changed", {"--known-hosts", changed}, password, 255, "error 12107: "},
        {"unknown strict", {"--strict-host-key"}, password, 255, "error 12108: "},
        {"other fingerprint", {"--fingerprint", "SHA256:x"}, password, 255, "error 12107: "},
        {"fingerprint", {"--fingerprint", fingerprint, "--strict-host-key"}, password, 0, "quill-ok"},
        {"key file", {"-i", keys[0].file}, "", 0, "quill-ok"},
        {"key file with passphrase", {"-i", keys[8].file}, "QUILL_SSH_PASSWORD='" + keys[8].passphrase + "'", 0,
         "quill-ok"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"ssh", user, "--port", port, "--timeout", "20"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The remote command is the last argument, after every option.
        args.push_back("echo quill-ok");
        const qs::test::QuillOutcome run = Quill(args, c.environment);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.expect), std::string::npos) << run.output;
    }
}

}  // namespace
