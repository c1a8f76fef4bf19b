// The TLS channel of a protocol session (news, mail), over the platform security provider and the
// certificate library bound by name (core/secure/security_library.h).
//
// How a line protocol library uses it:
//
//   // the session record holds the stream; a plain session never makes a channel
//   struct NewsSession : qs::ClientSession { qs::SecureStream stream; ... };
//
//   // every call that may wait describes the connection (a handler may release the session meanwhile;
//   // the channel keeps itself alive and the check ends the wait)
//   qs::SecureTransport link{s->socket, s->timeout, qs::SessionWaitCheck(library, handle), s->blocking == false};
//
//   // implicit TLS, right after the TCP connect (NNTPS, IMAPS), or STARTTLS after the server's go-ahead:
//   // both are the same call; any plaintext still buffered from before the upgrade is dropped
//   qs::SecurityOptions options{...};        // or null: TLS 1.2 and 1.3, no client certificate
//   if (!s->stream.StartTls(link, host, &options, validate))   // host: the name the caller gave
//       return fail();                       // the error is stored (12102 handshake, 12103 credentials, ...)
//
//   // withhold credentials from a server whose certificate failed (the connection stays up):
//   if (!s->stream.CertificateTrusted()) return fail(qsErrorSecurityCertificate);
//
//   s->stream.WriteWhole(link, "GROUP misc.test\r\n", 17);   // plain or TLS alike, split into records
//   qs::LineReader reader(qs::LineEnd::kCrLf);               // made anew after an upgrade
//   std::string_view line;
//   int got = s->stream.ReadLine(link, reader, &line);       // 1 line, 0 closed, -1 error stored
//   if (got == 0 && s->stream.Truncated()) ...               // closed without close_notify: mid-reply
//                                                            //   this is a truncation, not an end
//   qs::SecurityInfo info{sizeof info};  s->stream.Channel()->GetInfo(&info);
//   s->stream.Close(link);                                   // close_notify, then the caller closes
//
// The channel on its own (SecureChannel below) is the lower layer: Connect, Send, Receive, GetInfo,
// Shutdown, with the receive buffers of fixed size that hold ciphertext beyond one record and plaintext
// beyond the caller's capacity.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/net/socket_wait.h"
#include "core/security/security_records.h"
#include "platform/security/sspi.h"
#include "platform/winsock/ws2.h"

namespace qs {

// Received ciphertext and decrypted plaintext waiting for the caller, each fixed at this size.
inline constexpr std::size_t kSecureBufferBytes = 65536;
// Encrypted bytes a non-blocking send could not hand to the socket yet, kept for the next send.
inline constexpr std::size_t kSecureUnsentBytes = 65536;
// One sealed record: the stream sizes the provider reports must fit in it.
inline constexpr std::size_t kSecureRecordBytes = 32768;
// Session option of the news and mail libraries: no server certificate validation.
inline constexpr std::uint32_t kOptionNoValidation = 0x0800;

// How a channel reaches its connection during one call.
struct SecureTransport {
    ws::SOCKET socket = ws::INVALID_SOCKET;
    std::int32_t timeout = 0;  // seconds a wait may take; 0: no limit
    WaitCheck check;           // asked between wait rounds (the session's lookup and cancel)
    // Socket notifications drive the session: sends and receives do not wait (a full socket keeps the
    // rest of a record for the next send; an empty one fails with 10035). The handshake always waits.
    bool asynchronous = false;
};

class SecureChannel : public std::enable_shared_from_this<SecureChannel> {
  public:
    // Null with qsErrorOutOfMemory, or qsErrorSecurityNotInitialized when the layer is unavailable.
    static std::shared_ptr<SecureChannel> Create();
    ~SecureChannel();
    SecureChannel(const SecureChannel &) = delete;
    SecureChannel &operator=(const SecureChannel &) = delete;

    // Keeps a private copy of `options` (null: the defaults). Protocols 0 mean SSL3 + TLS1; the TLS bit
    // means TLS 1.2 and 1.3, SSL 2, SSL 3 and PCT are never enabled, and a set without TLS fails with
    // qsErrorProtocolNotSupported. qsErrorInvalidParameter for a record of another size.
    bool CopyOptions(const SecurityOptions *options);
    // Server validation (on by default) and, when given, a PEM bundle whose certificates are the only
    // trusted roots (instead of the system trust store).
    void SetValidation(bool validate) { validate_ = validate; }
    bool SetTrustFile(const char *pemPath);

