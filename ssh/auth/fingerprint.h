// The names a host key goes by for people: its type and the "SHA256:" fingerprint that ssh-keygen -l
// prints (the SHA-256 of the public-key blob in base64 without padding).
#pragma once
#include <string>
#include <string_view>

#include "ssh/wire/wire_reader.h"

namespace qs::ssh {

std::string Sha256Fingerprint(ByteView publicKeyBlob);
// The key type the blob names first ("ssh-ed25519", "ssh-rsa", ...); empty for a malformed blob.
std::string_view PublicKeyType(ByteView publicKeyBlob);

}  // namespace qs::ssh
