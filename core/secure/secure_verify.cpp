// The server's certificate against the host name the caller gave, with the SSL chain policy.
#include "core/error/last_error.h"
#include "core/secure/secure_channel.h"
#include "core/secure/security_library.h"
#include "platform/base/utf.h"

namespace qs {
namespace {

// Everything VerifyServer takes from the libraries, released on every path.
struct VerifyResources {
    const SecurityLibrary &lib;
    PCCERT_CONTEXT remote = nullptr;
    HCERTSTORE roots = nullptr;
    HCERTCHAINENGINE engine = nullptr;
    PCCERT_CHAIN_CONTEXT chain = nullptr;

    ~VerifyResources()
    {
        if (chain != nullptr)
            lib.CertFreeCertificateChain(chain);
        if (engine != nullptr)
            lib.CertFreeCertificateChainEngine(engine);
        if (roots != nullptr)
            lib.CertCloseStore(roots, 0);
        if (remote != nullptr)
            lib.CertFreeCertificateContext(remote);
    }
};

}  // namespace

bool SecureChannel::VerifyServer()
{
    if (!SecureInitialize())
        return false;
    // These are set before the validate_ check, so with validation off the call succeeds without
    // looking at the certificate.
    verified_ = true;
    policyError_ = 0;
    if (!validate_)
        return true;
    // The destructor of held frees the chain, the engine, the store and the remote certificate on
    // every return below.
    VerifyResources held{Security()};
    const SecurityLibrary &lib = held.lib;
    // A certificate that cannot be checked is not known to be valid.
    policyError_ = CERT_E_CHAINING;
    if (SecFailed(lib.sspi.QueryContextAttributesA(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &held.remote)) ||
        held.remote == nullptr) {
        SetErrorCode(qsErrorSecurityCertificate);
        return false;
    }
    if (host_.empty()) {
        SetErrorCode(qsErrorInvalidHostName);
        return false;
    }
    // The SSL policy takes the name as UTF-16, and host must outlive the policy call that points
    // at it.
    const std::u16string host = qsbase::Utf16FromUtf8(host_);
    // With a trust file, the chain is built by an engine whose roots come from that store.
    // Otherwise engine stays null, and the chain is built by the default engine.
    if (!trustFile_.empty()) {
        held.roots = lib.CertOpenStore(CERT_STORE_PROV_FILENAME_A, 0, 0, CERT_STORE_OPEN_EXISTING_FLAG,
                                       trustFile_.c_str());
        CERT_CHAIN_ENGINE_CONFIG config{sizeof config, held.roots};
        if (held.roots == nullptr || !lib.CertCreateCertificateChainEngine(&config, &held.engine)) {
            SetErrorCode(qsErrorSecurityCertificate);
            return false;
        }
    }
    CERT_CHAIN_PARA chainPara{sizeof chainPara, {}};
    // The store attached to the server's certificate supplies the intermediates the server sent.
    if (!lib.CertGetCertificateChain(held.engine, held.remote, nullptr, held.remote->hCertStore, &chainPara, 0,
                                     nullptr, &held.chain)) {
        SetErrorCode(qsErrorSecurityCertificate);
        return false;
    }
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA server{sizeof server, AUTHTYPE_SERVER, 0, host.c_str()};
    CERT_CHAIN_POLICY_PARA policy{sizeof policy, 0, &server};
    CERT_CHAIN_POLICY_STATUS status{sizeof status, 0, 0, 0, nullptr};
    if (!lib.CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, held.chain, &policy, &status)) {
        SetErrorCode(qsErrorSecurityCertificate);
        return false;
    }
    // A nonzero dwError is the policy's verdict; it fails the call and stays in policyError_.
    policyError_ = status.dwError;
    if (policyError_ != 0) {
        SetErrorCode(qsErrorSecurityCertificate);
        return false;
    }
    return true;
}

}  // namespace qs
