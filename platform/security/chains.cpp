// Chains and the server-authentication policy: OpenSSL builds and verifies the chain against the
// engine's roots (the system trust store, or the roots the caller made exclusive); the policy turns that
// verdict and the server name into the platform's chain-policy errors.
#include <arpa/inet.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/security/cert_context.h"
#include "platform/security/certificate_store.h"

namespace qssec {
namespace {

// Null roots means the engine falls back to the process's system trust store.
struct ChainEngine {
    X509_STORE *roots = nullptr;
};

// The chain record comes first, so a PCCERT_CHAIN_CONTEXT converts back to its holder; the vector
// owns one reference per certificate and backs rgpCertificates.
struct ChainHolder {
    CERT_CHAIN_CONTEXT chain{};
    std::vector<PCCERT_CONTEXT> certificates;
};

// The system trust store, loaded once for the process.
X509_STORE *SystemRoots()
{
    // A function-local static is initialised once, even under concurrent first calls; if the store
    // cannot be made it stays null for the process, and no chain is built without exclusive roots.
    static X509_STORE *roots = [] {
        X509_STORE *store = X509_STORE_new();
        if (store != nullptr)
            X509_STORE_set_default_paths(store);
        return store;
    }();
    return roots;
}

ChainHolder *NewChain(std::vector<PCCERT_CONTEXT> certificates, DWORD verifyError)
{
    auto *holder = new (std::nothrow) ChainHolder();
    // On failure the references passed in are released here, so the caller does not free them in
    // either case.
    if (holder == nullptr) {
        for (PCCERT_CONTEXT certificate : certificates)
            FreeCertContext(certificate);
        return nullptr;
    }
    holder->certificates = std::move(certificates);
    // rgpCertificates points into the vector, which is not changed again before
    // CertFreeCertificateChain.
    holder->chain = CERT_CHAIN_CONTEXT{sizeof(CERT_CHAIN_CONTEXT), static_cast<DWORD>(holder->certificates.size()),
                                       holder->certificates.data(), verifyError};
    return holder;
}

// OpenSSL's verdict as a chain-policy error.
DWORD PolicyError(DWORD verifyError)
{
    // Any verdict not listed becomes CERT_E_CHAINING.
    switch (verifyError) {
    case X509_V_OK:
        return 0;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CRL_HAS_EXPIRED:
        return CERT_E_EXPIRED;
    case X509_V_ERR_CERT_REVOKED:
        return CERT_E_REVOKED;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return CERT_E_UNTRUSTEDROOT;
    case X509_V_ERR_CERT_REJECTED:
        return TRUST_E_EXPLICIT_DISTRUST;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        return CERT_E_UNTRUSTEDCA;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return TRUST_E_CERT_SIGNATURE;
    case X509_V_ERR_INVALID_PURPOSE:
        return CERT_E_WRONG_USAGE;
    default:
        return CERT_E_CHAINING;
    }
}

bool NameMatches(X509 *certificate, const char16_t *serverName)
{
    const std::string name = qsbase::Utf8FromUtf16(serverName);
    // An empty name, or one that cannot be converted, never matches.
    if (name.empty())
        return false;
    unsigned char address[sizeof(in6_addr)];
    // An IPv4 or IPv6 literal is matched only against the certificate's IP address entries, never
    // as a host name.
    if (inet_pton(AF_INET, name.c_str(), address) == 1 || inet_pton(AF_INET6, name.c_str(), address) == 1)
        return X509_check_ip_asc(certificate, name.c_str(), 0) == 1;
    // NO_PARTIAL_WILDCARDS rejects patterns such as www*.example.com while still allowing
    // *.example.com.
    return X509_check_host(certificate, name.data(), name.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
}

}  // namespace
}  // namespace qssec

using qssec::ChainEngine;
using qssec::ChainHolder;

QS_CRYPT_EXPORT BOOL CertCreateCertificateChainEngine(const CERT_CHAIN_ENGINE_CONFIG *config, HCERTCHAINENGINE *engine)
{
    // A cbSize smaller than this struct is refused, so fields past a shorter caller's struct are
    // never read.
    if (config == nullptr || engine == nullptr || config->cbSize < sizeof(CERT_CHAIN_ENGINE_CONFIG))
        return FALSE;
    auto *made = new (std::nothrow) ChainEngine();
    if (made == nullptr)
        return FALSE;
    // With an exclusive root store only its certificates are trusted, and the system store is not
    // consulted.
    if (config->hExclusiveRoot != nullptr) {
        made->roots = X509_STORE_new();
        const auto *roots = static_cast<const qssec::CertStore *>(config->hExclusiveRoot);
        for (PCCERT_CONTEXT root : roots->certificates) {
            // X509_STORE_add_cert takes its own reference, so the caller's store keeps owning its
            // contexts.
            if (made->roots != nullptr)
                X509_STORE_add_cert(made->roots, root->certificate);
        }
        if (made->roots == nullptr) {
            delete made;
            return FALSE;
        }
    }
    *engine = made;
    return TRUE;
}

QS_CRYPT_EXPORT void CertFreeCertificateChainEngine(HCERTCHAINENGINE engine)
{
    auto *chainEngine = static_cast<ChainEngine *>(engine);
    if (chainEngine == nullptr)
        return;
    // An engine without exclusive roots has null roots here, which X509_STORE_free accepts.
    X509_STORE_free(chainEngine->roots);
    delete chainEngine;
}

// Builds the chain of `context` with the certificates it came with and those of `additional` as
// intermediates, at `time` (now when null). The chain holds OpenSSL's verdict; FALSE only when no chain
// could be made at all.
QS_CRYPT_EXPORT BOOL CertGetCertificateChain(HCERTCHAINENGINE engine, PCCERT_CONTEXT context, const FILETIME *time,
                                             HCERTSTORE additional, const CERT_CHAIN_PARA *parameter, DWORD flags,
                                             void *reserved, PCCERT_CHAIN_CONTEXT *chain)
{
    if (context == nullptr || chain == nullptr)
        return FALSE;
    *chain = nullptr;
    auto *chainEngine = static_cast<ChainEngine *>(engine);
    // A null engine, or one without exclusive roots, uses the system store.
    X509_STORE *roots = chainEngine != nullptr && chainEngine->roots != nullptr ? chainEngine->roots
                                                                                  : qssec::SystemRoots();
    STACK_OF(X509) *intermediates = sk_X509_new_null();
    X509_STORE_CTX *verify = X509_STORE_CTX_new();
    BOOL made = FALSE;
    if (roots != nullptr && intermediates != nullptr && verify != nullptr) {
        // The certificates the server sent come first, then those of the extra store; they serve
        // only as untrusted intermediates, never as trust anchors.
        for (int i = 0; context->peerChain != nullptr && i < sk_X509_num(context->peerChain); ++i)
            sk_X509_push(intermediates, sk_X509_value(context->peerChain, i));
        if (const auto *extra = static_cast<const qssec::CertStore *>(additional); extra != nullptr) {
            for (PCCERT_CONTEXT certificate : extra->certificates)
                sk_X509_push(intermediates, certificate->certificate);
        }
        if (X509_STORE_CTX_init(verify, roots, context->certificate, intermediates) == 1) {
            if (time != nullptr) {
                // For example, 116444736000000000 plus 10000000 ticks becomes Unix time 1.
                const std::uint64_t ticks = (std::uint64_t{time->dwHighDateTime} << 32) | time->dwLowDateTime;
                X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(verify),
                                           static_cast<time_t>((ticks - 116444736000000000ULL) / 10000000ULL));
            }
            const bool valid = X509_verify_cert(verify) == 1;
            // A chain that fails verification is still returned; the verdict travels in
            // dwVerifyError for the policy check.
            const DWORD verdict = valid ? X509_V_OK : static_cast<DWORD>(X509_STORE_CTX_get_error(verify));
            // The leaf is the caller's own context with one more reference, so its key and peer
            // chain come along; the links above it are new contexts.
            std::vector<PCCERT_CONTEXT> certificates{qssec::DuplicateCertContext(context)};
            STACK_OF(X509) *built = X509_STORE_CTX_get0_chain(verify);
            // Index 0 of the built chain is the leaf, already added; a link whose context cannot
            // be made is dropped, which shortens the chain.
            for (int i = 1; built != nullptr && i < sk_X509_num(built); ++i) {
                if (CERT_CONTEXT *link = qssec::NewCertContext(sk_X509_value(built, i), nullptr, nullptr))
                    certificates.push_back(link);
            }
            ChainHolder *holder = qssec::NewChain(std::move(certificates), verdict);
            if (holder != nullptr) {
                *chain = &holder->chain;
                made = TRUE;
            }
        }
    }
    // The built chain belongs to the verify context, so every link was given its own references
    // before this free.
    X509_STORE_CTX_free(verify);
    // sk_X509_free frees only the stack, not the certificates, which the peer chain and the extra
    // store still hold.
    sk_X509_free(intermediates);
    return made;
}

