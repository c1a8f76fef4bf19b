// The gopher library (RFC 1436): the session pattern under the prefix Gopher, one selector per
// connection, menus parsed into items, documents read whole into memory, a file or the clipboard.
//
// A request is one connection: connect to port 70, send the selector and a line break, then read until
// the server closes. Menus (types 1 and 7) are read as lines of at most kGopherLineBytes; text types end
// at a closing lone "." line (text_end.h); every other type arrives byte for byte. Every operation
// returns the failure value its comment names and stores the ErrorCode in the calling thread's slot.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/session/session_library.h"
#include "gopher/lib/gopher_item.h"
#include "platform/automation/bstr.h"

namespace qs {

inline constexpr int kGopherPortDefault = 70;
// A menu line's bytes without its end; a longer one fails the listing (qsErrorInvalidServerResponse).
inline constexpr std::size_t kGopherLineBytes = 2048;
// Lines of one listing (items and skipped lines); more fail it with qsErrorOutOfBuffers.
inline constexpr std::size_t kGopherMaxMenuLines = 16384;
// The largest document read into memory; a larger one fails with qsErrorOutOfBuffers. It is the longest
// text the control can hand back, since an octet never becomes more than one UTF-16 character.
inline constexpr std::uint32_t kGopherMemoryDocumentBytes = kMaxBstrChars;
// The largest document stored in a file, the range of the transfer figures.
inline constexpr std::uint32_t kGopherFileDocumentBytes = 0xFFFFFFFFu;
// The one receive, and the request line (selector and line break).
inline constexpr std::size_t kGopherReceiveBytes = 65536;
inline constexpr std::size_t kGopherRequestBytes = kGopherLineBytes;

// Events beyond the common ones.
inline constexpr std::uint32_t kGopherEventItemList = 64;
inline constexpr std::uint32_t kGopherEventProgress = 128;
inline constexpr std::uint32_t kGopherEventsAll = kEventsCommon | kGopherEventItemList | kGopherEventProgress;

// The session state while a document is transferred.
inline constexpr std::int32_t kGopherStatusGetItem = 6;
// GopherGetItem option: text types get CR LF line ends.
inline constexpr std::uint32_t kGopherTransferConvert = 1;

// The five transfer figures: octets expected (never below the octets copied), octets copied, elapsed
// seconds, octets per second, estimated seconds left (3600 when unknown).
struct GopherTransferStatus {
    std::uint32_t expected = 0;
    std::uint32_t copied = 0;
    std::uint32_t elapsed = 0;
    std::uint32_t rate = 0;
    std::uint32_t left = 0;
};

// The library's start and teardown (LibraryInitialize, "Quillstream Gopher Protocol Library") and its
// session table.
SessionLibrary &GopherLibrary();

// Opens the connection (see SessionLibrary::SessionConnect; port 0: the "gopher" service, else 70).
ClientHandle GopherConnect(const char *host, int port, int timeout, std::uint32_t options, HWND window, UINT message);
int GopherDisconnect(ClientHandle handle);
int GopherCancel(ClientHandle handle);
int GopherIsBlocking(ClientHandle handle);
int GopherIsReadable(ClientHandle handle, int seconds, DWORD *count);
int GopherGetTimeout(ClientHandle handle);
int GopherSetTimeout(ClientHandle handle, int seconds);
int GopherGetStatus(ClientHandle handle);
int GopherSetEventWindow(ClientHandle handle, HWND window, UINT message, std::uint32_t mask);
int GopherClearEvents(ClientHandle handle);
int GopherSuspendEvents(ClientHandle handle, bool suspend);

// Sends `selector` (null: empty) for an item of `type`: 0, or -1 with 10014 (type 255; CR or LF in the
// selector; a TAB outside an index search, type 7, whose words follow the selector after a TAB; a line
// over kGopherRequestBytes), 12256 (this connection has had its request: the server closes after one),
// 10036, 10004, 10060 or the socket library's error. Types 1 and 7 start a listing.
int GopherRequest(ClientHandle handle, std::int32_t type, const char *selector);
// Up to `size` octets of the answer as they come (in a listing, at most one line): the count, 0 when the
// server closed the connection and everything was delivered, or -1.
int GopherRead(ClientHandle handle, char *buffer, int size);
// The listing's items: 1 with the item, 0 when the listing has ended (or, in asynchronous mode, when no
// further item has arrived yet), -1 with 12263 outside a listing, 12204 for a line over kGopherLineBytes,
// 10055 past kGopherMaxMenuLines, or a receive's error. First starts again at the listing's first item.
int GopherGetFirstItem(ClientHandle handle, GopherItem *item);
int GopherGetNextItem(ClientHandle handle, GopherItem *item);

// Requests a document and reads it whole into `*data` (at most kGopherMemoryDocumentBytes): 0 or -1
// (10014 for types 1 and 7, 10036 while a transfer runs, and GopherRequest's and the receive's errors;
// 10055 past the cap). Progress events follow the transfer at most every 250 ms and once at its end.
int GopherGetItem(ClientHandle handle, std::int32_t type, const char *selector, std::string *data,
                  std::uint32_t options);
// The same into the file `fileName` (created or replaced; 10003 when it cannot be, 10011 when a write
// fails), written as the octets arrive; without a file name (null or empty) onto the clipboard as text,
// which refuses types that are not text (10014).
int GopherStoreItem(ClientHandle handle, std::int32_t type, const char *selector, const char *fileName,
                    std::uint32_t options);
int GopherGetTransferStatus(ClientHandle handle, GopherTransferStatus *status);

}  // namespace qs
