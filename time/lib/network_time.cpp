// The RFC 868 query over UDP. The wait sleeps in the thread's queue wait, on the socket and the queue
// together, and dispatches the thread's messages whenever the socket has nothing yet.
#include <poll.h>

#include <algorithm>

#include "core/error/last_error.h"
#include "core/net/host_port.h"
#include "core/net/network_error.h"
#include "core/net/socket_api.h"
#include "core/net/socket_options.h"
#include "platform/base/thread.h"
#include "platform/base/window.h"
#include "time/lib/time_library.h"

namespace qs {
namespace {

constexpr int kAnswerSize = 4;
constexpr std::int64_t kMillisPerSecond = 1000;
constexpr std::int64_t kLongestWaitMs = 0x7FFFFFFF;

// A quit message taken while the query pumps is kept aside and posted again when the query returns, so
// a query running inside the application's loop never swallows the request to end it. Once it has been
// seen, the query waits on its socket alone.
class QuitKeeper {
  public:
    ~QuitKeeper()
    {
        if (seen_)
            PostQuitMessage(exitCode_);
    }
    bool Seen() const { return seen_; }

    void PumpMessages()
    {
        MSG msg;
        while (!seen_ && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                seen_ = true;
                exitCode_ = static_cast<int>(msg.wParam);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }

  private:
    bool seen_ = false;
    int exitCode_ = 0;
};

bool Close(ws::SOCKET socket, bool result)
{
    sock::closesocket(socket);
    return result;
}

}  // namespace

bool GetNetworkTime(const char *host, int port, int timeout, NetworkTime *time)
{
    if (port < 0 || port > 0xFFFF) {
        SetErrorCode(qsErrorInvalidServicePort);
        return false;
    }
    ws::sockaddr_in server;
    if (host == nullptr || *host == '\0' ||
        !ResolveHostAndPort(host, port, DefaultService{"time", "udp", kTimePortDefault}, &server)) {
        StoreNetworkError(qsErrorInvalidHostName);
        return false;
    }
    ws::SOCKET socket = sock::socket(ws::AF_INET, ws::SOCK_DGRAM, 0);
    if (socket == ws::INVALID_SOCKET) {
        StoreNetworkError(ws::WSANOTINITIALISED);
        return false;
    }
    const char query[kAnswerSize] = {};
    if (sock::sendto(socket, query, sizeof query, 0, reinterpret_cast<const ws::sockaddr *>(&server), sizeof server) !=
        sizeof query) {
        StoreNetworkError(ws::WSAENOTCONN);
        return Close(socket, false);
    }
    const std::int64_t waitMs = (timeout != 0 ? timeout : kTimeQueryDefaultWait) * kMillisPerSecond;
    const DWORD start = GetTickCount();
    SetNonBlocking(socket, true);
    QuitKeeper quit;

    for (;;) {
        unsigned char answer[kAnswerSize];
        ws::sockaddr_in from{};
        int fromLength = sizeof from;
        int received = sock::recvfrom(socket, reinterpret_cast<char *>(answer), sizeof answer, 0,
                                      reinterpret_cast<ws::sockaddr *>(&from), &fromLength);
        if (received == kAnswerSize) {
            *time = (NetworkTime{answer[0]} << 24) | (NetworkTime{answer[1]} << 16) | (NetworkTime{answer[2]} << 8) |
                    NetworkTime{answer[3]};
            return Close(socket, true);
        }
        bool wouldBlock = false;
        if (received < 0) {
            int error = sock::WSAGetLastError();
            if (error != ws::WSAEWOULDBLOCK) {
                SetErrorCode(error != 0 ? static_cast<std::uint32_t>(error) : ws::WSAENOTSOCK);
                return Close(socket, false);
            }
            wouldBlock = true;
            quit.PumpMessages();
        }
        // Elapsed time, not tick values, so the wrap of the tick count does not end the wait early.
        const std::int64_t elapsed = static_cast<DWORD>(GetTickCount() - start);
        if (elapsed >= waitMs)
            break;
        if (wouldBlock) {
            pollfd watch{static_cast<int>(socket), POLLIN, 0};
            const int remaining = static_cast<int>(std::min<std::int64_t>(waitMs - elapsed, kLongestWaitMs));
            if (quit.Seen())
                poll(&watch, 1, remaining);
            else
                QsWaitForMessages(&watch, 1, remaining);
        }
    }
    SetErrorCode(qsErrorOperationTimeout);
    return Close(socket, false);
}

}  // namespace qs
