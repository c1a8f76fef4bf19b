// Application data: sends split into records of at most the maximum message, receives that decrypt
// one record at a time from the ciphertext buffer and hand out the plaintext in the caller's pieces.
#include <algorithm>
#include <cstring>

#include "core/error/last_error.h"
#include "core/net/socket_api.h"
#include "core/secure/secure_channel.h"
#include "core/secure/security_library.h"
#include "core/trace/trace_library.h"

namespace qs {
namespace {

bool Usable(bool established, const void *data, int size)
{
    if (data == nullptr || size < 0) {
        SetErrorCode(qsErrorInvalidParameter);
        return false;
    }
    if (!established) {
        SetErrorCode(qsErrorNotConnected);
        return false;
    }
    return true;
}

}  // namespace

int SecureChannel::Flush(const SecureTransport &link)
{
    auto self = shared_from_this();
    while (unsentCount_ > 0) {
        if (link.asynchronous) {
            const int sent = sock::send(link.socket, unsent_.get(), static_cast<int>(unsentCount_), 0);
            if (sent < 0) {
                if (SetErrorFromNetwork() == 0)
                    SetErrorCode(qsErrorOperationWouldBlock);
                return -1;
            }
            std::memmove(unsent_.get(), unsent_.get() + sent, unsentCount_ - static_cast<std::size_t>(sent));
            unsentCount_ -= static_cast<std::size_t>(sent);
        } else {
            if (!SendAll(link, unsent_.get(), unsentCount_))
                return -1;
            unsentCount_ = 0;
        }
    }
    return 0;
}

int SecureChannel::Send(const SecureTransport &link, const char *data, int size)
{
    auto self = shared_from_this();
    if (!Usable(established_, data, size))
        return -1;
    // What a full socket left of the last record goes first, or nothing new is taken.
    if (unsentCount_ > 0 && Flush(link) < 0)
        return -1;
    const SecurityLibrary &lib = Security();
    int taken = 0;
    while (taken < size) {
        const auto piece = std::min<std::uint32_t>(static_cast<std::uint32_t>(size - taken), sizes_.cbMaximumMessage);
        char *record = record_.get();
        std::memcpy(record + sizes_.cbHeader, data + taken, piece);
        SecBuffer buffers[4] = {{sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record},
                                {piece, SECBUFFER_DATA, record + sizes_.cbHeader},
                                {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record + sizes_.cbHeader + piece},
                                {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
        // While the server renegotiates nothing can be sealed: its records are taken (their data kept
        // for the next receive) until the handshake is done.
        while ((status_ = lib.sspi.EncryptMessage(&context_, 0, &message, 0)) == SEC_I_RENEGOTIATE) {
            if (kSecureBufferBytes - plainCount_ < kTlsMaxRecordBody) {
                SetErrorCode(qsErrorSecurityEncryption);
                return -1;
            }
            if (!DecryptNext(link)) {
                if (peerGone_ || closeNotify_)
                    SetErrorCode(qsErrorConnectionReset);
                return -1;
            }
        }
        if (SecFailed(status_) || status_ != SEC_E_OK) {
            SetErrorCode(qsErrorSecurityEncryption);
            return -1;
        }
        const std::size_t length = std::size_t{buffers[0].cbBuffer} + buffers[1].cbBuffer + buffers[2].cbBuffer;
        taken += static_cast<int>(piece);
        TraceWrite(0, "Encrypted buffer of %ld bytes", static_cast<long>(piece));
        if (!link.asynchronous) {
            if (!SendAll(link, record, length))
                return -1;
            continue;
        }
        // Sealed records belong to the stream: what the socket does not take now is kept, never dropped.
        int sent = sock::send(link.socket, record, static_cast<int>(length), 0);
        if (sent < 0) {
            if (sock::WSAGetLastError() != ws::WSAEWOULDBLOCK) {
                SetErrorFromNetwork();
                return -1;
            }
            sent = 0;
        }
        if (static_cast<std::size_t>(sent) < length) {
            unsentCount_ = length - static_cast<std::size_t>(sent);
            std::memcpy(unsent_.get(), record + sent, unsentCount_);
            break;
        }
    }
    return taken;
}

// One step of the record reader: reads when it needs bytes, decrypts one record, appends its data to
// the plaintext buffer (which has room for a record) and answers the server's handshake messages.
// False with the error stored, or without one when the stream ended (closeNotify_, peerGone_).
bool SecureChannel::DecryptNext(const SecureTransport &link)
{
    const SecurityLibrary &lib = Security();
    const bool needBytes = cipherCount_ == 0 || (status_ == SEC_E_INCOMPLETE_MESSAGE && !extraPending_);
    if (needBytes && !ReadMore(link, !link.asynchronous))
        return false;
    SecBuffer buffers[4] = {{static_cast<std::uint32_t>(cipherCount_), SECBUFFER_DATA, cipher_.get()},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
    status_ = lib.sspi.DecryptMessage(&context_, &message, 0, nullptr);
    if (status_ == SEC_E_INCOMPLETE_MESSAGE) {
        extraPending_ = false;
        return true;
    }
    if (status_ == SEC_I_CONTEXT_EXPIRED) {
        closeNotify_ = true;
        cipherCount_ = 0;
        return false;
    }
    if (status_ != SEC_E_OK && status_ != SEC_I_RENEGOTIATE) {
        SetErrorCode(qsErrorSecurityDecryption);
        return false;
    }
    const SecBuffer *extra = nullptr;
    for (const SecBuffer &piece : buffers) {
        if (piece.BufferType == SECBUFFER_DATA && piece.cbBuffer > 0) {
            std::memcpy(plain_.get() + plainCount_, piece.pvBuffer, piece.cbBuffer);
            plainCount_ += piece.cbBuffer;
        }
        if (piece.BufferType == SECBUFFER_EXTRA)
            extra = &piece;
    }
    TakeExtra(extra);
    // The provider answered the server's handshake message; the answer goes out now and the context
    // goes on with what is buffered (never a fresh handshake on a live session).
    return status_ != SEC_I_RENEGOTIATE || RunHandshake(link, false);
}

int SecureChannel::Receive(const SecureTransport &link, char *buffer, int capacity)
{
    auto self = shared_from_this();
    if (!Usable(established_ || plainCount_ > 0, buffer, capacity))
        return -1;
    // The plaintext buffer is empty whenever another record is decrypted here.
    while (plainCount_ == 0 && !closeNotify_ && !peerGone_) {
        if (!DecryptNext(link) && !closeNotify_ && !peerGone_)
            return -1;
    }
    if (plainCount_ == 0)
        return 0;
    const std::size_t count = std::min(plainCount_, static_cast<std::size_t>(capacity));
    std::memcpy(buffer, plain_.get(), count);
    std::memmove(plain_.get(), plain_.get() + count, plainCount_ - count);
    plainCount_ -= count;
    TraceWrite(0, "Decrypted buffer of %ld bytes", static_cast<long>(count));
    return static_cast<int>(count);
}

}  // namespace qs
