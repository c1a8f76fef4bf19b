// The mail access library (IMAP4rev1, RFC 3501): the session pattern under the prefix Imap, a response
// reader that takes whole responses with their literals, mailboxes, retrieval, flags, copy and append.
//
// A session is opened plain, with TLS from the first byte, or upgraded with STARTTLS, reads the greeting
// and the capabilities, and then runs one command at a time: every call sends its command and reads up to
// the tagged completion that carries the command's own tag, applying every untagged response on the way
// (EXISTS, RECENT, EXPUNGE, FETCH flag updates, CAPABILITY) to the session, so numbers stay right while
// other clients change the mailbox. A session that falls out of step with the server (a time-out or
// cancel in mid-response, a malformed or oversized response, an interrupted APPEND) is closed: later
// calls fail with qsErrorNotConnected instead of reading stale data as responses.
//
// Departures from the older design, on purpose: arguments are quoted strings or literals (never bare),
// and CR, LF or NUL in any argument fails with qsErrorInvalidParameter; LOGIN is refused when the server
// advertises LOGINDISABLED and when a STARTTLS or implicit-TLS session's certificate failed validation;
// capabilities are read again after STARTTLS and
// LOGIN; no operation expunges unless the caller asks for it (leaving a mailbox uses UNSELECT, or EXAMINE
// of the same mailbox and then CLOSE; selecting another mailbox and LOGOUT do not CLOSE); a size query
// never leaves the selected mailbox.
//
// With a notification window the connection is made in the background: the Connect event says when the
// session is open (greeting, TLS and capabilities done) or why not. Every operation still runs to its
// end inside its call, as in blocking mode; what the window adds are the events: Read while an open
// message has octets left, Progress while a section arrives and while an APPEND's message goes out,
// Disconnect when the server closes. Progress, Timeout and Cancel also reach an event window registered
// on a blocking session. A cancel (from a Progress handler, or from another thread) stops a fetch or an
// APPEND between pieces; like a time-out it leaves the connection out of step, so it is closed.
//
// Every operation returns the failure value its comment names and stores the ErrorCode in the calling
// thread's slot.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/security/security_records.h"
#include "core/session/session_library.h"
#include "imap/lib/imap_fetch.h"
#include "imap/lib/imap_flags.h"

