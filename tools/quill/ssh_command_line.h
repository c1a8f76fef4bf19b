// quill ssh's command line read as ssh reads its own: options (short ones bundled, "-pPORT" or "-p PORT",
// quill's long ones with "--name VALUE" or "--name=VALUE") up to the destination and again right after it,
// "--" ending them, then every word left is the remote command, even words that look like options. The
// destination is [USER@]HOST or ssh://[USER@]HOST[:PORT]. Port and user settings become ssh_config option
// texts in the order they were written, so the first one wins as it does for ssh and its -o options.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/error/error_codes.h"
#include "ssh/userconfig/user_config.h"

namespace quill {

struct SshCommandLine {
    std::string host;                        // as typed, without the user, scheme and port
    std::vector<std::string> configOptions;  // -o texts, and -p, -l and the destination's user and port
    std::vector<std::string> identityFiles;  // -i
    std::string configFile;                  // -F; empty: the default files
    std::vector<std::string> command;
    std::optional<std::string> proxy;
    std::optional<std::string> password;
    std::optional<int> timeout;
    std::string knownHosts;
    std::string fingerprint;
    bool strictHostKey = false;
    bool ssh1 = false;
    bool noTerminal = false;  // -T
};

enum class SshParse {
    Ok,
    NoDestination,  // the usage, as quill's other subcommands show it
    BadValue,       // a port, time-out or destination that is no such thing: `message` and the usage
    Refused,        // `message` says why: an unknown option, a missing value, an option not supported yet
};

SshParse ParseSshCommandLine(const std::vector<std::string> &args, SshCommandLine &out, std::string &message);

// The settings the command line and the config files give the destination: the -F file (else ~/.ssh/config
// and /etc/ssh/ssh_config under `homeDir`), the option texts, the -i files on top. The reader's errors.
qs::ErrorCode ResolveSshCommandLine(const SshCommandLine &line, const std::string &localUser,
                                    const std::string &homeDir, qs::ssh::UserConfig &out, std::string *where);

}  // namespace quill
