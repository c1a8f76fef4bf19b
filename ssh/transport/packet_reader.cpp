/*
 * Feed reads each packet in two steps. It first gathers the first block, or only the 4-byte length
 * when that is sent apart, and StartPacket decrypts it and checks the length and padding. Feed
 * then gathers the rest along with the trailer, and FinishPacket verifies, decrypts, strips the
 * padding and decompresses. need_, headerDone_ and length_ carry the packet across calls; a
 * failure at any step clears the buffer and makes failed_ final.
 */
#include "ssh/transport/packet_reader.h"

#include <algorithm>

#include "core/error/last_error.h"

namespace qs::ssh {
namespace {

constexpr std::size_t kMinPadding = 4;
constexpr std::size_t kLengthBytes = 4;

std::uint32_t GetU32(const std::uint8_t *at)
{
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

}  // namespace

PacketReader::Status PacketReader::Fail(ErrorCode code)
{
    // A code of zero means the failing step already set a more precise error.
    if (code != 0)
        SetErrorCode(code);
    failed_ = true;
    buffer_.clear();
    return Status::Failed;
}

PacketReader::Status PacketReader::Feed(ByteView in, std::size_t &consumed, std::vector<std::uint8_t> &payload)
{
    if (failed_)
        return Fail(qsErrorConnectionShutdown);
    for (;;) {
        if (need_ == 0) {
            buffer_.clear();
            headerDone_ = false;
            // A length sent apart is all there is to read first; otherwise the whole first block.
            need_ = LengthApart(keys_) ? kLengthBytes : FramingBlockSize(keys_);
        }
        const std::size_t take = std::min(need_ - buffer_.size(), in.size());
        buffer_.insert(buffer_.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(take));
        in = in.subspan(take);
        consumed += take;
        if (buffer_.size() < need_)
            return Status::NeedMore;
        if (!headerDone_) {
            if (!StartPacket())
                return Fail(0);
            headerDone_ = true;
            // The loop runs again because the bytes after the first block may already be in `in`.
            continue;
        }
        need_ = 0;
        if (!FinishPacket(payload))
            return Fail(0);
        return Status::Packet;
    }
}

bool PacketReader::StartPacket()
{
    const std::size_t block = FramingBlockSize(keys_);
    const bool apart = LengthApart(keys_);
    std::uint32_t length = 0;
    if (keys_.aead) {
        // Under an AEAD the cipher opens the length using the sequence number.
        if (!keys_.aead->OpenLength(sequence_, buffer_, length))
            return false;
    } else {
        // Only the first block is decrypted in place here; FinishPacket decrypts from the end of
        // the block onward.
        if (!apart && keys_.cipher && !keys_.cipher->Process(std::span(buffer_).first(block)))
            return false;
        length = GetU32(buffer_.data());
    }
    // With block 16, an in-band length of 28 passes because 28 + 4 = 32; a length sent apart must
    // itself be a multiple of 16.
    const std::size_t aligned = apart ? length : length + kLengthBytes;
    // Alignment also guarantees that the packet is never shorter than the bytes already read.
    if (length > kMaxPacketLength || (apart && length < kMinPadding + 1) || aligned % block != 0) {
        SetErrorCode(qsErrorInvalidPacketSize);
        return false;
    }
    // With the first block decrypted the padding can be checked before the rest is read.
    if (!apart && !CheckPadding(length))
        return false;
    length_ = length;
    need_ = kLengthBytes + length + TrailerBytes(keys_);
    return true;
}

bool PacketReader::CheckPadding(std::uint32_t length) const
{
    const std::uint8_t padding = buffer_[kLengthBytes];
    // padding + 1 must fit within length, because the padding-length byte itself counts.
    if (padding < kMinPadding || length < padding + 1u) {
        SetErrorCode(qsErrorInvalidPacketData);
        return false;
    }
    return true;
}

bool PacketReader::FinishPacket(std::vector<std::uint8_t> &payload)
{
    const std::size_t block = FramingBlockSize(keys_);
    const std::uint32_t length = length_;
    const std::span<std::uint8_t> packet = std::span(buffer_).first(kLengthBytes + length);
    const ByteView trailer = ByteView(buffer_).subspan(kLengthBytes + length);
    // A MAC or tag that does not verify ends the connection (RFC 4253 6.4): the data were changed in transit.
    bool ok = true;
    if (keys_.aead) {
        ok = keys_.aead->Open(sequence_, packet, trailer);
    } else if (LengthApart(keys_)) {
        // Encrypt-then-MAC: the MAC over the length and ciphertext is verified before anything is
        // decrypted.
        ok = keys_.mac->Verify(sequence_, packet, trailer) &&
             (!keys_.cipher || keys_.cipher->Process(packet.subspan(kLengthBytes)));
    } else {
        // The first block was already decrypted in StartPacket, and the MAC covers the plaintext.
        ok = (!keys_.cipher || keys_.cipher->Process(packet.subspan(block))) &&
             (!keys_.mac || keys_.mac->Verify(sequence_, packet, trailer));
    }
    if (!ok) {
        SetErrorCode(qsErrorSecurityDecryption);
        return false;
    }
    // Checked again because under an AEAD or encrypt-then-MAC the padding byte only becomes
    // readable now.
    if (!CheckPadding(length))
        return false;
    // The sequence number advances only for a packet that decrypted and verified.
    lastSequence_ = sequence_++;
    lastWireLength_ = kLengthBytes + length;
    // A length of 28 with padding 7 leaves a 20-byte body starting at offset 5.
    const ByteView body = ByteView(packet).subspan(5, length - 1 - packet[4]);
    const bool decompress = keys_.decompressor && (!keys_.delayedCompression || compressionStarted_);
    const CodecResult result = decompress ? keys_.decompressor->Decompress(body, payload) : CodecResult::Unchanged;
    if (result == CodecResult::Failed)
        return false;
    // Without decompression, or when the decompressor leaves the body unchanged, the body is
    // copied as it is.
    if (result == CodecResult::Unchanged)
        payload.assign(body.begin(), body.end());
    // Every packet carries at least its message type.
    if (payload.empty()) {
        SetErrorCode(qsErrorInvalidPacketData);
        return false;
    }
    return true;
}

}  // namespace qs::ssh
