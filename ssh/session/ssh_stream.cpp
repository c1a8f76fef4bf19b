// The session channel as a byte stream: read, peek, read a line, search, write, control codes and the
// readiness queries.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/error/last_error.h"
#include "ssh/session/ssh_library.h"
#include "ssh/session/ssh_session.h"
#include "ssh/session/ssh_wait.h"
#include "ssh/session/stream_text.h"

namespace qs::ssh {
namespace {

// SshWriteLine hands text to SshWrite in pieces of at most this size. A 20000-byte line goes as
// 8192, 8192 and 3616 bytes, then CRLF.
constexpr std::size_t kWriteLinePiece = 8192;

// Also serves as the wait condition for plain reads and for the readiness queries.
bool HasData(SshSession &session) { return !session.link->Buffered().empty(); }

// The session of a stream call: looked up, connected once, and without a pending cancel or a waiting
// call. Null with the error stored (a pending cancel raises Cancel and is cleared).
SshSession *StreamSession(SshLibrary &library, ClientHandle handle)
{
    SshSession *session = library.Lookup(handle);
    if (session == nullptr)
        return nullptr;
    if (session->link == nullptr) {
        SetErrorCode(qsErrorNotConnected);
        return nullptr;
    }
    // A pending cancel is spent by this one call, which fails with Cancel. The flag is cleared, so
    // the caller's next call proceeds.
    if (session->cancel) {
        session->cancel = false;
        FailWait(library, handle, MakeErrorCode(qsErrorOperationCanceled));
        return nullptr;
    }
    if (session->blocking) {
        SetErrorCode(qsErrorOperationInProgress);
        return nullptr;
    }
    return session;
}

// Waits as a blocking read does, the session marked reading meanwhile.
ErrorCode WaitToRead(SshLibrary &library, ClientHandle handle, const Deadline &deadline,
                     const std::function<bool(SshSession &)> &done)
{
    // The session is looked up by handle again after the wait, because a handler inside the wait
    // may have released it.
    if (SshSession *session = library.Lookup(handle))
        session->state = sshStatusRead;
    const ErrorCode error = WaitForLink(library, handle, deadline, done);
    if (SshSession *session = library.Lookup(handle))
        session->state = sshStatusIdle;
    return error;
}

// Copies at most `size` bytes. Removing them reaches the link's Consume, which may reopen the
// channel's window, while a peek leaves the buffer as it was.
std::size_t CopyOut(SshSession &session, char *buffer, std::size_t size, bool remove)
{
    const ByteView data = session.link->Buffered();
    const std::size_t n = std::min(size, data.size());
    std::memcpy(buffer, data.data(), n);
    if (remove)
        session.link->Consume(n);
    return n;
}

// A connection that has ended with everything read: the session says so from now on.
bool Drained(SshSession &session)
{
    // A connection that has ended but still holds bytes is not yet drained: those bytes stay
    // readable first.
    if (!session.link->Gone() || HasData(session))
        return false;
    SshLibrary::MarkClosed(session);
    return true;
}

// A caller's buffer for reading: false with the error stored when there is none or it has no room.
bool UsableBuffer(const char *buffer, int size)
{
    if (buffer == nullptr) {
        SetErrorCode(qsErrorInvalidBuffer);
        return false;
    }
    if (size <= 0) {
        SetErrorCode(qsErrorBufferTooSmall);
        return false;
    }
    return true;
}

// What a read gives once everything was read: 0 after a clean end, -1 with the cause when the connection
// was lost before the session ended.
int EndOfStream(SshSession &session)
{
    // The call returns without waiting, so any pending cancel is dropped here.
    session.cancel = false;
    if (const ErrorCode error = session.link->Error(); error != 0) {
        SetErrorCode(error);
        return -1;
    }
    return 0;
}

}  // namespace

int SshRead(ClientHandle handle, char *buffer, int size)
{
    if (!UsableBuffer(buffer, size))
        return -1;
    SshLibrary &library = TheSshLibrary();
    SshSession *session = library.Lookup(handle);
    // The end is checked before StreamSession, so a drained connection reports its end even with a
    // cancel pending or a blocking call running.
    if (session != nullptr && session->link != nullptr && Drained(*session))
        return EndOfStream(*session);
    if ((session = StreamSession(library, handle)) == nullptr)
        return -1;
    if (!HasData(*session)) {
        // A session with a notification window never waits inside a read. It gets would-block
        // instead.
        if (session->notificationWindow != nullptr) {
            SetErrorCode(qsErrorOperationWouldBlock);
            return -1;
        }
        const ErrorCode error = WaitToRead(library, handle, Deadline(session->timeout), HasData);
        if (error != 0)
            return FailWait(library, handle, error);
        // The session may have been released during the wait.
        if ((session = library.Lookup(handle)) == nullptr)
            return -1;
        // The wait can end with nothing buffered when the connection ended, and that reads as end
        // of stream.
        if (Drained(*session))
            return EndOfStream(*session);
    }
    const std::size_t n = CopyOut(*session, buffer, static_cast<std::size_t>(size), true);
    // Bytes left after a short read raise another Read event, so an event-driven caller comes back
    // for them.
    if (HasData(*session) && session->eventWindow != nullptr)
        library.RaiseEvent(handle, kEventRead, 0);
    return static_cast<int>(n);
}

int SshPeek(ClientHandle handle, char *buffer, int size)
{
    if (!UsableBuffer(buffer, size))
        return -1;
    SshSession *session = TheSshLibrary().Lookup(handle);
    if (session == nullptr)
        return -1;
    if (session->link == nullptr) {
        SetErrorCode(qsErrorNotConnected);
        return -1;
    }
    // Peek never waits. A drained connection gives 0 and an empty buffer gives would-block.
    if (Drained(*session))
        return 0;
    if (!HasData(*session)) {
        SetErrorCode(qsErrorOperationWouldBlock);
        return -1;
    }
    return static_cast<int>(CopyOut(*session, buffer, static_cast<std::size_t>(size), false));
}

int SshReadLine(ClientHandle handle, char *buffer, int *size)
{
    if (buffer == nullptr) {
        SetErrorCode(qsErrorInvalidBuffer);
        return 0;
    }
    if (size == nullptr) {
        SetErrorCode(qsErrorInvalidParameter);
        return 0;
    }
    if (*size < 1) {
        SetErrorCode(qsErrorBufferTooSmall);
        return 0;
    }
    buffer[0] = '\0';
    // One byte is kept for the terminator: a `size` of 10 gives a room of 9.
    const std::size_t room = static_cast<std::size_t>(*size) - 1;
    *size = 0;
    SshLibrary &library = TheSshLibrary();
    SshSession *session = library.Lookup(handle);
    if (session != nullptr && session->link != nullptr && Drained(*session)) {
        SetErrorCode(qsErrorConnectionClosed);
        return 0;
    }
    if ((session = StreamSession(library, handle)) == nullptr)
        return 0;
    // Waits until CutLine finds a complete line within `room`. A wait error is held until the
    // partial line below has been handed out.
    const ErrorCode error = WaitToRead(library, handle, Deadline(session->timeout), [room](SshSession &s) {
        return CutLine(s.link->Buffered(), room, false).ready;
    });
    if ((session = library.Lookup(handle)) == nullptr)
        return 0;
    // After a time-out or the end of the connection the partial line is handed out.
    const LineCut cut = CutLine(session->link->Buffered(), room, true);
    if (cut.length != 0)  // an empty buffer has no data pointer
        std::memcpy(buffer, session->link->Buffered().data(), cut.length);
    buffer[cut.length] = '\0';
    *size = static_cast<int>(cut.length);
    // Consumes what CutLine counted as used, which is not bound to equal the copied length.
    session->link->Consume(cut.consumed);
    if (error != 0) {
        FailWait(library, handle, error);
        return 0;
    }
    // Nothing was used although the wait ended without error, which happens only when the
    // connection ended. Drained marks the session closed if everything was read.
    if (cut.consumed == 0) {
        Drained(*session);
        SetErrorCode(qsErrorConnectionClosed);
        return 0;
    }
    return 1;
}

int SshSearch(ClientHandle handle, const char *text, HGLOBAL *output, DWORD *length, DWORD)
{
    if (output != nullptr)
        *output = nullptr;
    if (length != nullptr)
        *length = 0;
    SshLibrary &library = TheSshLibrary();
    SshSession *session = StreamSession(library, handle);
    if (session == nullptr)
        return 0;
    // The text is checked after StreamSession, so a pending cancel is spent even by a call with
    // bad text.
    if (text == nullptr || *text == '\0' || std::strlen(text) > kMaxSearchText) {
        SetErrorCode(qsErrorInvalidParameter);
        return 0;
    }
    // One deadline covers every wait in the loop, so the whole search is bounded by the session's
    // time-out, not each wait.
    const Deadline deadline(session->timeout);
    StreamMatcher matcher(text);
    std::vector<std::uint8_t> collected;
    bool found = false;
    ErrorCode error = 0;
    while (!found && error == 0) {
        if ((session = library.Lookup(handle)) == nullptr)
            return 0;
        const ByteView data = session->link->Buffered();
        std::size_t used = 0;
        // Bytes are fed one at a time and feeding stops at the match, so bytes after it stay
        // buffered for the next read. The output never grows past kMaxSearchOutput.
        while (used < data.size() && !found && collected.size() < kMaxSearchOutput) {
            collected.push_back(data[used]);
            found = matcher.Feed(data[used++]);
        }
        session->link->Consume(used);
        if (found)
            break;
        // The order matters: a full output fails first, then an ended connection, and only
        // otherwise does the search wait for more bytes.
        if (collected.size() >= kMaxSearchOutput)
            error = MakeErrorCode(qsErrorOutOfBuffers);
        else if (session->link->Gone())
            error = MakeErrorCode(qsErrorConnectionClosed);
        else
            error = WaitToRead(library, handle, deadline, HasData);
    }
    // The collected bytes are handed out on failure too. A failed allocation is reported only when
    // no other error is pending.
    if (output != nullptr && !collected.empty()) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, collected.size());
        if (void *bytes = block != nullptr ? GlobalLock(block) : nullptr) {
            std::memcpy(bytes, collected.data(), collected.size());
            GlobalUnlock(block);
            *output = block;
        } else if (error == 0) {
            error = MakeErrorCode(qsErrorOutOfMemory);
        }
    }
    if (length != nullptr)
        *length = static_cast<DWORD>(collected.size());
    if (error != 0) {
        FailWait(library, handle, error);
        return 0;
    }
    return 1;
}

