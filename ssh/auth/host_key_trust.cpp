#include "ssh/auth/host_key_trust.h"

#include "ssh/auth/bounded_file.h"
#include "ssh/auth/fingerprint.h"
#include "ssh/auth/known_hosts.h"

namespace qs::ssh {

ErrorCode CheckHostKey(const HostKeyPolicy &policy, std::string_view host, int port, ByteView blob)
{
    const std::string fingerprint = Sha256Fingerprint(blob);
    bool vouched = false;
    if (!policy.knownHostsFile.empty()) {
        std::string text;
        const ErrorCode error = ReadBoundedFile(policy.knownHostsFile, kMaxKnownHostsBytes, text);
        if (error != 0 && ErrorNumber(error) != qsErrorFileNotFound)
            return error;
        switch (CheckKnownHosts(text, KnownHostsName(host, port), blob)) {
        case KnownHostVerdict::Revoked:
            return MakeErrorCode(qsErrorHostKeyRevoked);
        case KnownHostVerdict::Changed:
            return MakeErrorCode(qsErrorHostKeyChanged);
        case KnownHostVerdict::Known:
            vouched = true;
            break;
        case KnownHostVerdict::Unknown:
            break;
        }
    }
    if (!policy.expectedFingerprint.empty()) {
        if (policy.expectedFingerprint != fingerprint)
            return MakeErrorCode(qsErrorHostKeyChanged);
        vouched = true;
    }
    const bool accepted = vouched || !policy.strict;
    if (!policy.verifier)
        return accepted ? 0 : MakeErrorCode(qsErrorHostKeyUnknown);
    if (policy.verifier(PublicKeyType(blob), fingerprint, accepted))
        return 0;
    // A verifier that leaves an unvouched key refused says no more than strict checking did.
    return MakeErrorCode(accepted ? qsErrorHostKeyRefused : qsErrorHostKeyUnknown);
}

}  // namespace qs::ssh
