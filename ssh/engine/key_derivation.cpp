/*
 * Derives key material from K, H and the session id, then builds each direction's cipher and MAC
 * or AEAD, plus compression, from it. KeyCipher, KeyAead and KeyMac call DeriveKey once per
 * letter: A, C, E for outgoing and B, D, F for incoming. K is hashed in its mpint encoding, held
 * in a SecretMpint that wipes its bytes on destruction.
 */
#include "ssh/engine/key_derivation.h"

#include <algorithm>
#include <vector>

#include <openssl/crypto.h>

#include "core/error/last_error.h"
#include "ssh/wire/wire_writer.h"

namespace qs::ssh {
namespace {

// The mpint form of K, wiped when it goes.
class SecretMpint {
  public:
    explicit SecretMpint(ByteView magnitude)
    {
        // The limit is kMaxMpintBytes plus the four-byte length prefix; a K that does not fit
        // leaves Ok false, and DeriveKey then fails.
        WireWriter w(bytes_, kMaxMpintBytes + 4);
        w.Mpint(magnitude);
        ok_ = w.Ok();
    }
    ~SecretMpint()
    {
        if (!bytes_.empty())
            OPENSSL_cleanse(bytes_.data(), bytes_.size());
    }
    ByteView View() const { return bytes_; }
    bool Ok() const { return ok_; }

  private:
    std::vector<std::uint8_t> bytes_;
    bool ok_ = false;
};

bool Fail(ErrorCode code)
{
    SetErrorCode(code);
    return false;
}

struct DirectionLetters {
    char iv, key, mac;
};

template <typename Cipher>
bool KeyCipher(const DerivationInput &input, const SshCipher &desc, CipherDirection direction, DirectionLetters letters,
               Cipher &out)
{
    SecureBytes key, iv;
    // The IV is asked for one block's worth of bytes, but DeriveKey still returns at least two
    // hash outputs for both.
    if (!DeriveKey(input, letters.key, key, desc.keyBytes) || !DeriveKey(input, letters.iv, iv, desc.blockSize))
        return false;
    if (desc.keyBytes > key.size() || desc.blockSize > iv.size())
        return Fail(qsErrorInvalidParameter);
    // A null cipher ends the call with false before SetKey is reached.
    out = CreateCipher(desc, direction);
    return out && out->SetKey(key.View()) && out->SetIv(iv.View());
}

bool KeyAead(const DerivationInput &input, const SshCipher &desc, CipherDirection direction, DirectionLetters letters,
             std::unique_ptr<AeadContext> &out)
{
    SecureBytes key, iv;
    if (!DeriveKey(input, letters.key, key, desc.keyBytes) || !DeriveKey(input, letters.iv, iv, AeadIvBytes(desc)))
        return false;
    out = CreateAead(desc, direction, key.View(), iv.View());
    return out != nullptr;
}

bool KeyMac(const DerivationInput &input, const SshMac &desc, char letter, std::unique_ptr<MacContext> &out)
{
    SecureBytes key;
    if (!DeriveKey(input, letter, key, desc.keyBytes))
        return false;
    if (desc.keyBytes > key.size())
        return Fail(qsErrorInvalidParameter);
    out = CreateMac(desc);
    return out && out->SetKey(key.View());
}

}  // namespace

bool DeriveKey(const DerivationInput &input, char letter, SecureBytes &material, std::size_t minBytes)
{
    const SecretMpint k(input.sharedSecret);
    auto hash = HashContext::Create(*input.hash);
    if (!hash || !k.Ok())
        return false;
    if (minBytes > kMaxDerivedKeyBytes)
        return Fail(qsErrorInvalidParameter);
    const std::uint32_t len = input.hash->hashLen;
    // For SHA-256 (32 bytes), minBytes 0 or 64 gives 2 blocks (64 bytes). For SHA-1 (20 bytes),
    // minBytes 128 gives (128 + 19) / 20 = 7 blocks (140 bytes).
    const std::size_t blocks = std::max<std::size_t>(kKeyBlockHashes, (minBytes + len - 1) / len);
    material.Resize(len * blocks);
    const std::uint8_t letterByte = static_cast<std::uint8_t>(letter);
    // Every block's hash starts with K (left out when omitSecret is set) and then H. The same hash
    // context is used again after each Finish.
    const auto start = [&] { return (input.omitSecret || hash->Update(k.View())) && hash->Update(input.exchangeHash); };
    bool ok = start() && hash->Update(ByteView(&letterByte, 1)) && hash->Update(input.sessionId) &&
              hash->Finish(material.Span().first(len));
    // Block n hashes K, H and all n earlier blocks, and its output goes right after them in
    // material.
    for (std::size_t block = 1; ok && block < blocks; ++block)
        ok = start() && hash->Update(material.View().first(block * len)) &&
             hash->Finish(material.Span().subspan(block * len, len));
    // No partial key material is left behind on failure.
    if (!ok)
        material.Clear();
    return ok;
}

bool MakeOutgoingKeys(const DerivationInput &input, const NegotiatedSuite &suite, OutgoingKeys &keys)
{
    // Reset first so that no object from an earlier exchange remains in keys.
    keys = {};
    constexpr DirectionLetters letters{'A', 'C', 'E'};
    // An AEAD cipher protects integrity itself and needs no MAC; any other cipher fails without a
    // negotiated MAC.
    if (IsAead(*suite.cipherOut)) {
        if (!KeyAead(input, *suite.cipherOut, CipherDirection::Encrypt, letters, keys.aead))
            return false;
    } else if (!suite.macOut || !KeyCipher(input, *suite.cipherOut, CipherDirection::Encrypt, letters, keys.cipher) ||
               !KeyMac(input, *suite.macOut, letters.mac, keys.mac)) {
        return false;
    }
    // No compressor at all for "none", so that the writer knows packet sizes in advance.
    keys.delayedCompression = suite.compressionOut->kind == CompressionKind::ZlibDelayed;
    if (suite.compressionOut->kind == CompressionKind::None)
        return true;
    keys.compressor = CreateCompressor(*suite.compressionOut);
    return keys.compressor != nullptr;
}

bool MakeIncomingKeys(const DerivationInput &input, const NegotiatedSuite &suite, IncomingKeys &keys)
{
    keys = {};
    constexpr DirectionLetters letters{'B', 'D', 'F'};
    if (IsAead(*suite.cipherIn)) {
        if (!KeyAead(input, *suite.cipherIn, CipherDirection::Decrypt, letters, keys.aead))
            return false;
    } else if (!suite.macIn || !KeyCipher(input, *suite.cipherIn, CipherDirection::Decrypt, letters, keys.cipher) ||
               !KeyMac(input, *suite.macIn, letters.mac, keys.mac)) {
        return false;
    }
    // CreateDecompressor is called for every compression kind, "none" included, and a null result
    // is a failure.
    keys.decompressor = CreateDecompressor(*suite.compressionIn);
    keys.delayedCompression = suite.compressionIn->kind == CompressionKind::ZlibDelayed;
    return keys.decompressor != nullptr;
}

}  // namespace qs::ssh
