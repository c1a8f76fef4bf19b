// Certificate stores: memory stores, PEM files (a bundle the caller names, or a named system store),
// PKCS#12 files, enumeration and lookup.
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/base/utf.h"
#include "platform/security/cert_context.h"
#include "platform/security/certificate_store.h"

namespace qssec {
namespace {

// Folder for local-machine stores; SystemStorePath appends the store name and ".pem", so a store
// named TRUST opens /etc/quillstream/certs/TRUST.pem.
constexpr const char *kLocalMachineStores = "/etc/quillstream/certs/";
// Far above any trust bundle; a larger file is not read.
constexpr off_t kMaxPemBytes = 16 << 20;

// The file behind a named system store; empty when there is none to look at.
std::string SystemStorePath(const char *name, DWORD location)
{
    // A null or empty name falls back to the store named MY, which then takes the per-user or
    // machine path below like any other name.
    if (name == nullptr || *name == '\0')
        name = "MY";
    // A name holding a slash is taken as the PEM bundle's own path, unchanged and whatever the
    // location.
    if (std::strchr(name, '/') != nullptr)
        return name;
    // ROOT and CA match in any case, since SameText uses strcasecmp, and both map to the one trust
    // bundle: the file named by OpenSSL's certificate-file environment variable when it is set and
    // non-empty, else OpenSSL's default file.
    if (SameText(name, "ROOT") || SameText(name, "CA")) {
        const char *file = std::getenv(X509_get_default_cert_file_env());
        return file != nullptr && *file != '\0' ? file : X509_get_default_cert_file();
    }
    std::string folder;
    // Only the exact local-machine value picks the machine folder; a location with both bits set
    // (0x30000) or with neither falls through to the per-user folders.
    if (location == CERT_SYSTEM_STORE_LOCAL_MACHINE) {
        folder = kLocalMachineStores;
    } else if (const char *config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
        // Example: XDG_CONFIG_HOME=/home/u/.cfg and name TRUST give
        // /home/u/.cfg/quillstream/certs/TRUST.pem.
        folder = std::string(config) + "/quillstream/certs/";
    } else if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folder = std::string(home) + "/.config/quillstream/certs/";
    } else {
        // With neither XDG_CONFIG_HOME nor HOME set there is no user folder, and the empty path
        // makes CertOpenStore return null.
        return {};
    }
    return folder + name + ".pem";
}

// True only for an existing regular file; an empty path is rejected before stat, and directories
// or devices count as absent.
bool RegularFile(const std::string &path)
{
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Wraps one certificate, with its key and alias (either may be null), in a new context, points the
// context back at its store and appends it, so enumeration follows load order; false leaves the
// store unchanged.
bool AddCertificate(CertStore &store, X509 *certificate, EVP_PKEY *key, const char *friendlyName)
{
    CERT_CONTEXT *context = NewCertContext(certificate, key, friendlyName);
    if (context == nullptr)
        return false;
    context->hCertStore = &store;
    store.certificates.push_back(context);
    return true;
}

// The store is released with FreeStore; null means allocation or loading failed.
CertStore *OpenPemStore(const std::string &path, bool mustExist)
{
    auto *store = new (std::nothrow) CertStore();
    if (store == nullptr)
        return nullptr;
    // A missing file gives an empty store unless mustExist is set; with mustExist the load below
    // fails and the store is dropped.
    if (!RegularFile(path) && !mustExist)
        return store;
    if (!LoadPemFile(*store, path.c_str())) {
        // Contexts added before the failing certificate are released along with the store.
        FreeStore(store);
        return nullptr;
    }
    return store;
}

}  // namespace

bool SameText(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

bool LoadPemFile(CertStore &store, const char *path)
{
    struct stat info {};
    // The size cap is strict: a file of exactly 16 << 20 = 16,777,216 bytes is read, one byte more
    // is not.
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxPemBytes)
        return false;
    BIO *file = BIO_new_file(path, "r");
    if (file == nullptr)
        return false;
    // Every PEM item is read into one stack before the file is closed; a parse failure returns
    // false with the store untouched.
    STACK_OF(X509_INFO) *items = PEM_X509_INFO_read_bio(file, nullptr, nullptr, nullptr);
    BIO_free(file);
    if (items == nullptr)
        return false;
    bool ok = true;
    // Stops at the first certificate that cannot be added; items with no certificate, such as a
    // lone key, are skipped.
    for (int i = 0; ok && i < sk_X509_INFO_num(items); ++i) {
        X509 *certificate = sk_X509_INFO_value(items, i)->x509;
        if (certificate == nullptr)
            continue;
        EVP_PKEY *key = nullptr;
        // Each certificate searches every item, not just its own, for a decrypted private key
        // matching its public key; the first match wins, and with none the certificate is stored
        // without a key.
        for (int k = 0; key == nullptr && k < sk_X509_INFO_num(items); ++k) {
            X509_PKEY *candidate = sk_X509_INFO_value(items, k)->x_pkey;
            if (candidate != nullptr && candidate->dec_pkey != nullptr &&
                X509_check_private_key(certificate, candidate->dec_pkey) == 1)
                key = candidate->dec_pkey;
        }
        const unsigned char *alias = X509_alias_get0(certificate, nullptr);
        ok = AddCertificate(store, certificate, key, reinterpret_cast<const char *>(alias));
    }
    // The stack and all its items are freed on success and failure alike.
    sk_X509_INFO_pop_free(items, X509_INFO_free);
    return ok;
}

// Null is ignored, so failure paths may pass a store that was never made.
void FreeStore(CertStore *store)
{
    if (store == nullptr)
        return;
    // Drops the store's reference to each context before deleting the store.
    for (PCCERT_CONTEXT certificate : store->certificates)
        FreeCertContext(certificate);
    delete store;
}

}  // namespace qssec

