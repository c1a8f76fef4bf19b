// The handshake as a token exchange: each call takes the complete records the caller has, one at a time,
// until OpenSSL finishes or wants more, and hands back what it wrote. Bytes it did not take come back
// as extra data (the start of the next flight, or application data after the server's Finished).
#include <openssl/err.h>
#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/security/provider.h"

namespace qssec {
namespace {

constexpr unsigned char kFirstRecordType = 20;  // change_cipher_spec
constexpr unsigned char kLastRecordType = 24;   // heartbeat
constexpr unsigned char kRecordMajorVersion = 3;

}  // namespace

// OpenSSL asks for the client certificate when the server requested one: the context's current
// credentials give it; without one the first request pauses the handshake (incomplete credentials,
// so the caller may choose one) and a second goes on without a certificate.
int ClientCertificate(SSL *ssl, X509 **certificate, EVP_PKEY **key)
{
    auto *context = static_cast<Context *>(SSL_get_app_data(ssl));
    PCCERT_CONTEXT chosen = context->credentials != nullptr ? context->credentials->clientCertificate : nullptr;
    if (chosen != nullptr) {
        X509_up_ref(chosen->certificate);
        EVP_PKEY_up_ref(chosen->privateKey);
        *certificate = chosen->certificate;
        *key = chosen->privateKey;
        return 1;
    }
    if (!context->askedForCertificate) {
        context->askedForCertificate = true;
        return -1;
    }
    return 0;
}

bool IsAddressLiteral(const char *text)
{
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text, address) == 1 || inet_pton(AF_INET6, text, address) == 1;
}

namespace {

Context *NewContext(Credentials &credentials, const char *target)
{
    auto *context = new (std::nothrow) Context();
    if (context == nullptr)
        return nullptr;
    context->ssl = SSL_new(credentials.ctx);
    context->in = BIO_new(BIO_s_mem());
    context->out = BIO_new(BIO_s_mem());
    if (context->ssl == nullptr || context->in == nullptr || context->out == nullptr) {
        SSL_free(context->ssl);
        BIO_free(context->in);
        BIO_free(context->out);
        delete context;
        return nullptr;
    }
    // An empty input BIO means "wait for more", never end of stream.
    BIO_set_mem_eof_return(context->in, -1);
    BIO_set_mem_eof_return(context->out, -1);
    SSL_set_bio(context->ssl, context->in, context->out);
    SSL_set_app_data(context->ssl, context);
    SSL_set_connect_state(context->ssl);
    context->credentials = &credentials;
    // Server name indication carries host names only, never an address literal.
    if (target != nullptr && *target != '\0' && !IsAddressLiteral(target))
        SSL_set_tlsext_host_name(context->ssl, target);
    return context;
}

SecBuffer *FindBuffer(SecBufferDesc *desc, std::uint32_t type)
{
    if (desc == nullptr || desc->pBuffers == nullptr)
        return nullptr;
    for (std::uint32_t i = 0; i < desc->cBuffers; ++i) {
        if (desc->pBuffers[i].BufferType == type)
            return &desc->pBuffers[i];
    }
    return nullptr;
}

// Reports `left` bytes at the end of the input as extra data in its second buffer.
void ReportExtra(SecBufferDesc *input, std::size_t left)
{
    if (input == nullptr || input->cBuffers < 2 || left == 0)
        return;
    input->pBuffers[1].BufferType = SECBUFFER_EXTRA;
    input->pBuffers[1].cbBuffer = static_cast<std::uint32_t>(left);
}

SECURITY_STATUS HandshakeFailure(SSL *ssl)
{
    const unsigned long error = ERR_peek_last_error();
    ERR_clear_error();
    switch (ERR_GET_REASON(error)) {
    case SSL_R_UNSUPPORTED_PROTOCOL:
    case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
    case SSL_R_NO_PROTOCOLS_AVAILABLE:
    case SSL_R_WRONG_VERSION_NUMBER:
    case SSL_R_NO_SHARED_CIPHER:
    case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
        return SEC_E_ALGORITHM_MISMATCH;
    default:
        return SEC_E_ILLEGAL_MESSAGE;
    }
}

}  // namespace

long CompleteRecord(const unsigned char *data, std::size_t size)
{
    if (size < kTlsRecordHeader)
        return 0;
    if (data[0] < kFirstRecordType || data[0] > kLastRecordType || data[1] != kRecordMajorVersion)
        return -1;
    const std::size_t body = (static_cast<std::size_t>(data[3]) << 8) | data[4];
    if (body > kTlsMaxRecordBody)
        return -1;
    return size >= kTlsRecordHeader + body ? static_cast<long>(kTlsRecordHeader + body) : 0;
}

bool TakeToken(Context &context, SecBuffer *token)
{
    const int pending = BIO_pending(context.out);
    if (token == nullptr || pending <= 0) {
        if (token != nullptr) {
            token->cbBuffer = 0;
            token->pvBuffer = nullptr;
        }
        return true;
    }
    void *bytes = std::malloc(static_cast<std::size_t>(pending));
    if (bytes == nullptr)
        return false;
    const int taken = BIO_read(context.out, bytes, pending);
    token->pvBuffer = bytes;
    token->cbBuffer = static_cast<std::uint32_t>(taken > 0 ? taken : 0);
    return true;
}

