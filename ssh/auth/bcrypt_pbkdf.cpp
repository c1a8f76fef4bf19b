// Blowfish's block function comes from OpenSSL; its interface is marked deprecated in OpenSSL 3 but stays.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "ssh/auth/bcrypt_pbkdf.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <openssl/blowfish.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace qs::ssh {
namespace {

constexpr std::size_t kStateWords = BF_ROUNDS + 2 + 4 * 256;  // P, then the four S-boxes
constexpr std::size_t kHashBytes = 32;
constexpr std::uint32_t kHashRounds = 64;
constexpr char kMagic[] = "OxychromaticBlowfishSwatDynamite";

// Blowfish starts from the hexadecimal digits of pi's fraction. They are computed once with OpenSSL's
// big numbers (Machin's formula) rather than typed in: pi = 16 atan(1/5) - 4 atan(1/239).
struct PiDigits {
    std::array<BF_LONG, kStateWords> words{};
    bool ok = false;
};

// atan(1/x) * 2^bits, added (sign +1) or subtracted into `sum`.
bool AddArctan(BIGNUM *sum, BN_ULONG x, int bits, int scale)
{
    std::unique_ptr<BIGNUM, void (*)(BIGNUM *)> power(BN_new(), BN_free), term(BN_new(), BN_free);
    if (!power || !term || !BN_set_bit(power.get(), bits) || BN_div_word(power.get(), x) == (BN_ULONG)-1)
        return false;
    const BN_ULONG square = x * x;
    for (BN_ULONG k = 0; !BN_is_zero(power.get()); ++k) {
        if (!BN_copy(term.get(), power.get()) || BN_div_word(term.get(), 2 * k + 1) == (BN_ULONG)-1 ||
            !BN_mul_word(term.get(), static_cast<BN_ULONG>(scale)))
            return false;
        if (!(k % 2 == 0 ? BN_add(sum, sum, term.get()) : BN_sub(sum, sum, term.get())))
            return false;
        if (BN_div_word(power.get(), square) == (BN_ULONG)-1)
            return false;
    }
    return true;
}

PiDigits ComputePi()
{
    PiDigits pi;
    constexpr int kFractionBits = static_cast<int>(kStateWords * 32);
    constexpr int kGuardBits = 64;  // far more than the rounding of ~10000 truncated terms can reach
    constexpr int kBits = kFractionBits + kGuardBits;
    std::unique_ptr<BIGNUM, void (*)(BIGNUM *)> sum(BN_new(), BN_free);
    if (!sum || !AddArctan(sum.get(), 5, kBits, 16))
        return pi;
    // The second series is subtracted: negate, add, negate back.
    BN_set_negative(sum.get(), 1);
    if (!AddArctan(sum.get(), 239, kBits, 4))
        return pi;
    BN_set_negative(sum.get(), 0);
    // Drop the guard bits and the integer part 3.
    if (!BN_rshift(sum.get(), sum.get(), kGuardBits) || !BN_mask_bits(sum.get(), kFractionBits))
        return pi;
    std::array<std::uint8_t, kStateWords * 4> bytes{};
    if (BN_bn2binpad(sum.get(), bytes.data(), static_cast<int>(bytes.size())) < 0)
        return pi;
    for (std::size_t i = 0; i < kStateWords; ++i)
        pi.words[i] = static_cast<BF_LONG>(bytes[4 * i]) << 24 | static_cast<BF_LONG>(bytes[4 * i + 1]) << 16 |
                      static_cast<BF_LONG>(bytes[4 * i + 2]) << 8 |
                      static_cast<BF_LONG>(bytes[4 * i + 3]);
    // The first words of P and of the last S-box as every description of Blowfish lists them.
    pi.ok = pi.words[0] == 0x243F6A88 && pi.words[BF_ROUNDS + 2] == 0xD1310BA6 && pi.words.back() == 0x3AC372E6;
    return pi;
}

const PiDigits &Pi()
{
    static const PiDigits pi = ComputePi();
    return pi;
}

// The next big-endian word of `data`, wrapping around at its end.
BF_LONG StreamWord(std::span<const std::uint8_t> data, std::size_t &at)
{
    BF_LONG word = 0;
    for (int i = 0; i < 4; ++i) {
        word = word << 8 | data[at];
        at = (at + 1) % data.size();
    }
    return word;
}

// Blowfish's key schedule with the salt mixed into each encryption; an empty `salt` is the plain schedule.
void ExpandState(BF_KEY &key, std::span<const std::uint8_t> salt, std::span<const std::uint8_t> secret)
{
    std::size_t at = 0;
    for (BF_LONG &p : key.P)
        p ^= StreamWord(secret, at);
    at = 0;
    BF_LONG block[2] = {0, 0};
    auto next = [&](BF_LONG *out) {
        if (!salt.empty()) {
            block[0] ^= StreamWord(salt, at);
            block[1] ^= StreamWord(salt, at);
        }
        BF_encrypt(block, &key);
        out[0] = block[0];
        out[1] = block[1];
    };
    for (std::size_t i = 0; i < BF_ROUNDS + 2; i += 2)
        next(&key.P[i]);
    for (std::size_t i = 0; i < 4 * 256; i += 2)
        next(&key.S[i]);
}

void BcryptHash(const BF_LONG *initial, std::span<const std::uint8_t, SHA512_DIGEST_LENGTH> pass,
                std::span<const std::uint8_t, SHA512_DIGEST_LENGTH> salt, std::array<std::uint8_t, kHashBytes> &out)
{
    BF_KEY key;
    std::copy(initial, initial + BF_ROUNDS + 2, key.P);
    std::copy(initial + BF_ROUNDS + 2, initial + kStateWords, key.S);
    ExpandState(key, salt, pass);
    for (std::uint32_t i = 0; i < kHashRounds; ++i) {
        ExpandState(key, {}, salt);
        ExpandState(key, {}, pass);
    }
    std::array<BF_LONG, kHashBytes / 4> text{};
    std::size_t at = 0;
    const std::span<const std::uint8_t> magic(reinterpret_cast<const std::uint8_t *>(kMagic), kHashBytes);
    for (BF_LONG &word : text)
        word = StreamWord(magic, at);
    for (std::uint32_t i = 0; i < kHashRounds; ++i)
        for (std::size_t b = 0; b < text.size(); b += 2)
            BF_encrypt(&text[b], &key);
    // Each word goes out least significant byte first.
    for (std::size_t i = 0; i < text.size(); ++i)
        for (std::size_t b = 0; b < 4; ++b)
            out[4 * i + b] = static_cast<std::uint8_t>(text[i] >> (8 * b));
    OPENSSL_cleanse(&key, sizeof key);
}

}  // namespace