QS_CRYPT_EXPORT void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT chain)
{
    if (chain == nullptr)
        return;
    auto *holder = reinterpret_cast<ChainHolder *>(const_cast<CERT_CHAIN_CONTEXT *>(chain));
    // Each certificate's reference is dropped; the leaf lives on while the caller still holds its
    // own reference.
    for (PCCERT_CONTEXT certificate : holder->certificates)
        qssec::FreeCertContext(certificate);
    delete holder;
}

// CERT_CHAIN_POLICY_SSL for a server: the chain's verdict first, then the server name against the
// leaf's subject alternative names (or its common name when it has none).
QS_CRYPT_EXPORT BOOL CertVerifyCertificateChainPolicy(std::uintptr_t policy, PCCERT_CHAIN_CONTEXT chain,
                                                      const CERT_CHAIN_POLICY_PARA *parameter,
                                                      CERT_CHAIN_POLICY_STATUS *status)
{
    if (policy != CERT_CHAIN_POLICY_SSL || chain == nullptr || status == nullptr || chain->cCertificates == 0)
        return FALSE;
    status->dwError = qssec::PolicyError(chain->dwVerifyError);
    // On an error, index 0 points at the first chain and the leaf; -1 in both means no element is
    // at fault.
    status->lChainIndex = status->dwError != 0 ? 0 : -1;
    status->lElementIndex = status->dwError != 0 ? 0 : -1;
    const auto *ssl = parameter != nullptr ? static_cast<const SSL_EXTRA_CERT_CHAIN_POLICY_PARA *>(
                                                 parameter->pvExtraPolicyPara)
                                           : nullptr;
    // The name is checked only when the chain itself passed, so a name mismatch never hides a
    // chain error.
    if (status->dwError == 0 && ssl != nullptr && ssl->pwszServerName != nullptr &&
        !qssec::NameMatches(chain->rgpCertificates[0]->certificate, ssl->pwszServerName))
        status->dwError = CERT_E_CN_NO_MATCH;
    return TRUE;
}

