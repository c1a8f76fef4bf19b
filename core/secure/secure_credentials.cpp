// Credentials: the protocols offered and the client certificate, looked up in the store the options
// name (a system store, or a PKCS#12 file).
#include <cstdio>
#include <memory>
#include <strings.h>

#include "core/error/last_error.h"
#include "core/secure/secure_channel.h"
#include "core/secure/security_library.h"
#include "platform/base/utf.h"

namespace qs {
namespace {

// A PKCS#12 file larger than this is not one a client certificate comes in.
constexpr long kMaxPfxBytes = 1 << 20;
// Chains are matched in both X.509 and PKCS#7 encodings when a client certificate is picked for
// the server.
constexpr std::uint32_t kCertificateEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// The whole file, or false with the error stored.
bool ReadPfxFile(const std::string &path, std::string *contents)
{
    // The deleter runs on every return below; a null handle from fopen never reaches fclose,
    // because unique_ptr skips its deleter when empty.
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (file == nullptr) {
        SetErrorCode(qsErrorFileNotFound);
        return false;
    }
    // Stays -1 when seeking to the end fails, so that case reaches the size check below with the
    // same error as an unreadable length.
    long size = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0)
        size = std::ftell(file.get());
    // Files above 1 MiB are rejected before anything is read: a 2,000,000-byte file gives
    // qsErrorInvalidFileType, and so does failing to rewind.
    if (size < 0 || size > kMaxPfxBytes || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        SetErrorCode(qsErrorInvalidFileType);
        return false;
    }
    contents->resize(static_cast<std::size_t>(size));
    // A short read fails rather than handing a partial blob to the import.
    if (std::fread(contents->data(), 1, contents->size(), file.get()) != contents->size()) {
        SetErrorCode(qsErrorInvalidFileType);
        return false;
    }
    return true;
}

}  // namespace

// Replaces any store opened earlier with the one storeName_ and storeFlags_ name: a PKCS#12 file
// imported into a store, or an existing system store. False with the error stored.
bool SecureChannel::OpenCertificateStore()
{
    const SecurityLibrary &lib = Security();
    if (store_ != nullptr)
        lib.CertCloseStore(store_, 0);
    store_ = nullptr;
    if ((storeFlags_ & kStorePfxFile) != 0) {
        if (lib.PFXImportCertStore == nullptr) {
            SetErrorCode(qsErrorSecurityCredentials);
            return false;
        }
        if (storeName_.empty()) {
            SetErrorCode(qsErrorInvalidFileName);
            return false;
        }
        std::string contents;
        if (!ReadPfxFile(storeName_, &contents))
            return false;
        CRYPT_DATA_BLOB blob{static_cast<DWORD>(contents.size()), reinterpret_cast<BYTE *>(contents.data())};
        // A blob that is not PKCS#12, or an import that fails (a wrong password, for one), leaves
        // store_ null, which the check below reports as a credentials error.
        if (lib.PFXIsPFXBlob(&blob)) {
            const std::u16string password = qsbase::Utf16FromUtf8(password_);
            store_ = lib.PFXImportCertStore(&blob, password.c_str(), CRYPT_USER_KEYSET);
        }
    } else {
        const char *name = storeName_.empty() ? "MY" : storeName_.c_str();
        // The local machine store is tried first when flagged; the current user store only when
        // that flag is clear or its open failed. With neither flag set, store_ stays null.
        if ((storeFlags_ & kStoreLocalMachine) != 0)
            store_ = lib.CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0,
                                       CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_OPEN_EXISTING_FLAG, name);
        if (store_ == nullptr && (storeFlags_ & kStoreCurrentUser) != 0)
            store_ = lib.CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0,
                                       CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG, name);
    }
    if (store_ == nullptr) {
        SetErrorCode(qsErrorSecurityCredentials);
        return false;
    }
    return true;
}

