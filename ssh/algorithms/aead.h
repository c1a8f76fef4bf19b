// The authenticated ciphers: a constant table of descriptors in offer order and the objects that seal and
// open whole packets with them. Their packet length is never hidden by block encryption: AES-GCM sends it
// in the clear as associated data, ChaCha20-Poly1305 encrypts it under a key of its own, and both
// replace the MAC with a 16-byte tag.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "ssh/algorithms/cipher.h"

namespace qs::ssh {

inline constexpr std::uint32_t kAeadTagBytes = 16;
// The length field, which is outside the block alignment of these ciphers.
inline constexpr std::uint32_t kAeadLengthBytes = 4;
// AES-GCM: a 4-byte fixed field and an 8-byte invocation counter (RFC 5647 section 7.1).
inline constexpr std::uint32_t kGcmIvBytes = 12;

std::span<const SshCipher> AeadTable();
bool IsAead(const SshCipher &cipher);
// Bytes of IV taken from the derived material (0 for ChaCha20-Poly1305, whose nonce is the sequence number).
std::uint32_t AeadIvBytes(const SshCipher &cipher);

class AeadContext {
  public:
    explicit AeadContext(const SshCipher &cipher) : cipher_(cipher) {}
    virtual ~AeadContext() = default;
    AeadContext(const AeadContext &) = delete;
    AeadContext &operator=(const AeadContext &) = delete;

    // The packet length from the first four bytes as received.
    [[nodiscard]] virtual bool OpenLength(std::uint32_t sequence, ByteView lengthBytes, std::uint32_t &length) = 0;
    // `packet` is uint32 length || padding length, payload, padding, in the clear: encrypts it in place
    // and writes the tag.
    [[nodiscard]] virtual bool Seal(std::uint32_t sequence, std::span<std::uint8_t> packet,
                                    std::span<std::uint8_t> tag) = 0;
    // `packet` as received: checks the tag (qsErrorSecurityDecryption when it is wrong), then decrypts
    // everything after the length in place.
    [[nodiscard]] virtual bool Open(std::uint32_t sequence, std::span<std::uint8_t> packet, ByteView tag) = 0;

    const SshCipher &Descriptor() const { return cipher_; }

  protected:
    const SshCipher &cipher_;
};

// Null (with the error set) when the primitive is missing or the key or IV is too short.
std::unique_ptr<AeadContext> CreateAead(const SshCipher &cipher, CipherDirection direction, ByteView key, ByteView iv);

}  // namespace qs::ssh