using qssec::CertStore;

// Encoding and cryptProvider are not used; an unknown provider yields null.
QS_CRYPT_EXPORT HCERTSTORE CertOpenStore(std::uintptr_t provider, DWORD encoding, std::uintptr_t cryptProvider,
                                         DWORD flags, const void *parameter)
{
    const bool mustExist = (flags & CERT_STORE_OPEN_EXISTING_FLAG) != 0;
    switch (provider) {
    case CERT_STORE_PROV_MEMORY:
        return new (std::nothrow) CertStore();
    case CERT_STORE_PROV_FILENAME_A:
        // mustExist is passed as true here, so the named file has to exist and load; a null
        // parameter gives null.
        return parameter != nullptr ? qssec::OpenPemStore(static_cast<const char *>(parameter), true) : nullptr;
    case CERT_STORE_PROV_SYSTEM_A: {
        // Only the two location bits are kept; no other flag changes the path.
        const DWORD location = flags & (CERT_SYSTEM_STORE_CURRENT_USER | CERT_SYSTEM_STORE_LOCAL_MACHINE);
        const std::string path = qssec::SystemStorePath(static_cast<const char *>(parameter), location);
        // With the open-existing flag a missing file fails here, before any store is allocated;
        // without it OpenPemStore gives an empty store.
        if (path.empty() || (mustExist && !qssec::RegularFile(path)))
            return nullptr;
        return qssec::OpenPemStore(path, mustExist);
    }
    default:
        return nullptr;
    }
}

QS_CRYPT_EXPORT HCERTSTORE CertOpenSystemStoreA(std::uintptr_t cryptProvider, const char *name)
{
    // No open-existing flag is passed, so a missing user store file yields an empty store rather
    // than null.
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, cryptProvider, CERT_SYSTEM_STORE_CURRENT_USER, name);
}

QS_CRYPT_EXPORT BOOL CertCloseStore(HCERTSTORE store, DWORD flags)
{
    // Flags are ignored and the result is TRUE even for a null store.
    qssec::FreeStore(static_cast<CertStore *>(store));
    return TRUE;
}

QS_CRYPT_EXPORT BOOL CertFreeCertificateContext(PCCERT_CONTEXT context)
{
    qssec::FreeCertContext(context);
    return TRUE;
}

QS_CRYPT_EXPORT PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context)
{
    // The returned context is released with CertFreeCertificateContext.
    return qssec::DuplicateCertContext(context);
}

// The certificate after `previous` (the first when null), which is released.
QS_CRYPT_EXPORT PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE handle, PCCERT_CONTEXT previous)
{
    auto *store = static_cast<CertStore *>(handle);
    if (store == nullptr)
        return nullptr;
    // Matching is by pointer; when previous is not in the store, next ends at size plus one and
    // the result is null, yet previous is still released. Example: three entries, previous is the
    // second, next becomes 2 and a duplicate of the third comes back.
    std::size_t next = 0;
    if (previous != nullptr) {
        while (next < store->certificates.size() && store->certificates[next] != previous)
            ++next;
        ++next;
        qssec::FreeCertContext(previous);
    }
    // A duplicate is returned, so the caller passes it back as previous or frees it.
    return next < store->certificates.size() ? qssec::DuplicateCertContext(store->certificates[next]) : nullptr;
}

