// The news control's articles: the current article by number or identifier, overview listings,
// retrieval into memory, a stream, a file or the clipboard, and posting.
#include "nntp/control/nntp_client.h"

#include <algorithm>

#include "core/control/data_argument.h"
#include "core/control/outgoing_bytes.h"
#include "core/error/last_error.h"
#include "nntp/control/article_date.h"

namespace qs::nntp {
namespace {

using automation::Variant;

// A message identifier as STAT answers it, without its angle brackets.
constexpr std::size_t kMessageIdChars = 998;

// Posted as a date value; an unreadable date is an empty one.
Variant Posted(const std::string &text)
{
    // ArticleDate reports whether the text parsed; when it fails, an empty Variant is returned
    // instead of the zero date it started with.
    DATE date = 0;
    return ArticleDate(text, &date) ? Variant::Date(date) : Variant();
}

}  // namespace

HRESULT NntpClient::get_Article(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = article_;
    return S_OK;
}

// Clamps into FirstArticle..LastArticle, then asks the library for that article's identifier; with
// a range of 10..20, a value of 25 becomes 20 and 5 becomes 10.
HRESULT NntpClient::put_Article(LONG value)
{
    // Lower bound first: a range whose bounds cross ends at LastArticle.
    article_ = std::min(std::max(value, firstArticle_), lastArticle_);
    // One extra character beyond kMessageIdChars holds the terminator.
    char id[kMessageIdChars + 1] = {};
    if (NntpGetArticleId(handle_, article_, id, sizeof id) < 0)
        return ReportPropertyError();
    messageId_ = id;
    return S_OK;
}

HRESULT NntpClient::get_MessageId(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    return TextResult(messageId_, value);
}

// An empty identifier clears MessageId and sets Article to 0 without asking the server; otherwise
// NntpFindArticle maps the identifier to a number, and a negative answer leaves both properties as
// they were.
HRESULT NntpClient::put_MessageId(BSTR value)
{
    const std::string id = automation::Utf8FromBstr(value);
    if (id.empty()) {
        messageId_.clear();
        article_ = 0;
        return S_OK;
    }
    const std::int32_t number = NntpFindArticle(handle_, id.c_str());
    if (number < 0)
        return ReportPropertyError();
    messageId_ = id;
    article_ = number;
    return S_OK;
}

// LongArgument falls back to Article when the argument is missing; on success the number becomes
// Article before the call that uses it runs, so it stays current even if that call then fails.
HRESULT NntpClient::ArticleArgument(const VARIANT &argument, LONG *article)
{
    const HRESULT hr = LongArgument(argument, article_, article);
    if (SUCCEEDED(hr))
        article_ = *article;
    return hr;
}

// Run clears the error result first and turns a negative library answer into FailMethod.
HRESULT NntpClient::CloseArticle(VARIANT *error)
{
    return Run(error, [&] { return NntpCloseArticle(handle_); });
}

HRESULT NntpClient::CreateArticle(VARIANT *error)
{
    return Run(error, [&] { return NntpCreateArticle(handle_); });
}

// Unlike GetArticle, Article moves only after the library opened the article with no error; the
// options argument is ignored.
HRESULT NntpClient::OpenArticle(const VARIANT &articleArgument, const VARIANT &, VARIANT *error)
{
    LONG article = 0;
    if (HRESULT hr = LongArgument(articleArgument, article_, &article); FAILED(hr))
        return hr;
    const HRESULT hr = Run(error, [&] { return NntpOpenArticle(handle_, article); });
    // A failure can come back as a successful HRESULT with a nonzero code in error, so both are
    // checked.
    if (SUCCEEDED(hr) && error->lVal == 0)
        article_ = article;
    return hr;
}

// Fetches the whole article with flags 0 into a string; StoreData fills message only when both the
// HRESULT and the error code show success.
HRESULT NntpClient::GetArticle(const VARIANT &articleArgument, VARIANT *message, const VARIANT &, VARIANT *error)
{
    LONG article = 0;
    if (HRESULT hr = ArticleArgument(articleArgument, &article); FAILED(hr))
        return hr;
    std::string text;
    const HRESULT hr = Run(error, [&] { return NntpGetArticle(handle_, article, &text, 0); });
    return FAILED(hr) || error->lVal != 0 ? hr : control::StoreData(message, text);
}

HRESULT NntpClient::GetHeaders(const VARIANT &articleArgument, VARIANT *headers, VARIANT *error)
{
    LONG article = 0;
    if (HRESULT hr = ArticleArgument(articleArgument, &article); FAILED(hr))
        return hr;
    std::string text;
    const HRESULT hr = Run(error, [&] { return NntpGetHeaders(handle_, article, &text); });
    return FAILED(hr) || error->lVal != 0 ? hr : control::StoreData(headers, text);
}

// The article is resolved first; if that fails, the file name is not read, and a missing name
// falls back to an empty string.
HRESULT NntpClient::StoreArticle(const VARIANT &articleArgument, const VARIANT &fileArgument, VARIANT *error)
{
    LONG article = 0;
    std::string fileName;
    HRESULT hr = ArticleArgument(articleArgument, &article);
    if (SUCCEEDED(hr))
        hr = TextArgument(fileArgument, "", &fileName);
    if (FAILED(hr))
        return hr;
    return Run(error, [&] { return NntpStoreArticle(handle_, article, fileName.c_str()); });
}

// AutoInitialize runs here because the argument checks can return before Run does; an empty
// message is rejected with E_INVALIDARG before anything is sent.
HRESULT NntpClient::PostArticle(const VARIANT &messageArgument, const VARIANT &, VARIANT *error)
{
    AutoInitialize();
    std::string text;
    if (HRESULT hr = control::BytesToWrite(messageArgument, Variant::Missing(), &text); FAILED(hr))
        return hr;
    if (text.empty())
        return E_INVALIDARG;
    return Run(error, [&] { return NntpPostArticle(handle_, text.data(), static_cast<int>(text.size())); });
}

// The bounds default to FirstArticle and LastArticle. In blocking mode DeliverArticles hands out
// every record now; otherwise records arrive as window events and EndListing closes the listing.
HRESULT NntpClient::ListArticles(const VARIANT &firstArgument, const VARIANT &lastArgument, VARIANT *error)
{
    AutoInitialize();
    LONG first = 0, last = 0;
    HRESULT hr = LongArgument(firstArgument, firstArticle_, &first);
    if (SUCCEEDED(hr))
        hr = LongArgument(lastArgument, lastArticle_, &last);
    if (FAILED(hr))
        return hr;
    SetErrorResult(error, 0);
    // A record walk left part-way held the events back: this listing arrives through them.
    ReleaseEvents();
    if (NntpListArticles(handle_, first, last) < 0)
        return FailMethod(error);
    // Marks the listing as running, so TakeArticle refuses to start a record walk and EndListing
    // knows there is a listing to end.
    articleListing_ = true;
    return blocking_ ? DeliverArticles(error) : S_OK;
}

// The argument order matches OnNewsArticle's parameters; the number and the counts are narrowed to
// int.
void NntpClient::RaiseArticle(const NewsArticleRecord &record)
{
    Variant args[] = {Variant(static_cast<int>(record.number)),
                      Variant(record.subject),
                      Variant(record.author),
                      Posted(record.date),
                      Variant(record.messageId),
                      Variant(record.references),
                      Variant(static_cast<int>(record.bytes)),
                      Variant(static_cast<int>(record.lines))};
    FireEvent(kOnNewsArticle, automation::AsVariants(args, 8));
}

// A return of 1 is a record; anything else ends the loop. If the session closed during the walk,
// it returns S_OK with no OnLastArticle. A 0 counts as a complete listing only when the last error
// is end-of-data: a dropped connection mid-listing gives FailMethod instead.
HRESULT NntpClient::DeliverArticles(VARIANT *error)
{
    NewsArticleRecord record;
    int got = NntpGetFirstArticle(handle_, &record);
    // A handler may end the session, which ends the walk.
    for (; got == 1 && Open(); got = NntpGetNextArticle(handle_, &record))
        RaiseArticle(record);
    articleListing_ = false;
    if (!Open())
        return S_OK;
    if (got < 0 || ErrorNumber(GetErrorCode()) != qsErrorEndOfData)
        return FailMethod(error);
    FireEvent(kOnLastArticle, {});
    return S_OK;
}

HRESULT NntpClient::GetFirstArticle(VARIANT *article, VARIANT *subject, VARIANT *author, VARIANT *posted,
                                    VARIANT *messageId, VARIANT *references, VARIANT *byteCount,
                                    VARIANT *lineCount, VARIANT *result)
{
    VARIANT *const fields[8] = {article, subject, author, posted, messageId, references, byteCount, lineCount};
    return TakeArticle(true, fields, result);
}

HRESULT NntpClient::GetNextArticle(VARIANT *article, VARIANT *subject, VARIANT *author, VARIANT *posted,
                                   VARIANT *messageId, VARIANT *references, VARIANT *byteCount, VARIANT *lineCount,
                                   VARIANT *result)
{
    VARIANT *const fields[8] = {article, subject, author, posted, messageId, references, byteCount, lineCount};
    return TakeArticle(false, fields, result);
}

// Every out argument is filled with empty values first, so early returns still set them all. A
// first call starts a new listing over FirstArticle..LastArticle and, in non-blocking mode, holds
// events back so the records are not also raised as events. Reaching the end of the listing also
// reports an error with result False.
HRESULT NntpClient::TakeArticle(bool first, VARIANT *const fields[8], VARIANT *result)
{
    AutoInitialize();
    NewsArticleRecord record;
    const auto fill = [&](bool found) {
        control::SetArgument(fields[0], Variant(static_cast<int>(record.number)));
        control::SetArgument(fields[1], Variant(record.subject));
        control::SetArgument(fields[2], Variant(record.author));
        control::SetArgument(fields[3], found ? Posted(record.date) : Variant());
        control::SetArgument(fields[4], Variant(record.messageId));
        control::SetArgument(fields[5], Variant(record.references));
        control::SetArgument(fields[6], Variant(static_cast<int>(record.bytes)));
        control::SetArgument(fields[7], Variant(static_cast<int>(record.lines)));
        control::SetArgument(result, Variant(found));
    };
    fill(false);
    if (!Open())
        return ReportMethodError(MakeErrorCode(qsErrorNotConnected));
    // An event-driven listing from ListArticles owns the library's cursor, so a walk cannot start
    // beside it.
    if (articleListing_)
        return ReportMethodError(MakeErrorCode(qsErrorAlreadyInProgress));
    if (first)
        HoldEvents();
    const bool found = first ? NntpListArticles(handle_, firstArticle_, lastArticle_) >= 0 &&
                                   NntpGetFirstArticle(handle_, &record) == 1
                             : NntpGetNextArticle(handle_, &record) == 1;
    if (!found) {
        // The code is read before ReleaseEvents re-registers the window, so the reported error is
        // the one that ended the walk.
        const ErrorCode code = GetErrorCode();
        ReleaseEvents();
        return ReportMethodError(code);
    }
    fill(true);
    return S_OK;
}

}  // namespace qs::nntp
