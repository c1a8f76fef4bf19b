// The listening end of rsh's and rexec's error channel: the server connects back to it, and a third
// party must not get in first (whatever it sent would be shown as the command's standard error, and the
// server's own connection would be lost).
#pragma once
#include <string>

#include "core/error/error_codes.h"
#include "platform/winsock/ws2.h"

namespace qs::rsh {

// The ports a trusted connection back comes from (rshd binds one of them, as it does for the client).
inline constexpr int kLowestTrustedPort = 512;
inline constexpr int kHighestTrustedPort = 1023;
// Connections that may wait to be looked at; strangers are closed as they come.
inline constexpr int kErrorChannelBacklog = 4;

class ErrorChannelListener {
  public:
    ErrorChannelListener() = default;
    ~ErrorChannelListener();
    ErrorChannelListener(const ErrorChannelListener &) = delete;
    ErrorChannelListener &operator=(const ErrorChannelListener &) = delete;

    // Listens on the local address of the connected `connection` (on a reserved port when `reserved`)
    // for a connection from its peer, from a reserved port when `reserved` (rexecd uses any): 0 or the
    // error.
    ErrorCode Open(ws::SOCKET connection, bool reserved);
    ws::SOCKET socket() const { return listener_; }
    // The port as the start-up request sends it.
    const std::string &PortText() const { return portText_; }
    // Takes one waiting connection: 0 with the server's in `*accepted` (the caller's from then on), or 0
    // with INVALID_SOCKET after closing a stranger's; else the error.
    ErrorCode Take(ws::SOCKET *accepted);

  private:
    bool Trusted(const ws::sockaddr_in &from) const;

    ws::SOCKET listener_ = ws::INVALID_SOCKET;
    ws::sockaddr_in server_{};
    bool reserved_ = false;
    std::string portText_;
};

}  // namespace qs::rsh
