// Base64 as key files and known_hosts lines carry it (RFC 4648, standard alphabet).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ssh/wire/wire_reader.h"

namespace qs::ssh {

// Decodes `text` (padding optional, no white space) into `out`; false for anything else or when the
// result would pass `cap` bytes.
[[nodiscard]] bool Base64Decode(std::string_view text, std::vector<std::uint8_t> &out, std::size_t cap);
// Encodes with the trailing '=' padding, as key files and known_hosts lines carry keys.
std::string Base64Encode(ByteView bytes);
// Encodes without the trailing '=' padding, as fingerprints are written.
std::string Base64EncodeUnpadded(ByteView bytes);

}  // namespace qs::ssh
