// The probe: connects to an SSH server (directly or through a proxy), completes the key exchange,
// requests the "ssh-userauth" service (and, given a user, logs in with the password) and disconnects,
// reporting what was negotiated. It runs blocking over the session library's link (the same socket,
// transport, login and channel as SshConnect), driving its waits itself; the socket library must have
// been started by the caller.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ssh/auth/host_key_trust.h"
#include "ssh/auth/private_key.h"
#include "ssh/engine/connection.h"
#include "ssh/engine/transport.h"
#include "ssh/proxy/proxy_config.h"

namespace qs::ssh {

// The MAC reported under an authenticated cipher, whose tag takes its place.
inline constexpr std::string_view kImplicitMac = "<implicit>";

struct ProbeOptions {
    std::string host;
    int port = 22;
    ProxyConfig proxy;
    TransportConfig transport;
    std::uint32_t timeoutMs = 30000;  // for the whole probe
    // Given a user name, the probe authenticates with the password after the service reply.
    std::string user, password;
    std::shared_ptr<const PrivateKey> key;  // tried before the password
    HostKeyPolicy trust;                    // checked before the service request
    // After the service reply (or the login): this many bytes of IGNORE messages, then a message whose
    // answer ends the probe (before a login one the server does not know, answered with UNIMPLEMENTED;
    // after it a global request, answered with REQUEST_FAILURE). Exercises re-keying on either side's
    // data limit.
    std::size_t padBytes = 0;
    // After the login: a session channel as set up here (a command, or a shell with a terminal), `input`
    // written to it followed by an end of file, and everything the command prints collected until the
    // server closes the channel. The padding is not sent then.
    std::optional<SessionSetup> session;
    std::string input;
    bool keepOutput = true;  // false: the output is only counted
};

struct ProbeReport {
    std::string serverVersion;
    std::string kex, hostKey;
    std::string cipherOut, cipherIn, macOut, macIn, compressionOut, compressionIn;  // MAC kImplicitMac under AEAD
    std::string fingerprint;
    std::string sha256Fingerprint;  // as ssh-keygen -l prints it
    std::string serverSigAlgs;     // of the server's EXT_INFO, when one came
    std::string serviceReply;      // "SERVICE_ACCEPT ssh-userauth"
    std::string authentication;    // "USERAUTH_SUCCESS", or "DISCONNECT 13" and the like when it failed
    int keyExchanges = 0;          // completed, the first one included
    std::string serverDisconnect;  // "REASON text" of a DISCONNECT from the server, when one came
    std::string output;            // the session's standard output and error
    std::size_t outputBytes = 0;   // their count
    int exitCode = -1;             // the session's, once the connection has closed
};

// True when the service was accepted; false with the error stored (what is known so far is reported).
bool RunProbe(const ProbeOptions &options, ProbeReport &report);

}  // namespace qs::ssh
