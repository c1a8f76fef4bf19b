// Names of certificates as text.
#include <openssl/x509.h>

#include <cstring>

#include "platform/security/certificate_store.h"

namespace {

// Copies `text` with its terminator into `out` of `size` characters (cut to fit); the characters a full
// copy needs when `out` is null.
DWORD CopyText(const char *text, std::size_t length, char *out, DWORD size)
{
    if (out == nullptr || size == 0)
        return static_cast<DWORD>(length + 1);
    const std::size_t copied = length < size - 1 ? length : size - 1;
    std::memcpy(out, text, copied);
    out[copied] = '\0';
    return static_cast<DWORD>(copied + 1);
}

// The name as RFC 2253 text (most specific part first).
DWORD NameText(const X509_NAME *name, char *out, DWORD size)
{
    BIO *text = BIO_new(BIO_s_mem());
    if (text == nullptr)
        return CopyText("", 0, out, size);
    X509_NAME_print_ex(text, name, 0, XN_FLAG_RFC2253);
    char *bytes = nullptr;
    const long length = BIO_get_mem_data(text, &bytes);
    const DWORD result = CopyText(bytes != nullptr ? bytes : "", length > 0 ? static_cast<std::size_t>(length) : 0,
                                  out, size);
    BIO_free(text);
    return result;
}

}  // namespace

// CERT_NAME_SIMPLE_DISPLAY_TYPE: the subject's (or with CERT_NAME_ISSUER_FLAG the issuer's) common name,
// else its organisational unit or organisation. Characters written with the terminator (1: none found).
QS_CRYPT_EXPORT DWORD CertGetNameStringA(PCCERT_CONTEXT context, DWORD type, DWORD flags, void *typeParameter,
                                         char *name, DWORD size)
{
    if (context == nullptr || type != CERT_NAME_SIMPLE_DISPLAY_TYPE)
        return CopyText("", 0, name, size);
    const X509_NAME *subject = (flags & CERT_NAME_ISSUER_FLAG) != 0 ? X509_get_issuer_name(context->certificate)
                                                                    : X509_get_subject_name(context->certificate);
    for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName}) {
        const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
        if (index < 0)
            continue;
        const ASN1_STRING *value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
        return CopyText(reinterpret_cast<const char *>(ASN1_STRING_get0_data(value)),
                        static_cast<std::size_t>(ASN1_STRING_length(value)), name, size);
    }
    return CopyText("", 0, name, size);
}

// A DER name blob as X.500 text.
QS_CRYPT_EXPORT DWORD CertNameToStrA(DWORD encoding, const CERT_NAME_BLOB *blob, DWORD type, char *text, DWORD size)
{
    if (blob == nullptr || blob->pbData == nullptr)
        return CopyText("", 0, text, size);
    const unsigned char *bytes = blob->pbData;
    X509_NAME *name = d2i_X509_NAME(nullptr, &bytes, static_cast<long>(blob->cbData));
    if (name == nullptr)
        return CopyText("", 0, text, size);
    const DWORD result = NameText(name, text, size);
    X509_NAME_free(name);
    return result;
}
