// known_hosts text: markers, host patterns with wildcards and negations, hashed names, key types and
// base64 blobs, on lines of any length. The input's first byte picks a host name form; the verdict for a
// key that no line can hold (an empty blob) is never Known, and for a real key the line said to hold another
// key holds a key that is not this one.
#include <cstdlib>
#include <string_view>

#include "ssh/auth/known_hosts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace qs::ssh;
    if (size == 0)
        return 0;
    static const std::string kNames[] = {KnownHostsName("server.test", 22), KnownHostsName("Server.Test", 2222),
                                         KnownHostsName("10.0.0.1", 22), KnownHostsName("a.b.example.test", 22)};
    const std::string &name = kNames[data[0] % 4];
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::vector<std::uint8_t> none;
    if (CheckKnownHosts(text, name, none) == KnownHostVerdict::Known)
        std::abort();
    // An ed25519 key whose 32 bytes are all 0x11.
    static const std::vector<std::uint8_t> kKey = [] {
        std::vector<std::uint8_t> blob{0, 0, 0, 11, 's', 's', 'h', '-', 'e', 'd', '2', '5', '5', '1', '9', 0, 0, 0, 32};
        blob.resize(blob.size() + 32, 0x11);
        return blob;
    }();
    KnownHostMatch match;
    const bool changedHere = MatchKnownHosts(text, name, kKey, match);
    if (changedHere != (match.changedLine != 0) ||
        (changedHere && (match.changedFrom.empty() || match.changedFrom == kKey)))
        std::abort();
    // Every line is also parsed alone, as the file reader does.
    KnownHostEntry entry;
    if (ParseKnownHostsLine(text, entry) && entry.blob.size() > kMaxKnownHostKeyBlob)
        std::abort();
    return 0;
}
