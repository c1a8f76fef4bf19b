// Mailbox names of any octets through the modified UTF-7 codec: whatever decodes encodes to a wire form
// that decodes to the same text, and whatever encodes decodes back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imap/lib/imap_utf7.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::string decoded, encoded, again;
    if (qs::DecodeMailboxName(input, &decoded) && qs::EncodeMailboxName(decoded, &encoded) &&
        (!qs::DecodeMailboxName(encoded, &again) || again != decoded))
        std::abort();
    if (qs::EncodeMailboxName(input, &encoded) && (!qs::DecodeMailboxName(encoded, &decoded) || decoded != input))
        std::abort();
    return 0;
}
