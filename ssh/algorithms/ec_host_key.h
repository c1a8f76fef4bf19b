// Elliptic-curve host keys. "ssh-ed25519" (RFC 8709): blob string name, string 32-byte key; signature
// string name, string 64 bytes. "ecdsa-sha2-nistp256/384/521" (RFC 5656): blob string name, string curve
// identifier, string uncompressed point; signature string name, string (mpint r, mpint s) over the
// curve's SHA-2 digest.
#pragma once
#include <memory>

#include "ssh/algorithms/host_key.h"

namespace qs::ssh {

std::unique_ptr<HostKey> CreateEd25519HostKey(ByteView blob);
std::unique_ptr<HostKey> CreateEcdsaP256HostKey(ByteView blob);
std::unique_ptr<HostKey> CreateEcdsaP384HostKey(ByteView blob);
std::unique_ptr<HostKey> CreateEcdsaP521HostKey(ByteView blob);

}  // namespace qs::ssh