SECURITY_STATUS InitializeContext(CredHandle *credential, CtxtHandle *contextHandle, const char *target,
                                  std::uint32_t requirements, std::uint32_t reserved1, std::uint32_t dataRep,
                                  SecBufferDesc *input, std::uint32_t reserved2, CtxtHandle *newContext,
                                  SecBufferDesc *output, std::uint32_t *attributes, TimeStamp *expiry)
{
    auto *credentials = FromHandle<Credentials>(credential);
    Context *context = FromHandle<Context>(contextHandle);
    if (context == nullptr) {
        if (credentials == nullptr || newContext == nullptr)
            return SEC_E_INVALID_HANDLE;
        if (target == nullptr || *target == '\0')
            return SEC_E_TARGET_UNKNOWN;
        context = NewContext(*credentials, target);
        if (context == nullptr)
            return SEC_E_INSUFFICIENT_MEMORY;
        newContext->dwLower = reinterpret_cast<std::uintptr_t>(context);
        newContext->dwUpper = 0;
    } else if (credentials != nullptr) {
        context->credentials = credentials;
    }
    if (attributes != nullptr)
        *attributes = 0;
    SecBuffer *token = FindBuffer(output, SECBUFFER_TOKEN);

    if (context->shutdownRequested) {
        SSL_shutdown(context->ssl);
        return TakeToken(*context, token) ? SEC_E_OK : SEC_E_INSUFFICIENT_MEMORY;
    }
    if (context->established) {
        // Interleaved application data stays for DecryptMessage: all input comes back as extra.
        if (input != nullptr && input->cBuffers > 0 && input->pBuffers[0].BufferType == SECBUFFER_TOKEN)
            ReportExtra(input, input->pBuffers[0].cbBuffer);
        return TakeToken(*context, token) ? SEC_E_OK : SEC_E_INSUFFICIENT_MEMORY;
    }

    const unsigned char *bytes = nullptr;
    std::size_t size = 0;
    if (SecBuffer *in = input != nullptr && input->cBuffers > 0 ? &input->pBuffers[0] : nullptr;
        in != nullptr && in->BufferType == SECBUFFER_TOKEN && in->pvBuffer != nullptr) {
        bytes = static_cast<const unsigned char *>(in->pvBuffer);
        size = in->cbBuffer;
    }
    std::size_t used = 0;
    SECURITY_STATUS status;
    for (;;) {
        const int result = SSL_do_handshake(context->ssl);
        if (result == 1) {
            context->established = true;
            status = SEC_E_OK;
            break;
        }
        const int error = SSL_get_error(context->ssl, result);
        if (error == SSL_ERROR_WANT_X509_LOOKUP) {
            status = SEC_I_INCOMPLETE_CREDENTIALS;
            break;
        }
        if (error != SSL_ERROR_WANT_READ) {
            status = HandshakeFailure(context->ssl);
            // The alert OpenSSL wrote goes to the server when the caller asked for extended errors.
            if ((requirements & ISC_REQ_EXTENDED_ERROR) != 0 && attributes != nullptr)
                *attributes = ISC_RET_EXTENDED_ERROR;
            break;
        }
        const long record = CompleteRecord(bytes + used, size - used);
        if (record < 0) {
            status = SEC_E_ILLEGAL_MESSAGE;
            break;
        }
        if (record == 0) {
            // Nothing taken and nothing to say: the caller must read more first.
            status = used == 0 && BIO_pending(context->out) == 0 ? SEC_E_INCOMPLETE_MESSAGE : SEC_I_CONTINUE_NEEDED;
            break;
        }
        BIO_write(context->in, bytes + used, static_cast<int>(record));
        used += static_cast<std::size_t>(record);
    }
    if (status != SEC_E_INCOMPLETE_MESSAGE)
        ReportExtra(input, size - used);
    if (!TakeToken(*context, token))
        return SEC_E_INSUFFICIENT_MEMORY;
    if (expiry != nullptr)
        *expiry = 0;
    return status;
}

SECURITY_STATUS DeleteContext(CtxtHandle *contextHandle)
{
    Context *context = FromHandle<Context>(contextHandle);
    if (context == nullptr)
        return SEC_E_INVALID_HANDLE;
    SSL_free(context->ssl);  // frees both BIOs
    for (CERT_NAME_BLOB &issuer : context->issuers)
        OPENSSL_free(issuer.pbData);
    delete context;
    contextHandle->dwLower = 0;
    return SEC_E_OK;
}

SECURITY_STATUS ApplyControl(CtxtHandle *contextHandle, SecBufferDesc *input)
{
    Context *context = FromHandle<Context>(contextHandle);
    if (context == nullptr)
        return SEC_E_INVALID_HANDLE;
    const SecBuffer *token = input != nullptr && input->cBuffers > 0 ? &input->pBuffers[0] : nullptr;
    if (token == nullptr || token->pvBuffer == nullptr || token->cbBuffer < sizeof(std::uint32_t))
        return SEC_E_INVALID_TOKEN;
    std::uint32_t control = 0;
    std::memcpy(&control, token->pvBuffer, sizeof control);
    if (control != SCHANNEL_SHUTDOWN)
        return SEC_E_UNSUPPORTED_FUNCTION;
    context->shutdownRequested = true;
    return SEC_E_OK;
}

}  // namespace qssec
