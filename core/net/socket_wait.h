// The wait every protocol uses for one socket: BlockingSelect in rounds of at most a second, so the
// thread's windows stay alive, a cancel from a handler ends the wait at once and a cancel flag set by
// another thread is seen within a round.
#pragma once
#include <cstdint>
#include <functional>
#include <span>

#include "platform/winsock/ws2.h"

namespace qs {

enum SocketEvent : std::uint32_t {
    kSocketReadable = 1,
    kSocketWritable = 2,
    kSocketFailed = 4,  // the exception set, where a failed connection attempt shows
};

inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

// Asked before the first round and after every round: 0 lets the wait go on, an error number ends it
// with that error. Callers whose session record may be freed by a handler look it up again here.
using WaitCheck = std::function<std::uint32_t()>;

// Waits up to `limitMs` (kWaitForever: without limit; 0: one look without pumping) for `events` on
// `socket`. Returns the events that are ready, 0 when the time ran out (nothing stored), or -1 with the
// error stored: the check's, 10004 when the wait was cancelled (CancelBlockingCall, or closesocket on
// this thread), 10036 when the thread already waits, or the socket library's error.
int PumpingWait(ws::SOCKET socket, std::uint32_t events, std::uint32_t limitMs, const WaitCheck &check = {});

// As PumpingWait for `events` on each of up to kMaxWaitSockets sockets at once: a mask whose bit i is
// set when sockets[i] is ready, 0 when the time ran out, or -1 with the error stored (10022 for no
// sockets or too many).
inline constexpr std::size_t kMaxWaitSockets = 8;
int PumpingWaitAny(std::span<const ws::SOCKET> sockets, std::uint32_t events, std::uint32_t limitMs,
                   const WaitCheck &check = {});

// Seconds as a wait limit: a negative count is 0, a count beyond the range waits without limit.
std::uint32_t SecondsLimit(std::int32_t seconds);
// A time-out in seconds as a wait limit, 0 meaning none.
std::uint32_t WaitLimit(std::int32_t seconds);

}  // namespace qs
