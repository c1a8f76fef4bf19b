// Whether the server's host key may be trusted, decided after the key exchange and before anything of the
// user's is sent. With nothing set every key is accepted (and reported); an expected fingerprint, a
// known_hosts file, strict checking or an application's verifier narrow that. Setting `checking` turns on
// OpenSSH's way: its known_hosts files, StrictHostKeyChecking's values, and new keys recorded.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error_codes.h"
#include "ssh/auth/strict_host_keys.h"
#include "ssh/wire/wire_reader.h"

namespace qs::ssh {

// Shown the key's type and SHA256 fingerprint and whether it would be accepted without asking; true
// accepts it. Not asked about keys already refused as changed or revoked.
using HostKeyVerifier = std::function<bool(std::string_view type, std::string_view fingerprint, bool accepted)>;
// StrictHostKeyChecking=ask: shown the host's name as known_hosts records it ("host" or "[host]:port"),
// the key's type and fingerprint; true accepts the key and records it.
using HostKeyAsk = std::function<bool(std::string_view name, std::string_view type, std::string_view fingerprint)>;

struct HostKeyPolicy {
    std::string knownHostsFile;       // empty: none
    std::string expectedFingerprint;  // "SHA256:..." as ssh-keygen -l prints it; empty: none
    bool strict = false;              // a key vouched for by neither of the above is refused
    HostKeyVerifier verifier;
    // Unset: the above alone, nothing written. Set: knownHostsFile (when given), then the user's files,
    // then the global ones are consulted together and `strict` gives way to this value. A key accepted as
    // new is added to the first of knownHostsFile and the user's files. As with OpenSSH, a host recorded
    // with keys of other types only is changed, not new: HostKeyTypesKnown lets the caller offer those
    // types first.
    // (Each with an initializer, so that the four-field initializations above stay complete.)
    std::optional<StrictHostKeys> checking{};
    std::vector<std::string> userKnownHostsFiles{};
    std::vector<std::string> globalKnownHostsFiles{};
    bool hashKnownHosts = false;  // new lines name the host hashed
    HostKeyAsk ask{};             // none: ask refuses as yes does
};

// OpenSSH's defaults under `home`: ~/.ssh/known_hosts and known_hosts2, then /etc/ssh/ssh_known_hosts and
// ssh_known_hosts2.
HostKeyPolicy OpenSshHostKeyPolicy(StrictHostKeys checking, const std::string &home);

// The key types the policy's files record for the host, in file order, so the key exchange can prefer
// them (empty for a new host or when a file cannot be read).
std::vector<std::string> HostKeyTypesKnown(const HostKeyPolicy &policy, std::string_view host, int port);

// What a check has to say beyond its error number.
struct HostKeyReport {
    std::string detail;      // why the key was refused, naming the fingerprints involved; empty when accepted
    std::string addedTo;     // the file a new line went to
    ErrorCode addError = 0;  // why it could not be added: the key stays accepted, as OpenSSH goes on
};

// 0 when the key may be used, else qsErrorHostKeyRevoked, qsErrorHostKeyChanged (a known_hosts line or
// the expected fingerprint names another key), qsErrorHostKeyUnknown (strict, nothing vouches for it),
// qsErrorHostKeyRefused (the verifier or the ask callback said no to it), or a known_hosts file's read
// error. A known_hosts file that does not exist vouches for nothing.
ErrorCode CheckHostKey(const HostKeyPolicy &policy, std::string_view host, int port, ByteView blob);
// The same, with the details in `report`.
ErrorCode CheckHostKey(const HostKeyPolicy &policy, std::string_view host, int port, ByteView blob,
                       HostKeyReport &report);

}  // namespace qs::ssh
