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

    RoundSets(ws::SOCKET socket, std::uint32_t events)
    {
        const std::pair<SocketEvent, ws::fd_set *> sets[] = {
            {kSocketReadable, &read}, {kSocketWritable, &write}, {kSocketFailed, &except}};
        for (auto [event, set] : sets) {
            FdZero(set);
            if ((events & event) != 0)
                FdAdd(socket, set);
        }
    }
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

std::uint32_t SecondsLimit(std::int32_t seconds)
{
    if (seconds <= 0)
        return 0;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(seconds) * kMillisPerSecond, kWaitForever));
}

std::uint32_t WaitLimit(std::int32_t seconds) { return seconds == 0 ? kWaitForever : SecondsLimit(seconds); }

int PumpingWait(ws::SOCKET socket, std::uint32_t events, std::uint32_t limitMs, const WaitCheck &check)
{
    // Rounds are counted, not timed: a round whose select saw nothing has used its whole length.
    std::uint32_t left = limitMs;
    for (bool first = true;; first = false) {
        if (const std::uint32_t error = check ? check() : 0; error != 0)
            return Fail(error);
        if (!first && left == 0)
            return 0;
        const std::uint32_t round = limitMs == kWaitForever ? kRoundMs : std::min(left, kRoundMs);
        RoundSets sets(socket, events);
        const ws::timeval wait{static_cast<std::int32_t>(round / kMillisPerSecond),
                               static_cast<std::int32_t>(round % kMillisPerSecond) * kMicrosPerMilli};
        const int result = BlockingSelect(0, RoundSets::Given(sets.read), RoundSets::Given(sets.write),
                                          RoundSets::Given(sets.except), &wait);
        const int waitError = sock::WSAGetLastError();
        if (result != 0) {
            if (const std::uint32_t error = check ? check() : 0; error != 0)
                return Fail(error);
        }
        if (result < 0)
            return Fail(waitError != 0 ? static_cast<std::uint32_t>(waitError) : qsErrorOperationCanceled);
        if (result > 0)
            return static_cast<int>(sets.Ready(socket));
        if (limitMs != kWaitForever)
            left -= round;
    }
}

}  // namespace qs
