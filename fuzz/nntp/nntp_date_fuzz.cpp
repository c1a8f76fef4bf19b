// The dates a news server sends, as the news control reads them: an overview record's Date field and
// the DATE reply.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nntp/control/article_date.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    DATE date = 0;
    const bool article = qs::nntp::ArticleDate(text, &date);
    const bool server = qs::nntp::ServerDate(text, &date);
    return article && server ? 1 : 0;
}
