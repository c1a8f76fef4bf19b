// What the caller may ask of an established context: the stream sizes, what was negotiated, the
// server's certificate and the certificate authorities it accepts for a client certificate.
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/x509.h>

#include "platform/security/cert_context.h"
#include "platform/security/provider.h"

namespace qssec {
namespace {

// Pairs an OpenSSL NID with the platform algorithm identifier; Lookup scans a table of these in
// order and returns 0 for a NID it does not list.
struct NidAlgorithm {
    int nid;
    std::uint32_t algorithm;
};

// GCM, CBC and CCM of one key size map to the same identifier, so the mode is not reported.
constexpr NidAlgorithm kCiphers[] = {
    {NID_aes_128_gcm, CALG_AES_128},      {NID_aes_256_gcm, CALG_AES_256},   {NID_aes_128_cbc, CALG_AES_128},
    {NID_aes_256_cbc, CALG_AES_256},      {NID_aes_128_ccm, CALG_AES_128},   {NID_aes_256_ccm, CALG_AES_256},
    {NID_des_ede3_cbc, CALG_3DES},        {NID_rc4, CALG_RC4},
};
constexpr NidAlgorithm kHashes[] = {
    {NID_sha1, CALG_SHA1}, {NID_sha256, CALG_SHA_256}, {NID_sha384, CALG_SHA_384},
    {NID_sha512, CALG_SHA_512}, {NID_md5, CALG_MD5},
};

std::uint32_t Lookup(const NidAlgorithm *table, std::size_t count, int nid)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].nid == nid)
            return table[i].algorithm;
    }
    return 0;
}

// Which key exchange ran: TLS 1.3 suites name none, so the group the server chose decides.
std::uint32_t KeyExchange(SSL *ssl, const SSL_CIPHER *cipher)
{
    switch (SSL_CIPHER_get_kx_nid(cipher)) {
    case NID_kx_ecdhe:
    case NID_kx_ecdhe_psk:
        return CALG_ECDH_EPHEM;
    case NID_kx_dhe:
    case NID_kx_dhe_psk:
        return CALG_DH_EPHEM;
    case NID_kx_rsa:
    case NID_kx_rsa_psk:
        return CALG_RSA_KEYX;
    // TLS 1.3 suites report NID_kx_any; only the five named finite-field groups count as
    // Diffie-Hellman, and any other group, including an unknown one, counts as elliptic curve.
    case NID_kx_any: {
        const int group = SSL_get_negotiated_group(ssl);
        const bool finiteField = group == NID_ffdhe2048 || group == NID_ffdhe3072 || group == NID_ffdhe4096 ||
                                 group == NID_ffdhe6144 || group == NID_ffdhe8192;
        return finiteField ? CALG_DH_EPHEM : CALG_ECDH_EPHEM;
    }
    default:
        return 0;
    }
}

void ConnectionInfo(SSL *ssl, SecPkgContext_ConnectionInfo *info)
{
    *info = {};
    // Any version other than TLS 1.3 is reported as TLS 1.2.
    info->dwProtocol = SSL_version(ssl) == TLS1_3_VERSION ? SP_PROT_TLS1_3_CLIENT : SP_PROT_TLS1_2_CLIENT;
    const SSL_CIPHER *cipher = SSL_get_current_cipher(ssl);
    // With no current cipher the record keeps only the protocol, and every algorithm and strength
    // stays zero.
    if (cipher == nullptr)
        return;
    info->aiCipher = Lookup(kCiphers, std::size(kCiphers), SSL_CIPHER_get_cipher_nid(cipher));
    // The cipher's secret bits, for example 256 for AES-256-GCM.
    info->dwCipherStrength = static_cast<std::uint32_t>(SSL_CIPHER_get_bits(cipher, nullptr));
    // AEAD suites have no MAC: their hash is the one of the handshake.
    int hashNid = SSL_CIPHER_get_digest_nid(cipher);
    if (hashNid == NID_undef) {
        const EVP_MD *digest = SSL_CIPHER_get_handshake_digest(cipher);
        hashNid = digest != nullptr ? EVP_MD_get_type(digest) : NID_undef;
    }
    info->aiHash = Lookup(kHashes, std::size(kHashes), hashNid);
    // The hash strength is the digest size in bits: SHA-384 has 48 bytes, so 384; an unknown hash
    // leaves it zero.
    if (const EVP_MD *digest = EVP_get_digestbynid(hashNid); digest != nullptr)
        info->dwHashStrength = static_cast<std::uint32_t>(EVP_MD_get_size(digest) * 8);
    info->aiExch = KeyExchange(ssl, cipher);
    EVP_PKEY *peerKey = nullptr;
    // When OpenSSL reports the server's temporary key, its size in bits is the exchange strength;
    // the key comes with a reference of its own, released right after.
    if (SSL_get_peer_tmp_key(ssl, &peerKey) == 1) {
        info->dwExchStrength = static_cast<std::uint32_t>(EVP_PKEY_get_bits(peerKey));
        EVP_PKEY_free(peerKey);
    }
}