bool BcryptPbkdf(std::string_view passphrase, std::span<const std::uint8_t> salt, std::uint32_t rounds,
                 std::span<std::uint8_t> out)
{
    const PiDigits &pi = Pi();
    if (!pi.ok || rounds == 0 || rounds > kMaxBcryptRounds || salt.empty() || out.empty() ||
        out.size() > kMaxBcryptOutput)
        return false;
    std::array<std::uint8_t, SHA512_DIGEST_LENGTH> pass{}, saltHash{};
    SHA512(reinterpret_cast<const unsigned char *>(passphrase.data()), passphrase.size(), pass.data());
    // The output is spread over the blocks: byte i of block n lands at i * stride + n.
    const std::size_t stride = (out.size() + kHashBytes - 1) / kHashBytes;
    const std::size_t perBlock = (out.size() + stride - 1) / stride;
    std::vector<std::uint8_t> counted(salt.begin(), salt.end());
    counted.resize(salt.size() + 4);
    std::array<std::uint8_t, kHashBytes> hash{}, sum{};
    for (std::uint32_t block = 1; (block - 1) < stride; ++block) {
        for (int b = 0; b < 4; ++b)
            counted[salt.size() + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(block >> (24 - 8 * b));
        SHA512(counted.data(), counted.size(), saltHash.data());
        BcryptHash(pi.words.data(), pass, saltHash, hash);
        sum = hash;
        for (std::uint32_t round = 1; round < rounds; ++round) {
            SHA512(hash.data(), hash.size(), saltHash.data());
            BcryptHash(pi.words.data(), pass, saltHash, hash);
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] ^= hash[i];
        }
        for (std::size_t i = 0; i < perBlock; ++i) {
            const std::size_t at = i * stride + (block - 1);
            if (at >= out.size())
                break;
            out[at] = sum[i];
        }
    }
    OPENSSL_cleanse(pass.data(), pass.size());
    OPENSSL_cleanse(hash.data(), hash.size());
    OPENSSL_cleanse(sum.data(), sum.size());
    return true;
}

}  // namespace qs::ssh