// CERT_FIND_ANY, or CERT_FIND_SUBJECT_STR_A: the subject's text contains the given text, ignoring case.
QS_CRYPT_EXPORT PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD encoding, DWORD flags, DWORD type,
                                                          const void *parameter, PCCERT_CONTEXT previous)
{
    // Each step releases the context handed in, so only the returned match stays referenced;
    // passing it as previous continues the search.
    for (PCCERT_CONTEXT certificate = CertEnumCertificatesInStore(store, previous); certificate != nullptr;
         certificate = CertEnumCertificatesInStore(store, certificate)) {
        if (type == CERT_FIND_ANY)
            return certificate;
        // Any other find type, or a null text, skips every certificate and the result is null.
        if (type != CERT_FIND_SUBJECT_STR_A || parameter == nullptr)
            continue;
        char subject[1024];
        // The one-line subject is cut to fit the 1024-byte buffer, terminator included.
        X509_NAME_oneline(X509_get_subject_name(certificate->certificate), subject, sizeof subject);
        if (strcasestr(subject, static_cast<const char *>(parameter)) != nullptr)
            return certificate;
    }
    return nullptr;
}

// CERT_FRIENDLY_NAME_PROP_ID, as UTF-8 text with its terminator.
QS_CRYPT_EXPORT BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD property, void *data,
                                                       DWORD *size)
{
    if (context == nullptr || size == nullptr || property != CERT_FRIENDLY_NAME_PROP_ID ||
        context->friendlyName == nullptr)
        return FALSE;
    // Example: friendly name "web" needs 4 bytes.
    const DWORD needed = static_cast<DWORD>(std::strlen(context->friendlyName) + 1);
    // Null data is a size query: size gets the needed count and the call succeeds.
    if (data == nullptr) {
        *size = needed;
        return TRUE;
    }
    // A buffer that is too small is not written; size reports the need so the caller can retry.
    if (*size < needed) {
        *size = needed;
        return FALSE;
    }
    std::memcpy(data, context->friendlyName, needed);
    *size = needed;
    return TRUE;
}

QS_CRYPT_EXPORT BOOL PFXIsPFXBlob(const CRYPT_DATA_BLOB *blob)
{
    if (blob == nullptr || blob->pbData == nullptr)
        return FALSE;
    const unsigned char *bytes = blob->pbData;
    // d2i advances a local copy of the pointer, leaving the blob as given; the decoded object is
    // freed at once.
    PKCS12 *pfx = d2i_PKCS12(nullptr, &bytes, static_cast<long>(blob->cbData));
    PKCS12_free(pfx);
    return pfx != nullptr ? TRUE : FALSE;
}

// The PKCS#12 file's certificate with its key (and friendly name) first, then the certificates that
// came with it. Null for a wrong password or a damaged file.
QS_CRYPT_EXPORT HCERTSTORE PFXImportCertStore(const CRYPT_DATA_BLOB *blob, const char16_t *password, DWORD flags)
{
    if (blob == nullptr || blob->pbData == nullptr)
        return nullptr;
    const unsigned char *bytes = blob->pbData;
    PKCS12 *pfx = d2i_PKCS12(nullptr, &bytes, static_cast<long>(blob->cbData));
    if (pfx == nullptr)
        return nullptr;
    // A null password is treated as empty; the UTF-16 text is converted to UTF-8 for OpenSSL.
    const std::string secret = qsbase::Utf8FromUtf16(password != nullptr ? password : u"");
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
    STACK_OF(X509) *others = nullptr;
    // A wrong password makes the parse fail, and no store is then allocated.
    const bool parsed = PKCS12_parse(pfx, secret.c_str(), &key, &certificate, &others) == 1;
    PKCS12_free(pfx);
    auto *store = parsed ? new (std::nothrow) CertStore() : nullptr;
    bool ok = store != nullptr;
    // The leaf is added first, with its key and alias, so enumeration returns it before the extra
    // certificates.
    if (ok && certificate != nullptr) {
        const unsigned char *alias = X509_alias_get0(certificate, nullptr);
        ok = qssec::AddCertificate(*store, certificate, key, reinterpret_cast<const char *>(alias));
    }
    for (int i = 0; ok && others != nullptr && i < sk_X509_num(others); ++i)
        ok = qssec::AddCertificate(*store, sk_X509_value(others, i), nullptr, nullptr);
    // The parse outputs are released here on every path.
    EVP_PKEY_free(key);
    X509_free(certificate);
    sk_X509_pop_free(others, X509_free);
    // A failure adding any certificate drops the whole store and the contexts already in it;
    // FreeStore ignores the null store left by a failed parse.
    if (!ok) {
        qssec::FreeStore(store);
        return nullptr;
    }
    return store;
}
