/*
 * Implements the gopher entry points on one static session table. The plain wrappers forward to
 * the shared session code. GopherRequest sends the single selector line and decides whether the
 * answer is a listing, and GopherRead and ReadAnswer hand out the answer. FillReceived refills the
 * shared receive buffer only once it is drained, and it records the server's close in endOfData.
 * Text answers pass through the session's terminator watch, whose released octets wait in pending
 * until the caller's buffer has room; other answers are copied straight from the buffer, and a
 * listing at most one line per call.
 */
#include "gopher/lib/gopher_library.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/error/last_error.h"
#include "core/net/send_whole.h"
#include "core/net/socket_api.h"
#include "gopher/lib/gopher_session.h"

namespace qs {
namespace {

// Settings the shared session code reads: a failed connect releases the session, wait events are
// raised, and a negative time-out counts as zero.
constexpr SessionProfile kGopherProfile{
    .description = "Quillstream Gopher Protocol Library",
    .serviceName = "gopher",
    .defaultPort = kGopherPortDefault,
    .allEvents = kGopherEventsAll,
    .checkEventMessage = true,
    .unknownHostError = MakeErrorCode(qsErrorInvalidHostName),
    .releaseOnFailedConnect = true,
    .raiseWaitEvents = true,
    .negativeTimeoutIsZero = true,
};

// Stores the error in the calling thread's slot and returns the failure value, so callers can
// write return Fail(...) in one step.
int Fail(std::uint32_t number)
{
    SetErrorCode(number);
    return -1;
}

// CR and LF would end the request early and let a selector from a menu smuggle in a second line; a
// TAB separates the search words of an index search and nothing else.
bool SelectorAllowed(std::string_view selector, std::int32_t type)
{
    // For example, type 7 with a selector, a TAB and search words passes, while type 0 with the
    // same text is refused.
    if (selector.find_first_of("\r\n") != std::string_view::npos)
        return false;
    return type == kGopherItemIndex || selector.find('\t') == std::string_view::npos;
}

// Hands out what the terminator watch released earlier, then puts buffered octets through it (whole
// runs where nothing can be a terminator).
int DeliverText(GopherSession &session, std::uint8_t *out, int size)
{
    int delivered = 0;
    while (delivered < size) {
        // Octets released by an earlier Take go out first, so the output keeps the document's
        // order across calls.
        if (session.pendingPosition < session.pendingCount) {
            out[delivered++] = session.pending[static_cast<std::size_t>(session.pendingPosition++)];
            continue;
        }
        if (session.Buffered() == 0)
            break;
        const std::uint8_t *from = session.received.data() + session.receivedPosition;
        // The count TakePlain returns is copied unchanged, capped by the room left; 0 sends the
        // next octet through the one-at-a-time Take below.
        const std::size_t plain =
            session.textEnd.TakePlain(from, std::min(session.Buffered(), static_cast<std::size_t>(size - delivered)));
        if (plain > 0) {
            std::memcpy(out + delivered, from, plain);
            session.receivedPosition += plain;
            delivered += static_cast<int>(plain);
            continue;
        }
        // Take consumes exactly one buffered octet and writes what it releases, at most pending's
        // size kMaxOut, into pending, which the next loop turn starts handing out.
        session.pendingPosition = 0;
        session.pendingCount =
            session.textEnd.Take(session.received[session.receivedPosition++], session.pending.data());
    }
    return delivered;
}

// Buffered octets as they are; in a listing up to the end of the line.
int DeliverRaw(GopherSession &session, std::uint8_t *out, int size)
{
    // In a listing the count is cut just after the first LF, so with "a", LF, "b" buffered and
    // size 10, only 2 octets go out.
    std::size_t count = std::min(session.Buffered(), static_cast<std::size_t>(size));
    const std::uint8_t *from = session.received.data() + session.receivedPosition;
    if (session.menuMode) {
        const void *lf = std::memchr(from, '\n', count);
        if (lf != nullptr)
            count = static_cast<std::size_t>(static_cast<const std::uint8_t *>(lf) - from) + 1;
    }
    std::memcpy(out, from, count);
    session.receivedPosition += count;
    return static_cast<int>(count);
}

}  // namespace

GopherSessions &GopherTable()
{
    static GopherSessions library(kGopherProfile);
    return library;
}

SessionLibrary &GopherLibrary() { return GopherTable(); }

ClientHandle GopherConnect(const char *host, int port, int timeout, std::uint32_t options, HWND window, UINT message)
{
    return GopherTable().SessionConnect(host, port, timeout, options, window, message);
}

int GopherDisconnect(ClientHandle handle) { return GopherTable().SessionDisconnect(handle); }
int GopherCancel(ClientHandle handle) { return GopherTable().SessionCancel(handle); }
int GopherIsBlocking(ClientHandle handle) { return GopherTable().SessionIsBlocking(handle); }
int GopherIsReadable(ClientHandle handle, int seconds, DWORD *count)
{
    return GopherTable().SessionIsReadable(handle, seconds, count);
}
int GopherGetTimeout(ClientHandle handle) { return GopherTable().SessionGetTimeout(handle); }
int GopherSetTimeout(ClientHandle handle, int seconds) { return GopherTable().SessionSetTimeout(handle, seconds); }
int GopherGetStatus(ClientHandle handle) { return GopherTable().SessionGetStatus(handle); }
int GopherSetEventWindow(ClientHandle handle, HWND window, UINT message, std::uint32_t mask)
{
    return GopherTable().SetEventWindow(handle, window, message, mask);
}
int GopherClearEvents(ClientHandle handle) { return GopherTable().ClearEvents(handle); }
int GopherSuspendEvents(ClientHandle handle, bool suspend) { return GopherTable().SuspendEvents(handle, suspend); }

int FillReceived(ClientHandle handle, GopherSession **session)
{
    GopherSessions &table = GopherTable();
    GopherSession *current = table.Lookup(handle);
    *session = current;
    // The session is gone; *session is null as well, and callers check it before touching it.
    if (current == nullptr)
        return -1;
    // Octets still buffered are served first, because a new recv fills from the start and would
    // overwrite them.
    if (current->Buffered() > 0)
        return 1;
    // After a close, later calls keep returning 0 without touching the socket.
    if (current->endOfData)
        return 0;
    // The wait may run handlers that release the session, so the pointer is taken again from the
    // wait's result.
    current = static_cast<GopherSession *>(table.WaitForSocket(handle, WaitFor::kRead));
    *session = current;
    if (current == nullptr)
        return -1;
    const int received = sock::recv(current->socket, reinterpret_cast<char *>(current->received.data()),
                                    static_cast<int>(current->received.size()), 0);
    // The operation is finished before the result is inspected, so a failed recv also ends it.
    table.FinishOperation(*current);
    if (received < 0) {
        SetErrorFromNetwork();
        return -1;
    }
    current->receivedPosition = 0;
    current->receivedCount = static_cast<std::size_t>(received);
    // A zero-octet recv is the server's orderly close.
    current->endOfData = received == 0;
    return received > 0 ? 1 : 0;
}

int GopherRequest(ClientHandle handle, std::int32_t type, const char *selector)
{
    // A null selector becomes the empty one, which sends just CR LF.
    const std::string_view text = selector != nullptr ? selector : "";
    // The + 2 counts CR LF: with kGopherRequestBytes at 2048, a selector of 2046 octets is the
    // longest accepted.
    if (type < 0 || type >= kGopherItemUnknown || !SelectorAllowed(text, type) ||
        text.size() + 2 > kGopherRequestBytes)
        return Fail(qsErrorInvalidParameter);
    GopherSessions &table = GopherTable();
    GopherSession *session = static_cast<GopherSession *>(table.StartOperation(handle));
    if (session == nullptr)
        return -1;
    // An operation in progress is reported before the one-request rule is checked.
    if (session->transferring)
        return Fail(qsErrorOperationInProgress);
    if (session->requested)
        return Fail(qsErrorConnectionClosed);
    session = static_cast<GopherSession *>(table.WaitForSocket(handle, WaitFor::kWrite));
    if (session == nullptr)
        return -1;
    const std::string line = std::string(text) + "\r\n";
    const int sent = SendWhole(session->socket, line.data(), static_cast<int>(line.size()));
    table.FinishOperation(*session);
    if (sent != 0)
        return -1;
    // The flags change only after the whole line went out, so after a failed send requested stays
    // false.
    session->requested = true;
    session->itemType = type;
    session->menuMode = IsGopherMenuType(type);
    return 0;
}

int GopherRead(ClientHandle handle, char *buffer, int size)
{
    // A size of 0 is accepted and returns 0 without reading.
    if (buffer == nullptr || size < 0)
        return Fail(qsErrorInvalidParameter);
    GopherSession *session = static_cast<GopherSession *>(GopherTable().StartOperation(handle));
    if (session == nullptr)
        return -1;
    if (session->transferring)
        return Fail(qsErrorOperationInProgress);
    return ReadAnswer(handle, session, reinterpret_cast<std::uint8_t *>(buffer), size);
}

int ReadAnswer(ClientHandle handle, GopherSession *session, std::uint8_t *out, int size)
{
    // Only text answers outside a listing go through the terminator watch; a listing is handed out
    // raw, lone "." line included.
    const bool text = !session->menuMode && IsGopherTextType(session->itemType);
    int delivered = 0;
    while (delivered < size) {
        if (text) {
            delivered += DeliverText(*session, out + delivered, size - delivered);
            // A short DeliverText means pending and the buffer are both empty, so the code below
            // refills or ends the read.
            if (delivered == size)
                break;
        } else if (session->Buffered() > 0) {
            delivered += DeliverRaw(*session, out + delivered, size - delivered);
            // delivered is at least 1 here, because Buffered() was above 0 and room remained.
            if (session->menuMode && out[delivered - 1] == '\n')
                break;  // one line per call
            continue;
        }
        // Nothing is buffered; once something is delivered the call does not wait for more.
        if (delivered > 0)
            break;
        const int filled = FillReceived(handle, &session);
        if (filled < 0)
            return -1;
        // At the server's close the watch gets one Finish, guarded by textFinished, which may
        // release octets it still held; the loop delivers them, and the next 0 from FillReceived
        // ends the read.
        if (filled == 0) {
            if (!text || session->textFinished)
                break;
            session->textFinished = true;
            session->pendingPosition = 0;
            session->pendingCount = session->textEnd.Finish(session->pending.data());
        }
    }
    return delivered;
}

}  // namespace qs
