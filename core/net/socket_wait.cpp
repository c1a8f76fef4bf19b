/*
 * Waits on sockets in rounds of BlockingSelect lasting at most kRoundMs. Before every round, and
 * after any round that returned nonzero, it asks the caller's WaitCheck whether to go on.
 * RoundSets rebuilds the three fd_sets for each round and turns what select left in them into
 * SocketEvent bits. PumpingWait and PumpingWaitAny share WaitRounds and differ only in how they
 * report readiness. SecondsLimit and WaitLimit turn second counts into the millisecond limits
 * these take.
 */
#include "core/net/socket_wait.h"

#include <algorithm>

#include "core/error/last_error.h"
#include "core/net/fd_set.h"
#include "core/net/socket_api.h"

namespace qs {
namespace {

constexpr std::uint32_t kRoundMs = 1000;
constexpr std::uint32_t kMillisPerSecond = 1000;
constexpr std::int32_t kMicrosPerMilli = 1000;

// The sets of one round: only those asked for are given to the select.
struct RoundSets {
    ws::fd_set read{}, write{}, except{};

    // The sets are rebuilt every round because select leaves only the ready sockets in them.
    RoundSets(std::span<const ws::SOCKET> sockets, std::uint32_t events)
    {
        const std::pair<SocketEvent, ws::fd_set *> sets[] = {
            {kSocketReadable, &read}, {kSocketWritable, &write}, {kSocketFailed, &except}};
        for (auto [event, set] : sets) {
            FdZero(set);
            if ((events & event) != 0)
                for (ws::SOCKET socket : sockets)
                    FdAdd(socket, set);
        }
    }
    // A set with no sockets is passed as null, so select ignores events that were not asked for.
    static ws::fd_set *Given(ws::fd_set &set) { return set.fd_count != 0 ? &set : nullptr; }
    std::uint32_t Ready(ws::SOCKET socket) const
    {
        const auto bit = [](bool set, std::uint32_t flag) { return set ? flag : 0u; };
        return bit(FdIsSet(socket, &read), kSocketReadable) | bit(FdIsSet(socket, &write), kSocketWritable) |
               bit(FdIsSet(socket, &except), kSocketFailed);
    }
};

int Fail(std::uint32_t error)
{
    SetErrorCode(error);
    return -1;
}

}  // namespace

// For example, 5 seconds gives 5000 ms. Any count whose milliseconds pass 0xFFFFFFFF, such as
// 5,000,000 seconds, clamps to kWaitForever.
std::uint32_t SecondsLimit(std::int32_t seconds)
{
    if (seconds <= 0)
        return 0;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(seconds) * kMillisPerSecond, kWaitForever));
}

// A zero time-out means wait forever, while a negative one means 0, a single look.
std::uint32_t WaitLimit(std::int32_t seconds) { return seconds == 0 ? kWaitForever : SecondsLimit(seconds); }

namespace {

// The rounds of a wait: the select's count with the sets of the round that saw something in `*ready`,
// 0 when the time ran out, or -1 with the error stored.
int WaitRounds(std::span<const ws::SOCKET> sockets, std::uint32_t events, std::uint32_t limitMs, const WaitCheck &check,
               RoundSets *ready)
{
    // Rounds are counted, not timed: a round whose select saw nothing has used its whole length.
    std::uint32_t left = limitMs;
    // The first round always runs, so a limit of 0 still makes one select with a zero timeval
    // before returning 0.
    for (bool first = true;; first = false) {
        if (const std::uint32_t error = check ? check() : 0; error != 0)
            return Fail(error);
        if (!first && left == 0)
            return 0;
        // For example, a limit of 2500 ms gives rounds of 1000, 1000 and 500; after that left is 0
        // and the next pass returns 0.
        const std::uint32_t round = limitMs == kWaitForever ? kRoundMs : std::min(left, kRoundMs);
        *ready = RoundSets(sockets, events);
        const ws::timeval wait{static_cast<std::int32_t>(round / kMillisPerSecond),
                               static_cast<std::int32_t>(round % kMillisPerSecond) * kMicrosPerMilli};
        const int result = BlockingSelect(0, RoundSets::Given(ready->read), RoundSets::Given(ready->write),
                                          RoundSets::Given(ready->except), &wait);
        // Read straight after the select, before the check can run code that changes the last
        // error.
        const int waitError = sock::WSAGetLastError();
        if (result != 0) {
            // A round that saw something or failed may have run handlers while pumping, so the
            // check is asked again before its result is used.
            if (const std::uint32_t error = check ? check() : 0; error != 0)
                return Fail(error);
        }
        if (result < 0)
            return Fail(waitError != 0 ? static_cast<std::uint32_t>(waitError) : qsErrorOperationCanceled);
        if (result > 0)
            return result;
        // Each round is at most left, so the subtraction never wraps.
        if (limitMs != kWaitForever)
            left -= round;
    }
}

}  // namespace

int PumpingWait(ws::SOCKET socket, std::uint32_t events, std::uint32_t limitMs, const WaitCheck &check)
{
    // Built with no events only to have storage; WaitRounds replaces it on every round.
    RoundSets sets({&socket, 1}, 0);
    const int result = WaitRounds({&socket, 1}, events, limitMs, check, &sets);
    // A positive count becomes the SocketEvent bits of the round that saw something.
    return result > 0 ? static_cast<int>(sets.Ready(socket)) : result;
}

int PumpingWaitAny(std::span<const ws::SOCKET> sockets, std::uint32_t events, std::uint32_t limitMs,
                   const WaitCheck &check)
{
    // The cap keeps the mask within kMaxWaitSockets bits.
    if (sockets.empty() || sockets.size() > kMaxWaitSockets) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    RoundSets sets(sockets, 0);
    const int result = WaitRounds(sockets, events, limitMs, check, &sets);
    if (result <= 0)
        return result;
    int mask = 0;
    for (std::size_t i = 0; i < sockets.size(); ++i)
        mask |= sets.Ready(sockets[i]) != 0 ? 1 << i : 0;
    return mask;
}

}  // namespace qs