int SshWrite(ClientHandle handle, const char *bytes, int count)
{
    if (bytes == nullptr) {
        SetErrorCode(qsErrorInvalidBuffer);
        return -1;
    }
    if (count < 0) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    SshLibrary &library = TheSshLibrary();
    SshSession *session = StreamSession(library, handle);
    if (session == nullptr)
        return -1;
    // An ended connection is refused before anything is queued.
    if (session->link->Gone()) {
        SetErrorCode(qsErrorNotConnected);
        return -1;
    }
    const Deadline deadline(session->timeout);
    const auto total = static_cast<std::size_t>(count);
    std::size_t done = 0;
    while (done < total) {
        if ((session = library.Lookup(handle)) == nullptr)
            return -1;
        // The clamp keeps `room` at 0 when the pending bytes already exceed the limit, rather than
        // letting the subtraction wrap.
        const std::size_t room = kMaxChannelOutput - std::min(session->link->Pending(), kMaxChannelOutput);
        if (room == 0) {
            // A session with a notification window returns what it has queued so far. If that is
            // nothing, it gets would-block below.
            if (session->notificationWindow != nullptr)
                break;  // the Write event tells when more fits
            session->state = sshStatusWrite;
            // A blocking session waits until the pending bytes drop below the limit, then computes
            // the room again.
            const ErrorCode error = WaitForLink(library, handle, deadline, [](SshSession &s) {
                return s.link->Pending() < kMaxChannelOutput;
            });
            if (error != 0)
                return FailWait(library, handle, error);
            continue;
        }
        const std::size_t piece = std::min(room, total - done);
        // A failed Send returns -1 even when earlier pieces were already queued.
        if (!session->link->Send(ByteView(reinterpret_cast<const std::uint8_t *>(bytes) + done, piece)))
            return -1;
        done += piece;
    }
    // Would-block is reported only when nothing was queued. A short count is returned as a
    // success.
    if (done == 0 && total > 0) {
        SetErrorCode(qsErrorOperationWouldBlock);
        return -1;
    }
    return static_cast<int>(done);
}

