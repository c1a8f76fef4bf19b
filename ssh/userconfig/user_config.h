// ssh_config files as ssh reads them: "Keyword value" or "Keyword=value" lines with quoting and comments,
// Host and Match blocks, Include, the first value of a keyword winning (IdentityFile, CertificateFile and
// the forwardings accumulate), resolved for one host into a record a caller applies to its session.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error_codes.h"
#include "ssh/auth/strict_host_keys.h"

namespace qs::ssh {

// Bounds on what the reader takes from a file: a bigger file or longer line is refused, not read.
inline constexpr std::size_t kMaxConfigFileBytes = 1u << 20;
inline constexpr std::size_t kMaxConfigLineBytes = 8192;
// Include nesting (a file including itself ends here) and the files one resolution reads in all.
inline constexpr int kMaxIncludeDepth = 16;
inline constexpr std::size_t kMaxConfigFiles = 256;
// Accumulating keywords (IdentityFile, LocalForward, ...) hold at most this many values each.
inline constexpr std::size_t kMaxAccumulatedValues = 100;

// What the files and the caller's options set; an empty optional leaves the library's default. After
// ResolveUserConfig, hostName, port and user are always set, and the paths have ~ and %-tokens expanded
// (ProxyCommand keeps its tokens: they belong to the command line the caller runs).
struct UserConfig {
    std::optional<std::string> hostName;
    std::optional<int> port;
    std::optional<std::string> user;
    std::vector<std::string> identityFiles;
    std::vector<std::string> certificateFiles;
    std::optional<bool> identitiesOnly;
    std::optional<std::string> proxyJump;     // "none" when the files turn it off
    std::optional<std::string> proxyCommand;  // likewise; the first of ProxyJump and ProxyCommand wins
    std::optional<std::vector<std::string>> userKnownHostsFiles;
    std::optional<std::vector<std::string>> globalKnownHostsFiles;
    std::optional<StrictHostKeys> strictHostKeyChecking;
    std::optional<bool> hashKnownHosts;
    std::optional<int> connectTimeout;  // seconds; 0 for "none"
    std::optional<int> serverAliveInterval;
    std::optional<int> serverAliveCountMax;
    std::optional<bool> compression;
    std::optional<bool> forwardAgent;
    // Wire names in offer order, with the +, - and ^ forms applied to the library's own lists.
    std::optional<std::vector<std::string>> ciphers;
    std::optional<std::vector<std::string>> macs;
    std::optional<std::vector<std::string>> kexAlgorithms;
    std::optional<std::vector<std::string>> hostKeyAlgorithms;
    std::vector<std::string> localForwards;  // each as written: "[bind:]port host:hostport"
    std::vector<std::string> remoteForwards;
    std::vector<std::string> dynamicForwards;
};

// A file and the folder its relative Include paths start from (~/.ssh for the user's, /etc/ssh for the
// system's).
struct ConfigFile {
    std::string path;
    std::string includeBase;
    bool required = false;  // a missing file is an error (a file the user named), else it is skipped
};

struct UserConfigRequest {
    std::string host;       // as the user typed it; Host blocks and %n see this name
    std::string localUser;  // empty: the process's user
    std::string homeDir;    // empty: the process's home folder from the password database
    // Read in order; empty: ~/.ssh/config, then /etc/ssh/ssh_config. A file the user names instead (as ssh's
    // -F does) is required, with ~/.ssh as its Include folder.
    std::vector<ConfigFile> files;
    // -o Key=Value (or "Key value") texts, taken before the files as ssh takes its command line.
    std::vector<std::string> options;
    // The caller's own settings (a port, user or identity it was given): they win over everything.
    UserConfig explicitOptions;
};

// 0 with `out` resolved. Errors name the file and line in `where` ("file:line", or "-o TEXT" for an option):
// qsErrorInvalidHostName for an empty host, qsErrorInvalidOption for a bad line or value, qsErrorFileNotFound for a missing required file, the
// ReadBoundedFile errors, qsErrorOutOfBuffers for an oversized file or line, qsErrorTooManyParameters
// past the Include depth or the file or value counts.
ErrorCode ResolveUserConfig(const UserConfigRequest &request, UserConfig &out, std::string *where = nullptr);

// The files ResolveUserConfig reads by default for a home folder.
std::vector<ConfigFile> DefaultConfigFiles(const std::string &homeDir);

}  // namespace qs::ssh
