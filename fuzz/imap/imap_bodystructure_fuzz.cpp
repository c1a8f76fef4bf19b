// A FETCH response carrying BODYSTRUCTURE of any shape (nesting, extension data, unclosed lists): parsed
// into the part tree, whose parts are counted and walked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imap/lib/imap_fetch.h"

namespace {

std::size_t Walk(const qs::ImapBodyPart &part)
{
    std::size_t sum = part.type.size() + part.subtype.size() + part.size;
    for (const qs::ImapBodyPart &child : part.parts)
        sum += Walk(child);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    qs::ImapResponse response;
    response.lines.push_back("* 1 FETCH (BODYSTRUCTURE " + std::string(reinterpret_cast<const char *>(data), size));
    qs::ImapFetch fetch;
    if (!qs::ParseFetch(response, &fetch) || !fetch.hasStructure)
        return 0;
    return Walk(fetch.structure) + qs::CountBodyParts(fetch.structure) == SIZE_MAX ? 1 : 0;
}
