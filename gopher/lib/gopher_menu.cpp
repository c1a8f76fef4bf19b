// Listings: received octets into lines, lines into items, items handed out with a cursor.
#include <string>

#include "core/error/last_error.h"
#include "gopher/lib/gopher_session.h"

namespace qs {
namespace {

// Counts one line of the listing and adds it when it is an item: false with the listing's error stored.
bool TakeLine(GopherSession &session, std::string_view line)
{
    if (++session.lineCount > kGopherMaxMenuLines) {
        SetErrorCode(qsErrorOutOfBuffers);
        return false;
    }
    GopherItem item;
    switch (ParseGopherMenuLine(line, &item)) {
    case MenuLine::Item:
        session.items.push_back(std::move(item));
        break;
    case MenuLine::End:
        session.listingEnded = true;
        break;
    case MenuLine::Skip:
        break;
    }
    return true;
}

}  // namespace

bool ParseBufferedLines(GopherSession &session)
{
    while (!session.listingEnded && session.Buffered() > 0) {
        const ByteView in(session.received.data() + session.receivedPosition, session.Buffered());
        std::size_t used = 0;
        const LineReader::Result result = session.lines.Feed(in, used);
        session.receivedPosition += used;
        if (result == LineReader::Result::Failed) {
            SetErrorCode(session.lines.Error());
            return false;
        }
        if (result == LineReader::Result::Line && !TakeLine(session, session.lines.Line()))
            return false;
    }
    // What follows the lone "." (a server's footer) is no part of the listing.
    if (session.listingEnded)
        session.receivedPosition = session.receivedCount;
    return true;
}

void FinishListing(GopherSession &session)
{
    if (!session.listingEnded && !session.lines.Partial().empty())
        TakeLine(session, std::string(session.lines.Partial()));
    session.listingEnded = true;
}

int GopherGetNextItem(ClientHandle handle, GopherItem *item)
{
    if (item == nullptr) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    GopherSession *session = static_cast<GopherSession *>(GopherTable().StartOperation(handle));
    if (session == nullptr)
        return -1;
    if (!session->menuMode) {
        SetErrorCode(qsErrorEndOfData);
        return -1;
    }
    while (session->cursor >= session->items.size()) {
        // Asynchronously the items arrive with the read notifications.
        if (session->listingEnded || session->notificationWindow != nullptr)
            return 0;
        const int filled = FillReceived(handle, &session);
        if (filled < 0)
            return -1;
        if (filled == 0)
            FinishListing(*session);
        else if (!ParseBufferedLines(*session))
            return -1;
    }
    *item = session->items[session->cursor++];
    return 1;
}

int GopherGetFirstItem(ClientHandle handle, GopherItem *item)
{
    GopherSession *session = GopherTable().Lookup(handle);
    if (session == nullptr)
        return -1;
    session->cursor = 0;
    return GopherGetNextItem(handle, item);
}

}  // namespace qs
