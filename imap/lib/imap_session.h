// The mail session record and the command runner every operation shares (library-internal).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/secure/kept_security_options.h"
#include "core/secure/secure_stream.h"
#include "imap/lib/imap_arguments.h"
#include "imap/lib/imap_library.h"
#include "imap/lib/imap_response.h"

namespace qs {

// Received octets not yet taken by the response reader.
inline constexpr std::size_t kImapReceiveBytes = 16384;
// Untagged responses one command may bring (a FETCH 1:* of a large mailbox brings one per message).
inline constexpr std::size_t kImapUntaggedResponses = 1u << 20;
// Octets of the untagged responses one command keeps for its caller, all together.
inline constexpr std::uint64_t kImapUntaggedBytes = 1ull << 30;

// The untagged responses a command keeps for its caller once they are applied to the session: those
// with `keyword` ("*": every one; empty: none) and, when `message` is not 0, that message's number. The
// rest are counted and dropped, so what a server sends beyond what was asked for takes no memory.
struct ImapKeep {
    std::string_view keyword;
    std::uint32_t message = 0;
};
// A command line without its literals.
inline constexpr std::size_t kImapCommandBytes = 8192;
// Octets of a literal sent at a time: progress is shown and a cancel seen between pieces.
inline constexpr std::size_t kImapLiteralPiece = 4096;

struct ImapSession : ClientSession {
    std::string host;
    std::string trustFile;
    KeptSecurityOptions security;
    SecureStream stream;
    std::unique_ptr<char[]> received;
    std::size_t receivedStart = 0, receivedCount = 0;
    ImapResponseReader reader;
    bool broken = false;  // out of step with the server: the connection was shut down

    std::uint32_t tagCounter = 0;
    std::vector<std::string> capabilities;  // upper case tokens
    bool authenticated = false;
    int lastType = kImapUnknown;
    std::string resultText;
    std::vector<ImapResponse> untagged;  // of the command running or last run

    // Mailbox.
    bool selected = false;
    bool readWrite = false;
    std::string mailbox;
    MailboxInfo info;
    long long cachedSize = -1;
    std::vector<ImapMailboxEntry> list;

    // Open message.
    std::uint32_t openMessage = 0;
    std::string openData;
    std::size_t openPosition = 0;
    bool open = false;
    // Header cache.
    std::uint32_t headerMessage = 0, headerPart = 0;
    std::string headerText;
    bool headerValid = false;
    // Transfer figures.
    ImapTransferStatus transfer;
    DWORD startTick = 0;
    bool transferRunning = false;  // a section is being fetched: its literal raises Progress
    bool appending = false;        // an APPEND's literal is going out: each piece raises Progress

    void ClearMailbox();
    void ClearMessage();
    // Applies an untagged response to the session: counts, capabilities, codes, expunged numbers.
    void Apply(const ImapResponse &response);
};

class ImapSessions : public SessionLibraryOf<ImapSession> {
  public:
    using SessionLibraryOf<ImapSession>::SessionLibraryOf;

  protected:
    void HandleNotification(ClientSession &session, std::uint32_t bits, ErrorCode error) override;
};

ImapSessions &ImapTable();

// The session of an operation that needs a live connection: null with the lookup's error, 10036 or
// 10057 (the connection was closed after falling out of step).
ImapSession *StartImap(ClientHandle handle);
// As StartImap, also needing LOGIN (12227) and, with `selected`, a mailbox (12301).
ImapSession *StartImap(ClientHandle handle, bool needSelected);

// Sends the command and reads up to its tagged completion, applying every untagged response and keeping
// those `keep` names.
// The completion's type (1 OK), or -1: 12214 NO, 12217 BAD, or the I/O error (the session then closed).
// `*session` is looked up again after every wait (null when a handler released it).
int RunCommand(ClientHandle handle, ImapSession **session, std::string_view word, const ImapCommandLine &arguments,
               ImapKeep keep = {});
int RunCommand(ClientHandle handle, ImapSession **session, std::string_view word, std::string_view raw = {},
               ImapKeep keep = {});
// Reads one whole response: 1, or -1 with the error stored (the session then closed).
int ReadResponse(ClientHandle handle, ImapSession **session, ImapResponse *response);
// Sends raw octets: 0 or -1 (the session then closed).
int SendRaw(ClientHandle handle, ImapSession **session, std::string_view bytes);
// Closes the connection of a session that fell out of step.
void BreakSession(ImapSession &session);
// The greeting, STARTTLS or TLS from the first byte, and the capabilities on a connected socket: true,
// or false with the error stored.
bool OpenSession(ClientHandle handle, ImapSession **session);
// A cancel seen between the pieces of a transfer: closes the connection (it is out of step), raises
// Cancel, stores 10004 and says true, with `*session` looked up again (null when a handler released
// it). False when none was asked for.
bool StopIfCanceled(ClientHandle handle, ImapSession **session);
// Raises Progress with the transfer figures, the session marked busy so a handler starts no command
// meanwhile; a handler may ask for a cancel. The session afterwards, or null when a handler released it.
ImapSession *RaiseProgress(ClientHandle handle);
int FailImap(std::uint32_t number);
// A transfer figure: octets beyond 32 bits show as the largest.
inline std::uint32_t Figure(std::uint64_t octets)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(octets, 0xFFFFFFFFu));
}

}  // namespace qs
