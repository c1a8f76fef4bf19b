// The news session record and the engine steps the news operations share (library-internal).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/line/line_reader.h"
#include "core/secure/kept_security_options.h"
#include "core/secure/secure_stream.h"
#include "nntp/lib/nntp_library.h"

namespace qs {

struct NewsSession : ClientSession {
    std::string host;  // as the caller gave it: the TLS server name
    int port = 0;
    bool implicitTls = false, startTls = false;
    KeptSecurityOptions security;
    std::string trustFile;
    SecureStream stream;
    LineReader lines{LineEnd::CrLf, kNntpLineBytes};

    bool peerClosed = false;
    bool replyPending = false;
    bool endOfData = false;
    bool multiLine = false;
    bool posting = false;
    bool groupListing = false;
    bool overviewListing = false;
    bool listingWalked = false;  // the caller read records of the running listing itself (not by events)
    // Greeted in transit mode by a server without CAPABILITIES: the first command refused as unknown is
    // sent again after MODE READER.
    bool readerModeUnsure = false;
    bool retrieving = false;
    bool authenticated = false;
    int replyCode = 0;
    std::string replyText;
    int authKind = 0;  // 0 unknown, 1 USER/PASS, 2 SIMPLE
    std::string user, password;  // kept to log in again after a reconnect

    // The rest of a data line that did not fit the caller's buffer.
    std::string pendingLine;
    std::size_t pendingOffset = 0;
    DotStuffer stuffer;

    std::string groupName, groupTitle;
    bool titleAllowed = true;
    std::int32_t articleCount = 0, firstArticle = 0, lastArticle = 0, currentArticle = 0, currentSize = 0;
    std::vector<NewsGroupRecord> groups;
    std::size_t groupCursor = 0;
    std::vector<NewsArticleRecord> articles;
    std::size_t articleCursor = 0;

    bool progress = false;
    std::uint32_t transferArticle = 0, transferTotal = 0, copied = 0;
    DWORD startTick = 0, endTick = 0;
};

class NewsSessions : public SessionLibraryOf<NewsSession> {
  public:
    using SessionLibraryOf<NewsSession>::SessionLibraryOf;

  protected:
    void HandleNotification(ClientSession &session, std::uint32_t bits, ErrorCode error) override;
    void CloseConnection(ClientSession &session) override;
};

NewsSessions &NewsTable();

// The transport description for one call on the session (its waits check the session's lookup and
// cancel flag). Multi-line data waits without limit when the time-out is 0.
SecureTransport NewsLink(NewsSession &session);

// The session for an operation, with the posting and multi-line checks: null with the error stored.
NewsSession *StartNewsOperation(ClientHandle handle, bool allowMultiLine = false);

// TLS (implicit), the greeting, CAPABILITIES with MODE READER where the server lists MODE-READER
// (RFC 3977 section 5.3), and STARTTLS on a connected socket: 0, or -1 with the error stored.
int OpenNewsProtocol(ClientHandle handle);

// Reads the pending status line: the reply code, or -1 (the code's mapped error, or the read's).
int ReadReply(ClientHandle handle);
// Sends a command line and reads its reply.
int SendCommand(ClientHandle handle, std::string_view word, std::string_view parameter);
// The next line of a multi-line block, unstuffed, without its line end: 1, 0 at the block's end, -1.
int ReadDataLine(ClientHandle handle, std::string_view *line);
// The same for the caller's lookup `s` of the session, which a wait may renew (null when released).
int ReadDataLine(ClientHandle handle, NewsSession *&s, std::string_view *line);
// Reads the rest of a multi-line block and drops it: 0 or -1.
int SkipData(ClientHandle handle);
// Finishes an error path: stores `number` and returns -1.
int NewsFail(std::uint32_t number);

// Reads the running listing (groups, or overviews) until one more record is kept: 1, 0 at its end, -1.
int ReadListingRecord(ClientHandle handle, bool groups);
// The numbers of the 211 reply just read into the selected group's record: 0, or -1 with the error.
int StoreGroupNumbers(NewsSession &s);

// Dates of NEWGROUPS ("yymmdd hhmmss" in UTC with " GMT", or in local time without).
bool FormatNewGroupsDate(const char *text, bool localTime, std::string *out);

}  // namespace qs
