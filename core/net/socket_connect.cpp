/*
 * Connects a non-blocking socket in two stages. StartConnect issues the connect and sorts its
 * answer into connected, under way or failed. ConnectWithin then waits in PumpingWait for the
 * writable or exception set, and ConnectError reads the socket's SO_ERROR to decide the outcome.
 * Every failure leaves its reason as the thread's ErrorCode.
 */
#include "core/net/socket_connect.h"

#include "core/error/last_error.h"
#include "core/net/network_error.h"
#include "core/net/socket_api.h"
#include "core/net/socket_options.h"

namespace qs {

ConnectStart StartConnect(ws::SOCKET socket, const ws::sockaddr_in &address)
{
    if (sock::connect(socket, reinterpret_cast<const ws::sockaddr *>(&address), sizeof address) == 0)
        return ConnectStart::kConnected;
    // WSAEWOULDBLOCK is a non-blocking socket's normal answer: the attempt goes on in the
    // background.
    if (sock::WSAGetLastError() == ws::WSAEWOULDBLOCK)
        return ConnectStart::kUnderWay;
    StoreNetworkError(qsErrorConnectionRefused);
    return ConnectStart::kFailed;
}

int ConnectError(ws::SOCKET socket, std::uint32_t ready)
{
    // A refused attempt shows in the exception set; its pending error says why.
    const int pending = PendingError(socket);
    // A socket in the exception set with no pending error is still a failure, reported as refused.
    if (pending == 0 && (ready & kSocketFailed) != 0)
        return ws::WSAECONNREFUSED;
    return pending;
}

ConnectResult ConnectWithin(ws::SOCKET socket, const ws::sockaddr_in &address, std::uint32_t limitMs,
                            const WaitCheck &check)
{
    switch (StartConnect(socket, address)) {
    case ConnectStart::kConnected:
        return ConnectResult::kConnected;
    case ConnectStart::kFailed:
        return ConnectResult::kFailed;
    case ConnectStart::kUnderWay:
        break;
    }
    const int ready = PumpingWait(socket, kSocketWritable | kSocketFailed, limitMs, check);
    // The wait has already stored its own error (cancel, nested wait or the check's), so it is not
    // overwritten.
    if (ready < 0)
        return ConnectResult::kStopped;
    // A ready of 0 means the limit ran out, which stores the timeout error. Writable with no
    // pending error means connected.
    const int error = ready == 0 ? static_cast<int>(qsErrorOperationTimeout)
                                 : ConnectError(socket, static_cast<std::uint32_t>(ready));
    if (error == 0)
        return ConnectResult::kConnected;
    SetErrorCode(static_cast<std::uint32_t>(error));
    return ConnectResult::kFailed;
}

}  // namespace qs