SECURITY_STATUS IssuerList(Context &context, SecPkgContext_IssuerListInfoEx *list)
{
    // Blobs from an earlier query are freed first, so pointers from a previous call become
    // invalid; the context owns the current set and DeleteContext frees it.
    for (CERT_NAME_BLOB &issuer : context.issuers)
        OPENSSL_free(issuer.pbData);
    context.issuers.clear();
    const STACK_OF(X509_NAME) *names = SSL_get_client_CA_list(context.ssl);
    for (int i = 0; names != nullptr && i < sk_X509_NAME_num(names); ++i) {
        unsigned char *der = nullptr;
        const int size = i2d_X509_NAME(sk_X509_NAME_value(names, i), &der);
        // A name that fails to encode is skipped, so cIssuers can be smaller than the server's
        // list.
        if (size > 0)
            context.issuers.push_back(CERT_NAME_BLOB{static_cast<std::uint32_t>(size), der});
    }
    list->aIssuers = context.issuers.empty() ? nullptr : context.issuers.data();
    list->cIssuers = static_cast<std::uint32_t>(context.issuers.size());
    return SEC_E_OK;
}

}  // namespace

SECURITY_STATUS QueryAttributes(CtxtHandle *contextHandle, std::uint32_t attribute, void *buffer)
{
    Context *context = FromHandle<Context>(contextHandle);
    if (context == nullptr)
        return SEC_E_INVALID_HANDLE;
    // Every attribute writes through the buffer, so a null buffer is rejected before the switch.
    if (buffer == nullptr)
        return SEC_E_INVALID_TOKEN;
    switch (attribute) {
    case SECPKG_ATTR_STREAM_SIZES:
        *static_cast<SecPkgContext_StreamSizes *>(buffer) =
            SecPkgContext_StreamSizes{kStreamHeader, kStreamTrailer, kMaximumMessage, 4, 16};
        return SEC_E_OK;
    case SECPKG_ATTR_CONNECTION_INFO:
        // Connection details exist only after the handshake finishes; before that the handle is
        // reported invalid.
        if (!SSL_is_init_finished(context->ssl))
            return SEC_E_INVALID_HANDLE;
        ConnectionInfo(context->ssl, static_cast<SecPkgContext_ConnectionInfo *>(buffer));
        return SEC_E_OK;
    case SECPKG_ATTR_REMOTE_CERT_CONTEXT: {
        X509 *peer = SSL_get0_peer_certificate(context->ssl);
        if (peer == nullptr)
            return SEC_E_NO_CREDENTIALS;
        // The new context carries one reference, which passes to the caller together with the
        // pointer.
        CERT_CONTEXT *certificate = NewPeerCertContext(peer, SSL_get_peer_cert_chain(context->ssl));
        if (certificate == nullptr)
            return SEC_E_INSUFFICIENT_MEMORY;
        *static_cast<PCCERT_CONTEXT *>(buffer) = certificate;
        return SEC_E_OK;
    }
    case SECPKG_ATTR_ISSUER_LIST_EX:
        return IssuerList(*context, static_cast<SecPkgContext_IssuerListInfoEx *>(buffer));
    default:
        return SEC_E_UNSUPPORTED_FUNCTION;
    }
}

}  // namespace qssec
