// AES-GCM as OpenSSH frames it: the 4-byte length is associated data and stays in the clear, the rest of
// the packet is encrypted, the 16-byte tag follows, and the IV's last 8 bytes count packets.
#include <array>

#include <openssl/core_names.h>

#include "core/error/last_error.h"
#include "ssh/algorithms/aead_backends.h"
#include "ssh/algorithms/crypto_library.h"
#include "ssh/algorithms/openssl_ptr.h"

namespace qs::ssh {
namespace {

bool Fail(ErrorCode code)
{
    SetErrorCode(code);
    return false;
}

class GcmCipher final : public AeadContext {
  public:
    GcmCipher(const SshCipher &cipher, EvpCipherCtxPtr context, ByteView iv) : AeadContext(cipher), context_(std::move(context))
    {
        std::copy(iv.begin(), iv.end(), iv_.begin());
    }

    bool OpenLength(std::uint32_t, ByteView lengthBytes, std::uint32_t &length) override
    {
        if (lengthBytes.size() < kAeadLengthBytes)
            return Fail(qsErrorInvalidParameter);
        length = static_cast<std::uint32_t>(lengthBytes[0]) << 24 | static_cast<std::uint32_t>(lengthBytes[1]) << 16 |
                 static_cast<std::uint32_t>(lengthBytes[2]) << 8 | lengthBytes[3];
        return true;
    }

    bool Seal(std::uint32_t, std::span<std::uint8_t> packet, std::span<std::uint8_t> tag) override
    {
        if (tag.size() < kAeadTagBytes || !Run(packet))
            return Fail(qsErrorSecurityEncryption);
        OSSL_PARAM params[] = {
            OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, tag.data(), kAeadTagBytes),
            OSSL_PARAM_construct_end(),
        };
        int written = 0;
        if (EVP_CipherFinal_ex(context_.get(), nullptr, &written) != 1 ||
            EVP_CIPHER_CTX_get_params(context_.get(), params) != 1)
            return Fail(qsErrorSecurityEncryption);
        NextInvocation();
        return true;
    }

    bool Open(std::uint32_t, std::span<std::uint8_t> packet, ByteView tag) override
    {
        if (tag.size() != kAeadTagBytes)
            return Fail(qsErrorSecurityDecryption);
        std::array<std::uint8_t, kAeadTagBytes> expected{};
        std::copy(tag.begin(), tag.end(), expected.begin());
        OSSL_PARAM params[] = {
            OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, expected.data(), kAeadTagBytes),
            OSSL_PARAM_construct_end(),
        };
        // The plaintext written before the tag is checked is wiped again when the tag is wrong.
        int written = 0;
        if (EVP_CIPHER_CTX_set_params(context_.get(), params) != 1 || !Run(packet) ||
            EVP_CipherFinal_ex(context_.get(), nullptr, &written) != 1) {
            std::fill(packet.begin() + kAeadLengthBytes, packet.end(), 0);
            NextInvocation();
            return Fail(qsErrorSecurityDecryption);
        }
        NextInvocation();
        return true;
    }

  private:
    // Keys the packet's IV, feeds the length as associated data and processes the rest in place.
    bool Run(std::span<std::uint8_t> packet)
    {
        int written = 0;
        const auto body = packet.subspan(kAeadLengthBytes);
        return packet.size() >= kAeadLengthBytes &&
               EVP_CipherInit_ex2(context_.get(), nullptr, nullptr, iv_.data(), -1, nullptr) == 1 &&
               EVP_CipherUpdate(context_.get(), nullptr, &written, packet.data(), kAeadLengthBytes) == 1 &&
               EVP_CipherUpdate(context_.get(), body.data(), &written, body.data(), static_cast<int>(body.size())) ==
                   1 &&
               written == static_cast<int>(body.size());
    }

    // The invocation counter: the IV's last 8 bytes as a big-endian number, one step per packet.
    void NextInvocation()
    {
        for (std::size_t i = kGcmIvBytes; i-- > 4;) {
            if (++iv_[i] != 0)
                break;
        }
    }

    EvpCipherCtxPtr context_;
    std::array<std::uint8_t, kGcmIvBytes> iv_{};
};

}  // namespace

std::unique_ptr<AeadContext> CreateGcmCipher(const SshCipher &cipher, CipherDirection direction, ByteView key,
                                             ByteView iv)
{
    EvpCipherPtr primitive(EVP_CIPHER_fetch(CryptoLibrary(), cipher.primitive, nullptr));
    EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
    const int encrypt = direction == CipherDirection::Encrypt ? 1 : 0;
    if (!primitive || !context ||
        EVP_CipherInit_ex2(context.get(), primitive.get(), key.data(), nullptr, encrypt, nullptr) != 1) {
        SetErrorCode(qsErrorSecurityNotInitialized);
        return nullptr;
    }
    return std::make_unique<GcmCipher>(cipher, std::move(context), iv);
}

}  // namespace qs::ssh
