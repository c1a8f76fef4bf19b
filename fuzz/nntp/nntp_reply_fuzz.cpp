// Status lines of any shape: the code, its text and the error it maps to; the same bytes as the text of a
// GROUP reply and as a CAPABILITIES line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nntp/lib/nntp_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    qs::StatusLine status;
    const std::string_view line(reinterpret_cast<const char *>(data), size);
    qs::GroupNumbers numbers;
    if (qs::ParseGroupReply(line, &numbers) == 0 &&
        (numbers.count > qs::kNntpArticleNumberMax || numbers.first > qs::kNntpArticleNumberMax ||
         numbers.last > qs::kNntpArticleNumberMax))
        return 1;
    if (qs::CapabilityNamed(line, "MODE-READER") && line.size() < 11)
        return 1;
    if (qs::ParseNntpReply(line, &status) == 0)
        return qs::NntpReplyError(status.code) == 1 || status.text.size() > qs::kNntpReplyTextBytes ? 1 : 0;
    return 0;
}
