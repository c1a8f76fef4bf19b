// RSA host keys: blob string "ssh-rsa", mpint e, mpint n; signatures are PKCS #1 v1.5 over SHA-1 ("ssh-rsa")
// or over SHA-256 and SHA-512 ("rsa-sha2-256", "rsa-sha2-512", RFC 8332), named in the signature blob.
#pragma once
#include <memory>

#include "ssh/algorithms/host_key.h"

namespace qs::ssh {

std::unique_ptr<HostKey> CreateRsaHostKey(ByteView blob);
std::unique_ptr<HostKey> CreateRsaSha256HostKey(ByteView blob);
std::unique_ptr<HostKey> CreateRsaSha512HostKey(ByteView blob);

}  // namespace qs::ssh
