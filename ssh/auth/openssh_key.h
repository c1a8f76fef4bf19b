// The "openssh-key-v1" private-key format: the magic, cipher and KDF names, the public key, and the
// (possibly encrypted) private section with its check words, key fields, comment and padding.
#pragma once
#include <memory>
#include <string_view>

#include "core/error/error_codes.h"
#include "ssh/auth/private_key.h"

namespace qs::ssh {

// The armoured file text between its BEGIN and END lines; null with `error` as ParsePrivateKey.
std::unique_ptr<PrivateKey> ParseOpensshKey(std::string_view text, std::string_view passphrase, ErrorCode &error);

}  // namespace qs::ssh