// CERT_CHAIN_FIND_BY_ISSUER: certificates of the store that have a private key, allow the usage asked
// for, and were issued by one of the given authorities (any, when none is given). Each result is a chain
// of that one certificate; `previous` is released.
QS_CRYPT_EXPORT PCCERT_CHAIN_CONTEXT CertFindChainInStore(HCERTSTORE handle, DWORD encoding, DWORD flags, DWORD type,
                                                          const void *parameter, PCCERT_CHAIN_CONTEXT previous)
{
    const auto *store = static_cast<const qssec::CertStore *>(handle);
    const auto *find = static_cast<const CERT_CHAIN_FIND_BY_ISSUER_PARA *>(parameter);
    std::size_t next = 0;
    // The search resumes just after the certificate that headed the previous result, found by
    // pointer; if it is no longer in the store, next goes past the end and nothing more is found.
    if (previous != nullptr) {
        while (store != nullptr && next < store->certificates.size() &&
               store->certificates[next] != previous->rgpCertificates[0])
            ++next;
        ++next;
        // The previous chain is freed even when the search below returns nothing.
        CertFreeCertificateChain(previous);
    }
    if (store == nullptr || type != CERT_CHAIN_FIND_BY_ISSUER)
        return nullptr;
    for (; next < store->certificates.size(); ++next) {
        PCCERT_CONTEXT candidate = store->certificates[next];
        if (candidate->privateKey == nullptr)
            continue;
        // Only the client-authentication usage is checked; any other usage identifier is accepted
        // without a check.
        if (find != nullptr && find->pszUsageIdentifier != nullptr &&
            std::strcmp(find->pszUsageIdentifier, szOID_PKIX_KP_CLIENT_AUTH) == 0 &&
            X509_check_purpose(candidate->certificate, X509_PURPOSE_SSL_CLIENT, 0) != 1)
            continue;
        bool issuerAccepted = find == nullptr || find->cIssuer == 0;
        const CERT_NAME_BLOB &issuer = candidate->pCertInfo->Issuer;
        // Issuers are compared as DER bytes, so the same name with a different encoding does not
        // match.
        for (DWORD i = 0; !issuerAccepted && i < find->cIssuer; ++i) {
            issuerAccepted = find->rgIssuer[i].cbData == issuer.cbData &&
                             std::memcmp(find->rgIssuer[i].pbData, issuer.pbData, issuer.cbData) == 0;
        }
        if (!issuerAccepted)
            continue;
        // The result holds its own reference to the candidate, so the store keeps its reference;
        // the caller frees the result with CertFreeCertificateChain or by passing it back as
        // previous.
        ChainHolder *holder = qssec::NewChain({qssec::DuplicateCertContext(candidate)}, X509_V_OK);
        return holder != nullptr ? &holder->chain : nullptr;
    }
    return nullptr;
}
