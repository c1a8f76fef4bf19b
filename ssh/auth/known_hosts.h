// known_hosts files as OpenSSH writes them: "[@marker] hosts keytype base64 [comment]" lines (SSH-1 lines
// have "bits exponent modulus" in decimal instead of the type and blob), where hosts
// is a comma list of names ("host", or "[host]:port" off port 22) with * and ? wildcards and !negations,
// or one hashed name "|1|salt|HMAC-SHA1(salt, name)" in base64.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error_codes.h"
#include "ssh/wire/wire_reader.h"

namespace qs::ssh {

// A bigger file is refused rather than read.
inline constexpr std::size_t kMaxKnownHostsBytes = 8u << 20;
// Longer key blobs than any real key are skipped as malformed.
inline constexpr std::size_t kMaxKnownHostKeyBlob = 16384;

enum class KnownHostMarker { None, Revoked, CertAuthority };

struct KnownHostEntry {
    KnownHostMarker marker = KnownHostMarker::None;
    std::string_view hosts;  // the host field as written
    std::string_view keyType;
    std::vector<std::uint8_t> blob;
};

// One line (without its line end); false for blank lines, comments and malformed lines, which are skipped.
bool ParseKnownHostsLine(std::string_view line, KnownHostEntry &entry);
// The name a host is recorded under: "host" on port 22, else "[host]:port"; lower case.
std::string KnownHostsName(std::string_view host, int port);
// Glob matching with * (any run) and ? (one character), without recursion; case matters.
bool Glob(std::string_view pattern, std::string_view name);
// Whether `name` (as KnownHostsName makes it) is among the patterns of a hosts field.
bool KnownHostsNameMatches(std::string_view hosts, std::string_view name);
// The hashed form of `name` that HashKnownHosts writes: "|1|" base64(salt) "|" base64(HMAC-SHA1(salt, name)),
// with a salt of 20 bytes; empty for a salt of another size.
std::string HashKnownHostsName(ByteView salt, std::string_view name);
inline constexpr std::size_t kKnownHostsSaltBytes = 20;

// What the lines of one file or several say about a host and the key it offered, gathered file by file.
struct KnownHostMatch {
    bool revoked = false;  // a @revoked line holds this key, whatever host it names
    bool known = false;    // a line names the host with this key
    // The first line naming the host with another key (of any type, as OpenSSH counts a key of a type not
    // recorded for a known host as changed): that key and its 1-based line number.
    std::vector<std::uint8_t> changedFrom;
    std::size_t changedLine = 0;
    std::vector<std::string> types;  // the key types of the lines naming the host, each once, in file order
};
// Adds what `text`'s lines say to `match`; true when this text gave changedFrom its value.
bool MatchKnownHosts(std::string_view text, std::string_view name, ByteView blob, KnownHostMatch &match);

enum class KnownHostVerdict {
    Unknown,  // no line names the host
    Known,    // a line names the host with this key
    Changed,  // lines name the host, none with this key
    Revoked,  // a @revoked line holds this key, whatever host it names
};
// @cert-authority lines neither vouch for a key nor count against it: certificates are not used.
KnownHostVerdict CheckKnownHosts(std::string_view text, std::string_view name, ByteView blob);


}  // namespace qs::ssh
