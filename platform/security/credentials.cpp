// Outbound TLS credentials: an OpenSSL client context limited to TLS 1.2 and 1.3, with the client
// certificate the caller chose. Server validation is the caller's (manual validation, the certificate
// module's chain policy), so OpenSSL verifies nothing itself.
#include <strings.h>

#include <new>

#include "platform/security/cert_context.h"
#include "platform/security/provider.h"

namespace qssec {
namespace {

// Which versions the enabled-protocol bits allow: 0 means the provider's default, both.
bool VersionRange(std::uint32_t enabled, int *minimum, int *maximum)
{
    // Zero bits mean both versions: 0 or 0x2800 give minimum TLS 1.2 and maximum TLS 1.3, while
    // 0x800 alone gives TLS 1.2 for both.
    if (enabled == 0)
        enabled = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
    // SSL 2, SSL 3, PCT and TLS 1.0/1.1 are not offered at all.
    const bool tls12 = (enabled & SP_PROT_TLS1_2_CLIENT) != 0;
    const bool tls13 = (enabled & SP_PROT_TLS1_3_CLIENT) != 0;
    // Bits for older protocols only, such as 0x80, leave both flags false, so AcquireCredentials
    // fails with SEC_E_ALGORITHM_MISMATCH.
    if (!tls12 && !tls13)
        return false;
    *minimum = tls12 ? TLS1_2_VERSION : TLS1_3_VERSION;
    *maximum = tls13 ? TLS1_3_VERSION : TLS1_2_VERSION;
    return true;
}

}  // namespace

SECURITY_STATUS AcquireCredentials(const char *principal, const char *package, std::uint32_t use, void *logonId,
                                   void *authData, void *getKeyFn, void *getKeyArgument, CredHandle *credential,
                                   TimeStamp *expiry)
{
    // The package name is compared case-insensitively, and a null or other name is refused before
    // authData is looked at.
    if (package == nullptr || strcasecmp(package, UNISP_NAME_A) != 0)
        return SEC_E_SECPKG_NOT_FOUND;
    const auto *description = static_cast<const SCHANNEL_CRED *>(authData);
    if (credential == nullptr || use != SECPKG_CRED_OUTBOUND || description == nullptr ||
        description->dwVersion != SCHANNEL_CRED_VERSION)
        return SEC_E_UNKNOWN_CREDENTIALS;
    int minimum = 0, maximum = 0;
    if (!VersionRange(description->grbitEnabledProtocols, &minimum, &maximum))
        return SEC_E_ALGORITHM_MISMATCH;
    // Only the first certificate of paCred is used; a cCreds of 0 or a null array means the client
    // offers no certificate.
    PCCERT_CONTEXT certificate = description->cCreds > 0 && description->paCred != nullptr ? description->paCred[0]
                                                                                           : nullptr;
    // A chosen certificate must carry its private key; otherwise the call fails before anything is
    // allocated.
    if (certificate != nullptr && certificate->privateKey == nullptr)
        return SEC_E_NO_CREDENTIALS;

    auto *credentials = new (std::nothrow) Credentials();
    if (credentials == nullptr)
        return SEC_E_INSUFFICIENT_MEMORY;
    // Any failure here frees the partial context and the record, so no handle is written on error.
    credentials->ctx = SSL_CTX_new(TLS_client_method());
    if (credentials->ctx == nullptr || SSL_CTX_set_min_proto_version(credentials->ctx, minimum) != 1 ||
        SSL_CTX_set_max_proto_version(credentials->ctx, maximum) != 1) {
        SSL_CTX_free(credentials->ctx);
        delete credentials;
        return SEC_E_INTERNAL_ERROR;
    }
    // Because OpenSSL does not verify, the handshake completes whatever chain the server sends.
    SSL_CTX_set_verify(credentials->ctx, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_client_cert_cb(credentials->ctx, ClientCertificate);
    // The credentials keep their own duplicate of the certificate, which FreeCredentials releases.
    credentials->clientCertificate = DuplicateCertContext(certificate);
    // The handle carries the object pointer in dwLower, which FromHandle reads back.
    credential->dwLower = reinterpret_cast<std::uintptr_t>(credentials);
    credential->dwUpper = 0;
    if (expiry != nullptr)
        *expiry = 0;
    return SEC_E_OK;
}

SECURITY_STATUS FreeCredentials(CredHandle *credential)
{
    auto *credentials = FromHandle<Credentials>(credential);
    if (credentials == nullptr)
        return SEC_E_INVALID_HANDLE;
    SSL_CTX_free(credentials->ctx);
    FreeCertContext(credentials->clientCertificate);
    delete credentials;
    // Clearing dwLower makes a second FreeCredentials on the same handle return
    // SEC_E_INVALID_HANDLE.
    credential->dwLower = 0;
    return SEC_E_OK;
}

}  // namespace qssec
