/*
 * Turns what a news server sends into values without any I/O: reply codes into errors, status
 * lines, article numbers, GROUP replies, capability labels, and the lines of LIST and overview
 * listings. It also turns posted text into its dot-stuffed form. TakeArticleNumber is the one
 * number reader: ParseGroupReply chains it over one advancing view, and ToNumber narrows its
 * 64-bit result to the 32-bit record fields. DotStuffer keeps its line state between Take calls,
 * so a post may arrive split anywhere.
 */
#include "nntp/lib/nntp_parse.h"

#include <strings.h>

#include <charconv>
#include <cstdint>
#include <vector>

namespace qs {
namespace {

struct ReplyError {
    int code;
    std::uint32_t error;
};

// Reply codes of RFC 3977 and RFC 4643 that name a failure of their own.
constexpr ReplyError kReplyErrors[] = {
    {380, qsErrorInvalidAuthenticationType},
    {400, qsErrorServiceUnavailable},
    {401, qsErrorInvalidCommand},
    {403, qsErrorServerTransactionFailed},
    {411, qsErrorInvalidNewsGroup},
    {412, qsErrorNoNewsgroupSelected},
    {420, qsErrorNoArticleSelected},
    {421, qsErrorLastArticle},
    {422, qsErrorFirstArticle},
    {423, qsErrorInvalidArticle},
    {430, qsErrorInvalidArticle},
    {435, qsErrorArticleExists},
    {436, qsErrorArticleTransferFailed},
    {437, qsErrorArticleRejected},
    {440, qsErrorArticlePostingDenied},
    {441, qsErrorArticlePostingFailed},
    {450, qsErrorAuthenticationRequired},
    {452, qsErrorAuthenticationFailed},
    {480, qsErrorAuthenticationRequired},
    {481, qsErrorAuthenticationFailed},
    {482, qsErrorInvalidCommandSequence},
    {483, qsErrorInvalidSecurityLevel},
    {500, qsErrorInvalidCommand},
    {501, qsErrorInvalidCommand},
    {502, qsErrorCommandNotAuthorized},
    {503, qsErrorInvalidCommand},
};

// An article number (or count) of a listing field, which the records carry as 32-bit values: no sign.
bool ToNumber(std::string_view text, std::int32_t *value)
{
    // The view is a copy, so the advance made by TakeArticleNumber is lost here; a value such as
    // 3000000000 is refused rather than cut to 32 bits.
    std::uint64_t number = 0;
    if (!TakeArticleNumber(text, &number) || number > INT32_MAX)
        return false;
    *value = static_cast<std::int32_t>(number);
    return true;
}

}  // namespace

// The table is searched before the range test, so 380 maps to qsErrorInvalidAuthenticationType
// although it lies in the success range; an unlisted 205 gives 0, and an unlisted 404 gives
// qsErrorUnexpectedServerResponse.
ErrorCode NntpReplyError(int code)
{
    for (const ReplyError &row : kReplyErrors)
        if (row.code == code)
            return MakeErrorCode(row.error);
    return code >= 100 && code < 400 ? 0 : MakeErrorCode(qsErrorUnexpectedServerResponse);
}

ErrorCode ParseNntpReply(std::string_view line, StatusLine *status)
{
    if (line.size() > kNntpStatusLineBytes)
        line = line.substr(0, kNntpStatusLineBytes);
    // A reply carries text after its code; a bare code is not a reply.
    if (line.size() < 4 || line[3] != ' ')
        return MakeErrorCode(qsErrorInvalidServerResponse);
    const ErrorCode error = ParseStatusLine(line, status);
    if (error != 0)
        return error;
    if (status->text.size() > kNntpReplyTextBytes)
        status->text = status->text.substr(0, kNntpReplyTextBytes);
    return 0;
}

bool NntpArgumentAllowed(std::string_view text)
{
    // The set has an explicit length of 3 so that the zero byte belongs to it; a view built from
    // the plain literal would stop before the zero.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool TakeArticleNumber(std::string_view &text, std::uint64_t *value)
{
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos || text[at] < '0' || text[at] > '9')
        return false;
    const char *end = text.data() + text.size();
    std::uint64_t number = 0;
    auto [ptr, ec] = std::from_chars(text.data() + at, end, number);
    // Values above 2^63 - 1 are refused, and the digits must end the view or be followed by a
    // blank: "12x" fails, while "12 x" reads 12.
    if (ec != std::errc() || number > kNntpArticleNumberMax || (ptr != end && *ptr != ' ' && *ptr != '\t'))
        return false;
    // Only the digits are consumed: "  5 1 9 misc" gives 5 and leaves " 1 9 misc", whose blanks
    // the next call skips.
    text.remove_prefix(static_cast<std::size_t>(ptr - text.data()));
    *value = number;
    return true;
}

ErrorCode ParseGroupReply(std::string_view text, GroupNumbers *numbers)
{
    // The numbers reach `numbers` only when all three are read, so a failed reply leaves the
    // caller's values unchanged; the group name is not checked.
    GroupNumbers read;
    if (!TakeArticleNumber(text, &read.count) || !TakeArticleNumber(text, &read.first) ||
        !TakeArticleNumber(text, &read.last))
        return MakeErrorCode(qsErrorInvalidServerResponse);
    *numbers = read;
    return 0;
}

bool CapabilityNamed(std::string_view line, std::string_view label)
{
    const std::size_t end = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, end);
    return word.size() == label.size() && strncasecmp(word.data(), label.data(), word.size()) == 0;
}

