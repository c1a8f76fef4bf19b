// Socket notifications of asynchronous sessions: the opening after a background connect, listings
// delivered as record events, and Read and Write while a block or a post runs.
#include "core/error/last_error.h"
#include "core/net/socket_api.h"
#include "nntp/lib/nntp_session.h"

namespace qs {
namespace {

// Reads the listing to its end (a notification says data is there; the rest follows within the
// time-out), keeping the records for NntpGetNextGroup or NntpGetNextArticle and raising one event per
// record and the last event at its end (carrying the error when it did not end cleanly).
void DeliverListing(ClientHandle handle, bool groups)
{
    NewsSessions &table = NewsTable();
    for (;;) {
        const int got = ReadListingRecord(handle, groups);
        if (table.Lookup(handle) == nullptr)
            return;
        if (got <= 0) {
            table.RaiseEvent(handle, groups ? kNewsEventLastGroup : kNewsEventLastArticle,
                             got == 0 ? 0 : GetErrorCode());
            return;
        }
        table.RaiseEvent(handle, groups ? kNewsEventGroup : kNewsEventArticle, 0);
    }
}

}  // namespace

void NewsSessions::HandleNotification(ClientSession &base, std::uint32_t bits, ErrorCode error)
{
    auto &session = static_cast<NewsSession &>(base);
    const ClientHandle handle = session.handle;
    if ((bits & ws::FD_CONNECT) != 0) {
        OpenAfterConnect(session, error, OpenNewsProtocol);
        return;
    }
    // Reading a listing to its end waits; inside another session's wait it cannot, and is held until then.
    if ((bits & ws::FD_READ) != 0 && error == 0 && (session.groupListing || session.overviewListing)) {
        if (!HoldWhileWaiting(session, ws::FD_READ))
            DeliverListing(handle, session.groupListing);
        return;
    }
    if ((bits & ws::FD_READ) != 0 && !session.multiLine)
        return;  // replies are read by the command that waits for them
    if ((bits & ws::FD_WRITE) != 0 && !session.posting)
        return;
    SessionLibraryOf<NewsSession>::HandleNotification(base, bits, error);
}

}  // namespace qs
