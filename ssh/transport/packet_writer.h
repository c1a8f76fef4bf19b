// Frames and protects outgoing SSH-2 packets (RFC 4253 section 6): compression, random padding to the
// block size, the MAC over sequence number || packet, then encryption in place; or, under an
// authenticated cipher or encrypt-then-MAC, encryption with the length apart and the tag or MAC after.
#pragma once
#include <cstdint>
#include <vector>

#include "ssh/transport/packet_keys.h"
#include "ssh/wire/wire_reader.h"

namespace qs::ssh {

class PacketWriter {
  public:
    // Appends the finished packet (with its MAC) to `out`. Fails, appending nothing and keeping the sequence
    // number, when the packet would pass kMaxPacketLength or a primitive fails; the connection must then
    // end, as the compressor and cipher may already have moved past what the peer will see.
    [[nodiscard]] bool Seal(ByteView payload, std::vector<std::uint8_t> &out);
    // The keys apply from the next packet on.
    void Install(OutgoingKeys keys) { keys_ = std::move(keys); }
    // Strict key exchange: the next packet is number 0.
    void ResetSequence() { sequence_ = 0; }
    // Delayed compression applies from the next packet on, under these keys and every later ones.
    void StartDelayedCompression() { compressionStarted_ = true; }

    std::uint32_t Sequence() const { return sequence_; }
    // The bytes Seal appends for a payload of `size` bytes, while nothing is compressed.
    std::size_t SealedSize(std::size_t size) const { return 4 + PacketLength(size) + TrailerBytes(keys_); }
    bool Compressing() const { return keys_.compressor && (!keys_.delayedCompression || compressionStarted_); }
    std::size_t BlockSize() const { return FramingBlockSize(keys_); }
    bool Encrypting() const { return keys_.cipher != nullptr || keys_.aead != nullptr; }
    // The next packet goes out uncompressed so that its size is exact; returns the bytes the compressor's
    // framing adds to it (0 without compression).
    int DisableCompression() { return Compressing() ? keys_.compressor->DisableCompression() : 0; }

  private:
    // packet_length for a payload of `size` bytes: padding length byte, payload, random padding.
    std::size_t PacketLength(std::size_t size) const;

    OutgoingKeys keys_;
    std::uint32_t sequence_ = 0;  // runs on across key exchanges unless strict key exchange resets it
    bool compressionStarted_ = false;
    std::vector<std::uint8_t> compressed_;
};

}  // namespace qs::ssh
