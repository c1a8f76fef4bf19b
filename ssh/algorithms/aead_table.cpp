/*
 * Holds the authenticated-cipher descriptors and routes CreateAead to the GCM or ChaCha20-Poly1305
 * backend after checking the key and IV lengths.
 */
#include "core/error/last_error.h"
#include "ssh/algorithms/aead.h"
#include "ssh/algorithms/aead_backends.h"

namespace qs::ssh {
namespace {

using enum CipherList;
using enum CipherMode;

// Key bytes of ChaCha20-Poly1305: the packet key, then the length key.
constexpr SshCipher kAeadCiphers[] = {
    {ChaCha20, "chacha20-poly1305@openssh.com", "ChaCha20-Poly1305", 8, 256, 64, 0, ChaChaPoly, "ChaCha20"},
    {AesGcm, "aes128-gcm@openssh.com", "AES-128 GCM", 16, 128, 16, 0, Gcm, "AES-128-GCM"},
    {AesGcm, "aes256-gcm@openssh.com", "AES-256 GCM", 16, 256, 32, 0, Gcm, "AES-256-GCM"},
};

}  // namespace

std::span<const SshCipher> AeadTable() { return kAeadCiphers; }

bool IsAead(const SshCipher &cipher) { return cipher.mode == Gcm || cipher.mode == ChaChaPoly; }

// ChaCha20-Poly1305 needs 0 IV bytes, so any `iv`, even an empty one, passes the check.
std::uint32_t AeadIvBytes(const SshCipher &cipher) { return cipher.mode == Gcm ? kGcmIvBytes : 0; }

std::unique_ptr<AeadContext> CreateAead(const SshCipher &cipher, CipherDirection direction, ByteView key, ByteView iv)
{
    // IsAead keeps classic rows out of the backends. Each failure sets qsErrorInvalidParameter and
    // returns null.
    if (!IsAead(cipher) || key.size() < cipher.keyBytes || iv.size() < AeadIvBytes(cipher)) {
        SetErrorCode(qsErrorInvalidParameter);
        return nullptr;
    }
    // Key and IV are trimmed to their exact lengths; for example, 64 derived key bytes give 16 for
    // aes128-gcm and all 64 for ChaCha20-Poly1305.
    if (cipher.mode == Gcm)
        return CreateGcmCipher(cipher, direction, key.first(cipher.keyBytes), iv.first(kGcmIvBytes));
    return CreateChaChaPolyCipher(cipher, key.first(cipher.keyBytes));
}

}  // namespace qs::ssh
