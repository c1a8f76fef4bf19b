// Asynchronous listings: read notifications become ItemList events, one per item that became complete.
#include "core/error/last_error.h"
#include "core/net/socket_api.h"
#include "gopher/lib/gopher_session.h"

namespace qs {
namespace {

// Receives what is there (everything up to the end, when `toEnd`) into the listing: the number of items
// it added. A session released meanwhile, or a receive that fails, ends it.
std::size_t ReceiveItems(ClientHandle handle, bool toEnd)
{
    GopherSession *session = GopherTable().Lookup(handle);
    if (session == nullptr)
        return 0;
    const std::size_t before = session->items.size();
    do {
        const int filled = FillReceived(handle, &session);
        if (session == nullptr)
            return 0;
        if (filled == 0)
            FinishListing(*session);
        if (filled <= 0 || !ParseBufferedLines(*session))
            break;
    } while (toEnd && !session->listingEnded);
    return session->items.size() - before;
}

}  // namespace

void GopherSessions::HandleNotification(ClientSession &base, std::uint32_t bits, ErrorCode error)
{
    auto &session = static_cast<GopherSession &>(base);
    if (!session.menuMode || error != 0 || (bits & (ws::FD_READ | ws::FD_CLOSE)) == 0) {
        SessionLibraryOf<GopherSession>::HandleNotification(base, bits, error);
        return;
    }
    const ClientHandle handle = session.handle;
    const bool closed = (bits & ws::FD_CLOSE) != 0;
    for (std::size_t added = ReceiveItems(handle, closed); added > 0; --added)
        RaiseEvent(handle, kGopherEventItemList, 0);
    if (closed)
        RaiseEvent(handle, kEventDisconnect, 0);
}

}  // namespace qs
