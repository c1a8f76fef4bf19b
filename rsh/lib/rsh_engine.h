// Inside the remote command library: the session library with the steps the common pattern lacks
// (binding a reserved local port, the start-up exchange after an asynchronous connect, the error
// channel's socket) and the waits its operations share.
#pragma once
#include <cstdint>
#include <span>

#include "core/net/socket_wait.h"
#include "rsh/lib/rsh_library.h"

namespace qs::rsh {

// The first and last reserved port tried, downwards.
inline constexpr int kFirstReservedPort = 1023;
inline constexpr int kLastReservedPort = 513;

class Library : public SessionLibraryOf<RshSession> {
  public:
    Library();
    // Runs the start-up exchange of a connected session (once): 0 or the error. With a notification
    // window the socket's notifications are off and the thread's messages are not dispatched while it
    // runs, so no event of the session overtakes its Connect.
    ErrorCode Handshake(ClientHandle handle);

  protected:
    bool PrepareSocket(ClientSession &session) override;
    void HandleNotification(ClientSession &session, std::uint32_t bits, ErrorCode error) override;
    void CloseConnection(ClientSession &session) override;

  private:
    ErrorCode Exchange(ClientHandle handle);
};

Library &TheLibrary();

// Binds `socket` to the highest free reserved port of `address` (network order): the port, or -1 with
// the error stored (10048 when every one is taken; any other bind error at once).
int BindReservedPort(ws::SOCKET socket, std::uint32_t address);

// Waits for `events` on `socket` of the session until `deadline` (a steady-clock millisecond count, 0
// for none): 0 when ready, or the error (10060, 10004, the lookup's error, the socket library's).
ErrorCode WaitUntil(ClientHandle handle, ws::SOCKET socket, std::uint32_t events, std::uint64_t deadline);
// As WaitUntil for readability of any of `sockets`: 0 with the mask of those ready in `*ready` (bit i
// for sockets[i]), or the error.
ErrorCode WaitReadableUntil(ClientHandle handle, std::span<const ws::SOCKET> sockets, std::uint64_t deadline,
                            int *ready);
// The deadline `seconds` from now (0 for none).
std::uint64_t DeadlineAfter(std::int32_t seconds);

}  // namespace qs::rsh
