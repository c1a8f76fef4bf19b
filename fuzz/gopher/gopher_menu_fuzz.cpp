// Listings of any shape, fed to a session's listing reader as received pieces: lines, items, the lone
// "." and the bounds on a line and on the number of lines; every item's fields are touched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gopher/lib/gopher_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    qs::GopherSession session;
    session.menuMode = true;
    // The first octet picks the size of the received pieces.
    const std::size_t piece = size > 0 ? 1 + data[0] % qs::kGopherReceiveBytes : 1;
    bool failed = false;
    for (std::size_t at = size > 0 ? 1 : 0; at < size && !failed && !session.listingEnded; at += piece) {
        const std::size_t count = std::min(piece, size - at);
        std::memcpy(session.received.data(), data + at, count);
        session.receivedPosition = 0;
        session.receivedCount = count;
        failed = !qs::ParseBufferedLines(session);
    }
    if (!failed)
        qs::FinishListing(session);
    std::size_t sum = 0;
    for (const qs::GopherItem &item : session.items)
        sum += item.description.size() + item.selector.size() + item.host.size() + static_cast<std::size_t>(item.type);
    return sum == SIZE_MAX ? 1 : 0;
}
