/*
 * Derives the fingerprint and the type name that a host key is shown with.
 */
#include "ssh/auth/fingerprint.h"

#include <array>

#include <openssl/sha.h>

#include "ssh/auth/base64_text.h"

namespace qs::ssh {

std::string Sha256Fingerprint(ByteView publicKeyBlob)
{
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(publicKeyBlob.data(), publicKeyBlob.size(), digest.data());
    // 32 digest bytes give 44 base64 characters with one '=', so 43 follow the prefix.
    return "SHA256:" + Base64EncodeUnpadded(digest);
}

std::string_view PublicKeyType(ByteView publicKeyBlob)
{
    WireReader r(publicKeyBlob);
    std::string_view type;
    // The blob's first string; a blob too short to hold it gives the empty view.
    return r.Text(type) ? type : std::string_view();
}

}  // namespace qs::ssh
