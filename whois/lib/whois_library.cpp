/*
 * Implements the whois library: one session library built from the whois profile, thin Whois
 * wrappers that pass each call to its session operations, and the building and sending of a query
 * line. WhoisSearch starts an operation on the handle and sizes a buffer for the keyword plus
 * prefix and line break. WhoisQueryLine checks the input and writes the line into that buffer.
 * WhoisSearch then waits until the socket is writable, finishes the operation and sends the line
 * in one piece.
 */
#include "whois/lib/whois_library.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/error/last_error.h"
#include "core/net/send_whole.h"

namespace qs {
namespace {

// Port 43 is used when a caller asks for the service default; the two flags are options of the
// shared session code.
constexpr SessionProfile kWhoisProfile{
    .description = "Quillstream Whois Protocol Library",
    .serviceName = "whois",
    .defaultPort = kWhoisPortDefault,
    .recordOptionsEarly = true,
    .ignoreWriteNotifications = true,
};

// Indexed by search type.
constexpr const char *kPrefixes[] = {"", "!", ".", "@"};

}  // namespace

// The function-local static is built on the first call, and C++ makes that start-up thread-safe,
// so every Whois wrapper shares one session table.
SessionLibraryOf<ClientSession> &WhoisLibrary()
{
    static SessionLibraryOf<ClientSession> library(kWhoisProfile);
    return library;
}

ClientHandle WhoisConnect(const char *host, int port, int timeout, std::uint32_t options, HWND window, UINT message)
{
    return WhoisLibrary().SessionConnect(host, port, timeout, options, window, message);
}

int WhoisDisconnect(ClientHandle handle) { return WhoisLibrary().SessionDisconnect(handle); }
int WhoisRead(ClientHandle handle, char *buffer, int size) { return WhoisLibrary().SessionRead(handle, buffer, size); }
int WhoisCancel(ClientHandle handle) { return WhoisLibrary().SessionCancel(handle); }
int WhoisIsBlocking(ClientHandle handle) { return WhoisLibrary().SessionIsBlocking(handle); }
int WhoisIsReadable(ClientHandle handle, int seconds, DWORD *count)
{
    return WhoisLibrary().SessionIsReadable(handle, seconds, count);
}
int WhoisGetTimeout(ClientHandle handle) { return WhoisLibrary().SessionGetTimeout(handle); }
int WhoisSetTimeout(ClientHandle handle, int seconds) { return WhoisLibrary().SessionSetTimeout(handle, seconds); }
int WhoisGetStatus(ClientHandle handle) { return WhoisLibrary().SessionGetStatus(handle); }

int WhoisSetEventWindow(ClientHandle handle, HWND window, UINT message, std::uint32_t mask)
{
    return WhoisLibrary().SetEventWindow(handle, window, message, mask);
}
int WhoisClearEvents(ClientHandle handle) { return WhoisLibrary().ClearEvents(handle); }
int WhoisSuspendEvents(ClientHandle handle, bool suspend) { return WhoisLibrary().SuspendEvents(handle, suspend); }

int WhoisQueryLine(const char *keyword, std::int32_t type, char *buffer, std::size_t size)
{
    // Rejecting the type before the lookup keeps kPrefixes indexed only within 0-3.
    if (keyword == nullptr || buffer == nullptr || type < kWhoisSearchAny || type > kWhoisSearchMailbox) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    const char *prefix = kPrefixes[type];
    // A mailbox keyword that already holds an at sign goes out as typed: "ann@host" stays
    // "ann@host", while "ann" becomes "@ann".
    if (type == kWhoisSearchMailbox && std::strchr(keyword, '@') != nullptr)
        prefix = "";
    const std::size_t prefixLength = std::strlen(prefix);
    const std::size_t keywordLength = std::strlen(keyword);
    const std::size_t limit = size < kWhoisQueryCap ? size : kWhoisQueryCap;
    // Testing keywordLength alone first keeps the sum from wrapping for a huge length. Example:
    // "abc" with type 1 and size 6 needs 1 + 3 + 2 = 6 bytes, fits, and writes "!abc\r\n".
    if (keywordLength > limit || prefixLength + keywordLength + 2 > limit) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    std::memcpy(buffer, prefix, prefixLength);
    std::memcpy(buffer + prefixLength, keyword, keywordLength);
    std::memcpy(buffer + prefixLength + keywordLength, "\r\n", 2);
    // The result counts only the bytes written, since no terminating zero is added.
    return static_cast<int>(prefixLength + keywordLength + 2);
}

int WhoisSearch(ClientHandle handle, const char *keyword, std::int32_t type)
{
    SessionLibraryOf<ClientSession> &library = WhoisLibrary();
    if (library.StartOperation(handle) == nullptr)
        return -1;
    // The prefix takes at most one byte, the line break two.
    const std::size_t room = keyword != nullptr ? std::strlen(keyword) + 3 : 0;
    std::unique_ptr<char[]> line;
    // When the keyword is null (room 0) or too long for the cap, no buffer is allocated, and
    // WhoisQueryLine then fails with 10014 on the null buffer. For example, a 65534-byte keyword
    // gives room 65537, which is over 65536.
    if (room != 0 && room <= kWhoisQueryCap) {
        line.reset(new (std::nothrow) char[room]);
        if (line == nullptr) {
            SetErrorCode(qsErrorOutOfMemory);
            return -1;
        }
    }
    const int length = WhoisQueryLine(keyword, type, line.get(), room);
    if (length < 0)
        return -1;
    // The line is built before the wait, so bad input fails at once instead of after a time-out.
    ClientSession *session = library.WaitForSocket(handle, WaitFor::kWrite);
    if (session == nullptr)
        return -1;
    library.FinishOperation(*session);
    // The result is SendWhole's result for the length bytes only.
    return SendWhole(session->socket, line.get(), length);
}

}  // namespace qs
