// The stream operations of the remote command library beyond one read or write: the search, the
// writability poll and the error channel's reads.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/error/last_error.h"
#include "core/line/stream_matcher.h"
#include "core/net/blocking_flags.h"
#include "core/net/network_error.h"
#include "core/net/socket_api.h"
#include "core/session/session_wait.h"
#include "platform/base/thread.h"
#include "rsh/lib/rsh_engine.h"

namespace qs {
namespace {

// How much one look at the socket takes in.
constexpr int kSearchChunk = 4096;

// Reads from the socket until `matcher` completes or the peer closes, taking in only what the match
// needs: each round waits (the session's time-out), peeks at what waits and consumes up to the matching
// octet. 0 or the error; what was consumed is in `collected`, `room` octets at most.
ErrorCode Collect(ClientHandle handle, StreamMatcher &matcher, std::size_t room, std::string *collected)
{
    SessionLibrary &library = RshLibrary();
    char chunk[kSearchChunk];
    for (;;) {
        if (collected->size() >= room)
            return MakeErrorCode(qsErrorOutOfBuffers);
        ClientSession *session = library.LookupSession(handle);
        if (session == nullptr)
            return GetErrorCode();
        const ws::SOCKET socket = session->socket;
        if (const ErrorCode error =
                rsh::WaitUntil(handle, socket, kSocketReadable, rsh::DeadlineAfter(session->timeout));
            error != 0)
            return error;
        const int want = static_cast<int>(std::min<std::size_t>(kSearchChunk, room - collected->size()));
        const int seen = sock::recv(socket, chunk, want, ws::MSG_PEEK);
        if (seen < 0)
            return StoreNetworkError(ws::WSAECONNRESET);
        if (seen == 0)
            return 0;  // the peer closed: the search ends with what came
        int take = 0;
        bool found = false;
        while (take < seen && !found)
            found = matcher.Feed(static_cast<std::uint8_t>(chunk[take++]));
        const int got = sock::recv(socket, chunk, take, 0);
        if (got < 0)
            return StoreNetworkError(ws::WSAECONNRESET);
        collected->append(chunk, static_cast<std::size_t>(got));
        if (found)
            return 0;
    }
}

// Hands the collected octets out as RshSearch says.
ErrorCode Deliver(const std::string &collected, HGLOBAL *block, char *buffer, DWORD *length)
{
    if (length != nullptr)
        *length = static_cast<DWORD>(collected.size());
    if (buffer != nullptr && !collected.empty())
        std::memcpy(buffer, collected.data(), collected.size());
    if (block == nullptr)
        return 0;
    *block = GlobalAlloc(GMEM_MOVEABLE, collected.size());
    void *bytes = *block != nullptr ? GlobalLock(*block) : nullptr;
    if (bytes == nullptr) {
        if (*block != nullptr)
            GlobalFree(*block);
        *block = nullptr;
        return MakeErrorCode(qsErrorOutOfMemory);
    }
    if (!collected.empty())
        std::memcpy(bytes, collected.data(), collected.size());
    GlobalUnlock(*block);
    return 0;
}

}  // namespace

int RshSearch(ClientHandle handle, const char *text, HGLOBAL *block, char *buffer, DWORD *length)
{
    if (block != nullptr)
        *block = nullptr;
    const DWORD room = length != nullptr ? *length : 0;
    if (length != nullptr)
        *length = 0;
    SessionLibrary &library = RshLibrary();
    ClientSession *session = library.StartOperation(handle);
    if (session == nullptr)
        return 0;
    if (IsBlockingCall()) {
        SetErrorCode(qsErrorOperationInProgress);
        return 0;
    }
    if (text == nullptr || *text == '\0' || std::strlen(text) > kMaxSearchText || (buffer != nullptr && room == 0)) {
        SetErrorCode(qsErrorInvalidParameter);
        return 0;
    }
    // The search waits itself. The events of an asynchronous session are held meanwhile (inside a
    // handler they already are); a held Read is dropped when the search took all that had come.
    const bool hold = session->notificationWindow != nullptr && !session->suspended;
    if (hold)
        library.SuspendEvents(handle, true);
    session->blocking = true;
    session->state = kStateReading;
    StreamMatcher matcher(text);
    std::string collected;
    ErrorCode error = Collect(handle, matcher, buffer != nullptr ? room : kMaxRshSearchOutput, &collected);
    if ((session = library.LookupSession(handle)) != nullptr) {
        library.FinishOperation(*session);
        if (ErrorNumber(error) == qsErrorOperationCanceled)
            session->cancel = false;  // it ended this search, not the next call too
        ws::u_long waiting = 0;
        if (sock::ioctlsocket(session->socket, ws::FIONREAD, &waiting) == 0 && waiting == 0)
            session->pendingEvents &= ~static_cast<std::uint32_t>(ws::FD_READ);
        if (hold)
            library.SuspendEvents(handle, false);
    }
    if (const ErrorCode delivered = Deliver(collected, block, buffer, length); error == 0)
        error = delivered;
    if (error != 0) {
        SetErrorCode(error);
        return 0;
    }
    return 1;
}

int RshIsWritable(ClientHandle handle, int seconds)
{
    ClientSession *session = RshLibrary().LookupSession(handle);
    if (session == nullptr)
        return 0;
    if (session->blocking || IsBlockingCall()) {
        SetErrorCode(qsErrorOperationInProgress);
        return 0;
    }
    const int ready = PumpingWait(session->socket, kSocketWritable, SecondsLimit(seconds),
                                  SessionWaitCheck(RshLibrary(), handle));
    if (ready <= 0) {
        Sleep(1);
        return 0;
    }
    return 1;
}

int RshIsErrorReadable(ClientHandle handle, int seconds)
{
    RshSession *session = RshLibrary().Lookup(handle);
    if (session == nullptr || session->errorSocket == ws::INVALID_SOCKET)
        return 0;
    return PumpingWait(session->errorSocket, kSocketReadable, SecondsLimit(seconds),
                       SessionWaitCheck(RshLibrary(), handle)) > 0
               ? 1
               : 0;
}

int RshReadError(ClientHandle handle, char *buffer, int size)
{
    if (size <= 0)
        return 0;
    if (buffer == nullptr) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    SessionLibraryOf<RshSession> &library = RshLibrary();
    RshSession *session = static_cast<RshSession *>(library.StartOperation(handle));
    if (session == nullptr)
        return -1;
    if (session->errorSocket == ws::INVALID_SOCKET) {
        SetErrorCode(qsErrorNotConnected);
        return -1;
    }
    session->blocking = true;
    session->state = kStateReading;
    const ws::SOCKET socket = session->errorSocket;
    ErrorCode error = rsh::WaitUntil(handle, socket, kSocketReadable, rsh::DeadlineAfter(session->timeout));
    if ((session = library.Lookup(handle)) == nullptr)
        return -1;
    library.FinishOperation(*session);
    if (error != 0) {
        SetErrorCode(error);
        return -1;
    }
    const int received = sock::recv(socket, buffer, size, 0);
    if (received < 0)
        SetErrorFromNetwork();
    return received;
}

}  // namespace qs
