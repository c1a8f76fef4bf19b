/*
 * Parses and uses the SSH-1 public-key message. ReadMp and ReadKey read the server and host RSA
 * keys after the cookie, with leading zeros stripped, and SessionId hashes both moduli with the
 * cookie. EncryptSessionKey XORs the session id into the session key and RSA-encrypts it twice
 * through OpenSSL, under the smaller modulus first. AppendMp writes the same bit-count format, and
 * HostKeyBlob recasts the host key as an SSH-2 "ssh-rsa" blob.
 */
#include "ssh/ssh1/public_key_v1.h"

#include <algorithm>

#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include "core/error/last_error.h"
#include "ssh/algorithms/crypto_library.h"
#include "ssh/algorithms/hash.h"
#include "ssh/algorithms/host_key_support.h"
#include "ssh/algorithms/openssl_ptr.h"
#include "ssh/wire/wire_writer.h"

namespace qs::ssh::v1 {
namespace {

// PKCS #1 type 2 needs 11 bytes of its own around the message.
constexpr std::size_t kPkcs1Overhead = 11;
// This is the largest count the uint16 bit-count field can hold.
constexpr std::size_t kMaxMpBits = 0xFFFF;

ByteView StripZeros(ByteView bytes)
{
    // A value of all zero bytes strips to empty.
    while (!bytes.empty() && bytes.front() == 0)
        bytes = bytes.subspan(1);
    return bytes;
}

// Bits of the big-endian unsigned value.
std::size_t BitLength(ByteView magnitude)
{
    magnitude = StripZeros(magnitude);
    // Counts the bits of the bytes, then drops the top byte's leading zero bits: {0x00, 0x01,
    // 0x00} strips to {0x01, 0x00}, which is 16 bits less 7, so 9.
    std::size_t bits = magnitude.size() * 8;
    if (!magnitude.empty())
        for (std::uint8_t top = magnitude.front(); (top & 0x80) == 0; top = static_cast<std::uint8_t>(top << 1))
            --bits;
    return bits;
}

bool Invalid()
{
    SetErrorCode(qsErrorInvalidServerResponse);
    return false;
}

bool ReadKey(WireReader &reader, RsaKey &key)
{
    ByteView e;
    ByteView n;
    // A failure here sets no error itself; ParsePublicKey sets it for every failed read.
    if (!reader.U32(key.bits) || !ReadMp(reader, e) || !ReadMp(reader, n))
        return false;
    e = StripZeros(e);
    n = StripZeros(n);
    // The stated bit count is checked only against whole bytes, so a 1023-bit modulus in 128 bytes
    // passes with a stated count of up to 1024.
    if (e.empty() || n.empty() || n.size() > kMaxModulusBytes || key.bits > 8 * n.size())
        return false;
    key.exponent.assign(e.begin(), e.end());
    key.modulus.assign(n.begin(), n.end());
    return true;
}

EvpPkeyPtr MakePublicKey(const RsaKey &key)
{
    BignumPtr n = ToBignum(key.modulus);
    BignumPtr e = ToBignum(key.exponent);
    ParamBuildPtr build(OSSL_PARAM_BLD_new());
    // An even modulus, or an exponent that is even, 1 or not below n, is no RSA key.
    if (!n || !e || !build || !BN_is_odd(n.get()) || !BN_is_odd(e.get()) || BN_is_one(e.get()) ||
        BN_cmp(e.get(), n.get()) >= 0 || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return nullptr;
    // The key is assembled from its parameters so that EVP_PKEY_encrypt can use it.
    return PublicKeyFromParams("RSA", build.get());
}

// The result as an integer (no leading zeros), as the next step and the wire take it.
bool RsaEncrypt(const RsaKey &key, ByteView in, std::vector<std::uint8_t> &out)
{
    in = StripZeros(in);
    // PKCS #1 padding takes 11 bytes of the modulus: a 32-byte value needs a modulus of at least
    // 43 bytes.
    if (in.size() + kPkcs1Overhead > key.modulus.size()) {
        SetErrorCode(qsErrorInvalidServerResponse);
        return false;
    }
    EvpPkeyPtr pkey = MakePublicKey(key);
    if (!pkey) {
        SetErrorCode(qsErrorInvalidServerResponse);
        return false;
    }
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(CryptoLibrary(), pkey.get(), nullptr));
    // length goes in as the buffer size and comes back as the output length.
    std::size_t length = key.modulus.size();
    std::vector<std::uint8_t> result(length);
    if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(context.get(), result.data(), &length, in.data(), in.size()) != 1) {
        SetErrorCode(qsErrorSecurityEncryption);
        return false;
    }
    result.resize(length);
    // The ciphertext has the modulus's length and may begin with zeros; stripping them gives the
    // integer that the second encryption and AppendMp take.
    const ByteView value = StripZeros(result);
    out.assign(value.begin(), value.end());
    return true;
}

}  // namespace

