// Group lists, group selection and article overviews.
#include <cstdint>
#include <cstring>

#include "core/error/last_error.h"
#include "core/net/socket_api.h"
#include "nntp/lib/nntp_session.h"

namespace qs {
namespace {

// A 282 reply to XGTITLE announces a description block; any other reply makes NntpSelectGroup stop
// asking XGTITLE on this session.
constexpr int kReplyGroupTitle = 282;
// This is the only reply to GROUP that selects a group; StoreGroupNumbers reads its text.
constexpr int kReplyGroupSelected = 211;

// Reads lines of a running listing until one becomes a record: 1, 0 when the listing ended, -1.
// Lines that are no record are skipped (nothing half-filled is ever handed out).
// `s` is the caller's lookup of the session, renewed after a wait (null when it was released).
template <class Record>
int ReadRecord(ClientHandle handle, NewsSession *&s, bool NewsSession::*listing,
               std::vector<Record> NewsSession::*records, bool (*parse)(std::string_view, Record *))
{
    for (;;) {
        if (s == nullptr)
            return -1;
        // A cleared flag means the listing already ended, failed or hit the record cap, so later
        // calls return 0 without reading.
        if (!(s->*listing))
            return 0;
        std::string_view line;
        const int got = ReadDataLine(handle, s, &line);
        if (got <= 0) {
            // The read may have released the session, so it is looked up again before the flag is
            // cleared; the next call then stops at the flag check.
            s = NewsTable().LookupUnchecked(handle, false);
            if (s != nullptr)
                s->*listing = false;
            return got;
        }
        Record record;
        if (!parse(line, &record))
            continue;
        // At kNntpListRecords kept records the listing is stopped and fails with
        // qsErrorOutOfBuffers, which caps what one listing can hold.
        if ((s->*records).size() >= kNntpListRecords) {
            s->*listing = false;
            return NewsFail(qsErrorOutOfBuffers);
        }
        (s->*records).push_back(std::move(record));
        return 1;
    }
}

// Records are handed out from the kept vector at the cursor, and the listing is read further only
// once the cursor reaches its end, so records already kept by listing events are walked without
// reading.
template <class Record>
int NextRecord(ClientHandle handle, bool NewsSession::*listing, std::vector<Record> NewsSession::*records,
               std::size_t NewsSession::*cursor, bool (*parse)(std::string_view, Record *), Record *out)
{
    if (out == nullptr) {
        SetErrorCode(qsErrorInvalidParameter);
        return 0;
    }
    NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return 0;
    if (s->*cursor >= (s->*records).size()) {
        s->listingWalked = s->listingWalked || s->*listing;
        const int got = ReadRecord(handle, s, listing, records, parse);
        if (got <= 0) {
            // A clean end is reported as qsErrorEndOfData, while a failed read keeps its own
            // error; both return 0, as the enumerations do.
            if (got == 0)
                SetErrorCode(qsErrorEndOfData);
            return 0;
        }
    }
    *out = (s->*records)[(s->*cursor)++];
    return 1;
}

int StartListing(ClientHandle handle, int reply, bool NewsSession::*listing)
{
    if (reply < 0)
        return -1;
    NewsSession *s = NewsTable().Lookup(handle);
    s->multiLine = true;
    s->*listing = true;
    s->listingWalked = false;
    // The listing's first lines may have come with the reply: no notification would tell of them.
    NewsSessions::PostNotification(*s, ws::FD_READ);
    return reply;
}

void CopyText(const std::string &text, char *buffer, int capacity, int *length)
{
    // Capacity is at least 1 here, as NntpGetGroupTitle checks; at most capacity - 1 bytes are
    // copied and a zero always follows, so a 9-character title with capacity 5 yields its first 4
    // characters and length 4.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    *length = static_cast<int>(n);
}

}  // namespace

int ReadListingRecord(ClientHandle handle, bool groups)
{
    NewsSession *s = NewsTable().Lookup(handle);
    // Both paths fill the same vectors that NntpGetNextGroup and NntpGetNextArticle walk, so
    // records read for events are the ones the caller gets later.
    return groups ? ReadRecord(handle, s, &NewsSession::groupListing, &NewsSession::groups, &ParseGroupLine)
                  : ReadRecord(handle, s, &NewsSession::overviewListing, &NewsSession::articles, &ParseOverviewLine);
}

int NntpListGroups(ClientHandle handle, const char *since, bool localTime)
{
    NewsSession *s = StartNewsOperation(handle);
    if (s == nullptr)
        return -1;
    // Earlier records and the cursor are dropped before the command is sent, so a refused command
    // or a bad date leaves an empty list.
    s->groups.clear();
    s->groupCursor = 0;
    if (since == nullptr || *since == '\0')
        return StartListing(handle, SendCommand(handle, "LIST", ""), &NewsSession::groupListing);
    std::string date;
    if (!FormatNewGroupsDate(since, localTime, &date))
        return NewsFail(qsErrorInvalidDateFormat);
    return StartListing(handle, SendCommand(handle, "NEWGROUPS", date), &NewsSession::groupListing);
}

int NntpGetFirstGroup(ClientHandle handle, NewsGroupRecord *record)
{
    NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return 0;
    // Only the cursor is reset: records already kept are handed out again from the first, and the
    // listing is read further only past them.
    s->groupCursor = 0;
    return NntpGetNextGroup(handle, record);
}

int NntpGetNextGroup(ClientHandle handle, NewsGroupRecord *record)
{
    return NextRecord(handle, &NewsSession::groupListing, &NewsSession::groups, &NewsSession::groupCursor,
                      &ParseGroupLine, record);
}

int NntpSelectGroup(ClientHandle handle, const char *group)
{
    NewsSession *s = StartNewsOperation(handle);
    if (s == nullptr)
        return -1;
    // A null or empty name reselects the stored group, which requires an earlier selection.
    const bool again = group == nullptr || *group == '\0';
    if (again && s->groupName.empty())
        return NewsFail(qsErrorInvalidNewsGroup);
    if (!again && !NntpArgumentAllowed(group))
        return NewsFail(qsErrorInvalidParameter);
    const std::string name = again ? s->groupName : std::string(group);
    if (!again) {
        // The name is stored before GROUP is sent, so it stays for a later reselect even when
        // GROUP is refused.
        s->groupName = name;
        s->groupTitle.clear();
        if (s->titleAllowed) {
            if (SendCommand(handle, "XGTITLE", name) == kReplyGroupTitle) {
                NntpSetMultiLine(handle, true);
                std::string_view line;
                // Each description line replaces the title with the text after its first blank, so
                // the last line wins, and a line without a blank leaves the title empty.
                while (ReadDataLine(handle, &line) > 0) {
                    const std::size_t blank = line.find_first_of(" \t");
                    NewsTable().Lookup(handle)->groupTitle.assign(
                        blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1));
                }
            } else if (NewsSession *t = NewsTable().Lookup(handle); t != nullptr && !t->peerClosed) {
                t->titleAllowed = false;
            }
        }
    }
    // The commands above can wait, and the session may be released meanwhile, so it is looked up
    // again.
    s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    // The numbers are zeroed before GROUP, so a failed selection leaves zeros for
    // NntpGetGroupInfo.
    s->articleCount = s->firstArticle = s->lastArticle = s->currentArticle = s->currentSize = 0;
    const int reply = SendCommand(handle, "GROUP", name);
    // A -1 from SendCommand keeps its stored error; any other reply than 211, even a success code,
    // fails as unexpected.
    if (reply != kReplyGroupSelected)
        return reply < 0 ? -1 : NewsFail(qsErrorUnexpectedServerResponse);
    return StoreGroupNumbers(*NewsTable().Lookup(handle)) == 0 ? reply : -1;
}

