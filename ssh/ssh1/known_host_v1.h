// SSH-1 known_hosts lines write the host key as three decimal numbers, "bits exponent modulus", instead of
// a key type and a base64 blob. Turned into the "ssh-rsa" blob the SSH-1 client checks its host key as.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qs::ssh::v1 {

// The decimal digits of the largest modulus accepted (16384 bits).
inline constexpr std::size_t kMaxDecimalDigits = 4933;

// True for a field of decimal digits only: the bit count that starts an SSH-1 key.
bool IsSsh1KeyBits(std::string_view field);
// False for anything but decimal numbers within the bounds, or a bit count above the modulus's size.
[[nodiscard]] bool Ssh1KnownHostBlob(std::string_view bits, std::string_view exponent, std::string_view modulus,
                                     std::vector<std::uint8_t> &blob);

}  // namespace qs::ssh::v1
