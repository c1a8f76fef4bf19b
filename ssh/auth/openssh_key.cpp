#include "ssh/auth/openssh_key.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include "ssh/algorithms/secure_bytes.h"
#include "ssh/auth/base64_text.h"
#include "ssh/auth/bcrypt_pbkdf.h"
#include "ssh/auth/key_blob.h"

namespace qs::ssh {
namespace {

constexpr std::string_view kBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kMagic{"openssh-key-v1\0", 15};
constexpr std::size_t kEd25519Bytes = 32;
constexpr std::size_t kAesKeyBytes = 32, kAesBlockBytes = 16;

struct KeyCipher {
    std::string_view name;
    const EVP_CIPHER *(*cipher)();
};
constexpr KeyCipher kCiphers[] = {{"aes256-ctr", EVP_aes_256_ctr}, {"aes256-cbc", EVP_aes_256_cbc}};

using Bignum = std::unique_ptr<BIGNUM, void (*)(BIGNUM *)>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX *)>;

Bignum ToBignum(ByteView magnitude)
{
    return Bignum(BN_bin2bn(magnitude.data(), static_cast<int>(magnitude.size()), nullptr), BN_clear_free);
}

EVP_PKEY *FromParams(const char *algorithm, OSSL_PARAM_BLD *build)
{
    std::unique_ptr<OSSL_PARAM, void (*)(OSSL_PARAM *)> params(OSSL_PARAM_BLD_to_param(build), OSSL_PARAM_free);
    const KeyContext ctx(EVP_PKEY_CTX_new_from_name(nullptr, algorithm, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY *key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1)
        return nullptr;
    return key;
}

EVP_PKEY *ReadEd25519(WireReader &r)
{
    ByteView pub, secret;
    if (!r.String(pub) || !r.String(secret) || pub.size() != kEd25519Bytes || secret.size() != 2 * kEd25519Bytes ||
        !std::equal(pub.begin(), pub.end(), secret.begin() + kEd25519Bytes))
        return nullptr;
    return EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, secret.data(), kEd25519Bytes);
}

EVP_PKEY *ReadEcdsa(WireReader &r, std::string_view type)
{
    std::string_view curveName;
    ByteView point, d;
    if (!r.Text(curveName) || !r.String(point) || !r.Mpint(d) || "ecdsa-sha2-" + std::string(curveName) != type)
        return nullptr;
    const SshCurve *curve = FindCurveBySsh(curveName);
    const Bignum secret = ToBignum(d);
    std::unique_ptr<OSSL_PARAM_BLD, void (*)(OSSL_PARAM_BLD *)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    if (curve == nullptr || !secret || !build ||
        !OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, curve->groupName.data(), 0) ||
        !OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, secret.get()))
        return nullptr;
    return FromParams("EC", build.get());
}

EVP_PKEY *ReadRsa(WireReader &r)
{
    ByteView n, e, d, iqmp, p, q;
    if (!r.Mpint(n) || !r.Mpint(e) || !r.Mpint(d) || !r.Mpint(iqmp) || !r.Mpint(p) || !r.Mpint(q))
        return nullptr;
    // The file leaves out d mod (p - 1) and d mod (q - 1); OpenSSL's fast signing wants them.
    const Bignum bn[] = {ToBignum(n), ToBignum(e), ToBignum(d), ToBignum(iqmp), ToBignum(p), ToBignum(q)};
    const Bignum dp(BN_new(), BN_clear_free), dq(BN_new(), BN_clear_free), p1(BN_new(), BN_clear_free),
        q1(BN_new(), BN_clear_free);
    std::unique_ptr<BN_CTX, void (*)(BN_CTX *)> ctx(BN_CTX_new(), BN_CTX_free);
    for (const Bignum &b : bn)
        if (!b)
            return nullptr;
    if (!dp || !dq || !p1 || !q1 || !ctx || BN_is_zero(bn[4].get()) || BN_is_zero(bn[5].get()) ||
        !BN_sub(p1.get(), bn[4].get(), BN_value_one()) || !BN_sub(q1.get(), bn[5].get(), BN_value_one()) ||
        BN_is_zero(p1.get()) || BN_is_zero(q1.get()) || !BN_mod(dp.get(), bn[2].get(), p1.get(), ctx.get()) ||
        !BN_mod(dq.get(), bn[2].get(), q1.get(), ctx.get()))
        return nullptr;
    std::unique_ptr<OSSL_PARAM_BLD, void (*)(OSSL_PARAM_BLD *)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    if (!build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, bn[0].get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, bn[1].get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_D, bn[2].get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, bn[4].get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, bn[5].get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, bn[3].get()))
        return nullptr;
    return FromParams("RSA", build.get());
}

