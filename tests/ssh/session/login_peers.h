// What the login tests need around the real servers: the user's key files (made once per peers folder by
// ssh-keygen and installed for the test user of every sshd and dropbear) and an sshd of the test's own
// with other login rules.
#pragma once
#include <string>
#include <vector>

#include "tests/ssh/shell_text.h"

namespace qs::test {

struct LoginKey {
    std::string name;        // "ed25519", "rsa_pem", ...
    std::string file;        // the private half
    std::string passphrase;  // "" when none
};
// Every key type and file format the client reads, installed in the authorized keys of the test user for
// the shared sshd instances and dropbear; empty (with the reason in `why`) without the peers.
std::vector<LoginKey> LoginKeys(std::string &why);

// An sshd started by tests/peers/start-sshd.sh on a free loopback port, with `extraConfig` ahead of the
// usual settings and `authorizedKeys` for the test user; stopped by its PID when the object goes.
class PrivateSshd {
  public:
    PrivateSshd(const std::string &extraConfig, const std::string &authorizedKeys);
    ~PrivateSshd();
    PrivateSshd(const PrivateSshd &) = delete;
    PrivateSshd &operator=(const PrivateSshd &) = delete;

    bool Running() const { return pid_ > 0; }
    int Port() const { return port_; }
    // Its folder: host keys (ssh_host_*_key.pub), sshd.log.
    const std::string &State() const { return state_; }
    std::string Log() const { return FileText(state_ + "/sshd.log"); }

  private:
    std::string dir_, state_;
    int port_ = 0;
    int pid_ = 0;
};

}  // namespace qs::test
