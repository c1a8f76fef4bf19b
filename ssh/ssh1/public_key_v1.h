// The server's SSH1_SMSG_PUBLIC_KEY message and what the client derives from it: the session id and the
// session key, RSA-encrypted (PKCS #1 type 2) with the shorter key first and then with the longer one.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "ssh/wire/wire_reader.h"

namespace qs::ssh::v1 {

inline constexpr std::size_t kCookieBytes = 8;
inline constexpr std::size_t kSessionIdBytes = 16;
// RSA moduli above this are refused (the SSH-2 mpint bound).
inline constexpr std::size_t kMaxModulusBytes = kMaxMpintBytes;
// Server and host keys below this are refused before the session key (and so the password) goes out
// under them: such moduli can be factored.
inline constexpr std::size_t kMinModulusBits = 1024;

// An SSH-1 multiple-precision integer: uint16 bit count, then the bytes the count needs.
[[nodiscard]] bool ReadMp(WireReader &reader, ByteView &magnitude);
// Leading zero bytes of `magnitude` are dropped; false when the value is above 65535 bits.
[[nodiscard]] bool AppendMp(std::vector<std::uint8_t> &out, ByteView magnitude);

struct RsaKey {
    std::uint32_t bits = 0;  // as the server states it
    std::vector<std::uint8_t> exponent;
    std::vector<std::uint8_t> modulus;  // big-endian, no leading zeros
};

// The modulus's length in bits (not the count the server states).
std::size_t ModulusBits(const RsaKey &key);

struct PublicKeyMessage {
    std::array<std::uint8_t, kCookieBytes> cookie{};
    RsaKey serverKey;
    RsaKey hostKey;
    std::uint32_t protocolFlags = 0;
    std::uint32_t cipherMask = 0;
    std::uint32_t authMask = 0;
};

// False with qsErrorInvalidServerResponse for a malformed message, a zero or oversized key, or a stated bit
// count above the modulus's length.
[[nodiscard]] bool ParsePublicKey(ByteView payload, PublicKeyMessage &out);

// MD5(host modulus || server modulus || cookie).
[[nodiscard]] bool SessionId(const PublicKeyMessage &message, std::array<std::uint8_t, kSessionIdBytes> &out);

// The session-key integer: `key` with its first 16 bytes XORed with the session id, encrypted with the
// shorter key and then the longer. False with the error set when a key is too short to take the padding.
[[nodiscard]] bool EncryptSessionKey(const PublicKeyMessage &message, ByteView sessionId, ByteView key,
                                     std::vector<std::uint8_t> &out);

// The host key as an SSH-2 "ssh-rsa" blob, for fingerprints and known_hosts.
std::vector<std::uint8_t> HostKeyBlob(const RsaKey &key);

}  // namespace qs::ssh::v1
