#include "ssh/auth/known_hosts.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "ssh/auth/base64_text.h"
#include "ssh/auth/fingerprint.h"
#include "ssh/ssh1/known_host_v1.h"

namespace qs::ssh {
namespace {

constexpr std::string_view kHashedPrefix = "|1|";
constexpr std::size_t kSha1Bytes = 20;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next blank-separated field of `line`, moving past it.
std::string_view NextField(std::string_view &line)
{
    std::size_t start = 0;
    while (start < line.size() && Blank(line[start]))
        ++start;
    std::size_t end = start;
    while (end < line.size() && !Blank(line[end]))
        ++end;
    const std::string_view field = line.substr(start, end - start);
    line.remove_prefix(end);
    return field;
}

}  // namespace

bool Glob(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

namespace {

bool HmacSha1(ByteView salt, std::string_view name, std::array<std::uint8_t, EVP_MAX_MD_SIZE> &mac)
{
    unsigned int length = 0;
    return HMAC(EVP_sha1(), salt.data(), static_cast<int>(salt.size()),
                reinterpret_cast<const unsigned char *>(name.data()), name.size(), mac.data(), &length) != nullptr &&
           length == kSha1Bytes;
}

bool HashedMatches(std::string_view entry, std::string_view name)
{
    entry.remove_prefix(kHashedPrefix.size());
    const std::size_t bar = entry.find('|');
    std::vector<std::uint8_t> salt, hash;
    if (bar == std::string_view::npos || !Base64Decode(entry.substr(0, bar), salt, kSha1Bytes) ||
        !Base64Decode(entry.substr(bar + 1), hash, kSha1Bytes) || salt.size() != kSha1Bytes ||
        hash.size() != kSha1Bytes)
        return false;
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> mac{};
    return HmacSha1(salt, name, mac) && std::equal(hash.begin(), hash.end(), mac.begin());
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

bool ParseKnownHostsLine(std::string_view line, KnownHostEntry &entry)
{
    entry = KnownHostEntry{};
    std::string_view first = NextField(line);
    if (first.empty() || first.front() == '#')
        return false;
    if (first.front() == '@') {
        if (first == "@revoked")
            entry.marker = KnownHostMarker::Revoked;
        else if (first == "@cert-authority")
            entry.marker = KnownHostMarker::CertAuthority;
        else
            return false;
        first = NextField(line);
    }
    entry.hosts = first;
    entry.keyType = NextField(line);
    if (v1::IsSsh1KeyBits(entry.keyType)) {
        // An SSH-1 line, "hosts bits exponent modulus": its key as the RSA blob an SSH-1 server's key is
        // checked as.
        const std::string_view bits = entry.keyType;
        const std::string_view exponent = NextField(line);
        entry.keyType = "ssh-rsa";
        return !entry.hosts.empty() && v1::Ssh1KnownHostBlob(bits, exponent, NextField(line), entry.blob);
    }
    const std::string_view key = NextField(line);
    if (entry.hosts.empty() || entry.keyType.empty() || !Base64Decode(key, entry.blob, kMaxKnownHostKeyBlob))
        return false;
    // The type written in front must be the one inside the key.
    return PublicKeyType(entry.blob) == entry.keyType;
}

std::string KnownHostsName(std::string_view host, int port)
{
    const std::string lower = Lower(host);
    return port == 22 || port == 0 ? lower : "[" + lower + "]:" + std::to_string(port);
}

bool KnownHostsNameMatches(std::string_view hosts, std::string_view name)
{
    if (hosts.starts_with(kHashedPrefix))
        return HashedMatches(hosts, name);
    bool matched = false;
    while (!hosts.empty()) {
        const std::size_t comma = hosts.find(',');
        std::string_view pattern = hosts.substr(0, comma);
        hosts.remove_prefix(comma == std::string_view::npos ? hosts.size() : comma + 1);
        const bool negated = pattern.starts_with('!');
        if (negated)
            pattern.remove_prefix(1);
        if (Glob(Lower(pattern), name)) {
            if (negated)
                return false;  // a negated match rules the line out whatever else matches
            matched = true;
        }
    }
    return matched;
}

std::string HashKnownHostsName(ByteView salt, std::string_view name)
{
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> mac{};
    if (salt.size() != kKnownHostsSaltBytes || !HmacSha1(salt, name, mac))
        return {};
    return std::string(kHashedPrefix) + Base64Encode(salt) + "|" + Base64Encode(ByteView(mac.data(), kSha1Bytes));
}

bool MatchKnownHosts(std::string_view text, std::string_view name, ByteView blob, KnownHostMatch &match)
{
    bool changedHere = false;
    KnownHostEntry entry;
    for (std::size_t number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!ParseKnownHostsLine(line, entry))
            continue;
        const bool same = std::equal(entry.blob.begin(), entry.blob.end(), blob.begin(), blob.end());
        if (entry.marker == KnownHostMarker::Revoked && same)
            match.revoked = true;
        if (entry.marker != KnownHostMarker::None || !KnownHostsNameMatches(entry.hosts, name))
            continue;
        if (std::find(match.types.begin(), match.types.end(), entry.keyType) == match.types.end())
            match.types.emplace_back(entry.keyType);
        if (same) {
            match.known = true;
        } else if (match.changedLine == 0) {
            match.changedFrom = entry.blob;
            match.changedLine = number;
            changedHere = true;
        }
    }
    return changedHere;
}

KnownHostVerdict CheckKnownHosts(std::string_view text, std::string_view name, ByteView blob)
{
    KnownHostMatch match;
    MatchKnownHosts(text, name, blob, match);
    if (match.revoked)
        return KnownHostVerdict::Revoked;
    if (match.known)
        return KnownHostVerdict::Known;
    return match.changedLine != 0 ? KnownHostVerdict::Changed : KnownHostVerdict::Unknown;
}

}  // namespace qs::ssh