int SshWriteLine(ClientHandle handle, const char *text, int *written)
{
    if (written != nullptr)
        *written = 0;
    if (text == nullptr) {
        SetErrorCode(qsErrorInvalidBuffer);
        return 0;
    }
    const std::size_t length = std::strlen(text);
    int total = 0;
    for (std::size_t at = 0; at < length; at += kWriteLinePiece) {
        const int n = SshWrite(handle, text + at, static_cast<int>(std::min(kWriteLinePiece, length - at)));
        if (n < 0)
            return 0;
        // A short count from SshWrite still adds to `total`, and `*written` tracks the bytes
        // queued so far.
        total += n;
        if (written != nullptr)
            *written = total;
    }
    // CRLF must go whole. On a short write the call returns 0, and `*written` keeps the count of
    // text bytes only.
    if (SshWrite(handle, "\r\n", 2) != 2)
        return 0;
    if (written != nullptr)
        *written = total + 2;
    return 1;
}

int SshControl(ClientHandle handle, int code)
{
    SshSession *session = TheSshLibrary().Lookup(handle);
    if (session == nullptr)
        return -1;
    if (session->link == nullptr || session->link->Gone()) {
        SetErrorCode(qsErrorNotConnected);
        return -1;
    }
    // The code is passed to the link unchecked.
    session->link->Control(code);
    return 0;
}

