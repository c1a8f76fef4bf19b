// Connecting a non-blocking TCP socket: started here, finished by a notification or by a wait.
#pragma once
#include <cstdint>

#include "core/net/socket_wait.h"
#include "platform/winsock/ws2.h"

namespace qs {

enum class ConnectStart { kConnected, kUnderWay, kFailed };

// Starts connecting `socket` (non-blocking) to `address`. kFailed with the error stored: the socket
// library's, 10061 when it reports none.
ConnectStart StartConnect(ws::SOCKET socket, const ws::sockaddr_in &address);

// The outcome of an attempt whose wait reported `ready` (SocketEvent bits): 0 when it connected, else
// its pending error, 10061 when it failed without one.
int ConnectError(ws::SOCKET socket, std::uint32_t ready);

enum class ConnectResult {
    kConnected,
    kFailed,   // this attempt failed; the error stored is its own (10060 when the time ran out)
    kStopped,  // the wait ended first (cancelled, or the check's error); the error is stored
};

// Connects `socket` (non-blocking) to `address`, waiting up to `limitMs` in PumpingWait with `check`.
ConnectResult ConnectWithin(ws::SOCKET socket, const ws::sockaddr_in &address, std::uint32_t limitMs,
                            const WaitCheck &check = {});

}  // namespace qs
