// The public half of an OpenSSL RSA key in the form of the SSH-1 public-key message, for the scripted
// server and the tests that make their own keys.
#pragma once
#include <openssl/bn.h>
#include <openssl/evp.h>

#include "ssh/ssh1/public_key_v1.h"

namespace qs::ssh::v1::test {

inline RsaKey RsaPublicPart(EVP_PKEY *key)
{
    RsaKey out;
    BIGNUM *n = nullptr;
    BIGNUM *e = nullptr;
    if (EVP_PKEY_get_bn_param(key, "n", &n) == 1 && EVP_PKEY_get_bn_param(key, "e", &e) == 1) {
        out.bits = static_cast<std::uint32_t>(BN_num_bits(n));
        out.modulus.resize(static_cast<std::size_t>(BN_num_bytes(n)));
        out.exponent.resize(static_cast<std::size_t>(BN_num_bytes(e)));
        BN_bn2bin(n, out.modulus.data());
        BN_bn2bin(e, out.exponent.data());
    }
    BN_free(n);
    BN_free(e);
    return out;
}

}  // namespace qs::ssh::v1::test
