/*
 * Frames and unframes SSH-1 packets. PacketWriter::Append lays out the length, padding, type,
 * payload and CRC, then encrypts everything after the length. PacketReader::Feed collects the
 * length field and then the rest of the packet; it checks the ciphertext with the attack detector,
 * decrypts it and checks the CRC before handing out the type and payload. The reader's buffer_,
 * need_ and haveLength_ carry one packet across calls, and failed_ makes any failure final.
 */
#include "ssh/ssh1/packet_v1.h"

#include <algorithm>

#include "core/error/last_error.h"
#include "ssh/algorithms/crc32.h"
#include "ssh/algorithms/random.h"

namespace qs::ssh::v1 {
namespace {

constexpr std::size_t kLengthField = 4;

void PutU32(std::uint8_t *out, std::uint32_t value)
{
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

std::uint32_t GetU32(const std::uint8_t *in)
{
    return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) | in[3];
}

// The result is always 1 to 8, so padding plus length is a multiple of 8: length 5 gets 3, and
// length 8 gets a full 8 rather than 0.
std::size_t PaddingFor(std::uint32_t length) { return 8 - (length % 8); }

}  // namespace

bool PacketWriter::Append(std::uint8_t type, ByteView payload, std::vector<std::uint8_t> &out)
{
    if (payload.size() > kMaxPayload) {
        SetErrorCode(qsErrorInvalidPacketSize);
        return false;
    }
    // The length counts the type and CRC but not the padding: a 10-byte payload gives length 15
    // and padding 1, so 4 + 1 + 15 = 20 bytes are appended.
    const auto length = static_cast<std::uint32_t>(payload.size() + kMinPacketLength);
    const std::size_t padding = PaddingFor(length);
    const std::size_t start = out.size();
    out.resize(start + kLengthField + padding + length);
    std::uint8_t *p = out.data() + start;
    PutU32(p, length);
    std::uint8_t *body = p + kLengthField;
    std::copy(payload.begin(), payload.end(), body + padding + 1);
    body[padding] = type;
    const std::span<std::uint8_t> sealed(body, padding + length);
    // The padding is filled before the CRC is taken, because the CRC covers it.
    bool ok = RandomFill(sealed.first(padding));
    if (ok) {
        PutU32(body + padding + 1 + payload.size(), SshCrc32(ByteView(body, padding + 1 + payload.size())));
        ok = !cipher_ || cipher_->Process(sealed);
    }
    if (!ok)
        out.resize(start);
    return ok;
}

PacketReader::Status PacketReader::Fail(ErrorCode code)
{
    failed_ = true;
    SetErrorCode(code);
    return Status::Failed;
}

PacketReader::Status PacketReader::Feed(ByteView in, std::size_t &consumed)
{
    // A reader that failed once reports qsErrorSecurityDecryption on every later call, whatever
    // the first error was.
    if (failed_) {
        SetErrorCode(qsErrorSecurityDecryption);
        return Status::Failed;
    }
    // Payload() pointed into buffer_, so it stays valid only until this clear.
    if (need_ == 0) {  // the previous packet was handed out
        buffer_.clear();
        need_ = kLengthField;
        haveLength_ = false;
    }
    for (;;) {
        // consumed is added to, not reset; take stops at need_, so bytes of the next packet stay
        // in `in`.
        const std::size_t take = std::min(need_ - buffer_.size(), in.size());
        buffer_.insert(buffer_.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(take));
        in = in.subspan(take);
        consumed += take;
        if (buffer_.size() < need_)
            return Status::NeedMore;
        if (haveLength_)
            break;
        length_ = GetU32(buffer_.data());
        if (length_ < kMinPacketLength || length_ > kMaxPacketLength)
            return Fail(qsErrorInvalidPacketSize);
        haveLength_ = true;
        // The second pass of the loop waits for the whole packet: length 15 needs 4 + 1 + 15 = 20
        // bytes.
        need_ = kLengthField + PaddingFor(length_) + length_;
    }
    const std::span<std::uint8_t> sealed(buffer_.data() + kLengthField, buffer_.size() - kLengthField);
    if (cipher_) {
        // The detector sees the ciphertext, before it is decrypted in place.
        if (detector_.IsAttack(sealed))
            return Fail(qsErrorSecurityDecryption);
        if (!cipher_->Process(sealed))
            return Fail(qsErrorSecurityDecryption);
    }
    const std::size_t padding = PaddingFor(length_);
    const std::size_t covered = sealed.size() - 4;
    if (SshCrc32(ByteView(sealed.data(), covered)) != GetU32(sealed.data() + covered))
        return Fail(qsErrorSecurityDecryption);
    type_ = sealed[padding];
    // covered - padding - 1 equals length - 5, the payload between the type byte and the CRC.
    payload_ = ByteView(sealed.data() + padding + 1, covered - padding - 1);
    need_ = 0;
    return Status::Packet;
}

}  // namespace qs::ssh::v1
