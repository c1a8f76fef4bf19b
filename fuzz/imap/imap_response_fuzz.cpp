// Server octets of any shape fed to the response reader in pieces of a size the first octet picks; every
// whole response is put through the untagged, FETCH and list token readers a session uses.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "imap/lib/imap_fetch.h"
#include "imap/lib/imap_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    qs::ImapResponseReader reader;
    const std::size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
    std::size_t sum = 0;
    for (std::size_t at = size > 0 ? 1 : 0; at < size;) {
        const std::size_t count = std::min(piece, size - at);
        std::size_t used = 0;
        const auto got = reader.Feed(qs::ByteView(data + at, count), used);
        at += used;
        if (got == qs::ImapResponseReader::Result::Failed)
            break;
        if (got == qs::ImapResponseReader::Result::Response) {
            const qs::ImapResponse response = reader.Take();
            qs::ImapUntagged head;
            if (qs::ParseUntagged(response, &head) && head.keyword == "FETCH") {
                qs::ImapFetch fetch;
                if (qs::ParseFetch(response, &fetch))
                    for (const auto &[name, section] : fetch.sections)
                        sum += name.size() + section.size();
            }
            qs::ImapTokens tokens(response, response.Tag().size());
            for (int i = 0; i < 100000 && tokens.Next() != qs::ImapTokens::Kind::End; ++i)
                sum += tokens.Text().size();
        } else if (used == 0) {
            at += count;
        }
    }
    return sum == SIZE_MAX ? 1 : 0;
}
