/*
 * Holds the host-key descriptor table in offer order and the helpers the key types share. These
 * build big numbers and OpenSSL public keys from parsed fields, verify a signature over a digest,
 * format the MD5 fingerprint and set the verification error. FindHostKey searches the table by
 * wire name.
 */
#include "ssh/algorithms/host_key.h"

#include <cstdio>

#include "core/error/last_error.h"
#include "ssh/algorithms/crypto_library.h"
#include "ssh/algorithms/hash.h"
#include "ssh/algorithms/host_key_support.h"
#include "ssh/algorithms/rsa_host_key.h"
#include "ssh/algorithms/dss_host_key.h"
#include "ssh/algorithms/ec_host_key.h"
#include "ssh/algorithms/wire_name_lookup.h"

namespace qs::ssh {
namespace {

// The table order is the offer order, so rsa-sha2-512 is preferred over rsa-sha2-256 and then
// ssh-rsa. All three RSA names share the key type "rsa".
constexpr SshHostKey kHostKeys[] = {
    {"ssh-ed25519", "ed25519", CreateEd25519HostKey},
    {"ecdsa-sha2-nistp256", "ecdsa", CreateEcdsaP256HostKey},
    {"ecdsa-sha2-nistp384", "ecdsa", CreateEcdsaP384HostKey},
    {"ecdsa-sha2-nistp521", "ecdsa", CreateEcdsaP521HostKey},
    {"rsa-sha2-512", "rsa", CreateRsaSha512HostKey},
    {"rsa-sha2-256", "rsa", CreateRsaSha256HostKey},
    {"ssh-rsa", "rsa", CreateRsaHostKey},
    {"ssh-dss", "dsa", CreateDssHostKey},
};

}  // namespace

std::span<const SshHostKey> HostKeyTable() { return kHostKeys; }

const SshHostKey *FindHostKey(std::string_view name) { return FindByWireName(HostKeyTable(), name, &SshHostKey::name); }

BignumPtr ToBignum(ByteView magnitude)
{
    // BN_bin2bn reads the bytes as an unsigned big-endian number.
    return BignumPtr(BN_bin2bn(magnitude.data(), static_cast<int>(magnitude.size()), nullptr));
}

EvpPkeyPtr PublicKeyFromParams(const char *type, OSSL_PARAM_BLD *build)
{
    ParamsPtr params(OSSL_PARAM_BLD_to_param(build));
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(CryptoLibrary(), type, nullptr));
    EVP_PKEY *key = nullptr;
    // The EVP_PKEY_PUBLIC_KEY selection reads only public parts from the parameters.
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return EvpPkeyPtr(key);
}

bool VerifyDigest(EVP_PKEY *key, const char *digest, ByteView signature, ByteView data)
{
    EvpMdCtxPtr context(EVP_MD_CTX_new());
    // Only a return of 1 counts as valid; a mismatch (0) and an error (negative) both give false.
    return context &&
           EVP_DigestVerifyInit_ex(context.get(), nullptr, digest, CryptoLibrary(), nullptr, key, nullptr) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
}

std::string FormatFingerprint(std::string_view name, int bits, ByteView blob)
{
    auto md5 = HashContext::Create(kMd5);
    std::uint8_t digest[16];
    if (!md5 || !md5->Update(blob) || !md5->Finish(digest))
        return {};
    std::string text(name);
    text += ' ';
    text += std::to_string(bits);
    text += ' ';
    for (std::size_t i = 0; i < sizeof digest; ++i) {
        // Four bytes fit a colon, two hex digits and the terminator. The first pair has no colon,
        // giving e.g. "ssh-rsa 2048 0a:1b:...".
        char pair[4];
        std::snprintf(pair, sizeof pair, "%s%02x", i == 0 ? "" : ":", digest[i]);
        text += pair;
    }
    return text;
}

bool VerifyFailed(bool malformed)
{
    // A malformed blob maps to qsErrorInvalidServerResponse; a well-formed but wrong signature
    // maps to qsErrorSecurityCertificate.
    SetErrorCode(malformed ? qsErrorInvalidServerResponse : qsErrorSecurityCertificate);
    return false;
}

}  // namespace qs::ssh