    // Credentials (with the client certificate the options name), the handshake and the validation of
    // the server for `host` (the name the caller gave: also the server name indication). A certificate
    // that fails validation does not fail the call: CertificateStatus() says what is wrong.
    bool Connect(const SecureTransport &link, const char *host);

    // The steps of Connect.
    bool AcquireCredentials();
    bool Handshake(const SecureTransport &link, const char *host);
    // True when the chain is valid for the host (or validation is off); else qsErrorSecurityCertificate
    // with the status stored.
    bool VerifyServer();

    // Encrypts and sends `size` bytes in records of at most the maximum message: the count taken, or -1.
    int Send(const SecureTransport &link, const char *data, int size);
    // Sends what a full socket left over: 0 when nothing is left, -1 (10035 while the socket stays full).
    int Flush(const SecureTransport &link);
    // Plaintext into `buffer`: the count, 0 when the peer closed (see ClosedCleanly), -1.
    int Receive(const SecureTransport &link, char *buffer, int capacity);
    // Decrypted bytes waiting, or ciphertext that may hold some: a receive will not need the socket.
    bool HasBuffered() const { return plainCount_ > 0 || (cipherCount_ > 0 && extraPending_); }

    bool GetInfo(SecurityInfo *info);
    // Sends close_notify (when established) and frees the context, credentials and store.
    bool Shutdown(const SecureTransport &link);

    bool Established() const { return established_; }
    // qsCertificate* of the server certificate (qsCertificateNone before validation).
    std::uint32_t CertificateStatus() const;
    // The one question before sending credentials: valid, or validation switched off.
    bool CertificateTrusted() const { return established_ && (!validate_ || policyError_ == 0); }
    // After a receive of 0: the peer closed the TLS session (close_notify), or the connection just ended
    // (a truncation when a reply was not complete).
    bool ClosedCleanly() const { return closeNotify_; }
    bool Truncated() const { return peerGone_ && !closeNotify_; }
    // 0x0303 for TLS 1.2, 0x0304 for TLS 1.3; 0 before the handshake.
    std::uint32_t ProtocolVersion() const { return protocolVersion_; }
    std::uint32_t PolicyError() const { return policyError_; }
    SECURITY_STATUS LastStatus() const { return status_; }

  private:
    SecureChannel() = default;
    bool OpenCertificateStore();
    PCCERT_CONTEXT FindCertificate();
    bool AcquireWith(PCCERT_CONTEXT certificate, CredHandle *out);
    void SelectClientCertificate();
    bool RunHandshake(const SecureTransport &link, bool first);
    bool SendToken(const SecureTransport &link, SecBuffer &token);
    bool SendAll(const SecureTransport &link, const char *data, std::size_t size);
    bool ReadMore(const SecureTransport &link, bool wait);
    bool DecryptNext(const SecureTransport &link);
    bool TakeExtra(const SecBuffer *extra);
    void ReleaseContext();

    std::uint32_t protocols_ = 0;
    std::uint32_t storeFlags_ = 0;
    std::string password_, storeName_, certificateName_, trustFile_;
    bool validate_ = true;
    std::string host_;
    HCERTSTORE store_ = nullptr;
    CredHandle credentials_{};
    bool haveCredentials_ = false;
    CtxtHandle context_{};
    bool haveContext_ = false;
    bool established_ = false;
    SECURITY_STATUS status_ = SEC_E_OK;
    SecPkgContext_StreamSizes sizes_{};
    std::uint32_t policyError_ = 0;
    bool verified_ = false;
    std::uint32_t protocolVersion_ = 0;
    std::string issuer_, subject_;
    std::unique_ptr<char[]> cipher_, plain_, record_, unsent_;
    std::size_t cipherCount_ = 0, plainCount_ = 0, unsentCount_ = 0;
    bool extraPending_ = false;
    bool closeNotify_ = false, peerGone_ = false;
};

}  // namespace qs