bool ReadMp(WireReader &reader, ByteView &magnitude)
{
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    if (!reader.U8(high) || !reader.U8(low))
        return false;
    // The byte count is rounded up from the bits: 1024 bits read 128 bytes, and 9 bits read 2.
    const std::size_t bits = (std::size_t{high} << 8) | low;
    return reader.Bytes((bits + 7) / 8, magnitude);
}

bool AppendMp(std::vector<std::uint8_t> &out, ByteView magnitude)
{
    magnitude = StripZeros(magnitude);
    const std::size_t bits = BitLength(magnitude);
    if (bits > kMaxMpBits)
        return false;
    // The bit count goes out high byte first, as ReadMp reads it.
    out.push_back(static_cast<std::uint8_t>(bits >> 8));
    out.push_back(static_cast<std::uint8_t>(bits));
    out.insert(out.end(), magnitude.begin(), magnitude.end());
    return true;
}

std::size_t ModulusBits(const RsaKey &key) { return BitLength(key.modulus); }

bool ParsePublicKey(ByteView payload, PublicKeyMessage &out)
{
    WireReader reader(payload);
    ByteView cookie;
    // Fields are read in wire order: the cookie, the server key, the host key, then the three flag
    // words.
    if (!reader.Bytes(kCookieBytes, cookie) || !ReadKey(reader, out.serverKey) || !ReadKey(reader, out.hostKey) ||
        !reader.U32(out.protocolFlags) || !reader.U32(out.cipherMask) || !reader.U32(out.authMask) ||
        !reader.Finish())
        return Invalid();
    std::copy(cookie.begin(), cookie.end(), out.cookie.begin());
    return true;
}

bool SessionId(const PublicKeyMessage &message, std::array<std::uint8_t, kSessionIdBytes> &out)
{
    auto md5 = HashContext::Create(kMd5);
    // The moduli are hashed as stored, without leading zeros.
    return md5 && md5->Update(message.hostKey.modulus) && md5->Update(message.serverKey.modulus) &&
           md5->Update(message.cookie) && md5->Finish(out);
}

bool EncryptSessionKey(const PublicKeyMessage &message, ByteView sessionId, ByteView key,
                       std::vector<std::uint8_t> &out)
{
    std::vector<std::uint8_t> mixed(key.begin(), key.end());
    // Only the first min(session id size, key size) bytes are mixed; a longer key keeps the rest
    // as it is.
    for (std::size_t i = 0; i < sessionId.size() && i < mixed.size(); ++i)
        mixed[i] ^= sessionId[i];
    const auto &s = message.serverKey.modulus;
    const auto &h = message.hostKey.modulus;
    // Moduli of equal length compare byte by byte, which for big-endian values is numeric order;
    // on an exact tie the host key goes first.
    const bool serverShorter =
        s.size() != h.size() ? s.size() < h.size() : std::lexicographical_compare(s.begin(), s.end(), h.begin(), h.end());
    const RsaKey &first = serverShorter ? message.serverKey : message.hostKey;
    const RsaKey &second = serverShorter ? message.hostKey : message.serverKey;
    std::vector<std::uint8_t> inner;
    // The inner result has its leading zeros stripped and is encrypted again under the other key,
    // which gets its own size check.
    const bool ok = RsaEncrypt(first, mixed, inner) && RsaEncrypt(second, inner, out);
    // The XORed copy of the key is zeroed whether or not the encryption succeeded.
    std::fill(mixed.begin(), mixed.end(), 0);
    return ok;
}

std::vector<std::uint8_t> HostKeyBlob(const RsaKey &key)
{
    std::vector<std::uint8_t> blob;
    // The reserve covers the type string and two mpints of the largest modulus size.
    WireWriter writer(blob, 64 + 2 * kMaxModulusBytes);
    writer.String(std::string_view("ssh-rsa"));
    writer.Mpint(key.exponent);
    writer.Mpint(key.modulus);
    return blob;
}

}  // namespace qs::ssh::v1
