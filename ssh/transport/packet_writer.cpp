/*
 * Seal compresses the payload when compression is on, then frames it with a header and random
 * padding sized by PacketLength. It protects the result by one of three paths chosen by the keys:
 * AEAD, encrypt-then-MAC, or a MAC over the plaintext followed by encryption of the whole packet.
 * sequence_ counts the packets sealed so far.
 */
#include "ssh/transport/packet_writer.h"

#include <algorithm>

#include "core/error/last_error.h"
#include "ssh/algorithms/random.h"

namespace qs::ssh {
namespace {

constexpr std::size_t kHeader = 5;  // uint32 packet_length, byte padding_length
constexpr std::size_t kMinPadding = 4;

void PutU32(std::uint8_t *at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

std::size_t PacketWriter::PacketLength(std::size_t size) const
{
    const std::size_t block = BlockSize();
    // A length sent apart is left out of the alignment.
    std::size_t padding = block - (kHeader - (LengthApart(keys_) ? 4 : 0) + size) % block;
    if (padding < kMinPadding)
        padding += block;
    return 1 + size + padding;
}

bool PacketWriter::Seal(ByteView payload, std::vector<std::uint8_t> &out)
{
    if (Compressing()) {
        const CodecResult result = keys_.compressor->Compress(payload, compressed_);
        if (result == CodecResult::Failed)
            return false;
        // compressed_ is a member buffer, so payload views it until the next Seal.
        if (result == CodecResult::Changed)
            payload = compressed_;
    }
    const bool apart = LengthApart(keys_);
    const std::size_t length = PacketLength(payload.size());
    const std::size_t padding = length - 1 - payload.size();
    // The length is checked after compression, against the compressed size.
    if (length > kMaxPacketLength) {
        SetErrorCode(qsErrorInvalidPacketSize);
        return false;
    }
    const std::size_t macBytes = TrailerBytes(keys_);
    const std::size_t start = out.size();
    out.resize(start + 4 + length + macBytes);
    std::uint8_t *packet = out.data() + start;
    PutU32(packet, static_cast<std::uint32_t>(length));
    packet[4] = static_cast<std::uint8_t>(padding);
    std::copy(payload.begin(), payload.end(), packet + kHeader);
    const std::span<std::uint8_t> whole(packet, 4 + length);
    const std::span<std::uint8_t> trailer(packet + 4 + length, macBytes);
    bool ok = RandomFill(whole.subspan(kHeader + payload.size()));
    if (keys_.aead) {
        ok = ok && keys_.aead->Seal(sequence_, whole, trailer);
    } else if (apart) {
        // Encrypt-then-MAC: the MAC covers the length in the clear and the encrypted rest.
        ok = ok && (!keys_.cipher || keys_.cipher->Process(whole.subspan(4))) &&
             keys_.mac->Generate(sequence_, whole, trailer);
    } else {
        // The MAC is taken over the plaintext, so it must be generated before encryption.
        ok = ok && (!keys_.mac || keys_.mac->Generate(sequence_, whole, trailer)) &&
             (!keys_.cipher || keys_.cipher->Process(whole));
    }
    if (!ok) {
        // On any failure `out` is left as it was and sequence_ does not advance.
        out.resize(start);
        return false;
    }
    ++sequence_;
    return true;
}

}  // namespace qs::ssh
