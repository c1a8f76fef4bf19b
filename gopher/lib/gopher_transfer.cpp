// Whole documents: into memory, a file or the clipboard, with the transfer figures and Progress events.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "core/clipboard/clipboard_text.h"
#include "core/error/last_error.h"
#include "gopher/lib/crlf_convert.h"
#include "gopher/lib/gopher_session.h"
#include "platform/base/thread.h"

namespace qs {
namespace {

// A Progress event is raised only when more than this many milliseconds have passed since the last
// one.
constexpr DWORD kProgressIntervalMs = 250;
// Reported as seconds left while no rate is known or nothing has been copied.
constexpr std::uint32_t kUnknownSecondsLeft = 3600;

// Takes each piece of the document (converted when asked); false with the error stored ends the transfer.
using Sink = std::function<bool(std::string_view piece)>;

int Fail(std::uint32_t number)
{
    SetErrorCode(number);
    return -1;
}

// Only these four text types are converted; other text types, such as 2 or 3, pass through
// unchanged even with the option set.
bool ConvertsLineEnds(std::int32_t type, std::uint32_t options)
{
    return (options & kGopherTransferConvert) != 0 &&
           (type == kGopherItemFile || type == kGopherItemUuencode || type == kGopherItemMime ||
            type == kGopherItemHtml);
}

// Requests the document and hands it to `sink` piece by piece until the server closes: 0 or -1. A
// handler run during a wait may release the session: it is looked up again after every read.
int Transfer(ClientHandle handle, std::int32_t type, const char *selector, std::uint32_t options,
             std::uint32_t cap, const Sink &sink)
{
    // Types 1 and 7 are refused before the request goes out, so the session never enters menu mode
    // here.
    if (IsGopherMenuType(type))
        return Fail(qsErrorInvalidParameter);
    GopherSessions &table = GopherTable();
    GopherSession *session = table.Lookup(handle);
    if (session == nullptr)
        return -1;
    if (session->transferring)
        return Fail(qsErrorOperationInProgress);
    // The transfer waits by itself; an asynchronous session's notifications would only interleave.
    const bool notified = session->notificationWindow != nullptr;
    // The window is unbound before the request and not bound again here; a successful transfer
    // reports the close with a Disconnect event instead.
    if (notified && table.BindNotificationWindow(handle, nullptr, 0) != 0)
        return -1;
    if (GopherRequest(handle, type, selector) != 0)
        return -1;
    // GopherRequest waited for the socket, and a handler run meanwhile may have released the
    // session.
    session = table.Lookup(handle);
    if (session == nullptr)
        return -1;
    // transferring makes GopherRead and GopherRequest fail with 10036 until the end; the loop
    // calls ReadAnswer directly, which does not check the flag.
    session->transferring = true;
    session->startTick = GetTickCount();
    session->copied = 0;
    session->state = kGopherStatusGetItem;

    const bool convert = ConvertsLineEnds(type, options);
    CrLfConvert converter;
    // At most one receive buffer per ReadAnswer call, and fewer once anything has been delivered.
    std::string chunk(kGopherReceiveBytes, '\0');
    std::string converted;
    DWORD lastProgress = session->startTick;
    int result = 0;
    for (;;) {
        session = static_cast<GopherSession *>(table.StartOperation(handle));
        const int n = session == nullptr
                          ? -1
                          : ReadAnswer(handle, session, reinterpret_cast<std::uint8_t *>(chunk.data()),
                                       static_cast<int>(chunk.size()));
        session = table.Lookup(handle);
        if (n < 0 || session == nullptr) {
            result = -1;
            break;
        }
        // n is 0 only at the end, where converter.Finish may add a closing CR LF.
        std::string_view piece(chunk.data(), static_cast<std::size_t>(n));
        if (convert) {
            converted.clear();
            if (n == 0)
                converter.Finish(converted);
            else
                converter.Take(reinterpret_cast<const std::uint8_t *>(chunk.data()), piece.size(), converted);
            piece = converted;
        }
        // The converted size is checked, so conversion can push a document over the cap.
        // Subtracting avoids overflowing copied plus size, because copied never exceeds cap: with
        // cap 10, copied 8 and a piece of 3, the transfer fails.
        if (piece.size() > cap - session->copied) {
            result = Fail(qsErrorOutOfBuffers);
            break;
        }
        // An empty piece, such as an end with nothing to add, skips the sink.
        if (!piece.empty() && !sink(piece)) {
            result = -1;
            break;
        }
        // copied feeds GopherGetTransferStatus, and the cap check above keeps it within 32 bits.
        session->copied += static_cast<std::uint32_t>(piece.size());
        session->state = kGopherStatusGetItem;
        if (n == 0)
            break;
        // Unsigned DWORD subtraction keeps the interval right across a GetTickCount wraparound.
        if (GetTickCount() - lastProgress > kProgressIntervalMs) {
            lastProgress = GetTickCount();
            table.RaiseEvent(handle, kGopherEventProgress, 0);
        }
    }
    // The error is saved before the lookups and events below, which may overwrite the thread's
    // slot, and is restored only on failure.
    const ErrorCode error = GetErrorCode();
    session = table.Lookup(handle);
    if (session != nullptr) {
        session->transferring = false;
        session->state = kStateIdle;
        // The final Progress event comes only on success, after transferring is cleared and the
        // state is idle, so a handler sees finished figures.
        if (result == 0) {
            table.RaiseEvent(handle, kGopherEventProgress, 0);
            if (notified)
                table.RaiseEvent(handle, kEventDisconnect, 0);
        }
    }
    if (result != 0)
        SetErrorCode(error);
    return result;
}

}  // namespace

int GopherGetItem(ClientHandle handle, std::int32_t type, const char *selector, std::string *data,
                  std::uint32_t options)
{
    if (data == nullptr)
        return Fail(qsErrorInvalidParameter);
    // The output is cleared first and filled only on success, so a failed transfer leaves it
    // empty.
    data->clear();
    std::string document;
    const int result = Transfer(handle, type, selector, options, kGopherMemoryDocumentBytes,
                                [&document](std::string_view piece) {
                                    document += piece;
                                    return true;
                                });
    if (result == 0)
        data->swap(document);
    return result;
}

int GopherStoreItem(ClientHandle handle, std::int32_t type, const char *selector, const char *fileName,
                    std::uint32_t options)
{
    if (fileName == nullptr || fileName[0] == '\0') {
        // The clipboard holds text up to its first zero: binary items would arrive cut.
        if (!IsGopherTextType(type))
            return Fail(qsErrorInvalidParameter);
        std::string text;
        if (GopherGetItem(handle, type, selector, &text, options) != 0)
            return -1;
        // The whole document is read into memory first, within kGopherMemoryDocumentBytes, before
        // the clipboard is touched.
        return PutOnClipboard(text) ? 0 : -1;
    }
    // Checked before fopen, so a menu type never creates or truncates the file.
    if (IsGopherMenuType(type))
        return Fail(qsErrorInvalidParameter);
    std::FILE *file = std::fopen(fileName, "wb");
    if (file == nullptr)
        return Fail(qsErrorFileNotCreated);
    int result = Transfer(handle, type, selector, options, kGopherFileDocumentBytes, [file](std::string_view piece) {
        if (std::fwrite(piece.data(), 1, piece.size(), file) == piece.size())
            return true;
        SetErrorCode(qsErrorFileWriteFailed);
        return false;
    });
    // Saved because fclose and remove below may change the thread's slot.
    const ErrorCode error = GetErrorCode();
    if (std::fclose(file) != 0 && result == 0)
        result = Fail(qsErrorFileWriteFailed);
    // A document that did not arrive whole leaves no file that looks like it.
    if (result != 0) {
        // A file left by any failure is deleted, including one whose close failed after a complete
        // transfer.
        std::remove(fileName);
        if (error != 0)
            SetErrorCode(error);
    }
    return result;
}

int GopherGetTransferStatus(ClientHandle handle, GopherTransferStatus *status)
{
    if (status == nullptr)
        return Fail(qsErrorInvalidParameter);
    const GopherSession *session = GopherTable().Lookup(handle);
    if (session == nullptr)
        return -1;
    *status = {};
    status->copied = session->copied;
    // With expected equal to copied, left is 0 whenever a rate is known and 3600 only before the
    // first whole second or the first octet: 5000 octets after 2 s gives rate 2500 and left 0.
    status->expected = session->copied;  // the size is never announced
    // Whole seconds since startTick, which is set only when a transfer starts, so after the
    // transfer ends the figure keeps growing.
    status->elapsed = (GetTickCount() - session->startTick) / 1000;
    if (status->elapsed > 0)
        status->rate = status->copied / status->elapsed;
    status->left = status->rate == 0 || status->copied == 0 ? kUnknownSecondsLeft
                                                            : (status->expected - status->copied) / status->rate;
    return 0;
}

}  // namespace qs
