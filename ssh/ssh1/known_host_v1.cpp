/*
 * Turns the decimal fields of an SSH-1 known-hosts entry (bit count, exponent, modulus) into an
 * RSA key and then into the blob that HostKeyBlob builds, so the entry can be compared with a
 * server's host key.
 */
#include "ssh/ssh1/known_host_v1.h"

#include <algorithm>
#include <string>

#include <openssl/bn.h>

#include "ssh/algorithms/openssl_ptr.h"
#include "ssh/ssh1/public_key_v1.h"

namespace qs::ssh::v1 {
namespace {

bool Decimal(std::string_view text, std::vector<std::uint8_t> &out)
{
    // The field must be digits only and at most kMaxDecimalDigits long; BN_dec2bn returns 0 on
    // failure.
    if (!IsSsh1KeyBits(text) || text.size() > kMaxDecimalDigits)
        return false;
    const std::string digits(text);
    BIGNUM *raw = nullptr;
    if (BN_dec2bn(&raw, digits.c_str()) == 0)
        return false;
    const BignumPtr value(raw);
    // The value is written big-endian with no leading zero bytes; a value of zero gives no bytes
    // and is refused.
    out.resize(static_cast<std::size_t>(BN_num_bytes(value.get())));
    BN_bn2bin(value.get(), out.data());
    return !out.empty();
}

}  // namespace

bool IsSsh1KeyBits(std::string_view field)
{
    return !field.empty() && std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool Ssh1KnownHostBlob(std::string_view bits, std::string_view exponent, std::string_view modulus,
                       std::vector<std::uint8_t> &blob)
{
    RsaKey key;
    // The bit count is limited to 5 digits, so stoul cannot overflow.
    if (!IsSsh1KeyBits(bits) || bits.size() > 5 || !Decimal(exponent, key.exponent) || !Decimal(modulus, key.modulus))
        return false;
    key.bits = static_cast<std::uint32_t>(std::stoul(std::string(bits)));
    // The stated size may not exceed the modulus length: 1024 bits needs at least 128 modulus
    // bytes.
    if (key.bits > 8 * key.modulus.size())
        return false;
    blob = HostKeyBlob(key);
    return true;
}

}  // namespace qs::ssh::v1
