/*
 * Turns a caller's connect request into an SshConfig: checks the host, user, password and
 * structure sizes, reads the host-key trust options, loads the private key, and then fills in
 * port, protocol preference, compatibility flags and the optional proxy, terminal and command
 * settings. Every failure returns an error code, and the config is reset at the start, so a failed
 * call leaves default settings with, at most, the parts read before the failure.
 */
#include "ssh/session/ssh_config.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "ssh/auth/private_key.h"

namespace qs::ssh {
namespace {

constexpr int kMaxPort = 0xFFFF;

// The text of a fixed array, or false when it has no terminating zero.
bool ArrayText(const char *array, std::size_t cap, std::string &out)
{
    const void *end = std::memchr(array, '\0', cap);
    if (end == nullptr)
        return false;
    out.assign(array, static_cast<const char *>(end));
    return true;
}

// A caller's text of 1 to `max` characters.
bool TextWithin(const char *text, std::size_t max)
{
    // strlen runs only after the null and empty checks.
    return text != nullptr && *text != '\0' && std::strlen(text) <= max;
}

bool Empty(const char *text) { return text == nullptr || *text == '\0'; }

// Protocols word -> protocol preference (2: SSH-2 preferred, 0: SSH-1 only, 3: SSH-2 only), or -1.
int Preference(std::uint32_t protocols)
{
    // Only these exact words are accepted; any other combination of bits gives -1.
    switch (protocols) {
    case 0:
    case kProtocolDefaultTls:
    case kProtocolDefaultSsh:
        return 2;
    case qsProtocolSSH1:
        return 0;
    case qsProtocolSSH2:
        return 3;
    default:
        return -1;
    }
}

std::uint32_t TerminalSize(std::uint32_t given, std::uint32_t usual)
{
    // Zero keeps the usual size; any other value is limited to kMaxTerminalSize.
    return given == 0 ? usual : std::min(given, kMaxTerminalSize);
}

ErrorCode ReadConnectOptions(const SshConnectOptions &in, std::uint32_t options, SshConfig &config)
{
    std::string terminalType, command;
    ProxyConfig proxy;
    // All five arrays are checked whatever option bits are set, so one unterminated array fails
    // the whole request.
    if (!ArrayText(in.proxyHost, kProxyTextCap, proxy.host) || !ArrayText(in.proxyUser, kProxyTextCap, proxy.user) ||
        !ArrayText(in.proxyPassword, kProxyTextCap, proxy.password) ||
        !ArrayText(in.terminalType, kTerminalTypeCap, terminalType) || !ArrayText(in.command, kCommandCap, command))
        return MakeErrorCode(qsErrorInvalidParameter);
    if ((options & sshOptionProxy) != 0) {
        // The type is unsigned, so only values above Telnet need rejecting.
        if (in.proxyType > static_cast<std::uint32_t>(ProxyType::Telnet))
            return MakeErrorCode(qsErrorInvalidProxyType);
        if (in.proxyPort > kMaxPort)
            return MakeErrorCode(qsErrorInvalidServicePort);
        proxy.type = static_cast<ProxyType>(in.proxyType);
        proxy.port = static_cast<int>(in.proxyPort);
        config.proxy = std::move(proxy);
    }
    if ((options & sshOptionTerminal) != 0) {
        // An empty terminal type keeps the default one.
        if (!terminalType.empty())
            config.session.terminalType = terminalType;
        config.session.columns = TerminalSize(in.columns, config.session.columns);
        config.session.rows = TerminalSize(in.rows, config.session.rows);
    }
    if ((options & sshOptionCommand) != 0) {
        if (command.empty())
            return MakeErrorCode(qsErrorInvalidCommand);
        config.session.command = command;
        config.session.noPty = true;  // a command runs without a terminal
    }
    return 0;
}

void ReadTrust(const SshSecurityOptions &in, HostKeyPolicy &trust)
{
    // Null or empty texts become empty strings, so no std::string is ever built from a null
    // pointer.
    trust.knownHostsFile = Empty(in.knownHostsFile) ? "" : in.knownHostsFile;
    trust.expectedFingerprint = Empty(in.hostFingerprint) ? "" : in.hostFingerprint;
    trust.strict = (in.hostKeyFlags & sshHostKeyStrict) != 0;
    if (in.verifyHostKey != nullptr)
        trust.verifier = [verify = in.verifyHostKey, context = in.verifyContext](
                             std::string_view type, std::string_view fingerprint, bool accepted) {
            return verify(context, std::string(type).c_str(), std::string(fingerprint).c_str(), accepted ? 1 : 0) != 0;
        };
}

}  // namespace

ErrorCode BuildSshConfig(const SshConnectRequest &request, SshConfig &config)
{
    // Reset first, so nothing from an earlier use of `config` survives.
    config = SshConfig{};
    if (!TextWithin(request.host, kMaxHostText))
        return MakeErrorCode(qsErrorInvalidHostName);
    if (!TextWithin(request.user, kMaxUserText))
        return MakeErrorCode(qsErrorInvalidUserName);
    const SecurityOptions *security = request.security;
    const bool withKey = security != nullptr && !Empty(security->certificateName);
    // A password of 1 to kMaxPasswordText characters is required, unless a key file is named and
    // the password is null or empty: a key with a null password passes, while a key with an
    // over-long one fails.
    if (!TextWithin(request.password, kMaxPasswordText) && !(withKey && Empty(request.password)))
        return MakeErrorCode(qsErrorInvalidPassword);
    // Either the base or the extended security structure is accepted, but only the extended one
    // carries trust options.
    if ((security != nullptr && security->size != sizeof(SecurityOptions) &&
         security->size != sizeof(SshSecurityOptions)) ||
        (request.connectOptions != nullptr && request.connectOptions->size != sizeof(SshConnectOptions)))
        return MakeErrorCode(qsErrorInvalidParameter);
    if (security != nullptr && security->size == sizeof(SshSecurityOptions))
        ReadTrust(*reinterpret_cast<const SshSecurityOptions *>(security), config.trust);
    if (withKey) {
        ErrorCode error = 0;
        // The key's passphrase is pfxPassword when given, else the login password, else an empty
        // string.
        const char *passphrase = !Empty(security->pfxPassword) ? security->pfxPassword : request.password;
        config.key = LoadPrivateKey(security->certificateName, passphrase != nullptr ? passphrase : "", error);
        if (!config.key)
            return error;
    }
    // The port is checked only after the key is loaded, so a key error is reported before a port
    // error.
    if (request.port < 0 || request.port > kMaxPort)
        return MakeErrorCode(qsErrorInvalidServicePort);

    config.host = request.host;
    // Port 0 means the default SSH port.
    config.port = request.port != 0 ? request.port : kSshPortDefault;
    config.user = request.user;
    config.password = request.password != nullptr ? request.password : "";
    config.options = request.options;
    const int preference = Preference(security != nullptr ? security->protocols : 0);
    if (preference < 0)
        return MakeErrorCode(qsErrorInvalidProtocol);
    config.transport.protocolPreference = preference;
    if ((request.options & sshOptionNoRekey) != 0)
        config.transport.bugs |= kBugNoRekey;
    if ((request.options & sshOptionCompatHMAC) != 0)
        config.transport.bugs |= kBugHmacShortKey;
    config.session.noPty = (request.options & sshOptionNoPTY) != 0;
    config.session.noShell = (request.options & sshOptionNoShell) != 0;
    if (request.connectOptions != nullptr)
        return ReadConnectOptions(*request.connectOptions, request.options, config);
    if ((request.options & sshOptionCommand) != 0)
        return MakeErrorCode(qsErrorInvalidCommand);  // a command was announced and not given
    return 0;
}

}  // namespace qs::ssh
