// How the password packet hides the password's length: among IGNORE packets of the lengths around it,
// padded with a NUL and random bytes to 64, or not at all, as the server's known faults allow.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace qs::ssh::v1 {

// Compatibility flags (the transport's bug mask).
inline constexpr std::uint32_t kBugNoIgnore = 0x01;
inline constexpr std::uint32_t kBugNoPasswordPad = 0x04;
inline constexpr std::size_t kPaddedPassword = 64;
inline constexpr std::size_t kMaxPassword = 1024;

struct PlannedPacket {
    std::uint8_t type;
    std::vector<std::uint8_t> string;  // the packet's one string field
};

// The packets to send at once, in order. False (qsErrorInvalidPassword) for a password above kMaxPassword,
// or with the error of the random source.
[[nodiscard]] bool PlanPassword(std::string_view password, std::uint32_t bugs, std::vector<PlannedPacket> &out);

}  // namespace qs::ssh::v1
