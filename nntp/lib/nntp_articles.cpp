// Articles: identifiers and numbers, streamed and whole retrieval, files, posting and transfer figures.
#include <cstdio>
#include <cstring>

#include "core/clipboard/clipboard_text.h"
#include "core/error/last_error.h"
#include "nntp/lib/nntp_session.h"
#include "platform/base/thread.h"

namespace qs {
namespace {

constexpr int kReplyArticle = 220;
constexpr int kReplyHead = 221;
constexpr int kReplyStatus = 223;
// The reply that carries HDR results, used below to look up an Xref header.
constexpr int kReplyHeaders = 225;
constexpr int kReplyPostArticle = 340;
// Progress events are raised at most once per 250 ms of transfer.
constexpr DWORD kProgressIntervalMs = 250;
// The remaining time reported while no transfer rate is known yet.
constexpr std::uint32_t kUnknownSecondsLeft = 3600;
// Posts are sent in pieces of this size, so progress can be reported between pieces.
constexpr std::size_t kPostPieceBytes = 4096;

// Starts an operation and refuses to work in a group with no articles. A null result always leaves
// an error code set, either here or by StartNewsOperation.
NewsSession *InGroup(ClientHandle handle)
{
    NewsSession *s = StartNewsOperation(handle);
    if (s != nullptr && s->articleCount == 0) {
        SetErrorCode(qsErrorEmptyNewsgroup);
        return nullptr;
    }
    return s;
}

// -1 stands for the session's current article.
std::int32_t ArticleNumber(const NewsSession &s, std::int32_t article)
{
    return article == -1 ? s.currentArticle : article;
}

// Resets the figures read by NntpGetTransferStatus. endTick 0 marks the transfer as still running.
void StartProgress(NewsSession &s, std::uint32_t article, std::uint32_t total)
{
    s.progress = true;
    s.transferArticle = article;
    s.transferTotal = total;
    s.copied = 0;
    s.startTick = GetTickCount();
    s.endTick = 0;
}

// The end time is only taken while progress is on, so a second stop keeps the first end time.
void StopProgress(NewsSession &s)
{
    if (s.progress)
        s.endTick = GetTickCount();
    s.progress = false;
}

// "group:number" of the selected group in an Xref value, or 0.
std::int32_t NumberInXref(std::string_view xref, const std::string &group)
{
    const std::string key = " " + group + ":";
    const std::size_t at = (" " + std::string(xref)).find(key);
    if (at == std::string::npos)
        return 0;
    std::string_view rest = xref.substr(at + key.size() - 1);
    std::uint64_t number = 0;
    return TakeArticleNumber(rest, &number) && number <= INT32_MAX ? static_cast<std::int32_t>(number) : 0;
}

}  // namespace

// Asks STAT for the article and copies the text between the first '<' and the next '>', without
// the brackets. The copy is cut to capacity - 1 bytes and NUL-terminated, and its length is
// returned. Example: reply "223 10 <abc@host>" with capacity 4 gives "abc" and 3. A reply with no
// bracketed id returns 0 and leaves buffer untouched.
int NntpGetArticleId(ClientHandle handle, std::int32_t article, char *buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return NewsFail(qsErrorInvalidParameter);
    NewsSession *s = InGroup(handle);
    if (s == nullptr)
        return -1;
    const int reply = SendCommand(handle, "STAT", std::to_string(ArticleNumber(*s, article)));
    if (reply < 0)
        return -1;
    if (reply != kReplyStatus)
        return NewsFail(qsErrorUnexpectedServerResponse);
    // The reply text is read from a fresh lookup of the session, as everywhere in this file after
    // a server exchange, rather than through the earlier pointer.
    const std::string &text = NewsTable().Lookup(handle)->replyText;
    const std::size_t open = text.find('<');
    const std::size_t close = open == std::string::npos ? open : text.find('>', open);
    if (close == std::string::npos)
        return 0;
    const std::size_t n = std::min(close - open - 1, static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, text.data() + open + 1, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

std::int32_t NntpFindArticle(ClientHandle handle, const char *messageId)
{
    if (messageId == nullptr || *messageId == '\0' || !NntpArgumentAllowed(messageId))
        return NewsFail(qsErrorInvalidParameter);
    NewsSession *s = InGroup(handle);
    if (s == nullptr)
        return -1;
    // An id given without angle brackets is wrapped in them, so "abc@host" is sent as
    // "<abc@host>".
    const std::string id = messageId[0] == '<' ? std::string(messageId) : "<" + std::string(messageId) + ">";
    const int reply = SendCommand(handle, "STAT", id);
    if (reply < 0)
        return -1;
    if (reply != kReplyStatus)
        return NewsFail(qsErrorUnexpectedServerResponse);
    s = NewsTable().Lookup(handle);
    std::string_view text = s->replyText;
    std::uint64_t number = 0;
    if (!TakeArticleNumber(text, &number))
        return NewsFail(qsErrorInvalidServerResponse);
    if (number > INT32_MAX)
        return NewsFail(qsErrorInvalidArticle);
    // A nonzero number in the STAT reply is the answer, and no second command is sent.
    if (number != 0)
        return static_cast<std::int32_t>(number);
    // RFC 3977 servers answer an identifier with number 0: its number in this group is in its Xref.
    if (SendCommand(handle, "HDR", "Xref " + id) != kReplyHeaders)
        return -1;
    // The HDR reply has data lines, each an article reference followed by the Xref value. The
    // first line whose value names the selected group wins. Every line is still read, so the
    // connection stays at the end of the reply.
    NntpSetMultiLine(handle, true);
    std::int32_t found = 0;
    std::string_view line;
    int got;
    while ((got = ReadDataLine(handle, &line)) > 0) {
        const std::size_t blank = line.find(' ');
        if (found == 0 && blank != std::string_view::npos)
            found = NumberInXref(line.substr(blank + 1), NewsTable().Lookup(handle)->groupName);
    }
    if (got < 0)
        return -1;
    return found != 0 ? found : NewsFail(qsErrorInvalidArticle);
}

// Finds the size in three steps: the cached size of the current article; else the overview records
// already listed, where the last match wins; else an XOVER for that one number, taking the first
// line that parses. Any size found is cached only when it belongs to the current article.
std::int32_t NntpGetArticleSize(ClientHandle handle, std::int32_t article)
{
    NewsSession *s = InGroup(handle);
    if (s == nullptr)
        return -1;
    const std::int32_t number = ArticleNumber(*s, article);
    if (number == s->currentArticle && s->currentSize != 0)
        return s->currentSize;
    std::int32_t size = -1;
    for (const NewsArticleRecord &record : s->articles)
        if (record.number == number)
            size = record.bytes;
    if (size < 0) {
        if (SendCommand(handle, "XOVER", std::to_string(number)) < 0)
            return -1;
        NntpSetMultiLine(handle, true);
        size = 0;
        std::string_view line;
        int got;
        while ((got = ReadDataLine(handle, &line)) > 0) {
            NewsArticleRecord record;
            if (size == 0 && ParseOverviewLine(line, &record))
                size = record.bytes;
        }
        if (got < 0)
            return -1;
    }
    s = NewsTable().Lookup(handle);
    if (number == s->currentArticle)
        s->currentSize = size;
    return size;
}

// Makes the article current, dropping the cached size when the number changes. It then puts the
// connection into multi-line reading, so Read returns the article's lines until NntpCloseArticle.
// The progress total is the cached size, or 0 when it is not known.
int NntpOpenArticle(ClientHandle handle, std::int32_t article)
{
    NewsSession *s = InGroup(handle);
    if (s == nullptr)
        return -1;
    const std::int32_t number = ArticleNumber(*s, article);
    const int reply = SendCommand(handle, "ARTICLE", std::to_string(number));
    if (reply < 0)
        return -1;
    s = NewsTable().Lookup(handle);
    if (number != s->currentArticle) {
        s->currentArticle = number;
        s->currentSize = 0;
    }
    NntpSetMultiLine(handle, true);
    StartProgress(*s, static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(s->currentSize));
    return reply;
}

// Has two modes. During a post, the stuffer's finishing bytes are sent and the server's reply to
// the post is read. Otherwise any half-read line is dropped, and the unread rest of a multi-line
// reply is skipped, so the next command's reply is not mixed with leftover data.
int NntpCloseArticle(ClientHandle handle)
{
    NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    StopProgress(*s);
    if (s->posting) {
        std::string end;
        s->stuffer.Finish(end);
        s->posting = false;
        s->pendingLine.clear();
        const int written = NntpWrite(handle, end.data(), static_cast<int>(end.size()));
        s = NewsTable().Lookup(handle);
        if (written < 0 || s == nullptr)
            return -1;
        // Marks a reply as expected before reading, since the post's reply only comes after the
        // finishing bytes.
        s->replyPending = true;
        return ReadReply(handle) < 0 ? -1 : 0;
    }
    s->pendingLine.clear();
    s->pendingOffset = 0;
    return s->multiLine && !s->endOfData ? (SkipData(handle) < 0 ? -1 : 0) : 0;
}

int NntpGetArticle(ClientHandle handle, std::int32_t article, std::string *text, std::uint32_t options)
{
    if (text == nullptr)
        return NewsFail(qsErrorInvalidParameter);
    text->clear();
    NewsSession *s = InGroup(handle);
    if (s == nullptr)
        return -1;
    if (s->peerClosed)
        return NewsFail(qsErrorConnectionClosed);
    const bool headersOnly = (options & kNntpHeadersOnly) != 0;
    const std::int32_t number = ArticleNumber(*s, article);
    // The expected size only sizes the block and the progress figures: it is taken from what is known
    // already (the cached size, the overview list), as asking the server would cost a round trip.
    std::int32_t size = number == s->currentArticle ? s->currentSize : 0;
    for (const NewsArticleRecord &record : s->articles)
        if (size == 0 && record.number == number)
            size = record.bytes;
    if (headersOnly)
        size = 0;
    const int reply = SendCommand(handle, headersOnly ? "HEAD" : "ARTICLE", std::to_string(number));
    if (reply < 0)
        return -1;
    if (reply != (headersOnly ? kReplyHead : kReplyArticle))
        return NewsFail(qsErrorUnexpectedServerResponse);
    s = NewsTable().Lookup(handle);
    if (number != s->currentArticle || headersOnly) {
        s->currentArticle = number;
        s->currentSize = headersOnly ? 0 : size;
    }
    NntpSetMultiLine(handle, true);
    if (!headersOnly)
        StartProgress(*s, static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(size));
    s->retrieving = true;
    std::string collected;
    // Reserves the expected size plus one line end, capped at kNntpArticleBytes. A size of 0
    // reserves only 2 bytes.
    collected.reserve(std::min(static_cast<std::size_t>(size) + 2, kNntpArticleBytes));
    DWORD lastProgress = GetTickCount();
    std::string_view line;
    int got;
    ErrorCode error = 0;
    while ((got = ReadDataLine(handle, &line)) > 0) {
        // The limit counts the CRLF appended to each line.
        if (collected.size() + line.size() + 2 > kNntpArticleBytes) {
            error = MakeErrorCode(qsErrorOutOfBuffers);
            continue;  // the rest is read, so the connection stays in step
        }
        collected.append(line);
        collected += "\r\n";
        // The session is looked up on each line, and copied is updated only while progress is on,
        // which is never the case for a headers-only read.
        if (NewsSession *t = NewsTable().Lookup(handle); t != nullptr && t->progress)
            t->copied = static_cast<std::uint32_t>(collected.size());
        if (!headersOnly && GetTickCount() - lastProgress > kProgressIntervalMs) {
            lastProgress = GetTickCount();
            NewsTable().RaiseEvent(handle, kNewsEventProgress, 0);
        }
    }
    // A read failure replaces any size error, since the reply was then not read to its end.
    if (got < 0)
        error = GetErrorCode();
    s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    s->retrieving = false;
    if (!headersOnly) {
        StopProgress(*s);
        // On success the cached size becomes the bytes actually gathered, and one last progress
        // event reports the finished transfer.
        if (error == 0) {
            s->currentSize = static_cast<std::int32_t>(collected.size());
            NewsTable().RaiseEvent(handle, kNewsEventProgress, 0);
        }
    }
    if (error != 0) {
        SetErrorCode(error);
        return -1;
    }
    // text was cleared at the start and only gets the result on success, so it is empty after any
    // failure.
    text->swap(collected);
    return 0;
}

int NntpGetHeaders(ClientHandle handle, std::int32_t article, std::string *text)
{
    return NntpGetArticle(handle, article, text, kNntpHeadersOnly);
}

// A null or empty file name puts the text on the clipboard. When writing or closing the file
// fails, the partial file is removed.
int NntpStoreArticle(ClientHandle handle, std::int32_t article, const char *fileName)
{
    std::string text;
    if (NntpGetArticle(handle, article, &text, 0) != 0)
        return -1;
    if (fileName == nullptr || *fileName == '\0')
        return PutOnClipboard(text) ? 0 : -1;
    std::FILE *file = std::fopen(fileName, "wb");
    if (file == nullptr)
        return NewsFail(qsErrorFileNotCreated);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) {
        std::remove(fileName);
        return NewsFail(qsErrorFileWriteFailed);
    }
    return 0;
}

// POST must be answered with 340. After that the session is in posting mode with a fresh dot
// stuffer, so the data written through NntpWrite until NntpCloseArticle forms the article. A write
// event is raised when a notification window is set.
int NntpCreateArticle(ClientHandle handle)
{
    NewsSession *s = StartNewsOperation(handle);
    if (s == nullptr)
        return -1;
    const int reply = SendCommand(handle, "POST", "");
    if (reply < 0)
        return -1;
    if (reply != kReplyPostArticle)
        return NewsFail(qsErrorUnexpectedServerResponse);
    s = NewsTable().Lookup(handle);
    s->posting = true;
    s->stuffer = DotStuffer();
    StartProgress(*s, 0, 0);
    if (s->notificationWindow != nullptr)
        NewsTable().RaiseEvent(handle, kEventWrite, 0);
    return reply;
}

// A length of -1 means the text is NUL-terminated. Example: 10000 bytes are sent as pieces of
// 4096, 4096 and 1808.
int NntpPostArticle(ClientHandle handle, const char *text, int length)
{
    if (text == nullptr || length < -1)
        return NewsFail(qsErrorInvalidParameter);
    const std::size_t size = length == -1 ? std::strlen(text) : static_cast<std::size_t>(length);
    if (size == 0)
        return NewsFail(qsErrorNoMessageText);
    NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    if (s->peerClosed)
        return NewsFail(qsErrorConnectionClosed);
    if (NntpCreateArticle(handle) < 0)
        return -1;
    // The total is set after NntpCreateArticle, because StartProgress there sets it to 0.
    NewsTable().Lookup(handle)->transferTotal = static_cast<std::uint32_t>(size);
    DWORD lastProgress = GetTickCount();
    for (std::size_t offset = 0; offset < size; offset += kPostPieceBytes) {
        const int piece = static_cast<int>(std::min(kPostPieceBytes, size - offset));
        if (NntpWrite(handle, text + offset, piece) < 0) {
            // The post cannot be ended cleanly: the connection stays open, out of its POST.
            if (NewsSession *t = NewsTable().Lookup(handle); t != nullptr)
                t->posting = false;
            return -1;
        }
        if (GetTickCount() - lastProgress > kProgressIntervalMs) {
            lastProgress = GetTickCount();
            NewsTable().RaiseEvent(handle, kNewsEventProgress, 0);
        }
    }
    NewsTable().RaiseEvent(handle, kNewsEventProgress, 0);
    return NntpCloseArticle(handle);
}

// total is never below copied. When startTick is 0, no transfer has started, and elapsed, rate and
// remaining stay 0. Unsigned tick subtraction still gives the right span when the tick counter
// wraps. Example: 40000 of 100000 bytes copied in 8 s gives a rate of 5000 and a remaining time of
// 12 s. Under one second, the rate is 0 and the remaining time is kUnknownSecondsLeft.
int NntpGetTransferStatus(ClientHandle handle, NntpTransferStatus *status)
{
    if (status == nullptr)
        return NewsFail(qsErrorInvalidParameter);
    const NewsSession *s = NewsTable().Lookup(handle);
    if (s == nullptr)
        return -1;
    *status = {};
    status->article = s->transferArticle;
    status->copied = s->copied;
    status->total = std::max(s->transferTotal, s->copied);
    if (s->startTick == 0)
        return 0;
    const DWORD end = s->endTick != 0 ? s->endTick : GetTickCount();
    status->elapsed = (end - s->startTick) / 1000;
    if (status->elapsed > 0)
        status->rate = status->copied / status->elapsed;
    status->remaining =
        status->rate == 0 || status->copied == 0 ? kUnknownSecondsLeft : (status->total - status->copied) / status->rate;
    return 0;
}

}  // namespace qs
