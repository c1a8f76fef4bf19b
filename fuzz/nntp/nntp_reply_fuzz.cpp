// Status lines of any shape: the code, its text and the error it maps to.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nntp/lib/nntp_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    qs::StatusLine status;
    const std::string_view line(reinterpret_cast<const char *>(data), size);
    if (qs::ParseNntpReply(line, &status) == 0)
        return qs::NntpReplyError(status.code) == 1 || status.text.size() > qs::kNntpReplyTextBytes ? 1 : 0;
    return 0;
}
