/*
 * Holds the key-exchange methods in a constant table in offer order, and finds one by its wire
 * name. Each fixed-group entry gives its group and hash. The ECDH entries add a curve name and
 * fill the group field with Group14, which the curve path of the exchange never reads. The two
 * group-exchange entries leave the group name empty.
 */
#include "ssh/engine/kex_method.h"

#include "ssh/algorithms/wire_name_lookup.h"

namespace qs::ssh {
namespace {

using enum DhFixedGroup;

constexpr SshKex kKexMethods[] = {
    {"curve25519-sha256", "curve25519", false, Group14, &kSha256, "X25519"},
    {"curve25519-sha256@libssh.org", "curve25519", false, Group14, &kSha256, "X25519"},
    {"ecdh-sha2-nistp256", "nistp256", false, Group14, &kSha256, "P-256"},
    {"ecdh-sha2-nistp384", "nistp384", false, Group14, &kSha384, "P-384"},
    {"ecdh-sha2-nistp521", "nistp521", false, Group14, &kSha512, "P-521"},
    {"diffie-hellman-group16-sha512", "group16", false, Group16, &kSha512},
    {"diffie-hellman-group18-sha512", "group18", false, Group18, &kSha512},
    {"diffie-hellman-group14-sha256", "group14", false, Group14, &kSha256},
    {"diffie-hellman-group-exchange-sha256", "", true, Group14, &kSha256},
    {"diffie-hellman-group-exchange-sha1", "", true, Group14, &kSha1},
    {"diffie-hellman-group14-sha1", "group14", false, Group14, &kSha1},
    {"diffie-hellman-group1-sha1", "group1", false, Group1, &kSha1},
};

}  // namespace

std::span<const SshKex> KexTable() { return kKexMethods; }

const SshKex *FindKex(std::string_view wireName) { return FindByWireName(KexTable(), wireName); }

}  // namespace qs::ssh
