// The certificate module's interface ("CRYPT32.DLL" -> libcrypt32.so): stores, certificates, chains and
// the server-authentication chain policy, over OpenSSL's X509.
//
// Stores on Linux: a system store named ROOT (or CA) is the system trust bundle (OpenSSL's default file,
// SSL_CERT_FILE where set); another name is a PEM file, ${XDG_CONFIG_HOME:-~/.config}/quillstream/certs/
// NAME.pem for the current user and /etc/quillstream/certs/NAME.pem for the local machine; a name holding
// '/' is that PEM bundle itself. A PEM store's private keys go with the certificates they match.
#pragma once
#include <cstdint>

#include "platform/base/types.h"
#include "platform/security/sspi.h"

struct x509_st;
struct evp_pkey_st;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// The fields of a certificate this platform fills.
struct CERT_INFO {
    CERT_NAME_BLOB Issuer;
    CERT_NAME_BLOB Subject;
    FILETIME NotBefore;
    FILETIME NotAfter;
};

// Reference-counted; CertFreeCertificateContext drops one reference. The last four fields are this
// platform's: the OpenSSL certificate, its private key when the store had one, the friendly name, and
// for a server's certificate the other certificates it sent (intermediates for building its chain).
struct CERT_CONTEXT {
    DWORD dwCertEncodingType;
    BYTE *pbCertEncoded;
    DWORD cbCertEncoded;
    CERT_INFO *pCertInfo;
    HCERTSTORE hCertStore;
    x509_st *certificate;
    evp_pkey_st *privateKey;
    char *friendlyName;
    struct stack_st_X509 *peerChain;
};

inline constexpr DWORD X509_ASN_ENCODING = 1;
inline constexpr DWORD PKCS_7_ASN_ENCODING = 0x10000;

// CertOpenStore providers and flags.
inline constexpr std::uintptr_t CERT_STORE_PROV_MEMORY = 2;
inline constexpr std::uintptr_t CERT_STORE_PROV_FILENAME_A = 7;
inline constexpr std::uintptr_t CERT_STORE_PROV_SYSTEM_A = 9;
inline constexpr DWORD CERT_STORE_OPEN_EXISTING_FLAG = 0x4000;
inline constexpr DWORD CERT_STORE_READONLY_FLAG = 0x8000;
inline constexpr DWORD CERT_SYSTEM_STORE_CURRENT_USER = 0x10000;
inline constexpr DWORD CERT_SYSTEM_STORE_LOCAL_MACHINE = 0x20000;

inline constexpr DWORD CERT_FIND_ANY = 0;
inline constexpr DWORD CERT_FIND_SUBJECT_STR_A = 0x00070007;
inline constexpr DWORD CERT_FRIENDLY_NAME_PROP_ID = 11;

inline constexpr DWORD CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;
inline constexpr DWORD CERT_NAME_ISSUER_FLAG = 1;
inline constexpr DWORD CERT_X500_NAME_STR = 3;

// PKCS#12 import.
struct CRYPT_DATA_BLOB {
    DWORD cbData;
    BYTE *pbData;
};
inline constexpr DWORD CRYPT_USER_KEYSET = 0x1000;

// Chains. A chain context keeps the verdict of building it; the policy call turns that verdict and the
// server name into a chain-policy error.
struct CERT_CHAIN_CONTEXT;
using PCCERT_CHAIN_CONTEXT = const CERT_CHAIN_CONTEXT *;
using HCERTCHAINENGINE = void *;

struct CERT_CHAIN_ENGINE_CONFIG {
    DWORD cbSize;
    // Only these roots are trusted (the system trust store when null).
    HCERTSTORE hExclusiveRoot;
};

struct CERT_USAGE_MATCH {
    DWORD dwType;
    DWORD cUsageIdentifier;
    char **rgpszUsageIdentifier;
};
struct CERT_CHAIN_PARA {
    DWORD cbSize;
    CERT_USAGE_MATCH RequestedUsage;
};

// The chain's certificates, leaf first (the platform's first simple chain, flattened).
struct CERT_CHAIN_CONTEXT {
    DWORD cbSize;
    DWORD cCertificates;
    PCCERT_CONTEXT *rgpCertificates;
    DWORD dwVerifyError;  // this platform's: OpenSSL's verify result
};

inline constexpr std::uintptr_t CERT_CHAIN_POLICY_SSL = 4;
inline constexpr DWORD AUTHTYPE_SERVER = 2;

struct SSL_EXTRA_CERT_CHAIN_POLICY_PARA {
    DWORD cbSize;
    DWORD dwAuthType;
    DWORD fdwChecks;
    const char16_t *pwszServerName;
};
struct CERT_CHAIN_POLICY_PARA {
    DWORD cbSize;
    DWORD dwFlags;
    void *pvExtraPolicyPara;
};
struct CERT_CHAIN_POLICY_STATUS {
    DWORD cbSize;
    DWORD dwError;
    LONG lChainIndex;
    LONG lElementIndex;
    void *pvExtraPolicyStatus;
};

