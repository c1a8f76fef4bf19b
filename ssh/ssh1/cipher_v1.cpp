/*
 * Builds the SSH-1 packet ciphers on OpenSSL. CreateCipher checks the session key length and picks
 * a class by type, and each class wraps one or three CbcLayer objects. Their contexts persist, so
 * the CBC chain runs on from one Process call to the next. Process works in place on whole 8-byte
 * blocks; SingleCipher can also reverse each 4-byte group around the OpenSSL call, and
 * TripleCipher runs its three layers in sequence. Failures set the last error and return false or
 * null.
 */
#include "ssh/ssh1/cipher_v1.h"

#include <algorithm>
#include <vector>

#include "core/error/last_error.h"
#include "ssh/algorithms/crypto_library.h"
#include "ssh/algorithms/openssl_ptr.h"

namespace qs::ssh::v1 {
namespace {

// The table order is the preference used when choosing from the server's mask; the second column
// is the reported identifier.
constexpr CipherInfo kCiphers[] = {
    {CipherType::Blowfish, 2, 128, "Blowfish-128 CBC"},
    {CipherType::TripleDes, 1, 168, "3DES inner CBC"},
    {CipherType::Des, 4, 56, "DES CBC"},
};

constexpr std::size_t kDesKey = 8;

bool Fail(ErrorCode code)
{
    SetErrorCode(code);
    return false;
}

// One OpenSSL CBC layer with a zero IV.
class CbcLayer {
  public:
    bool Init(const char *name, bool encrypt, ByteView key)
    {
        // The primitive is fetched from the library context that CryptoLibrary() returns; a null
        // primitive or context ends in qsErrorSecurityNotInitialized.
        primitive_.reset(EVP_CIPHER_fetch(CryptoLibrary(), name, nullptr));
        context_.reset(EVP_CIPHER_CTX_new());
        // The IV is all zeros; the second init below keeps the direction set by the first (-1) and
        // only loads the key and the IV.
        const std::uint8_t iv[kCipherBlock] = {};
        // Blowfish takes a variable key length, which must be set before the key.
        if (!primitive_ || !context_ ||
            EVP_CipherInit_ex2(context_.get(), primitive_.get(), nullptr, nullptr, encrypt ? 1 : 0, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_key_length(context_.get(), static_cast<int>(key.size())) != 1 ||
            EVP_CIPHER_CTX_set_padding(context_.get(), 0) != 1 ||
            EVP_CipherInit_ex2(context_.get(), nullptr, key.data(), iv, -1, nullptr) != 1)
            return Fail(qsErrorSecurityNotInitialized);
        return true;
    }

    bool Run(std::span<std::uint8_t> data)
    {
        int written = 0;
        // Padding is off, so each call must return exactly as many bytes as it was given; anything
        // else counts as a decryption error, even when encrypting.
        if (EVP_CipherUpdate(context_.get(), data.data(), &written, data.data(), static_cast<int>(data.size())) != 1 ||
            written != static_cast<int>(data.size()))
            return Fail(qsErrorSecurityDecryption);
        return true;
    }

  private:
    EvpCipherPtr primitive_;
    EvpCipherCtxPtr context_;
};

// An empty span passes, since 0 is a multiple of 8.
bool WholeBlocks(std::span<std::uint8_t> data)
{
    // Packets are at most a few tens of kilobytes, far below the int range of the OpenSSL calls.
    if (data.size() % kCipherBlock != 0 || data.size() > (1u << 30))
        return Fail(qsErrorInvalidParameter);
    return true;
}

class SingleCipher final : public Cipher {
  public:
    bool Init(const char *name, bool encrypt, ByteView key, bool swapWords)
    {
        swap_ = swapWords;
        return layer_.Init(name, encrypt, key);
    }

    bool Process(std::span<std::uint8_t> data) override
    {
        if (!WholeBlocks(data))
            return false;
        // Reversing each 4-byte group, e.g. 01 02 03 04 to 04 03 02 01, lets the OpenSSL cipher
        // see little-endian words; the second reversal restores the byte order of the result.
        Swap(data);
        const bool ok = layer_.Run(data);
        Swap(data);
        return ok;
    }

  private:
    void Swap(std::span<std::uint8_t> data) const
    {
        if (!swap_)
            return;
        // The size is a multiple of 8 here, so no partial group is left over.
        for (std::size_t i = 0; i + 4 <= data.size(); i += 4)
            std::reverse(data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(i + 4));
    }

    CbcLayer layer_;
    bool swap_ = false;
};

// Encrypting: E(k1), D(k2), E(k3), each layer with its own chain; decrypting runs the inverse backwards.
class TripleCipher final : public Cipher {
  public:
    bool Init(bool encrypt, ByteView key)
    {
        for (int i = 0; i < 3; ++i) {
            // Encrypting gives E(k0) D(k1) E(k2) and decrypting gives D(k2) E(k1) D(k0), where key
            // i is bytes 8i to 8i+7, so only the first 24 of the 32 key bytes are used.
            const int keyIndex = encrypt ? i : 2 - i;
            const bool layerEncrypts = encrypt ? (i != 1) : (i == 1);
            if (!layers_[i].Init("DES-CBC", layerEncrypts, key.subspan(static_cast<std::size_t>(keyIndex) * kDesKey, kDesKey)))
                return false;
        }
        return true;
    }

    bool Process(std::span<std::uint8_t> data) override
    {
        // Short-circuit: a failing layer stops the later ones and leaves the data partly
        // processed.
        return WholeBlocks(data) && layers_[0].Run(data) && layers_[1].Run(data) && layers_[2].Run(data);
    }

  private:
    CbcLayer layers_[3];
};

}  // namespace

std::span<const CipherInfo> Ciphers() { return kCiphers; }

const CipherInfo *FindCipher(CipherType type)
{
    // Linear search; the result is null for a type not in the table.
    for (const CipherInfo &info : kCiphers)
        if (info.type == type)
            return &info;
    return nullptr;
}

std::unique_ptr<Cipher> CreateCipher(CipherType type, bool encrypt, ByteView sessionKey)
{
    // Every type needs the full 32-byte key, including DES, which then uses only its first 8
    // bytes.
    if (sessionKey.size() != kSessionKeyBytes) {
        SetErrorCode(qsErrorInvalidParameter);
        return nullptr;
    }
    switch (type) {
    case CipherType::TripleDes: {
        auto cipher = std::make_unique<TripleCipher>();
        return cipher->Init(encrypt, sessionKey) ? std::move(cipher) : nullptr;
    }
    case CipherType::Blowfish: {
        auto cipher = std::make_unique<SingleCipher>();
        // Blowfish is keyed with all 32 bytes and has word swapping on; DES gets the first 8 bytes
        // and no swapping.
        return cipher->Init("BF-CBC", encrypt, sessionKey, true) ? std::move(cipher) : nullptr;
    }
    case CipherType::Des: {
        auto cipher = std::make_unique<SingleCipher>();
        return cipher->Init("DES-CBC", encrypt, sessionKey.first(kDesKey), false) ? std::move(cipher) : nullptr;
    }
    }
    // Reached only for a type value outside the listed enumerators.
    SetErrorCode(qsErrorInvalidParameter);
    return nullptr;
}

}  // namespace qs::ssh::v1
