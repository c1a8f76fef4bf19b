// The key derivation that protects OpenSSH private-key files ("bcrypt" KDF): PBKDF2-like rounds of a
// bcrypt-style hash, each an expensive Blowfish key schedule keyed by SHA-512 digests of the passphrase and
// salt. OpenSSL has SHA-512 and the Blowfish block function but not this salted key schedule, which is the
// part written here.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace qs::ssh {

// Files ask for 16 rounds by default; more than this is refused rather than spending minutes on it.
inline constexpr std::uint32_t kMaxBcryptRounds = 1024;
inline constexpr std::size_t kMaxBcryptOutput = 64;

// Fills `out` (1 to kMaxBcryptOutput bytes); false for 0 rounds, too many rounds, an empty salt or output.
[[nodiscard]] bool BcryptPbkdf(std::string_view passphrase, std::span<const std::uint8_t> salt,
                               std::uint32_t rounds, std::span<std::uint8_t> out);

}  // namespace qs::ssh