bool ParseGroupLine(std::string_view line, NewsGroupRecord *record)
{
    std::string_view fields[4];
    std::size_t count = 0;
    std::size_t pos = 0;
    while (count < 4 && pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        const std::size_t end = line.find_first_of(" \t", pos);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        if (stop > pos)
            fields[count++] = line.substr(pos, stop - pos);
        pos = stop;
    }
    // The field order is name, last, first, flag: "misc.test 120 100 y" gives last 120 and first
    // 100. On false, `record` may already hold a number, but ReadRecord parses each line into a
    // fresh record.
    if (count < 4 || !ToNumber(fields[1], &record->last) || !ToNumber(fields[2], &record->first))
        return false;
    record->name.assign(fields[0]);
    const char flag = fields[3][0];
    record->access = flag == 'm' || flag == 'M'   ? kNntpGroupModerated
                     : flag == 'n' || flag == 'N' ? kNntpGroupReadOnly
                                                  : kNntpGroupReadWrite;
    return true;
}

bool ParseOverviewLine(std::string_view line, NewsArticleRecord *record)
{
    std::string_view fields[8];
    std::size_t count = 0;
    std::size_t pos = 0;
    while (count < 8) {
        const std::size_t tab = line.find('\t', pos);
        fields[count++] = line.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos);
        if (tab == std::string_view::npos)
            break;
        pos = tab + 1;
    }
    // Only the article number must parse, while bytes and lines fall back to 0: the fields 42,
    // Subj, A, D, <id>, an empty one, 1234 and 20 give number 42, empty references, 1234 bytes and
    // 20 lines.
    if (count < 8 || !ToNumber(fields[0], &record->number))
        return false;
    record->subject.assign(fields[1]);
    record->author.assign(fields[2]);
    record->date.assign(fields[3]);
    record->messageId.assign(fields[4]);
    record->references.assign(fields[5]);
    if (!ToNumber(fields[6], &record->bytes))
        record->bytes = 0;
    if (!ToNumber(fields[7], &record->lines))
        record->lines = 0;
    return true;
}

void DotStuffer::Take(std::string_view text, std::string &out)
{
    // Because lineStart_ begins true, a leading period is doubled. Both flags carry across calls,
    // so a CR ending one piece and an LF starting the next stay one CR LF: "a", LF, ".b" becomes
    // "a", CR LF, "..b".
    for (const char c : text) {
        if (lineStart_ && c == '.')
            out += '.';
        if (c == '\n' && !crBefore_)
            out += '\r';
        out += c;
        lineStart_ = c == '\n';
        crBefore_ = c == '\r';
    }
}

void DotStuffer::Finish(std::string &out)
{
    // A text ending in CR gets only LF, and one ending mid-line gets CR LF, so "x" ends as "x" CR
    // LF "." CR LF; empty text gives "." CR LF alone. Resetting both flags afterwards readies the
    // stuffer for the next post.
    if (!lineStart_)
        out += crBefore_ ? "\n" : "\r\n";
    out += ".\r\n";
    lineStart_ = true;
    crBefore_ = false;
}

}  // namespace qs
