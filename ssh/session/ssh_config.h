// What one SSH session is asked to do: the option bits and connection-options record of SshConnect, and
// the configuration built from them (and from the security options) before anything touches the network.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/error/error_codes.h"
#include "core/security/security_records.h"
#include "ssh/auth/host_key_trust.h"
#include "ssh/engine/connection.h"
#include "ssh/engine/transport.h"
#include "ssh/proxy/proxy_config.h"

namespace qs::ssh {

// SshConnect option bits.
inline constexpr std::uint32_t sshOptionKeepAlive = 0x01;  // stored, no effect
inline constexpr std::uint32_t sshOptionNoPTY = 0x02;
inline constexpr std::uint32_t sshOptionNoShell = 0x04;
inline constexpr std::uint32_t sshOptionNoAuthRSA = 0x08;  // SSH-1 only: stored
inline constexpr std::uint32_t sshOptionNoPwdNul = 0x10;   // SSH-1 only: stored
inline constexpr std::uint32_t sshOptionNoRekey = 0x20;
inline constexpr std::uint32_t sshOptionCompatSID = 0x40;  // public keys only: stored
inline constexpr std::uint32_t sshOptionCompatHMAC = 0x80;
// Which parts of the connection-options record hold settings.
inline constexpr std::uint32_t sshOptionTerminal = 0x100;
inline constexpr std::uint32_t sshOptionCommand = 0x200;
inline constexpr std::uint32_t sshOptionProxy = 0x400;

inline constexpr std::size_t kMaxHostText = 127;
inline constexpr std::size_t kMaxUserText = 63;
inline constexpr std::size_t kMaxPasswordText = 63;
inline constexpr std::size_t kMaxCommandText = 511;
inline constexpr std::size_t kProxyTextCap = 128;
inline constexpr std::size_t kTerminalTypeCap = 32;
inline constexpr std::size_t kCommandCap = kMaxCommandText + 1;
inline constexpr std::uint32_t kMaxTerminalSize = 512;  // columns or rows
inline constexpr int kSshPortDefault = 22;

// Layout (948 bytes here; every field 32-bit or text, so no padding): size; proxy type (0 none, 1 HTTP,
// 2 telnet); proxy port (0: the type's usual one); proxy host, user and password; columns; rows (0 keeps
// 80 x 25); terminal type; command. Texts are zero-terminated UTF-8 within their arrays.
struct SshConnectOptions {
    std::uint32_t size;
    std::uint32_t proxyType;
    std::uint32_t proxyPort;
    char proxyHost[kProxyTextCap];
    char proxyUser[kProxyTextCap];
    char proxyPassword[kProxyTextCap];
    std::uint32_t columns;
    std::uint32_t rows;
    char terminalType[kTerminalTypeCap];
    char command[kCommandCap];
};
static_assert(sizeof(SshConnectOptions) == 948);

// SecurityOptions with what the secure shell adds, told apart by its size field (sizeof(SshSecurityOptions)).
// In both records certificateName names the private-key file and pfxPassword its passphrase (when empty,
// the password is tried as the passphrase).
inline constexpr std::uint32_t sshHostKeyStrict = 1;  // hostKeyFlags: refuse a key nothing vouches for
struct SshSecurityOptions {
    SecurityOptions common;
    const char *knownHostsFile;   // OpenSSH known_hosts file; null or empty: none
    const char *hostFingerprint;  // the expected "SHA256:..." fingerprint; null or empty: none
    std::uint32_t hostKeyFlags;
    std::uint32_t reserved;
    // Shown the server's key after the key exchange, before anything of the user's is sent: its type,
    // SHA256 fingerprint and whether the settings above accept it; non-zero accepts it. May be null.
    int (*verifyHostKey)(void *context, const char *type, const char *fingerprint, int accepted);
    void *verifyContext;
};

class PrivateKey;

struct SshConfig {
    std::string host;
    int port = kSshPortDefault;
    std::string user;
    std::string password;
    std::uint32_t options = 0;
    TransportConfig transport;
    SessionSetup session;
    ProxyConfig proxy;
    HostKeyPolicy trust;
    std::shared_ptr<const PrivateKey> key;  // tried before the password
};

// What SshConnect was given, checked and turned into a configuration.
struct SshConnectRequest {
    const char *host = nullptr;
    int port = 0;
    const char *user = nullptr;
    const char *password = nullptr;
    std::uint32_t options = 0;
    const SshConnectOptions *connectOptions = nullptr;
    const SecurityOptions *security = nullptr;
};

// 0 with `config` filled, or the error, checked in this order: qsErrorInvalidHostName,
// qsErrorInvalidUserName, qsErrorInvalidPassword (the password may be empty when a private key is named),
// qsErrorInvalidParameter (a record of another size, a text not terminated in its array), the key file's
// errors (LoadPrivateKey),
// qsErrorInvalidServicePort, qsErrorInvalidProtocol, qsErrorInvalidProxyType, qsErrorInvalidCommand.
ErrorCode BuildSshConfig(const SshConnectRequest &request, SshConfig &config);

}  // namespace qs::ssh
