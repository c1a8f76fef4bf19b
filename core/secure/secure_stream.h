// A protocol session's byte stream, plain or over TLS, with the bounded receive buffer its line reader
// is fed from. See core/secure/secure_channel.h for how a line protocol library uses it.
#pragma once
#include <cstddef>
#include <memory>

#include "core/line/line_reader.h"
#include "core/secure/secure_channel.h"

namespace qs {

// Received bytes not yet taken by the line reader.
inline constexpr std::size_t kStreamBufferBytes = 16384;

class SecureStream {
  public:
    bool Secure() const { return channel_ != nullptr && channel_->Established(); }
    // The channel of a secure stream, else null.
    SecureChannel *Channel() const { return channel_.get(); }

    // Starts TLS on the connection (right after connecting, or after the server agreed to STARTTLS).
    // Received plaintext still buffered is dropped: nothing sent before the handshake may pass for what
    // came after it. `trustFile` (may be null) names the only trusted roots. False with the error stored;
    // a certificate that fails validation still succeeds (CertificateTrusted says no).
    bool StartTls(const SecureTransport &link, const char *host, const SecurityOptions *options, bool validate,
                  const char *trustFile = nullptr);
    bool CertificateTrusted() const { return Secure() && channel_->CertificateTrusted(); }
    // The last read of 0 was a TLS stream that ended without close_notify.
    bool Truncated() const { return channel_ != nullptr && channel_->Truncated(); }

    // Bytes as they come: buffered ones first. The count, 0 when the peer closed, -1 with the error stored.
    int Read(const SecureTransport &link, char *buffer, int capacity);
    // All `size` bytes (a non-blocking socket that fills keeps a secure stream's tail for Flush): 0 or -1.
    int WriteWhole(const SecureTransport &link, const char *data, int size);
    // The next line or literal piece into `reader` (its Line() or Data() then holds it): 1, 0 when the
    // peer closed first (reader.Partial() holds an unfinished line), -1 with the error stored.
    int ReadLine(const SecureTransport &link, LineReader &reader, LineReader::Result *kind = nullptr);
    // The next line from bytes already received, without any I/O: true when `reader` holds one (Line() or
    // Data()); false when it needs more bytes or failed (ReadLine then reads, or reports the failure).
    bool BufferedLine(LineReader &reader);
    // Received bytes wait here (or in the channel), so a read needs no new data from the socket.
    bool HasBuffered() const { return start_ < count_ || (channel_ != nullptr && channel_->HasBuffered()); }
    // Sends close_notify on a secure stream and forgets the channel; the caller closes the socket.
    bool Close(const SecureTransport &link);

  private:
    int Receive(const SecureTransport &link, char *buffer, int capacity);
    // Feeds the buffered bytes to `reader` (NeedMore when there are none).
    LineReader::Result FeedBuffered(LineReader &reader);

    std::shared_ptr<SecureChannel> channel_;
    std::unique_ptr<char[]> buffer_;
    std::size_t start_ = 0, count_ = 0;
};

}  // namespace qs
