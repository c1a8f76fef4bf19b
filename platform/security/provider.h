// Internal to the provider module: credentials and contexts behind the handles, over OpenSSL on memory
// BIOs. The caller moves every byte; the provider only turns records into tokens and plaintext.
#pragma once
#include <openssl/ssl.h>

#include <cstddef>
#include <vector>

#include "platform/security/sspi.h"
#include "platform/security/wincrypt.h"

namespace qssec {

// Bounds of one record as the stream sizes report them: the largest header (5 bytes and an explicit
// CBC IV), the largest trailer (MAC, padding, and room for a key-update record OpenSSL may put first).
inline constexpr std::uint32_t kStreamHeader = kTlsRecordHeader + 16;
inline constexpr std::uint32_t kStreamTrailer = 48 + 256 + 64;
inline constexpr std::uint32_t kMaximumMessage = 16384;

struct Credentials {
    SSL_CTX *ctx = nullptr;
    PCCERT_CONTEXT clientCertificate = nullptr;  // with its private key, or null
};

struct Context {
    SSL *ssl = nullptr;
    BIO *in = nullptr;   // records handed in by the caller
    BIO *out = nullptr;  // records to hand out
    Credentials *credentials = nullptr;
    bool askedForCertificate = false;  // incomplete credentials reported once
    bool shutdownRequested = false;
    // The first handshake finished: later handshake messages (renegotiation, key updates) come in
    // records that DecryptMessage takes, and InitializeSecurityContext only hands out the answers.
    bool established = false;
    std::vector<CERT_NAME_BLOB> issuers;
    unsigned char plain[kMaximumMessage];
};

// The length of the complete record at the front of `data`: 0 when it is not complete yet, -1 when the
// header is not a TLS record header or announces more than a record may hold.
long CompleteRecord(const unsigned char *data, std::size_t size);

// An IPv4 or IPv6 address literal (never sent as a server name, checked against address entries).
bool IsAddressLiteral(const char *text);
// The client-certificate hook every credentials' OpenSSL context carries.
int ClientCertificate(SSL *ssl, X509 **certificate, EVP_PKEY **key);

template <class T>
T *FromHandle(const SecHandle *handle)
{
    return handle != nullptr ? reinterpret_cast<T *>(handle->dwLower) : nullptr;
}

// Hands out what OpenSSL wrote as one token the caller frees with FreeContextBuffer; false when out of
// memory. An empty output leaves the buffer empty.
bool TakeToken(Context &context, SecBuffer *token);

SECURITY_STATUS AcquireCredentials(const char *principal, const char *package, std::uint32_t use, void *logonId,
                                   void *authData, void *getKeyFn, void *getKeyArgument, CredHandle *credential,
                                   TimeStamp *expiry);
SECURITY_STATUS FreeCredentials(CredHandle *credential);
SECURITY_STATUS InitializeContext(CredHandle *credential, CtxtHandle *context, const char *target,
                                  std::uint32_t requirements, std::uint32_t reserved1, std::uint32_t dataRep,
                                  SecBufferDesc *input, std::uint32_t reserved2, CtxtHandle *newContext,
                                  SecBufferDesc *output, std::uint32_t *attributes, TimeStamp *expiry);
SECURITY_STATUS DeleteContext(CtxtHandle *context);
SECURITY_STATUS ApplyControl(CtxtHandle *context, SecBufferDesc *input);
SECURITY_STATUS QueryAttributes(CtxtHandle *context, std::uint32_t attribute, void *buffer);
SECURITY_STATUS EncryptRecord(CtxtHandle *context, std::uint32_t quality, SecBufferDesc *message,
                              std::uint32_t sequence);
SECURITY_STATUS DecryptRecord(CtxtHandle *context, SecBufferDesc *message, std::uint32_t sequence,
                              std::uint32_t *quality);

}  // namespace qssec
