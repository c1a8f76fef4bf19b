// ChaCha20-Poly1305 as OpenSSH defines it: of the 64 key bytes the first 32 encrypt the packet and the last
// 32 the 4-byte length, both with the sequence number as a 64-bit big-endian nonce; the Poly1305 key is the
// first 32 bytes of the packet key's block 0, the packet itself starts at block 1, and the tag covers the
// encrypted length and packet. OpenSSL's ChaCha20 takes a 16-byte IV: the block counter, little-endian,
// in the first 8 bytes here, then the nonce.
#include <array>

#include <openssl/core_names.h>
#include <openssl/crypto.h>

#include "core/error/last_error.h"
#include "ssh/algorithms/aead_backends.h"
#include "ssh/algorithms/crypto_library.h"
#include "ssh/algorithms/openssl_ptr.h"
#include "ssh/algorithms/secure_bytes.h"

namespace qs::ssh {
namespace {

constexpr std::size_t kChaChaKeyBytes = 32;
constexpr std::size_t kChaChaIvBytes = 16;
constexpr std::size_t kPolyKeyBytes = 32;

bool Fail(ErrorCode code)
{
    SetErrorCode(code);
    return false;
}

class ChaChaPolyCipher final : public AeadContext {
  public:
    ChaChaPolyCipher(const SshCipher &cipher, EvpCipherCtxPtr packet, EvpCipherCtxPtr length, EvpMacCtxPtr poly)
        : AeadContext(cipher), packet_(std::move(packet)), length_(std::move(length)), poly_(std::move(poly))
    {}

    bool OpenLength(std::uint32_t sequence, ByteView lengthBytes, std::uint32_t &length) override
    {
        std::array<std::uint8_t, kAeadLengthBytes> plain{};
        if (lengthBytes.size() < kAeadLengthBytes ||
            !Xor(length_.get(), sequence, 0, lengthBytes.first(kAeadLengthBytes), plain))
            return Fail(qsErrorSecurityDecryption);
        length = static_cast<std::uint32_t>(plain[0]) << 24 | static_cast<std::uint32_t>(plain[1]) << 16 |
                 static_cast<std::uint32_t>(plain[2]) << 8 | plain[3];
        return true;
    }

    bool Seal(std::uint32_t sequence, std::span<std::uint8_t> packet, std::span<std::uint8_t> tag) override
    {
        if (packet.size() < kAeadLengthBytes || tag.size() < kAeadTagBytes ||
            !Xor(length_.get(), sequence, 0, packet.first(kAeadLengthBytes), packet.first(kAeadLengthBytes)) ||
            !Xor(packet_.get(), sequence, 1, packet.subspan(kAeadLengthBytes), packet.subspan(kAeadLengthBytes)) ||
            !Tag(sequence, packet, tag.first(kAeadTagBytes)))
            return Fail(qsErrorSecurityEncryption);
        return true;
    }

    bool Open(std::uint32_t sequence, std::span<std::uint8_t> packet, ByteView tag) override
    {
        std::array<std::uint8_t, kAeadTagBytes> expected{};
        if (packet.size() < kAeadLengthBytes || tag.size() != kAeadTagBytes || !Tag(sequence, packet, expected) ||
            CRYPTO_memcmp(expected.data(), tag.data(), kAeadTagBytes) != 0)
            return Fail(qsErrorSecurityDecryption);
        const auto body = packet.subspan(kAeadLengthBytes);
        if (!Xor(packet_.get(), sequence, 1, body, body))
            return Fail(qsErrorSecurityDecryption);
        return true;
    }

  private:
    // Runs the keystream of `context` from block `counter` under the nonce `sequence` over `in` into `out`.
    static bool Xor(EVP_CIPHER_CTX *context, std::uint32_t sequence, std::uint8_t counter, ByteView in,
                    std::span<std::uint8_t> out)
    {
        std::array<std::uint8_t, kChaChaIvBytes> iv{};
        iv[0] = counter;
        iv[12] = static_cast<std::uint8_t>(sequence >> 24);
        iv[13] = static_cast<std::uint8_t>(sequence >> 16);
        iv[14] = static_cast<std::uint8_t>(sequence >> 8);
        iv[15] = static_cast<std::uint8_t>(sequence);
        int written = 0;
        return EVP_CipherInit_ex2(context, nullptr, nullptr, iv.data(), -1, nullptr) == 1 &&
               EVP_CipherUpdate(context, out.data(), &written, in.data(), static_cast<int>(in.size())) == 1 &&
               written == static_cast<int>(in.size());
    }

    bool Tag(std::uint32_t sequence, ByteView packet, std::span<std::uint8_t> tag)
    {
        SecureBytes key(kPolyKeyBytes);
        std::size_t written = 0;
        return Xor(packet_.get(), sequence, 0, key.View(), key.Span()) &&
               EVP_MAC_init(poly_.get(), key.data(), key.size(), nullptr) == 1 &&
               EVP_MAC_update(poly_.get(), packet.data(), packet.size()) == 1 &&
               EVP_MAC_final(poly_.get(), tag.data(), &written, tag.size()) == 1 && written == kAeadTagBytes;
    }

    EvpCipherCtxPtr packet_;
    EvpCipherCtxPtr length_;
    EvpMacCtxPtr poly_;
};

EvpCipherCtxPtr KeyedChaCha(ByteView key)
{
    EvpCipherPtr primitive(EVP_CIPHER_fetch(CryptoLibrary(), "ChaCha20", nullptr));
    EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
    // Encryption and decryption are the same XOR with the keystream.
    if (!primitive || !context || EVP_CipherInit_ex2(context.get(), primitive.get(), key.data(), nullptr, 1, nullptr) != 1)
        return nullptr;
    return context;
}

}  // namespace

std::unique_ptr<AeadContext> CreateChaChaPolyCipher(const SshCipher &cipher, ByteView key)
{
    EvpCipherCtxPtr packet = KeyedChaCha(key.first(kChaChaKeyBytes));
    EvpCipherCtxPtr length = KeyedChaCha(key.subspan(kChaChaKeyBytes, kChaChaKeyBytes));
    EvpMacPtr algorithm(EVP_MAC_fetch(CryptoLibrary(), "POLY1305", nullptr));
    EvpMacCtxPtr poly(algorithm ? EVP_MAC_CTX_new(algorithm.get()) : nullptr);
    if (!packet || !length || !poly) {
        SetErrorCode(qsErrorSecurityNotInitialized);
        return nullptr;
    }
    return std::make_unique<ChaChaPolyCipher>(cipher, std::move(packet), std::move(length), std::move(poly));
}

}  // namespace qs::ssh
