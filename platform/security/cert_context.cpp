/*
 * Builds certificate contexts from OpenSSL objects: each lives in a heap Holder with its CERT_INFO
 * and an atomic reference count, and the CERT_CONTEXT handed out is the Holder's first member, so
 * DuplicateCertContext and FreeCertContext cast it back. A context keeps its own references to the
 * certificate, the key and any peer chain, plus OpenSSL-allocated DER, name and friendly-name
 * buffers. All of these are released together when the count drops to zero.
 */
#include "platform/security/cert_context.h"

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <new>

namespace qssec {
namespace {

// The public record first, so a PCCERT_CONTEXT converts back to its holder.
struct Holder {
    CERT_CONTEXT context{};
    CERT_INFO info{};
    std::atomic<int> references{1};
};

// The FILETIME of 1970-01-01, in 100-nanosecond ticks since 1601.
constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000LL;
constexpr std::int64_t kFileTimeTicksPerSecond = 10000000LL;

// DER of `name` in a fresh buffer (freed with OPENSSL_free).
CERT_NAME_BLOB NameBlob(const X509_NAME *name)
{
    unsigned char *der = nullptr;
    const int size = i2d_X509_NAME(name, &der);
    return size > 0 ? CERT_NAME_BLOB{static_cast<std::uint32_t>(size), der} : CERT_NAME_BLOB{0, nullptr};
}

FILETIME FileTimeFromAsn1(const ASN1_TIME *time)
{
    struct tm fields {};
    // An absent or unparsable time becomes the zero FILETIME.
    if (time == nullptr || ASN1_TIME_to_tm(time, &fields) != 1)
        return FILETIME{0, 0};
    return FileTimeFromUnix(timegm(&fields));
}

}  // namespace

FILETIME FileTimeFromUnix(std::int64_t seconds)
{
    // For example, 1 second after 1970 gives 10000000 plus the epoch offset, which is then split
    // into its low and high 32-bit words.
    const auto ticks = static_cast<std::uint64_t>(seconds * kFileTimeTicksPerSecond + kUnixEpochAsFileTime);
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

CERT_CONTEXT *NewCertContext(X509 *certificate, EVP_PKEY *key, const char *friendlyName)
{
    auto *holder = new (std::nothrow) Holder();
    if (holder == nullptr)
        return nullptr;
    unsigned char *der = nullptr;
    const int size = i2d_X509(certificate, &der);
    char *name = friendlyName != nullptr ? OPENSSL_strdup(friendlyName) : nullptr;
    // No OpenSSL reference has been taken yet on this path, so there is none to drop here.
    if (size <= 0 || (friendlyName != nullptr && name == nullptr)) {
        OPENSSL_free(der);
        delete holder;
        return nullptr;
    }
    X509_up_ref(certificate);
    if (key != nullptr)
        EVP_PKEY_up_ref(key);
    holder->info.Issuer = NameBlob(X509_get_issuer_name(certificate));
    holder->info.Subject = NameBlob(X509_get_subject_name(certificate));
    holder->info.NotBefore = FileTimeFromAsn1(X509_get0_notBefore(certificate));
    holder->info.NotAfter = FileTimeFromAsn1(X509_get0_notAfter(certificate));
    // The certificate and key references taken above now belong to the context; peerChain starts
    // null and only NewPeerCertContext sets it.
    holder->context = CERT_CONTEXT{X509_ASN_ENCODING, der, static_cast<DWORD>(size), &holder->info, nullptr,
                                   certificate, key, name, nullptr};
    return &holder->context;
}

CERT_CONTEXT *NewPeerCertContext(X509 *certificate, STACK_OF(X509) * sent)
{
    CERT_CONTEXT *context = NewCertContext(certificate, nullptr, nullptr);
    if (context != nullptr && sent != nullptr)
        context->peerChain = X509_chain_up_ref(sent);
    return context;
}

PCCERT_CONTEXT DuplicateCertContext(PCCERT_CONTEXT context)
{
    if (context != nullptr)
        reinterpret_cast<Holder *>(const_cast<CERT_CONTEXT *>(context))->references.fetch_add(1);
    return context;
}

void FreeCertContext(PCCERT_CONTEXT context)
{
    if (context == nullptr)
        return;
    auto *holder = reinterpret_cast<Holder *>(const_cast<CERT_CONTEXT *>(context));
    // fetch_sub returns the count before the decrement, so only the call that takes it from 1 to 0
    // frees everything.
    if (holder->references.fetch_sub(1) != 1)
        return;
    OPENSSL_free(holder->context.pbCertEncoded);
    OPENSSL_free(holder->info.Issuer.pbData);
    OPENSSL_free(holder->info.Subject.pbData);
    OPENSSL_free(holder->context.friendlyName);
    X509_free(holder->context.certificate);
    // sk_X509_pop_free drops the stack's reference on each certificate as well as freeing the
    // stack itself.
    sk_X509_pop_free(holder->context.peerChain, X509_free);
    EVP_PKEY_free(holder->context.privateKey);
    delete holder;
}

}  // namespace qssec
