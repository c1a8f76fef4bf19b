// The user's SSH agent as the user-auth code asks it: which keys it holds, and a signature with one of
// them. Each call is one request and its reply over the agent's socket, within the client's time limit.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error_codes.h"
#include "ssh/agent/agent_reply.h"
#include "ssh/agent/agent_socket.h"

namespace qs::ssh {

// How long an agent may take over one reply; it may ask its user to confirm a signature.
inline constexpr std::chrono::milliseconds kAgentReplyTimeout{30000};

class AgentClient {
  public:
    // Connects to the agent at `path` (AgentSocket::Open's errors); null with `error` set.
    static std::unique_ptr<AgentClient> Connect(const std::string &path, ErrorCode &error,
                                                std::chrono::milliseconds timeout = kAgentReplyTimeout);
    // The agent SSH_AUTH_SOCK names; qsErrorNotConnected when it is unset or empty.
    static std::unique_ptr<AgentClient> ConnectFromEnvironment(ErrorCode &error,
                                                               std::chrono::milliseconds timeout = kAgentReplyTimeout);

    // The keys the agent holds, in its order (ParseIdentitiesAnswer's errors, AgentSocket::Exchange's).
    ErrorCode Identities(std::vector<AgentIdentity> &identities);
    // The signature blob over `data` with the key whose public blob is `keyBlob`, for the signature
    // algorithm `algorithm` ("ssh-ed25519", "rsa-sha2-512", ...), as PrivateKey::Sign makes it. A key
    // the agent does not hold or will not use is qsErrorAccessDenied. After a failed exchange the
    // connection is closed and every later call is qsErrorNotConnected.
    ErrorCode Sign(ByteView keyBlob, std::string_view algorithm, ByteView data, std::vector<std::uint8_t> &signature);

  private:
    explicit AgentClient(std::chrono::milliseconds timeout) : timeout_(timeout) {}
    AgentSocket socket_;
    std::chrono::milliseconds timeout_;
};

}  // namespace qs::ssh
