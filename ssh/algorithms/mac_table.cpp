/*
 * Builds two MAC lists at compile time by joining the same modern entries with one of two legacy
 * tails. The tails differ only in HMAC-SHA1's key length. MacTable picks a list and FindMac
 * searches it by wire name.
 */
#include <array>

#include "ssh/algorithms/mac.h"
#include "ssh/algorithms/wire_name_lookup.h"

namespace qs::ssh {
namespace {

// Offered ahead of the older MACs in both lists.
constexpr SshMac kModernMacs[] = {
    {"hmac-sha2-256-etm@openssh.com", "HMAC-SHA2-256 EtM", 32, 32, "SHA256", true},
    {"hmac-sha2-512-etm@openssh.com", "HMAC-SHA2-512 EtM", 64, 64, "SHA512", true},
    {"hmac-sha2-256", "HMAC-SHA2-256", 32, 32, "SHA256"},
    {"hmac-sha2-512", "HMAC-SHA2-512", 64, 64, "SHA512"},
    {"hmac-sha1-etm@openssh.com", "HMAC-SHA1 EtM", 20, 20, "SHA1", true},
};

// hmac-sha1-96 uses the same 20-byte key as hmac-sha1 but sends only 12 bytes of the MAC.
constexpr SshMac kLegacyMacs[] = {
    {"hmac-sha1", "HMAC-SHA1", 20, 20, "SHA1"},
    {"hmac-sha1-96", "HMAC-SHA1-96", 12, 20, "SHA1"},
    {"hmac-md5", "HMAC-MD5", 16, 16, "MD5"},
};

// For servers that key HMAC-SHA1 with only 16 bytes of the derived key (zero-padded to the block by HMAC).
constexpr SshMac kShortKeyLegacyMacs[] = {
    {"hmac-sha1", "HMAC-SHA1 (16-byte key)", 20, 16, "SHA1"},
    {"hmac-sha1-96", "HMAC-SHA1-96 (16-byte key)", 12, 16, "SHA1"},
    {"hmac-md5", "HMAC-MD5", 16, 16, "MD5"},
};

// Copies element by element into an array sized A + B, e.g. 5 modern plus 3 legacy gives 8
// entries, with the first list's order kept in front.
template <std::size_t A, std::size_t B>
constexpr std::array<SshMac, A + B> Join(const SshMac (&first)[A], const SshMac (&second)[B])
{
    std::array<SshMac, A + B> joined{};
    for (std::size_t i = 0; i < A; ++i)
        joined[i] = first[i];
    for (std::size_t i = 0; i < B; ++i)
        joined[A + i] = second[i];
    return joined;
}

constexpr auto kNormalMacs = Join(kModernMacs, kLegacyMacs);
constexpr auto kShortKeyMacs = Join(kModernMacs, kShortKeyLegacyMacs);

}  // namespace

std::span<const SshMac> MacTable(MacList list)
{
    // Any value other than ShortKey yields the normal list.
    if (list == MacList::ShortKey)
        return kShortKeyMacs;
    return kNormalMacs;
}

const SshMac *FindMac(MacList list, std::string_view wireName) { return FindByWireName(MacTable(list), wireName); }

}  // namespace qs::ssh