int StoreGroupNumbers(NewsSession &s)
{
    GroupNumbers numbers;
    if (const ErrorCode error = ParseGroupReply(s.replyText, &numbers); error != 0)
        return NewsFail(ErrorNumber(error));
    // The session hands article numbers out as 32-bit values: a group past them is refused, not wrapped.
    if (numbers.count > INT32_MAX || numbers.first > INT32_MAX || numbers.last > INT32_MAX)
        return NewsFail(qsErrorInvalidArticle);
    s.articleCount = static_cast<std::int32_t>(numbers.count);
    // The current article starts at the group's first: reply text "3 10 12 misc.test" gives count
    // 3, first and current 10, and last 12.
    s.firstArticle = s.currentArticle = static_cast<std::int32_t>(numbers.first);
    s.lastArticle = static_cast<std::int32_t>(numbers.last);
    return 0;
}

int NntpGetGroupInfo(ClientHandle handle, std::int32_t *first, std::int32_t *last)
{
    const NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    if (s->groupName.empty())
        return NewsFail(qsErrorNoNewsgroupSelected);
    if (first != nullptr)
        *first = s->firstArticle;
    if (last != nullptr)
        *last = s->lastArticle;
    return s->articleCount;
}

int NntpGetGroupTitle(ClientHandle handle, char *buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return NewsFail(qsErrorInvalidParameter);
    const NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    int length = 0;
    CopyText(s->groupTitle, buffer, capacity, &length);
    return length;
}

int NntpListArticles(ClientHandle handle, std::int32_t first, std::int32_t last)
{
    NewsSession *s = StartNewsOperation(handle);
    if (s == nullptr)
        return -1;
    if (s->groupName.empty())
        return NewsFail(qsErrorNoNewsgroupSelected);
    if (s->articleCount == 0)
        return NewsFail(qsErrorEmptyNewsgroup);
    s->articles.clear();
    s->articleCursor = 0;
    // The range is clamped to the selected group: for a group of 10 to 12, (0, -1) sends "XOVER
    // 10-12" and (11, 50) sends "XOVER 11-12".
    if (first < s->firstArticle)
        first = s->firstArticle;
    if (last < 0 || last > s->lastArticle)
        last = s->lastArticle;
    return StartListing(handle, SendCommand(handle, "XOVER", std::to_string(first) + "-" + std::to_string(last)),
                        &NewsSession::overviewListing);
}

int NntpGetFirstArticle(ClientHandle handle, NewsArticleRecord *record)
{
    NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return 0;
    s->articleCursor = 0;
    return NntpGetNextArticle(handle, record);
}

int NntpGetNextArticle(ClientHandle handle, NewsArticleRecord *record)
{
    return NextRecord(handle, &NewsSession::overviewListing, &NewsSession::articles, &NewsSession::articleCursor,
                      &ParseOverviewLine, record);
}

}  // namespace qs
