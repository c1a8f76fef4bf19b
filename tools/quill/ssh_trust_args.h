// The options quill ssh and quill ssh-probe share for who the server and the user are: -i KEYFILE,
// --known-hosts FILE, --fingerprint SHA256:... and --strict-host-key.
#pragma once
#include <string>

#include "tools/quill/command.h"

namespace quill {

struct SshTrustArgs {
    std::string keyFile;
    std::string knownHosts;
    std::string fingerprint;
    bool strict = false;
};

inline constexpr const char kSshTrustUsage[] =
    "[-i KEYFILE] [--known-hosts FILE] [--fingerprint SHA256:...] [--strict-host-key]";

inline SshTrustArgs TakeSshTrustArgs(Args &args)
{
    SshTrustArgs out;
    TakeOption(args, "-i", &out.keyFile);
    TakeOption(args, "--known-hosts", &out.knownHosts);
    TakeOption(args, "--fingerprint", &out.fingerprint);
    out.strict = TakeFlag(args, "--strict-host-key");
    return out;
}

}  // namespace quill
