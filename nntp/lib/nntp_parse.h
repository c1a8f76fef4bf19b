// Parsers of what a news server sends, free of I/O so the fuzz targets and the tests reach them alone.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error/error_codes.h"
#include "core/line/status_line.h"

namespace qs {

// Reply text kept from a status line (longer text is cut).
inline constexpr std::size_t kNntpReplyTextBytes = 126;
// Status lines longer than this are read whole and judged by their first bytes only.
inline constexpr std::size_t kNntpStatusLineBytes = 250;

// The error a reply code stands for: 0 for success codes (1xx to 3xx), the mapped error for known
// failures, qsErrorUnexpectedServerResponse for the rest.
ErrorCode NntpReplyError(int code);

// A status line: 0 and `status` filled, or qsErrorInvalidServerResponse (no blank after the code, as
// in a bare "200") or qsErrorUnexpectedServerResponse (a code outside 100-599).
ErrorCode ParseNntpReply(std::string_view line, StatusLine *status);

// A command word or argument may not carry a line end or a zero, which would end the command early and
// let the rest run as a second one.
bool NntpArgumentAllowed(std::string_view text);

// Article numbers and counts are unsigned and at most 2^63 - 1 (RFC 3977 section 6).
inline constexpr std::uint64_t kNntpArticleNumberMax = 0x7FFFFFFFFFFFFFFFu;

// Reads the decimal number `text` starts with (after blanks) and moves past it: false when there is no
// digit, a sign, anything but a blank right after the digits, or a value past kNntpArticleNumberMax.
bool TakeArticleNumber(std::string_view &text, std::uint64_t *value);

struct GroupNumbers {
    std::uint64_t count = 0, first = 0, last = 0;
};
// The text of a 211 reply to GROUP, "count first last group": 0, or qsErrorInvalidServerResponse when a
// number is missing or is not one TakeArticleNumber reads.
ErrorCode ParseGroupReply(std::string_view text, GroupNumbers *numbers);

// One line of a CAPABILITIES listing: true when its label (its first word, in any case) is `label`.
bool CapabilityNamed(std::string_view line, std::string_view label);

struct NewsGroupRecord {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t access = 1;
    std::string name;
};

struct NewsArticleRecord {
    std::int32_t number = 0;
    std::int32_t bytes = 0;
    std::int32_t lines = 0;
    std::string subject, author, date, messageId, references;
};

enum NntpGroupAccess : std::int32_t { kNntpGroupReadOnly = 0, kNntpGroupReadWrite = 1, kNntpGroupModerated = 2 };

// "name last first flag": false when the line has fewer than four fields or a number is not one.
bool ParseGroupLine(std::string_view line, NewsGroupRecord *record);
// Tab-separated overview fields 1 to 8 (empty fields kept): false when fewer than eight or the article
// number is not a number.
bool ParseOverviewLine(std::string_view line, NewsArticleRecord *record);

// Dot-stuffing of posted text as it is written, in pieces of any size: a line that starts with a period
// gets a second one, and bare LF line ends become CR LF.
class DotStuffer {
  public:
    // Appends the stuffed form of `text` to `out`.
    void Take(std::string_view text, std::string &out);
    // The block's end: the final line end (when the text did not end with one) and ".".
    void Finish(std::string &out);

  private:
    bool lineStart_ = true;
    bool crBefore_ = false;
};

}  // namespace qs
