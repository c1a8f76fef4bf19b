// Whether the server's host key may be trusted, decided after the key exchange and before anything of the
// user's is sent. With nothing set every key is accepted (and reported); an expected fingerprint, a
// known_hosts file, strict checking or an application's verifier narrow that.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "core/error/error_codes.h"
#include "ssh/wire/wire_reader.h"

namespace qs::ssh {

// Shown the key's type and SHA256 fingerprint and whether it would be accepted without asking; true
// accepts it. Not asked about keys already refused as changed or revoked.
using HostKeyVerifier = std::function<bool(std::string_view type, std::string_view fingerprint, bool accepted)>;

struct HostKeyPolicy {
    std::string knownHostsFile;       // empty: none
    std::string expectedFingerprint;  // "SHA256:..." as ssh-keygen -l prints it; empty: none
    bool strict = false;              // a key vouched for by neither of the above is refused
    HostKeyVerifier verifier;
};

// 0 when the key may be used, else qsErrorHostKeyRevoked, qsErrorHostKeyChanged (a known_hosts line or
// the expected fingerprint names another key), qsErrorHostKeyUnknown (strict, nothing vouches for it),
// qsErrorHostKeyRefused (the verifier said no to a key the settings accept), or the known_hosts file's read error. A known_hosts
// file that does not exist vouches for nothing.
ErrorCode CheckHostKey(const HostKeyPolicy &policy, std::string_view host, int port, ByteView blob);

}  // namespace qs::ssh