int SshSetTerminalSize(ClientHandle handle, int columns, int rows)
{
    SshSession *session = TheSshLibrary().Lookup(handle);
    if (session == nullptr)
        return -1;
    // The bounds are checked before the connection state, so a bad size reports an invalid
    // parameter even when nothing is connected.
    constexpr auto kMax = static_cast<int>(kMaxTerminalSize);
    if (columns < 1 || rows < 1 || columns > kMax || rows > kMax) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    if (session->link == nullptr || session->link->Gone()) {
        SetErrorCode(qsErrorNotConnected);
        return -1;
    }
    session->link->ResizeTerminal(static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(rows));
    return 0;
}

int SshIsReadable(ClientHandle handle, int seconds, DWORD *available)
{
    if (available != nullptr)
        *available = 0;
    SshLibrary &library = TheSshLibrary();
    SshSession *session = library.Lookup(handle);
    if (session == nullptr || session->link == nullptr)
        return 0;
    // No wait is done when the connection is drained, the session is asynchronous or a blocking
    // call runs.
    if (!HasData(*session) && (Drained(*session) || session->notificationWindow != nullptr || session->blocking))
        return 0;
    if (!HasData(*session)) {
        // A time of 0 or less polls once: Wait(0) handles the socket's pending events without
        // blocking.
        if (seconds <= 0)
            session->link->Wait(0);
        else if (WaitForLink(library, handle, Deadline(seconds), HasData) != 0)
            return 0;
        if ((session = library.Lookup(handle)) == nullptr)
            return 0;
    }
    if (available != nullptr)
        *available = static_cast<DWORD>(session->link->Buffered().size());
    // An end that arrived meanwhile is readable too: the next read returns 0.
    return HasData(*session) || session->link->Gone() ? 1 : 0;
}

int SshIsWritable(ClientHandle handle, int seconds)
{
    SshLibrary &library = TheSshLibrary();
    SshSession *session = library.Lookup(handle);
    if (session == nullptr || session->link == nullptr || session->link->Gone())
        return 0;
    // Writable means the channel accepts data and the pending bytes are below the limit SshWrite
    // uses.
    const auto fits = [](SshSession &s) { return s.link->Writable() && s.link->Pending() < kMaxChannelOutput; };
    // Asynchronous sessions and sessions with a blocking call running are answered from the
    // current state, without waiting.
    if (session->notificationWindow == nullptr && !session->blocking && !fits(*session)) {
        if (seconds <= 0)
            session->link->Wait(0);
        else if (WaitForLink(library, handle, Deadline(seconds), fits) != 0)
            return 0;
        if ((session = library.Lookup(handle)) == nullptr)
            return 0;
    }
    return fits(*session) ? 1 : 0;
}

}  // namespace qs::ssh
