// The server's answer to the start-up exchange, in pieces whose sizes the first byte chooses. Whatever
// the split, the reply must take no byte past its verdict, keep its refusal text within its cap, end
// in the same state as when fed whole, and never ask for more once decided.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "rsh/lib/rsh_startup.h"

namespace {

using qs::rsh::StartupReply;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

StartupReply FeedInPieces(std::span<const std::uint8_t> bytes, std::size_t piece, std::size_t *taken)
{
    StartupReply reply;
    *taken = 0;
    while (*taken < bytes.size() && !reply.Done()) {
        const std::size_t size = std::min({piece, bytes.size() - *taken, std::max<std::size_t>(reply.Wanted(), 1)});
        const std::size_t used = reply.Feed(bytes.subspan(*taken, size));
        Check(used <= size);
        *taken += used;
        if (used < size)
            break;
    }
    reply.End();
    Check(reply.Done());
    Check(reply.Wanted() == 0);
    Check(reply.Message().size() <= qs::rsh::kMaxRefusalText);
    return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = data[0] % 16 + 1;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    std::size_t wholeTaken = 0, pieceTaken = 0;
    StartupReply whole;
    wholeTaken = whole.Feed(bytes);
    whole.End();
    const StartupReply split = FeedInPieces(bytes, piece, &pieceTaken);
    Check(whole.state() == split.state());
    Check(whole.Message() == split.Message());
    Check(wholeTaken == pieceTaken);
    // Accepted takes exactly the status octet: the rest is the command's output.
    if (whole.state() == StartupReply::State::kAccepted)
        Check(wholeTaken == 1 && bytes[0] == 0);
    return 0;
}
