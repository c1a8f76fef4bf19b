#include "ssh/auth/private_key.h"

#include <cstring>

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "ssh/auth/bounded_file.h"
#include "ssh/auth/key_blob.h"
#include "ssh/auth/openssh_key.h"
#include "ssh/wire/name_list.h"
#include "ssh/wire/wire_writer.h"

namespace qs::ssh {
namespace {

constexpr std::size_t kMaxSignature = 2048;  // a 16384-bit RSA signature, with room for the names
constexpr std::string_view kRsaSha512 = "rsa-sha2-512";
constexpr std::string_view kRsaSha256 = "rsa-sha2-256";

using DigestContext = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)>;

// The digest the algorithm signs with; "" for Ed25519, which hashes inside.
const char *DigestOf(std::string_view algorithm, std::string_view type)
{
    if (algorithm == kRsaSha512)
        return "SHA512";
    if (algorithm == kRsaSha256)
        return "SHA256";
    if (type.starts_with("ecdsa-sha2-")) {
        const SshCurve *curve = FindCurveBySsh(type.substr(11));
        return curve != nullptr ? curve->digest.data() : nullptr;
    }
    return type == "ssh-ed25519" ? "" : nullptr;
}

// ECDSA signatures leave OpenSSL in DER; SSH carries r and s as two mpints.
bool DerToSsh(ByteView der, std::vector<std::uint8_t> &out)
{
    const unsigned char *at = der.data();
    std::unique_ptr<ECDSA_SIG, void (*)(ECDSA_SIG *)> sig(d2i_ECDSA_SIG(nullptr, &at, static_cast<long>(der.size())),
                                                        ECDSA_SIG_free);
    if (!sig)
        return false;
    WireWriter w(out, kMaxSignature);
    for (const BIGNUM *n : {ECDSA_SIG_get0_r(sig.get()), ECDSA_SIG_get0_s(sig.get())}) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(BN_num_bytes(n)));
        BN_bn2bin(n, bytes.data());
        w.Mpint(bytes);
    }
    return w.Ok();
}

int PassphraseCallback(char *buffer, int size, int, void *context)
{
    const auto *passphrase = static_cast<const std::string_view *>(context);
    if (passphrase->empty() || passphrase->size() > static_cast<std::size_t>(size))
        return -1;
    std::memcpy(buffer, passphrase->data(), passphrase->size());
    return static_cast<int>(passphrase->size());
}

std::unique_ptr<PrivateKey> ParsePem(std::string_view text, std::string_view passphrase, ErrorCode &error)
{
    std::unique_ptr<BIO, int (*)(BIO *)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
    EVP_PKEY *key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, PassphraseCallback, &passphrase) : nullptr;
    ERR_clear_error();
    if (key == nullptr) {
        // An encrypted PEM file that does not open is taken to have had the wrong passphrase.
        error = MakeErrorCode(text.find("ENCRYPTED") != std::string_view::npos ? qsErrorPrivateKeyPassphrase
                                                                              : qsErrorInvalidPrivateKey);
        return nullptr;
    }
    std::string type;
    std::vector<std::uint8_t> blob;
    if (!PublicKeyBlob(key, type, blob)) {
        EVP_PKEY_free(key);
        error = MakeErrorCode(qsErrorInvalidPrivateKey);
        return nullptr;
    }
    error = 0;
    return std::make_unique<PrivateKey>(key, std::move(type), std::move(blob));
}

}  // namespace

PrivateKey::PrivateKey(EVP_PKEY *key, std::string type, std::vector<std::uint8_t> publicBlob)
    : key_(key), type_(std::move(type)), publicBlob_(std::move(publicBlob))
{}

PrivateKey::~PrivateKey() { EVP_PKEY_free(key_); }

std::string_view PrivateKey::SignatureAlgorithm(std::string_view serverAlgorithms) const
{
    if (type_ != "ssh-rsa")
        return type_;
    if (serverAlgorithms.empty())
        return kRsaSha256;
    if (NameListContains(serverAlgorithms, kRsaSha512))
        return kRsaSha512;
    return NameListContains(serverAlgorithms, kRsaSha256) ? kRsaSha256 : type_;
}

bool PrivateKey::Sign(std::string_view algorithm, ByteView data, std::vector<std::uint8_t> &signature) const
{
    signature.clear();
    const char *digest = DigestOf(algorithm, type_);
    // SHA-1 signatures ("ssh-rsa") are not made.
    if (digest == nullptr || (type_ == "ssh-rsa" && algorithm == type_))
        return false;
    DigestContext ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t length = 0;
    if (!ctx ||
        EVP_DigestSignInit_ex(ctx.get(), nullptr, *digest != '\0' ? digest : nullptr, nullptr, nullptr, key_,
                              nullptr) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length, data.data(), data.size()) != 1 || length > kMaxSignature)
        return false;
    std::vector<std::uint8_t> raw(length);
    if (EVP_DigestSign(ctx.get(), raw.data(), &length, data.data(), data.size()) != 1)
        return false;
    raw.resize(length);
    std::vector<std::uint8_t> body;
    if (type_.starts_with("ecdsa-") ? !DerToSsh(raw, body) : (body = std::move(raw), false))
        return false;
    WireWriter w(signature, kMaxSignature + 64);
    w.String(algorithm);
    w.String(ByteView(body));
    return w.Ok();
}

std::unique_ptr<PrivateKey> ParsePrivateKey(std::string_view text, std::string_view passphrase, ErrorCode &error)
{
    if (text.find("-----BEGIN OPENSSH PRIVATE KEY-----") != std::string_view::npos)
        return ParseOpensshKey(text, passphrase, error);
    return ParsePem(text, passphrase, error);
}

std::unique_ptr<PrivateKey> LoadPrivateKey(const std::string &path, std::string_view passphrase, ErrorCode &error)
{
    std::string text;
    error = ReadBoundedFile(path, kMaxPrivateKeyFile, text);
    std::unique_ptr<PrivateKey> key = error == 0 ? ParsePrivateKey(text, passphrase, error) : nullptr;
    OPENSSL_cleanse(text.data(), text.size());
    return key;
}

}  // namespace qs::ssh
