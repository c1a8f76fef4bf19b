// The agent's Unix socket: one request written whole, then its reply fed to a reader, within a time
// limit; interrupted calls and short reads and writes carry on.
#pragma once
#include <chrono>
#include <string>

#include "core/error/error_codes.h"
#include "ssh/agent/agent_reply.h"

namespace qs::ssh {

class AgentSocket {
  public:
    AgentSocket() = default;
    ~AgentSocket();
    AgentSocket(const AgentSocket &) = delete;
    AgentSocket &operator=(const AgentSocket &) = delete;

    // Connects to the socket at `path`: qsErrorInvalidFileName for an empty path or one too long for a
    // socket address, qsErrorFileNotFound when nothing is there, qsErrorInvalidFileType when it is no
    // socket, qsErrorAccessDenied, or qsErrorConnectionRefused when no agent takes the connection at once.
    ErrorCode Open(const std::string &path);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();
    // Writes `request` and feeds what comes back to `reader` until it is complete or failed: the
    // reader's error, qsErrorOperationTimeout when `timeout` passes first, qsErrorConnectionReset when
    // the agent goes away. Any error closes the socket, since the next reply could not be told apart.
    ErrorCode Exchange(ByteView request, AgentReplyReader &reader, std::chrono::milliseconds timeout);

  private:
    ErrorCode Fail(ErrorCode error);

    int fd_ = -1;
};

}  // namespace qs::ssh