// The certificate whose friendly name is the name, else the one whose common name is it (both ignoring
// case). Whole names only: "bob" must never pick "bobby".
PCCERT_CONTEXT SecureChannel::FindCertificate()
{
    const SecurityLibrary &lib = Security();
    PCCERT_CONTEXT byCommonName = nullptr;
    for (PCCERT_CONTEXT certificate = lib.CertEnumCertificatesInStore(store_, nullptr); certificate != nullptr;
         certificate = lib.CertEnumCertificatesInStore(store_, certificate)) {
        char name[256];
        DWORD size = sizeof name;
        if (lib.CertGetCertificateContextProperty(certificate, CERT_FRIENDLY_NAME_PROP_ID, name, &size) &&
            strcasecmp(name, certificateName_.c_str()) == 0) {
            // A friendly-name match wins over an earlier common-name match, whose duplicated
            // reference is released here.
            if (byCommonName != nullptr)
                lib.CertFreeCertificateContext(byCommonName);
            // Leaving the loop keeps the enumeration's reference; the caller frees it.
            return certificate;
        }
        if (byCommonName == nullptr) {
            lib.CertGetNameStringA(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
            if (strcasecmp(name, certificateName_.c_str()) == 0)
                byCommonName = lib.CertDuplicateCertificateContext(certificate);
        }
    }
    return byCommonName;
}

// Builds an outbound provider credential with `certificate` as its only client certificate, or
// none when null; the status is kept in status_.
bool SecureChannel::AcquireWith(PCCERT_CONTEXT certificate, CredHandle *out)
{
    SCHANNEL_CRED description{};
    description.dwVersion = SCHANNEL_CRED_VERSION;
    description.cCreds = certificate != nullptr ? 1 : 0;
    description.paCred = certificate != nullptr ? &certificate : nullptr;
    // The TLS bit stands for the versions still fit for use.
    description.grbitEnabledProtocols =
        (protocols_ & qsProtocolTLS1) != 0 ? SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT : 0;
    // NO_DEFAULT_CREDS keeps the provider from choosing a client certificate itself;
    // MANUAL_CRED_VALIDATION leaves server checks to the channel (VerifyServer) instead of failing
    // the handshake.
    description.dwFlags = SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
    status_ = Security().sspi.AcquireCredentialsHandleA(nullptr, UNISP_NAME_A, SECPKG_CRED_OUTBOUND, nullptr,
                                                        &description, nullptr, nullptr, out, nullptr);
    return !SecFailed(status_);
}

// The store is opened only when a certificate name is set; without one the credential has no
// client certificate.
bool SecureChannel::AcquireCredentials()
{
    if (!SecureInitialize())
        return false;
    const SecurityLibrary &lib = Security();
    PCCERT_CONTEXT certificate = nullptr;
    if (!certificateName_.empty()) {
        if (!OpenCertificateStore())
            return false;
        certificate = FindCertificate();
        if (certificate == nullptr) {
            SetErrorCode(qsErrorSecurityCredentials);
            return false;
        }
    }
    // Earlier credentials are released before replacement; a failed acquisition leaves
    // haveCredentials_ false, so Handshake refuses to start.
    if (haveCredentials_)
        lib.sspi.FreeCredentialsHandle(&credentials_);
    haveCredentials_ = AcquireWith(certificate, &credentials_);
    // The lookup's reference is released whether or not acquisition succeeded.
    if (certificate != nullptr)
        lib.CertFreeCertificateContext(certificate);
    if (!haveCredentials_) {
        SetErrorCode(qsErrorSecurityCredentials);
        return false;
    }
    return true;
}

// The server asked for a client certificate: the first in the open store issued by an authority it
// accepts, for client authentication. Without one the handshake goes on anonymously.
void SecureChannel::SelectClientCertificate()
{
    if (store_ == nullptr)
        return;
    const SecurityLibrary &lib = Security();
    SecPkgContext_IssuerListInfoEx issuers{};
    // Without an issuer list from the provider, the handshake goes on with the current
    // credentials.
    if (SecFailed(lib.sspi.QueryContextAttributesA(&context_, SECPKG_ATTR_ISSUER_LIST_EX, &issuers)))
        return;
    CERT_CHAIN_FIND_BY_ISSUER_PARA find{sizeof find, szOID_PKIX_KP_CLIENT_AUTH, 0, 0, issuers.cIssuers,
                                        issuers.aIssuers};
    for (PCCERT_CHAIN_CONTEXT chain =
             lib.CertFindChainInStore(store_, kCertificateEncoding, 0, CERT_CHAIN_FIND_BY_ISSUER, &find, nullptr);
         chain != nullptr;
         chain = lib.CertFindChainInStore(store_, kCertificateEncoding, 0, CERT_CHAIN_FIND_BY_ISSUER, &find, chain)) {
        CredHandle fresh{};
        // Chains are tried one by one; the first whose credential the provider accepts replaces
        // the current one.
        if (AcquireWith(chain->rgpCertificates[0], &fresh)) {
            lib.sspi.FreeCredentialsHandle(&credentials_);
            credentials_ = fresh;
            // Leaving early keeps this chain referenced, so it is released here.
            lib.CertFreeCertificateChain(chain);
            return;
        }
    }
}

}  // namespace qs
