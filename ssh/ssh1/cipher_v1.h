// The SSH-1 ciphers: each keyed from the 32-byte session key with a zero IV, CBC chained across packets.
// Triple DES is three separate CBC layers (encrypt, decrypt, encrypt), and Blowfish works on 32-bit words
// in little-endian order, as the first implementations did and every peer since expects.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "ssh/ssh1/messages_v1.h"
#include "ssh/wire/wire_reader.h"

namespace qs::ssh::v1 {

inline constexpr std::size_t kSessionKeyBytes = 32;
inline constexpr std::size_t kCipherBlock = 8;

struct CipherInfo {
    CipherType type;
    int identifier;  // as reported in the security information: 1 triple DES, 2 Blowfish, 4 DES
    std::uint32_t keyBits;
    std::string_view displayName;
};

// In order of preference.
std::span<const CipherInfo> Ciphers();
const CipherInfo *FindCipher(CipherType type);

class Cipher {
  public:
    virtual ~Cipher() = default;
    // Whole 8-byte blocks in place; false (with the error set) on a partial block or a library failure.
    [[nodiscard]] virtual bool Process(std::span<std::uint8_t> data) = 0;
};

// Null with the error set when the primitive is unavailable.
std::unique_ptr<Cipher> CreateCipher(CipherType type, bool encrypt, ByteView sessionKey);

}  // namespace qs::ssh::v1