// The base64 body between the armour lines, without its line breaks.
bool Body(std::string_view text, std::vector<std::uint8_t> &decoded)
{
    const std::size_t begin = text.find(kBegin), end = text.find(kEnd);
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin)
        return false;
    std::string body;
    for (char c : text.substr(begin + kBegin.size(), end - begin - kBegin.size()))
        if (!std::isspace(static_cast<unsigned char>(c)))
            body += c;
    return Base64Decode(body, decoded, kMaxPrivateKeyFile);
}

// Decrypts the private section in place with the key and IV the KDF derives from the passphrase.
bool Decrypt(std::string_view cipherName, std::string_view kdf, ByteView kdfOptions, std::string_view passphrase,
             std::vector<std::uint8_t> &section, ErrorCode &error)
{
    const KeyCipher *cipher = nullptr;
    for (const KeyCipher &c : kCiphers)
        if (c.name == cipherName)
            cipher = &c;
    WireReader options(kdfOptions);
    ByteView salt;
    std::uint32_t rounds = 0;
    if (cipher == nullptr || kdf != "bcrypt" || !options.String(salt) || !options.U32(rounds) || !options.Finish() ||
        section.size() % kAesBlockBytes != 0) {
        error = MakeErrorCode(qsErrorInvalidPrivateKey);
        return false;
    }
    if (passphrase.empty()) {
        error = MakeErrorCode(qsErrorPrivateKeyPassphrase);
        return false;
    }
    SecureBytes keyAndIv(kAesKeyBytes + kAesBlockBytes);
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX *)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int out = 0, last = 0;
    if (!BcryptPbkdf(passphrase, salt, rounds, keyAndIv.Span()) || !ctx ||
        EVP_DecryptInit_ex(ctx.get(), cipher->cipher(), nullptr, keyAndIv.data(), keyAndIv.data() + kAesKeyBytes) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_DecryptUpdate(ctx.get(), section.data(), &out, section.data(), static_cast<int>(section.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), section.data() + out, &last) != 1) {
        error = MakeErrorCode(qsErrorInvalidPrivateKey);
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<PrivateKey> ParseOpensshKey(std::string_view text, std::string_view passphrase, ErrorCode &error)
{
    error = MakeErrorCode(qsErrorInvalidPrivateKey);
    std::vector<std::uint8_t> decoded;
    if (!Body(text, decoded) || decoded.size() < kMagic.size() ||
        !std::equal(kMagic.begin(), kMagic.end(), decoded.begin()))
        return nullptr;
    WireReader r(ByteView(decoded).subspan(kMagic.size()));
    std::string_view cipherName, kdf;
    ByteView kdfOptions, publicBlob, encrypted;
    std::uint32_t count = 0;
    if (!r.Text(cipherName) || !r.Text(kdf) || !r.String(kdfOptions) || !r.U32(count) || count != 1 ||
        !r.String(publicBlob) || !r.String(encrypted) || !r.Finish())
        return nullptr;
    std::vector<std::uint8_t> plain(encrypted.begin(), encrypted.end());
    struct Wipe {
        std::vector<std::uint8_t> &bytes;
        ~Wipe() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    } wipe{plain};
    if (cipherName != "none" && !Decrypt(cipherName, kdf, kdfOptions, passphrase, plain, error))
        return nullptr;
    if (cipherName == "none" && kdf != "none")
        return nullptr;

    WireReader section(plain);
    std::uint32_t check1 = 0, check2 = 0;
    std::string_view type;
    if (!section.U32(check1) || !section.U32(check2))
        return nullptr;
    if (check1 != check2) {
        // Random check words that differ are what a wrong passphrase leaves.
        if (cipherName != "none")
            error = MakeErrorCode(qsErrorPrivateKeyPassphrase);
        return nullptr;
    }
    if (!section.Text(type))
        return nullptr;
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY *)> owned(type == "ssh-ed25519"        ? ReadEd25519(section)
                                                          : type.starts_with("ecdsa-") ? ReadEcdsa(section, type)
                                                          : type == "ssh-rsa"          ? ReadRsa(section)
                                                 : nullptr,
                                                          EVP_PKEY_free);
    if (!owned)
        return nullptr;
    std::string builtType;
    std::vector<std::uint8_t> builtBlob;
    std::string_view comment;
    ByteView padding;
    if (!r.Finish() || !section.Text(comment) || !section.Bytes(section.Remaining(), padding) ||
        !PublicKeyBlob(owned.get(), builtType, builtBlob) || builtType != type ||
        !std::equal(builtBlob.begin(), builtBlob.end(), publicBlob.begin(), publicBlob.end()))
        return nullptr;
    // Padding is 1, 2, 3, ... up to the cipher's block.
    for (std::size_t i = 0; i < padding.size(); ++i)
        if (padding[i] != static_cast<std::uint8_t>(i + 1))
            return nullptr;
    error = 0;
    return std::make_unique<PrivateKey>(owned.release(), std::move(builtType), std::move(builtBlob));
}

}  // namespace qs::ssh
