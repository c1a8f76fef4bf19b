// The handshake loop: tokens out, server flights in, until the provider reports the context complete.
// Bytes behind the server's last handshake record stay in the ciphertext buffer for the first receive.
#include <cstring>

#include "core/error/last_error.h"
#include "core/net/socket_api.h"
#include "core/secure/secure_channel.h"
#include "core/secure/security_library.h"

namespace qs {
namespace {

// Sequence and replay detection, confidentiality, provider-allocated buffers, extended errors, streams.
constexpr std::uint32_t kContextRequirements = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                               ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                               ISC_REQ_EXTENDED_ERROR | ISC_REQ_STREAM;
static_assert(kContextRequirements == 0xC11C);

// Waits for `events`: false with the error stored (10060 when the time ran out).
bool WaitFor(const SecureTransport &link, std::uint32_t events)
{
    const int ready = PumpingWait(link.socket, events, WaitLimit(link.timeout), link.check);
    if (ready == 0)
        SetErrorCode(qsErrorOperationTimeout);
    return ready > 0;
}

bool Continuing(SECURITY_STATUS status)
{
    return status == SEC_I_CONTINUE_NEEDED || status == SEC_I_INCOMPLETE_CREDENTIALS ||
           status == SEC_E_INCOMPLETE_MESSAGE;
}

}  // namespace

bool SecureChannel::SendAll(const SecureTransport &link, const char *data, std::size_t size)
{
    while (size > 0) {
        if (!WaitFor(link, kSocketWritable))
            return false;
        const int sent = sock::send(link.socket, data, static_cast<int>(size), 0);
        if (sent < 0) {
            if (sock::WSAGetLastError() == ws::WSAEWOULDBLOCK)
                continue;
            SetErrorFromNetwork();
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool SecureChannel::SendToken(const SecureTransport &link, SecBuffer &token)
{
    const bool sent = token.cbBuffer > 0 && SendAll(link, static_cast<const char *>(token.pvBuffer), token.cbBuffer);
    Security().sspi.FreeContextBuffer(token.pvBuffer);
    token.pvBuffer = nullptr;
    if (!sent && token.cbBuffer == 0)
        SetErrorCode(qsErrorSecurityContext);
    return sent;
}

// Appends what the socket has to the ciphertext buffer, waiting for it unless `wait` is false. False
// with the error stored, or without one when the peer closed (peerGone_).
bool SecureChannel::ReadMore(const SecureTransport &link, bool wait)
{
    if (cipherCount_ == kSecureBufferBytes) {
        // A record never needs the whole buffer: the peer sends something that is not TLS.
        SetErrorCode(qsErrorSecurityDecryption);
        return false;
    }
    if (wait && !WaitFor(link, kSocketReadable))
        return false;
    const int got = sock::recv(link.socket, cipher_.get() + cipherCount_,
                               static_cast<int>(kSecureBufferBytes - cipherCount_), 0);
    if (got < 0) {
        if (SetErrorFromNetwork() == 0)
            SetErrorCode(qsErrorOperationWouldBlock);
        return false;
    }
    if (got == 0) {
        peerGone_ = true;
        return false;
    }
    cipherCount_ += static_cast<std::size_t>(got);
    return true;
}

// Keeps the bytes the provider did not take (at the end of the buffer) at its start.
bool SecureChannel::TakeExtra(const SecBuffer *extra)
{
    if (extra == nullptr || extra->BufferType != SECBUFFER_EXTRA || extra->cbBuffer == 0 ||
        extra->cbBuffer > cipherCount_) {
        cipherCount_ = 0;
        extraPending_ = false;
        return false;
    }
    std::memmove(cipher_.get(), cipher_.get() + cipherCount_ - extra->cbBuffer, extra->cbBuffer);
    cipherCount_ = extra->cbBuffer;
    extraPending_ = true;
    return true;
}

bool SecureChannel::Handshake(const SecureTransport &link, const char *host)
{
    auto self = shared_from_this();
    if (!SecureInitialize())
        return false;
    if (host == nullptr || *host == '\0') {
        SetErrorCode(qsErrorInvalidHostName);
        return false;
    }
    if (!haveCredentials_) {
        SetErrorCode(qsErrorSecurityCredentials);
        return false;
    }
    host_ = host;
    return RunHandshake(link, true);
}

// `first`: a new context; otherwise the established one goes on (the server renegotiates or sent a
// post-handshake message that wants an answer), starting with the bytes already buffered.
bool SecureChannel::RunHandshake(const SecureTransport &link, bool first)
{
    const SecurityLibrary &lib = Security();
    std::uint32_t attributes = 0;
    if (first) {
        if (haveContext_)
            lib.sspi.DeleteSecurityContext(&context_);
        haveContext_ = established_ = false;
        cipherCount_ = plainCount_ = unsentCount_ = 0;
        extraPending_ = closeNotify_ = peerGone_ = verified_ = false;
        SecBuffer token{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &token};
        status_ = lib.sspi.InitializeSecurityContextA(&credentials_, nullptr, host_.c_str(), kContextRequirements, 0,
                                                      SECURITY_NATIVE_DREP, nullptr, 0, &context_, &outDesc,
                                                      &attributes, nullptr);
        haveContext_ = !SecFailed(status_);
        if (status_ != SEC_I_CONTINUE_NEEDED) {
            if (token.pvBuffer != nullptr)
                lib.sspi.FreeContextBuffer(token.pvBuffer);
            SetErrorCode(qsErrorSecurityContext);
            return false;
        }
        if (!SendToken(link, token))
            return false;
    }
    status_ = SEC_I_CONTINUE_NEEDED;
    // Going on, the provider speaks first: its answer to the server may be what the server waits for.
    bool mayRead = first;
    int credentialRounds = 0;
    while (Continuing(status_)) {
        if ((cipherCount_ == 0 || status_ == SEC_E_INCOMPLETE_MESSAGE) && mayRead && !ReadMore(link, true)) {
            if (peerGone_)
                SetErrorCode(qsErrorSecurityContext);
            return false;
        }
        mayRead = true;
        SecBuffer in[2] = {{static_cast<std::uint32_t>(cipherCount_), SECBUFFER_TOKEN, cipher_.get()},
                           {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
        SecBuffer token{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &token};
        status_ = lib.sspi.InitializeSecurityContextA(&credentials_, &context_, host_.c_str(), kContextRequirements,
                                                      0, SECURITY_NATIVE_DREP, &inDesc, 0, nullptr, &outDesc,
                                                      &attributes, nullptr);
        const bool tell = status_ == SEC_E_OK || status_ == SEC_I_CONTINUE_NEEDED ||
                          (SecFailed(status_) && (attributes & ISC_RET_EXTENDED_ERROR) != 0);
        if (token.pvBuffer != nullptr && token.cbBuffer > 0 && tell) {
            if (!SendToken(link, token) && !SecFailed(status_))
                return false;
        } else if (token.pvBuffer != nullptr) {
            lib.sspi.FreeContextBuffer(token.pvBuffer);
        }
        if (status_ == SEC_E_INCOMPLETE_MESSAGE)
            continue;
        if (status_ == SEC_E_OK || status_ == SEC_I_CONTINUE_NEEDED) {
            TakeExtra(&in[1]);
            continue;
        }
        if (status_ == SEC_I_INCOMPLETE_CREDENTIALS) {
            // Asked once per handshake by the provider; a second time would loop without reading.
            if (++credentialRounds > 1)
                break;
            TakeExtra(&in[1]);
            SelectClientCertificate();
            mayRead = false;
        }
    }
    if (status_ != SEC_E_OK ||
        SecFailed(lib.sspi.QueryContextAttributesA(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_)) ||
        sizes_.cbMaximumMessage == 0 ||
        std::size_t{sizes_.cbHeader} + sizes_.cbMaximumMessage + sizes_.cbTrailer > kSecureRecordBytes) {
        SetErrorCode(qsErrorSecurityContext);
        return false;
    }
    SecPkgContext_ConnectionInfo info{};
    if (!SecFailed(lib.sspi.QueryContextAttributesA(&context_, SECPKG_ATTR_CONNECTION_INFO, &info)))
        protocolVersion_ = info.dwProtocol == SP_PROT_TLS1_3_CLIENT ? 0x0304 : 0x0303;
    established_ = true;
    return true;
}

}  // namespace qs
