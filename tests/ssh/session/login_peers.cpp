/*
 * Prepares the logins that tests make against the shared SSH peers, and runs sshd instances of a
 * test's own. LoginKeys makes one key pair per kKeySpecs entry in the peers folder's login-keys
 * directory, under a file lock that lets parallel test processes share the work. It then appends
 * the public lines to the legacy sshd's per-user authorized_keys file and to the test user's
 * ~/.ssh/authorized_keys, fixing owner and modes. PrivateSshd writes the given authorized keys
 * into a fresh temporary folder and starts sshd there through the start script on a free loopback
 * port. Its destructor stops that sshd by PID and deletes the folder.
 */
#include "tests/ssh/session/login_peers.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs::test {
namespace {

namespace fs = std::filesystem;

// Marks the lines this test installs, so that they are recognised on the next run.
constexpr const char kKeyComment[] = "quillstream-login-test";

struct KeySpec {
    const char *name;
    const char *args;
    const char *passphrase;
};
// Tests take keys by position: keys[0] is ed25519, keys[7] ed25519_passphrase and keys[8]
// rsa_passphrase. So this order must be kept.
constexpr KeySpec kKeySpecs[] = {
    {"ed25519", "-t ed25519", ""},
    {"ecdsa256", "-t ecdsa -b 256", ""},
    {"ecdsa384", "-t ecdsa -b 384", ""},
    {"ecdsa521", "-t ecdsa -b 521", ""},
    {"rsa", "-t rsa -b 3072", ""},
    {"rsa_pem", "-t rsa -b 2048 -m PEM", ""},
    {"ecdsa_pkcs8", "-t ecdsa -b 256 -m PKCS8", ""},
    {"ed25519_passphrase", "-t ed25519", "key pass phrase"},
    {"rsa_passphrase", "-t rsa -b 2048", "key pass phrase"},
};

// Binding to port 0 on loopback lets the kernel choose an unused port, which getsockname reads
// back before the socket is closed. If either call fails, the result is 0.
int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

// Appends the lines of `lines` that `file` does not hold yet.
void InstallLines(const fs::path &file, const std::string &lines)
{
    // have.find matches anywhere in the file text, so a line already present is skipped. A second
    // run with the same keys therefore appends nothing.
    const std::string have = FileText(file.string());
    std::ofstream out(file, std::ios::app);
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = lines.find('\n', start);
        const std::string line = lines.substr(start, end - start);
        if (!line.empty() && have.find(line) == std::string::npos)
            out << line << "\n";
        // The last line may lack a newline: end is then npos, substr takes the rest of the text,
        // and start jumps to the end.
        start = end == std::string::npos ? lines.size() : end + 1;
    }
}

}  // namespace

std::vector<LoginKey> LoginKeys(std::string &why)
{
    const char *peers = std::getenv("QS_PEERS_DIR");
    const char *user = std::getenv("QS_PEER_SSH_USER");
    const passwd *account = user != nullptr ? getpwnam(user) : nullptr;
    if (peers == nullptr || account == nullptr) {
        why = "QS_PEERS_DIR or the test user is not there: the local test servers are not running";
        return {};
    }
    const fs::path dir = fs::path(peers) / "login-keys";
    fs::create_directories(dir);
    // Test processes run side by side: one makes the keys, the others wait for it.
    const int lock = open((dir / ".lock").c_str(), O_CREAT | O_RDWR, 0600);
    flock(lock, LOCK_EX);
    std::vector<LoginKey> keys;
    std::string publicLines;
    for (const KeySpec &spec : kKeySpecs) {
        const fs::path file = dir / spec.name;
        // A key pair is made only when its .pub file is missing, so later runs reuse the same
        // keys. -N gets the spec's passphrase in single quotes.
        if (!fs::exists(file.string() + ".pub"))
            std::system(("ssh-keygen -q " + std::string(spec.args) + " -C " + kKeyComment + " -N '" + spec.passphrase +
                         "' -f " + file.string() + " >/dev/null 2>&1")
                            .c_str());
        publicLines += FileText(file.string() + ".pub");
        keys.push_back({spec.name, file.string(), spec.passphrase});
    }
    // The legacy sshd reads its own folder; the stock sshd and dropbear the user's ~/.ssh, which dropbear
    // wants private to the user.
    InstallLines(fs::path(peers) / "sshd" / "authorized_keys" / user, publicLines);
    // pw_dir is the test user's home directory. The process may run as another user, so the folder
    // and the file are handed to that user's uid and gid and given modes 0700 and 0600.
    const fs::path ssh = fs::path(account->pw_dir) / ".ssh";
    fs::create_directories(ssh);
    InstallLines(ssh / "authorized_keys", publicLines);
    chown(ssh.c_str(), account->pw_uid, account->pw_gid);
    chmod(ssh.c_str(), 0700);
    chown((ssh / "authorized_keys").c_str(), account->pw_uid, account->pw_gid);
    chmod((ssh / "authorized_keys").c_str(), 0600);
    // The lock is released only after both authorized_keys files are written. A waiting process
    // therefore finds the keys made and installed.
    flock(lock, LOCK_UN);
    close(lock);
    return keys;
}

PrivateSshd::PrivateSshd(const std::string &extraConfig, const std::string &authorizedKeys)
{
    char pattern[] = "/tmp/qs-sshd-XXXXXX";
    // mkdtemp replaces the XXXXXX of `pattern` in place, and dir_ keeps a copy of the resulting
    // path.
    dir_ = mkdtemp(pattern);
    chmod(dir_.c_str(), 0755);  // sshd reads the authorized keys as the user
    state_ = dir_ + "/sshd";
    port_ = FreePort();
    const char *user = std::getenv("QS_PEER_SSH_USER");
    fs::create_directories(state_ + "/authorized_keys");
    std::ofstream(state_ + "/authorized_keys/" + (user != nullptr ? user : "sshtest")) << authorizedKeys;
    // The extra config reaches the start script through QS_SSHD_EXTRA_CONFIG. The variable is
    // removed right after the call, so later starts do not inherit it.
    setenv("QS_SSHD_EXTRA_CONFIG", extraConfig.c_str(), 1);
    const int status = std::system((std::string(QS_PEER_SCRIPTS) + "/start-sshd.sh " + dir_ + " " +
                                    std::to_string(port_) + " 127.0.0.1 sshd >/dev/null 2>&1")
                                       .c_str());
    unsetenv("QS_SSHD_EXTRA_CONFIG");
    // pid_ stays 0 when the script fails. Running() then reports false, and the destructor only
    // removes the folder.
    if (status == 0)
        pid_ = std::atoi(FileText(dir_ + "/sshd.pid").c_str());
}

PrivateSshd::~PrivateSshd()
{
    // After SIGTERM, signal 0 probes every 20 ms whether the process still exists, for at most 100
    // rounds (about 2 s). The folder is removed only after that wait.
    if (pid_ > 0 && kill(pid_, SIGTERM) == 0) {
        for (int i = 0; i < 100 && kill(pid_, 0) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fs::remove_all(dir_);
}

}  // namespace qs::test
