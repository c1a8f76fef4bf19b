// The news library (RFC 3977): the session pattern under the prefix Nntp, the command engine over plain
// TCP, implicit TLS (NNTPS) or STARTTLS (RFC 4642), and the news operations built on it.
//
// Every operation returns the failure value its comment names (-1, or 0 for the record enumerations)
// and stores the ErrorCode in the calling thread's slot. Commands are synchronous: each waits for its
// status line. Multi-line replies are read line by line with NntpRead or collected whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/security/security_records.h"
#include "core/session/session_library.h"
#include "nntp/lib/nntp_parse.h"

namespace qs {

inline constexpr int kNntpPortDefault = 119;
inline constexpr int kNntpPortSecure = 563;

// Connect options.
inline constexpr std::uint32_t kNntpOptionNoValidation = 0x0800;
inline constexpr std::uint32_t kNntpOptionSecure = 0x1000;  // TLS from the first byte (also port 563)
inline constexpr std::uint32_t kNntpOptionStartTls = 0x2000;  // plain greeting, then STARTTLS before any reader command

// Caps on what a server may make us hold.
inline constexpr std::size_t kNntpLineBytes = 65536;              // one data line (overview lines run long)
inline constexpr std::size_t kNntpCommandBytes = 4096;            // one command line, CR LF included
inline constexpr std::size_t kNntpArticleBytes = 64u << 20;       // one article collected in memory
inline constexpr std::size_t kNntpListRecords = 1u << 20;         // records of one LIST or overview listing

// Session events: the common ones and the news library's own.
enum NewsEvent : std::uint32_t {
    kNewsEventCommand = 64,
    kNewsEventArticle = 128,
    kNewsEventLastArticle = 256,
    kNewsEventGroup = 512,
    kNewsEventLastGroup = 1024,
    kNewsEventProgress = 2048,
};
inline constexpr std::uint32_t kNewsEventsAll = 0x0FFF;

struct NntpTransferStatus {
    std::uint32_t article = 0;
    std::uint32_t total = 0;
    std::uint32_t copied = 0;
    std::uint32_t rate = 0;
    std::uint32_t elapsed = 0;
    std::uint32_t remaining = 0;
};

struct NntpConnectSecurity {
    const SecurityOptions *options = nullptr;  // null: TLS 1.2 and 1.3, no client certificate
    const char *trustFile = nullptr;           // PEM bundle of the only trusted roots; null: the system's
};

SessionLibrary &NntpLibrary();

// Opens a session: TCP, then TLS when asked (option 0x1000 or port 563: implicit; 0x2000: STARTTLS after
// the greeting), then the greeting (200 or 201) and CAPABILITIES, with MODE READER where the server lists
// MODE-READER (a server in transit mode); CAPABILITIES is asked again after STARTTLS and after a login.
// A server without CAPABILITIES that greets in transit mode gets MODE READER once it refuses the first
// command as unknown, and that command again. Port 0 is 119, or 563 for implicit TLS. The handle, or
// -1: the connect's error, qsErrorSecurity* for TLS, the greeting's mapped error, or
// qsErrorUnexpectedServerResponse for another greeting. With a window the TCP connect completes in the
// background and the Connect event follows once TLS and the greeting are done.
ClientHandle NntpConnect(const char *host, int port, int timeout, std::uint32_t options,
                         const NntpConnectSecurity *security, HWND window, UINT message);
int NntpDisconnect(ClientHandle handle);

// Sends "WORD[ PARAM]" and reads its status line: the reply code, or -1 (a mapped failure code stores
// its error; the code stays readable through NntpGetResultCode). qsErrorInvalidParameter for an empty
// word, a line end or zero in either part, or a line of kNntpCommandBytes or more; 10036 while a
// multi-line reply or a post is under way.
int NntpCommand(ClientHandle handle, const char *word, const char *parameter);
int NntpGetResultCode(ClientHandle handle);
// The last reply's text into `buffer`: the length copied, 0 on failure.
int NntpGetResultString(ClientHandle handle, char *buffer, int capacity);
// Multi-line mode: NntpRead returns the block's lines (unstuffed, with CR LF) and then 0.
int NntpSetMultiLine(ClientHandle handle, bool on);
// One line (or the next part of one that did not fit): bytes stored, 0 at the end of the block, -1.
// A connection that ends before the block's final "." fails with qsErrorConnectionClosed.
int NntpRead(ClientHandle handle, char *buffer, int capacity);
// Raw bytes; while posting they are dot-stuffed on the way. The count sent, or -1.
int NntpWrite(ClientHandle handle, const char *data, int size);
// AUTHINFO USER/PASS (or SIMPLE after a 450). Refused with qsErrorSecurityCertificate, before anything is
// sent, on a TLS session whose certificate failed validation. The final reply code or -1.
int NntpAuthenticate(ClientHandle handle, const char *user, const char *password);

int NntpCancel(ClientHandle handle);
int NntpIsBlocking(ClientHandle handle);
int NntpIsReadable(ClientHandle handle, int seconds, DWORD *count);
int NntpGetTimeout(ClientHandle handle);
int NntpSetTimeout(ClientHandle handle, int seconds);
int NntpGetStatus(ClientHandle handle);
int NntpRegisterEvents(ClientHandle handle, HWND window, UINT message, std::uint32_t mask);
// The session's TLS state (protocol, cipher, certificate); -1 on a plain session (qsErrorSecurityNotInitialized).
int NntpGetSecurityInfo(ClientHandle handle, SecurityInfo *info);

// Groups.
int NntpListGroups(ClientHandle handle, const char *since, bool localTime);
int NntpGetFirstGroup(ClientHandle handle, NewsGroupRecord *record);
int NntpGetNextGroup(ClientHandle handle, NewsGroupRecord *record);
// GROUP (and XGTITLE while the server knows it): the reply code or -1. Empty: the selected group again.
int NntpSelectGroup(ClientHandle handle, const char *group);
// The article count of the selected group, with its first and last numbers; -1. Selecting a group whose
// reply numbers are malformed or negative fails with qsErrorInvalidServerResponse, and one whose numbers
// pass 2^31 - 1 with qsErrorInvalidArticle.
int NntpGetGroupInfo(ClientHandle handle, std::int32_t *first, std::int32_t *last);
int NntpGetGroupTitle(ClientHandle handle, char *buffer, int capacity);

// Overviews of the selected group, clamped to its range (-1: the group's bound).
int NntpListArticles(ClientHandle handle, std::int32_t first, std::int32_t last);
int NntpGetFirstArticle(ClientHandle handle, NewsArticleRecord *record);
int NntpGetNextArticle(ClientHandle handle, NewsArticleRecord *record);

// STAT n: the message identifier (without angle brackets) into `buffer`, its length (0 when the reply has
// none), or -1.
int NntpGetArticleId(ClientHandle handle, std::int32_t article, char *buffer, int capacity);
// STAT <id>: the article number, or -1. A server that answers 0 for identifiers is asked by OVER.
std::int32_t NntpFindArticle(ClientHandle handle, const char *messageId);
std::int32_t NntpGetArticleSize(ClientHandle handle, std::int32_t article);

// ARTICLE n as a stream: read with NntpRead, end with NntpCloseArticle.
int NntpOpenArticle(ClientHandle handle, std::int32_t article);
// Ends a stream (the rest is read and dropped) or a post (the final "." and the reply): 0 or -1.
int NntpCloseArticle(ClientHandle handle);

inline constexpr std::uint32_t kNntpHeadersOnly = 0x80000000u;
// The whole article (or its header) into `text`, line ends CR LF, without the final "." line: 0 or -1.
int NntpGetArticle(ClientHandle handle, std::int32_t article, std::string *text, std::uint32_t options);
int NntpGetHeaders(ClientHandle handle, std::int32_t article, std::string *text);
// Into a file, or onto the clipboard when `fileName` is empty: 0 or -1.
int NntpStoreArticle(ClientHandle handle, std::int32_t article, const char *fileName);

// POST: the reply code of POST (340), after which NntpWrite sends the article and NntpCloseArticle ends it.
int NntpCreateArticle(ClientHandle handle);
// The whole post in one call, dot-stuffed: 0 or -1 (the server's refusal mapped).
int NntpPostArticle(ClientHandle handle, const char *text, int length);

int NntpGetTransferStatus(ClientHandle handle, NntpTransferStatus *status);

}  // namespace qs
