// The agent protocol's message numbers, sign flags and size caps, shared by requests and replies.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qs::ssh {

inline constexpr std::uint8_t kAgentFailure = 5;
inline constexpr std::uint8_t kAgentRequestIdentities = 11;
inline constexpr std::uint8_t kAgentIdentitiesAnswer = 12;
inline constexpr std::uint8_t kAgentSignRequest = 13;
inline constexpr std::uint8_t kAgentSignResponse = 14;

// Sign-request flags asking for an RSA signature over SHA-2 instead of SHA-1.
inline constexpr std::uint32_t kAgentRsaSha2_256 = 2;
inline constexpr std::uint32_t kAgentRsaSha2_512 = 4;

// A message (after its uint32 length) larger than this is refused either way; agents use the same bound.
inline constexpr std::size_t kMaxAgentMessage = 256 * 1024;

}  // namespace qs::ssh
