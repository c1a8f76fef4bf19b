// Application records in stream mode. Encryption writes the record in place over the caller's
// header, data and trailer buffers (contiguous, as the stream sizes lay them out); decryption takes one
// complete record from the front of the data buffer, puts its plaintext in place and reports the bytes
// behind it as extra data.
#include <cstring>

#include "platform/security/provider.h"

namespace qssec {
namespace {

SecBuffer *Buffer(SecBufferDesc *message, std::uint32_t index)
{
    return message != nullptr && message->pBuffers != nullptr && index < message->cBuffers ? &message->pBuffers[index]
                                                                                           : nullptr;
}

}  // namespace

SECURITY_STATUS EncryptRecord(CtxtHandle *contextHandle, std::uint32_t quality, SecBufferDesc *message,
                              std::uint32_t sequence)
{
    Context *context = FromHandle<Context>(contextHandle);
    if (context == nullptr)
        return SEC_E_INVALID_HANDLE;
    SecBuffer *header = Buffer(message, 0), *data = Buffer(message, 1), *trailer = Buffer(message, 2);
    if (header == nullptr || data == nullptr || trailer == nullptr || header->BufferType != SECBUFFER_STREAM_HEADER ||
        data->BufferType != SECBUFFER_DATA || trailer->BufferType != SECBUFFER_STREAM_TRAILER)
        return SEC_E_INVALID_TOKEN;
    auto *start = static_cast<unsigned char *>(header->pvBuffer);
    if (start == nullptr || data->pvBuffer != start + header->cbBuffer ||
        trailer->pvBuffer != static_cast<unsigned char *>(data->pvBuffer) + data->cbBuffer)
        return SEC_E_INVALID_TOKEN;
    if (data->cbBuffer == 0 || data->cbBuffer > kMaximumMessage)
        return SEC_E_BUFFER_TOO_SMALL;
    // A renegotiation under way: the caller decrypts what the server sends until it is done.
    if (!SSL_is_init_finished(context->ssl))
        return SEC_I_RENEGOTIATE;
    const std::size_t room = std::size_t{header->cbBuffer} + data->cbBuffer + trailer->cbBuffer;
    if (SSL_write(context->ssl, data->pvBuffer, static_cast<int>(data->cbBuffer)) != static_cast<int>(data->cbBuffer))
        return SEC_E_ENCRYPT_FAILURE;
    const int pending = BIO_pending(context->out);
    if (pending < static_cast<int>(kTlsRecordHeader + data->cbBuffer) || static_cast<std::size_t>(pending) > room) {
        // Already sealed, so the stream cannot go on.
        (void)BIO_reset(context->out);
        return SEC_E_ENCRYPT_FAILURE;
    }
    BIO_read(context->out, start, pending);
    const std::uint32_t plain = data->cbBuffer;
    header->cbBuffer = kTlsRecordHeader;
    data->pvBuffer = start + kTlsRecordHeader;
    data->cbBuffer = plain;
    trailer->pvBuffer = start + kTlsRecordHeader + plain;
    trailer->cbBuffer = static_cast<std::uint32_t>(pending) - kTlsRecordHeader - plain;
    return SEC_E_OK;
}

SECURITY_STATUS DecryptRecord(CtxtHandle *contextHandle, SecBufferDesc *message, std::uint32_t sequence,
                              std::uint32_t *quality)
{
    Context *context = FromHandle<Context>(contextHandle);
    if (context == nullptr)
        return SEC_E_INVALID_HANDLE;
    SecBuffer *data = Buffer(message, 0);
    if (data == nullptr || data->BufferType != SECBUFFER_DATA || message->cBuffers < 4 ||
        (data->pvBuffer == nullptr && data->cbBuffer != 0))
        return SEC_E_INVALID_TOKEN;
    auto *bytes = static_cast<unsigned char *>(data->pvBuffer);
    const std::size_t size = data->cbBuffer;
    const long record = CompleteRecord(bytes, size);
    if (record < 0)
        return SEC_E_DECRYPT_FAILURE;
    if (record == 0) {
        SecBuffer *missing = Buffer(message, 1);
        missing->BufferType = SECBUFFER_MISSING;
        missing->cbBuffer = 0;
        return SEC_E_INCOMPLETE_MESSAGE;
    }
    BIO_write(context->in, bytes, static_cast<int>(record));
    const int read = SSL_read(context->ssl, context->plain, sizeof context->plain);
    SECURITY_STATUS status = SEC_E_OK;
    int plain = 0;
    if (read > 0) {
        plain = read;
    } else {
        switch (SSL_get_error(context->ssl, read)) {
        case SSL_ERROR_WANT_READ:  // a record without data: a session ticket, a key update
            break;
        case SSL_ERROR_ZERO_RETURN:
            status = SEC_I_CONTEXT_EXPIRED;
            break;
        default:
            return SEC_E_DECRYPT_FAILURE;
        }
    }
    // The plaintext is never longer than the record body it came from.
    std::memcpy(bytes + kTlsRecordHeader, context->plain, static_cast<std::size_t>(plain));
    message->pBuffers[0] = SecBuffer{kTlsRecordHeader, SECBUFFER_STREAM_HEADER, bytes};
    message->pBuffers[1] = SecBuffer{static_cast<std::uint32_t>(plain), SECBUFFER_DATA, bytes + kTlsRecordHeader};
    message->pBuffers[2] = SecBuffer{0, SECBUFFER_STREAM_TRAILER, nullptr};
    message->pBuffers[3] = SecBuffer{0, SECBUFFER_EMPTY, nullptr};
    if (static_cast<std::size_t>(record) < size)
        message->pBuffers[3] = SecBuffer{static_cast<std::uint32_t>(size - static_cast<std::size_t>(record)),
                                         SECBUFFER_EXTRA, bytes + record};
    // OpenSSL answered the server (a renegotiation): the caller runs the handshake to hand that out.
    if (status == SEC_E_OK && BIO_pending(context->out) > 0)
        status = SEC_I_RENEGOTIATE;
    return status;
}

}  // namespace qssec