// Chain-policy errors.
inline constexpr DWORD CERT_E_EXPIRED = 0x800B0101;
inline constexpr DWORD CERT_E_UNTRUSTEDROOT = 0x800B0109;
inline constexpr DWORD CERT_E_CHAINING = 0x800B010A;
inline constexpr DWORD CERT_E_REVOKED = 0x800B010C;
inline constexpr DWORD CERT_E_UNTRUSTEDTESTROOT = 0x800B010D;
inline constexpr DWORD CERT_E_CN_NO_MATCH = 0x800B010F;
inline constexpr DWORD CERT_E_WRONG_USAGE = 0x800B0110;
inline constexpr DWORD TRUST_E_EXPLICIT_DISTRUST = 0x800B0111;
inline constexpr DWORD CERT_E_UNTRUSTEDCA = 0x800B0112;
inline constexpr DWORD TRUST_E_CERT_SIGNATURE = 0x80096004;

// Client-certificate search by the issuers a server accepts.
inline constexpr DWORD CERT_CHAIN_FIND_BY_ISSUER = 1;
struct CERT_CHAIN_FIND_BY_ISSUER_PARA {
    DWORD cbSize;
    const char *pszUsageIdentifier;
    DWORD dwKeySpec;
    DWORD dwAcquirePrivateKeyFlags;
    DWORD cIssuer;
    CERT_NAME_BLOB *rgIssuer;
};
inline constexpr const char *szOID_PKIX_KP_CLIENT_AUTH = "1.3.6.1.5.5.7.3.2";

using CertOpenStore_fn = HCERTSTORE (*)(std::uintptr_t provider, DWORD encoding, std::uintptr_t cryptProvider,
                                        DWORD flags, const void *parameter);
using CertOpenSystemStoreA_fn = HCERTSTORE (*)(std::uintptr_t cryptProvider, const char *name);
using CertCloseStore_fn = BOOL (*)(HCERTSTORE store, DWORD flags);
using CertFreeCertificateContext_fn = BOOL (*)(PCCERT_CONTEXT context);
using CertDuplicateCertificateContext_fn = PCCERT_CONTEXT (*)(PCCERT_CONTEXT context);
using CertEnumCertificatesInStore_fn = PCCERT_CONTEXT (*)(HCERTSTORE store, PCCERT_CONTEXT previous);
using CertFindCertificateInStore_fn = PCCERT_CONTEXT (*)(HCERTSTORE store, DWORD encoding, DWORD flags, DWORD type,
                                                         const void *parameter, PCCERT_CONTEXT previous);
using CertFindChainInStore_fn = PCCERT_CHAIN_CONTEXT (*)(HCERTSTORE store, DWORD encoding, DWORD flags, DWORD type,
                                                         const void *parameter, PCCERT_CHAIN_CONTEXT previous);
using CertGetCertificateChain_fn = BOOL (*)(HCERTCHAINENGINE engine, PCCERT_CONTEXT context, const FILETIME *time,
                                            HCERTSTORE additional, const CERT_CHAIN_PARA *parameter, DWORD flags,
                                            void *reserved, PCCERT_CHAIN_CONTEXT *chain);
using CertVerifyCertificateChainPolicy_fn = BOOL (*)(std::uintptr_t policy, PCCERT_CHAIN_CONTEXT chain,
                                                     const CERT_CHAIN_POLICY_PARA *parameter,
                                                     CERT_CHAIN_POLICY_STATUS *status);
using CertFreeCertificateChain_fn = void (*)(PCCERT_CHAIN_CONTEXT chain);
using CertCreateCertificateChainEngine_fn = BOOL (*)(const CERT_CHAIN_ENGINE_CONFIG *config,
                                                     HCERTCHAINENGINE *engine);
using CertFreeCertificateChainEngine_fn = void (*)(HCERTCHAINENGINE engine);
using CertGetNameStringA_fn = DWORD (*)(PCCERT_CONTEXT context, DWORD type, DWORD flags, void *typeParameter,
                                        char *name, DWORD size);
using CertNameToStrA_fn = DWORD (*)(DWORD encoding, const CERT_NAME_BLOB *name, DWORD type, char *text, DWORD size);
using CertGetCertificateContextProperty_fn = BOOL (*)(PCCERT_CONTEXT context, DWORD property, void *data,
                                                      DWORD *size);
using PFXIsPFXBlob_fn = BOOL (*)(const CRYPT_DATA_BLOB *blob);
using PFXImportCertStore_fn = HCERTSTORE (*)(const CRYPT_DATA_BLOB *blob, const char16_t *password, DWORD flags);
