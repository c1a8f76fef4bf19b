// One line read as an overview record and as a LIST record; every field is touched.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nntp/lib/nntp_parse.h"

// Each input is read as an overview record first and then, whatever that outcome, as a LIST
// record, so both parsers see the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char *>(data), size);
    // Fields are only added to `sum` when their parser reports success, so fields left unset after
    // a failed parse are never read.
    std::size_t sum = 0;
    qs::NewsArticleRecord article;
    if (qs::ParseOverviewLine(line, &article))
        sum += article.subject.size() + article.author.size() + article.date.size() + article.messageId.size() +
               article.references.size() + static_cast<std::size_t>(article.bytes) +
               static_cast<std::size_t>(article.lines) + static_cast<std::size_t>(article.number);
    qs::NewsGroupRecord group;
    if (qs::ParseGroupLine(line, &group))
        sum += group.name.size() + static_cast<std::size_t>(group.first) + static_cast<std::size_t>(group.last) +
               static_cast<std::size_t>(group.access);
    // The result depends on every field read; only a total equal to SIZE_MAX returns 1.
    return sum == SIZE_MAX ? 1 : 0;
}
