/*
 * A client TLS channel over the platform's SSPI security provider. Create checks that the security
 * library is initialized, allocates the four fixed buffers and loads the default settings.
 * CopyOptions replaces those settings from a caller's record. Connect acquires credentials, runs
 * the handshake and checks the server's certificate, and CertificateStatus maps the check's policy
 * error to a status. Shutdown sends the close token, and ReleaseContext frees the certificate
 * store, context and credentials. Connect and Shutdown call shared_from_this, so the object must
 * be owned by a shared_ptr, which Create provides.
 */
#include "core/secure/secure_channel.h"

#include <cstring>
#include <new>

#include "core/error/last_error.h"
#include "core/secure/security_library.h"

namespace qs {
namespace {

std::string Text(const char *text) { return text != nullptr ? text : ""; }

}  // namespace

std::shared_ptr<SecureChannel> SecureChannel::Create()
{
    if (!SecureInitialize())
        return nullptr;
    // Allocation failures give null pointers rather than exceptions; a null channel, or any
    // missing buffer, is reported below as out of memory.
    std::shared_ptr<SecureChannel> channel(new (std::nothrow) SecureChannel());
    if (channel != nullptr) {
        channel->cipher_.reset(new (std::nothrow) char[kSecureBufferBytes]);
        channel->plain_.reset(new (std::nothrow) char[kSecureBufferBytes]);
        channel->record_.reset(new (std::nothrow) char[kSecureRecordBytes]);
        channel->unsent_.reset(new (std::nothrow) char[kSecureUnsentBytes]);
    }
    if (channel == nullptr || !channel->cipher_ || !channel->plain_ || !channel->record_ || !channel->unsent_) {
        SetErrorCode(qsErrorOutOfMemory);
        return nullptr;
    }
    // The default settings: kProtocolDefaultTls, kStoreCurrentUser and empty texts.
    channel->CopyOptions(nullptr);
    return channel;
}

SecureChannel::~SecureChannel() { ReleaseContext(); }

bool SecureChannel::CopyOptions(const SecurityOptions *options)
{
    // A record whose size field differs from this layout is refused before any field is read.
    if (options != nullptr && options->size != sizeof(SecurityOptions)) {
        SetErrorCode(qsErrorInvalidParameter);
        return false;
    }
    // 0 for protocols means the default set, and a nonzero value is taken as given.
    const std::uint32_t protocols =
        options != nullptr && options->protocols != 0 ? options->protocols : kProtocolDefaultTls;
    // Only the TLS bit leads anywhere: SSL 2, SSL 3 and PCT are broken and never offered.
    if ((protocols & qsProtocolTLS1) == 0) {
        SetErrorCode(qsErrorProtocolNotSupported);
        return false;
    }
    protocols_ = protocols;
    // 0 for the store flags means the current user's store.
    storeFlags_ = options != nullptr && options->storeFlags != 0 ? options->storeFlags : kStoreCurrentUser;
    password_ = Text(options != nullptr ? options->pfxPassword : nullptr);
    storeName_ = Text(options != nullptr ? options->storeName : nullptr);
    certificateName_ = Text(options != nullptr ? options->certificateName : nullptr);
    return true;
}

bool SecureChannel::SetTrustFile(const char *pemPath)
{
    // A null path is stored as empty; this always succeeds.
    trustFile_ = Text(pemPath);
    return true;
}

bool SecureChannel::Connect(const SecureTransport &link, const char *host)
{
    // Keeps the object alive until Connect returns, even if its other owners release it during the
    // handshake.
    auto self = shared_from_this();
    if (!AcquireCredentials() || !Handshake(link, host))
        return false;
    // A certificate that fails validation leaves the connection up; its status tells the caller.
    return VerifyServer() || GetErrorCode() == MakeErrorCode(qsErrorSecurityCertificate);
}

std::uint32_t SecureChannel::CertificateStatus() const
{
    if (!verified_)
        return qsCertificateNone;
    // policyError_ holds the chain policy check's error, and any code not listed below maps to
    // invalid.
    switch (policyError_) {
    case 0:
        return qsCertificateValid;
    case CERT_E_EXPIRED:
        return qsCertificateExpired;
    case CERT_E_REVOKED:
        return qsCertificateRevoked;
    case CERT_E_CN_NO_MATCH:
        return qsCertificateNoMatch;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_UNTRUSTEDTESTROOT:
    case TRUST_E_EXPLICIT_DISTRUST:
    case CERT_E_UNTRUSTEDCA:
        return qsCertificateUntrusted;
    default:
        return qsCertificateInvalid;
    }
}

void SecureChannel::ReleaseContext()
{
    const SecurityLibrary &lib = Security();
    // Each handle is freed only when held and then marked gone, so a second call, such as the
    // destructor's after Shutdown, does nothing.
    if (store_ != nullptr)
        lib.CertCloseStore(store_, 0);
    store_ = nullptr;
    if (haveContext_)
        lib.sspi.DeleteSecurityContext(&context_);
    haveContext_ = false;
    if (haveCredentials_)
        lib.sspi.FreeCredentialsHandle(&credentials_);
    haveCredentials_ = false;
    established_ = false;
}

bool SecureChannel::Shutdown(const SecureTransport &link)
{
    auto self = shared_from_this();
    const SecurityLibrary &lib = Security();
    bool ok = true;
    // The close token is sent only on an established channel whose peer has not already closed.
    if (established_ && !peerGone_) {
        // A failed flush clears ok, and the short-circuit below then skips the shutdown token
        // altogether.
        if (unsentCount_ > 0 && Flush(link) < 0)
            ok = false;
        // Applying SCHANNEL_SHUTDOWN to the context makes the next InitializeSecurityContextA call
        // produce the close token in `token`.
        std::uint32_t control = SCHANNEL_SHUTDOWN;
        SecBuffer in{sizeof control, SECBUFFER_TOKEN, &control};
        SecBufferDesc inDesc{SECBUFFER_VERSION, 1, &in};
        SecBuffer token{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &token};
        std::uint32_t attributes = 0;
        ok = ok && !SecFailed(status_ = lib.sspi.ApplyControlToken(&context_, &inDesc));
        ok = ok && !SecFailed(status_ = lib.sspi.InitializeSecurityContextA(
                                  &credentials_, &context_, host_.c_str(), 0xC11C, 0, SECURITY_NATIVE_DREP, nullptr, 0,
                                  nullptr, &outDesc, &attributes, nullptr));
        // A token that is not sent is freed here.
        if (ok && token.cbBuffer > 0)
            ok = SendToken(link, token);
        else if (token.pvBuffer != nullptr)
            lib.sspi.FreeContextBuffer(token.pvBuffer);
    }
    // The context is released whether or not the close token went out.
    ReleaseContext();
    return ok;
}

}  // namespace qs
