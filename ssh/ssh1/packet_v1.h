// SSH-1 packet framing: uint32 length (type + payload + CRC), 1 to 8 random padding bytes, the type, the
// payload and a CRC-32 over padding, type and payload; everything after the length is encrypted as one run
// once a cipher is set. The reader is fed bytes as they come and never resynchronises: a length out of
// bounds, a CRC mismatch or a ciphertext the attack detector flags ends the stream for good.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/error/error_codes.h"
#include "ssh/algorithms/crc_attack_detector.h"
#include "ssh/ssh1/cipher_v1.h"
#include "ssh/wire/wire_reader.h"

namespace qs::ssh::v1 {

// The largest length field accepted (and sent): the SSH-2 bound.
inline constexpr std::uint32_t kMaxPacketLength = 35000;
// Type and CRC.
inline constexpr std::uint32_t kMinPacketLength = 5;
inline constexpr std::size_t kMaxPayload = kMaxPacketLength - kMinPacketLength;

class PacketWriter {
  public:
    // From now on packets are encrypted.
    void SetCipher(std::unique_ptr<Cipher> cipher) { cipher_ = std::move(cipher); }
    // Appends one framed packet to `out`. False (error set) for a payload above kMaxPayload or when the
    // random source or the cipher fails; `out` is then as it was.
    [[nodiscard]] bool Append(std::uint8_t type, ByteView payload, std::vector<std::uint8_t> &out);

  private:
    std::unique_ptr<Cipher> cipher_;
};

class PacketReader {
  public:
    enum class Status { NeedMore, Packet, Failed };

    // From the next packet on, packets are checked by the attack detector and decrypted.
    void SetCipher(std::unique_ptr<Cipher> cipher) { cipher_ = std::move(cipher); }

    // Takes bytes from `in` (adding their count to `consumed`) until one packet is whole. Packet: Type()
    // and Payload() hold it until the next call. Failed sets the error (qsErrorInvalidPacketSize for a
    // length out of bounds, qsErrorSecurityDecryption for a CRC mismatch or an attack) and stays failed.
    Status Feed(ByteView in, std::size_t &consumed);

    std::uint8_t Type() const { return type_; }
    ByteView Payload() const { return payload_; }

  private:
    Status Fail(ErrorCode code);

    std::unique_ptr<Cipher> cipher_;
    CrcAttackDetector detector_;
    std::vector<std::uint8_t> buffer_;  // the length field, then padding..CRC; at most 4 + 8 + kMaxPacketLength
    std::size_t need_ = 4;
    std::uint32_t length_ = 0;
    std::uint8_t type_ = 0;
    ByteView payload_;
    bool failed_ = false;
    bool haveLength_ = false;
};

}  // namespace qs::ssh::v1