namespace qs {

inline constexpr int kImapPortDefault = 143;
inline constexpr int kImapPortSecure = 993;
inline constexpr std::int32_t kImapMaximumTimeout = 3600;
// STARTTLS after the greeting; TLS from the first byte (implies the first).
inline constexpr std::uint32_t kImapOptionSecure = 0x1000;
inline constexpr std::uint32_t kImapOptionImplicit = 0x2000;

// Response types (ImapGetResult).
enum ImapResult : int { kImapUnknown = 0, kImapOk = 1, kImapNo = 2, kImapBad = 3, kImapContinue = 4 };

// Events beyond the common ones.
inline constexpr std::uint32_t kImapEventCommand = 64;
inline constexpr std::uint32_t kImapEventProgress = 128;

// List flags.
inline constexpr std::uint32_t kImapListSubscribed = 1;
inline constexpr std::uint32_t kImapListFolders = 2;
inline constexpr std::uint32_t kImapListHidden = 4;

// Section flags of the message operations.
inline constexpr std::uint32_t kImapSectionHeader = 1;
inline constexpr std::uint32_t kImapSectionMimeHeader = 2;
inline constexpr std::uint32_t kImapSectionBody = 4;
inline constexpr std::uint32_t kImapSectionPreview = 4096;

// Store modes.
enum ImapStoreMode : int { kImapStoreReplace = 0, kImapStoreAdd = 1, kImapStoreRemove = 2 };

// Mailbox names kept in a listing.
inline constexpr std::size_t kImapListEntries = 100000;
// Message numbers a search keeps.
inline constexpr std::size_t kImapSearchNumbers = 1u << 20;

struct MailboxInfo {
    std::uint32_t messages = 0;
    std::uint32_t recent = 0;
    std::uint32_t unseen = 0;
    std::uint32_t uidValidity = 0;
    std::uint32_t uidNext = 0;
    std::uint32_t flags = 0;  // mailbox attribute bits the FLAGS response named
    std::uint32_t permanentFlags = 0;
    std::uint32_t readWrite = 0;
    std::uint32_t reserved[2] = {0, 0};
};

struct ImapMailboxEntry {
    std::string name;  // decoded (UTF-8)
    std::uint32_t attributes = 0;
    char delimiter = 0;
};

// Bytes expected and copied of the transfer of the open message or of an append (message 0).
struct ImapTransferStatus {
    std::uint32_t message = 0;
    std::uint32_t total = 0;
    std::uint32_t copied = 0;
    std::uint32_t rate = 0;
    std::uint32_t elapsed = 0;
    std::uint32_t left = 0;
};

SessionLibrary &ImapLibrary();

// --- Engine -----------------------------------------------------------------------------------------

// Connects, reads the greeting (only OK is accepted), runs STARTTLS or TLS as the options say, and reads
// the capabilities; with a window (message 1024 or above, else 10014) that happens in the background. `trustFile` (may be null) names the only trusted roots. Port 0: 993 with implicit TLS,
// else 143; port 993 implies implicit TLS. The handle, or -1 with 11001, 12205 (a greeting other than
// OK, a refused STARTTLS), the TLS layer's errors, 10060, 10061 or the socket library's error.
ClientHandle ImapConnect(const char *host, int port, int timeout, std::uint32_t options,
                         const SecurityOptions *security, HWND window, UINT message, const char *trustFile = nullptr);
// LOGOUT (no CLOSE: nothing is expunged), then the session is released. 0 or -1.
int ImapDisconnect(ClientHandle handle);
int ImapCancel(ClientHandle handle);
int ImapIsBlocking(ClientHandle handle);
int ImapGetTimeout(ClientHandle handle);
// Negative: 10014; above 3600 stores 3600.
int ImapSetTimeout(ClientHandle handle, int seconds);
int ImapGetStatus(ClientHandle handle);
// Where the session's events go and which of them (none: no events): 0, or -1 (10014).
int ImapRegisterEvents(ClientHandle handle, HWND window, UINT message, std::uint32_t mask);

// Sends `word` with `parameters` (raw protocol text, may be null) and reads to its completion: the
// response type (1 OK, 4 continuation), or -1 with 12214 (NO), 12217 (BAD), 10014 (CR, LF or NUL, an
// empty word), 12256 (BYE), 10057 (the session was closed). The untagged responses are kept for
// ImapGetUntagged until the next command.
int ImapCommand(ClientHandle handle, const char *word, const char *parameters);
// The type and the text of the last completion.
int ImapGetResult(ClientHandle handle);
int ImapGetResultString(ClientHandle handle, char *buffer, int capacity);
// The untagged responses of the last command, each as its first line (literals left out).
int ImapGetUntagged(ClientHandle handle, std::vector<std::string> *lines);

// LOGIN with the user name and password as strings: 1, or -1 with 12229, 12222, 12223, 12226, 12230, or
// 12259 when the server refuses plaintext logins here (LOGINDISABLED: it wants TLS first), 12104 when the
// certificate of a TLS session failed validation (unless validation was turned off).
int ImapLogin(ClientHandle handle, int mechanism, const char *user, const char *password);
// Whether the server's current capabilities hold `word` as a whole token (any case).
bool ImapHasCapability(ClientHandle handle, const char *word);
// Whether TLS is active and whether the server's certificate passed validation.
int ImapGetSecurityInfo(ClientHandle handle, SecurityInfo *info);
bool ImapCertificateTrusted(ClientHandle handle);

// --- Mailboxes --------------------------------------------------------------------------------------

// 1 (OK) or 0 when the same mailbox is already selected with the same access; -1 with 12302 (empty or
// too long a name), 12227, 12214/12217 (refused) or the engine's errors. `info` may be null.
int ImapSelectMailbox(ClientHandle handle, const char *name, MailboxInfo *info);
int ImapExamineMailbox(ClientHandle handle, const char *name, MailboxInfo *info);
int ImapReselectMailbox(ClientHandle handle, MailboxInfo *info);
// With expunge: CLOSE. Without: UNSELECT, or EXAMINE of the same mailbox and then CLOSE. -1 with 12301.
int ImapUnselectMailbox(ClientHandle handle, bool expunge);
int ImapCreateMailbox(ClientHandle handle, const char *name);
int ImapDeleteMailbox(ClientHandle handle, const char *name);
int ImapRenameMailbox(ClientHandle handle, const char *oldName, const char *newName);
int ImapSubscribeMailbox(ClientHandle handle, const char *name);
int ImapUnsubscribeMailbox(ClientHandle handle, const char *name);
// LIST (or LSUB) into the session's list: the number of names kept, or -1. ImapGetMailboxes copies it.
int ImapListMailboxes(ClientHandle handle, const char *reference, const char *pattern, std::uint32_t listFlags);
int ImapGetMailboxes(ClientHandle handle, std::vector<ImapMailboxEntry> *entries);
// The hierarchy delimiter ("" for NIL): its length or -1.
int ImapGetDelimiter(ClientHandle handle, const char *reference, std::string *delimiter);
// NOOP after CHECK: 0 with the counts, or -1 (12301).
int ImapCheckMailbox(ClientHandle handle, std::uint32_t *messages, std::uint32_t *recent);
// SEARCH with the criteria as protocol text: the count found (all are kept in `numbers`), or -1.
int ImapSearchMailbox(ClientHandle handle, const char *criteria, const char *charset,
                      std::vector<std::uint32_t> *numbers);
// Total octets of the messages of `name` (empty: the selected mailbox) without expunging anything and
// without leaving the selected mailbox's access: the size, or -1.
long long ImapGetMailboxSize(ClientHandle handle, const char *name);
// The selected mailbox's message count (kept current by EXISTS and EXPUNGE; up to 2^32 - 1), or -1 (12301).
long long ImapGetMessageCount(ClientHandle handle);
int ImapGetMailboxInfo(ClientHandle handle, MailboxInfo *info);

// --- Messages ---------------------------------------------------------------------------------------

long long ImapGetMessageSize(ClientHandle handle, std::uint32_t message);
long long ImapGetMessageUid(ClientHandle handle, std::uint32_t message);
int ImapGetMessageFlags(ClientHandle handle, std::uint32_t message, std::uint32_t *flags);
int ImapGetInternalDate(ClientHandle handle, std::uint32_t message, std::string *date);
// The whole body structure, and the number of top-level parts (1 for a single-part message).
int ImapGetBodyStructure(ClientHandle handle, std::uint32_t message, ImapBodyPart *structure);
int ImapCountMessageParts(ClientHandle handle, std::uint32_t message);
// The value of a header field of the message (part 0) or of top-level part n, folded lines joined:
// its length, or -1 with 12283 when the field is missing.
int ImapGetHeaderValue(ClientHandle handle, std::uint32_t message, std::uint32_t part, const char *field,
                       std::string *value);
// Fetches `section` ("", "HEADER", "1.2", "2.MIME", "TEXT") of a message exactly as the server sends
// it: 0, or -1 with 12294 (no such message, or expunged), 12282 (no such part), 10055 past the cap.
int ImapFetchSection(ClientHandle handle, std::uint32_t message, const char *section, bool peek,
                     std::string *data);
// FETCH of `items` (protocol text, "BODY.PEEK[HEADER] BODYSTRUCTURE") for the message set (protocol
// text, "1:500"): each message's data is handed to `each` in order (false stops handing out). The count
// handed out, or -1.
int ImapFetchMessages(ClientHandle handle, const char *set, const char *items,
                      const std::function<bool(const ImapFetch &)> &each);
// The section the flags name (header, MIME header, body; part 0: the whole message) into `data`.
int ImapGetMessage(ClientHandle handle, std::uint32_t message, std::uint32_t part, std::string *data,
                   std::uint32_t sectionFlags);
// Opens a section for ImapRead: `length` octets (-1: to the end) from `offset` of it, as the server
// cuts them. The count of octets to read, or -1 (10014 for a length below -1 or beyond 32 bits).
long long ImapOpenMessage(ClientHandle handle, std::uint32_t message, std::uint32_t part, std::uint64_t offset,
                          long long length, std::uint32_t sectionFlags);
// Bytes of the open section: the count, 0 with 12306 at its end, or -1.
int ImapRead(ClientHandle handle, char *buffer, int capacity);
int ImapCloseMessage(ClientHandle handle);
// The whole message into the file (created or replaced; 10003) or, with an empty name, onto the clipboard.
int ImapStoreMessage(ClientHandle handle, std::uint32_t message, const char *fileName);
int ImapGetTransferStatus(ClientHandle handle, ImapTransferStatus *status);

// --- Changes ----------------------------------------------------------------------------------------

// STORE with FLAGS.SILENT (replace, add, remove). \Recent is dropped (servers refuse it); bits above
// 0xFFFF or another mode: 10014.
int ImapStoreFlags(ClientHandle handle, std::uint32_t message, int mode, std::uint32_t flags);
int ImapDeleteMessage(ClientHandle handle, std::uint32_t message);
int ImapUndeleteMessage(ClientHandle handle, std::uint32_t message);
int ImapCopyMessage(ClientHandle handle, std::uint32_t message, const char *mailbox);
// EXPUNGE of the selected read-write mailbox (the caller's explicit wish).
int ImapExpungeMailbox(ClientHandle handle);
// APPEND of `size` octets to `mailbox` (empty: the selected one) with the flags (without \Recent and
// \Deleted): 0, or -1 with 12308 when the server refused the message, 10004 when cancelled (the
// connection is then closed, since the server still expects the rest of the literal).
int ImapAppendMessage(ClientHandle handle, const char *mailbox, const char *data, std::size_t size,
                      std::uint32_t flags);

}  // namespace qs
