/*
 * Builds SSH public-key blobs from OpenSSL keys for Ed25519, ECDSA on the three NIST curves, and
 * RSA, and looks up curves in a table that ties an SSH curve name to OpenSSL's names for the
 * group. Each blob is the type string followed by the key's fields in wire order, written through
 * a WireWriter capped at kMaxBlob; any key of another type, or any failing OpenSSL query, gives
 * false.
 */
#include "ssh/auth/key_blob.h"

#include <array>
#include <memory>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include "ssh/wire/wire_writer.h"

namespace qs::ssh {
namespace {

// FindCurveBySsh matches only the SSH name; FindCurveByGroup accepts either of the two
// OpenSSL-style names.
constexpr SshCurve kCurves[] = {
    {"nistp256", "P-256", "prime256v1", "SHA256"},
    {"nistp384", "P-384", "secp384r1", "SHA384"},
    {"nistp521", "P-521", "secp521r1", "SHA512"},
};
constexpr std::size_t kMaxBlob = 4096;
// One format byte and two 66-byte coordinates: 1 + 132 = 133.
constexpr std::size_t kMaxPoint = 1 + 2 * 66;  // an uncompressed P-521 point

using Bignum = std::unique_ptr<BIGNUM, void (*)(BIGNUM *)>;

// Fetches the named number from the key and writes its minimal big-endian bytes as an mpint; a
// failed fetch gives false.
bool WriteBignum(EVP_PKEY *key, const char *name, WireWriter &w)
{
    BIGNUM *raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1)
        return false;
    const Bignum value(raw, BN_free);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(BN_num_bytes(value.get())));
    BN_bn2bin(value.get(), bytes.data());
    return w.Mpint(bytes);
}

}  // namespace

const SshCurve *FindCurveBySsh(std::string_view sshName)
{
    for (const SshCurve &curve : kCurves)
        if (curve.sshName == sshName)
            return &curve;
    return nullptr;
}

const SshCurve *FindCurveByGroup(std::string_view groupName)
{
    for (const SshCurve &curve : kCurves)
        if (curve.groupName == groupName || curve.shortName == groupName)
            return &curve;
    return nullptr;
}

bool PublicKeyBlob(EVP_PKEY *key, std::string &type, std::vector<std::uint8_t> &blob)
{
    blob.clear();
    // The writer refuses to grow the blob past kMaxBlob, so an oversized key makes a write fail.
    WireWriter w(blob, kMaxBlob);
    if (EVP_PKEY_is_a(key, "ED25519")) {
        std::array<std::uint8_t, 32> raw{};
        std::size_t length = raw.size();
        type = "ssh-ed25519";
        // The raw key must fill exactly 32 bytes; a shorter result is refused.
        return EVP_PKEY_get_raw_public_key(key, raw.data(), &length) == 1 && length == raw.size() && w.String(type) &&
               w.String(ByteView(raw));
    }
    if (EVP_PKEY_is_a(key, "EC")) {
        char group[32] = {};
        std::array<std::uint8_t, kMaxPoint> point{};
        std::size_t length = 0;
        if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, nullptr) != 1 ||
            EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(), point.size(),
                                            &length) != 1)
            return false;
        // A group outside the table, such as any non-NIST curve, is refused.
        const SshCurve *curve = FindCurveByGroup(group);
        if (curve == nullptr)
            return false;
        type = "ecdsa-sha2-" + std::string(curve->sshName);
        // The curve name appears twice: once inside the type and once as its own string, before
        // the encoded point.
        return w.String(type) && w.String(curve->sshName) && w.String(ByteView(point.data(), length));
    }
    if (EVP_PKEY_is_a(key, "RSA")) {
        type = "ssh-rsa";
        // e before n, the order CreateRsa reads them back in.
        return w.String(type) && WriteBignum(key, OSSL_PKEY_PARAM_RSA_E, w) && WriteBignum(key, OSSL_PKEY_PARAM_RSA_N, w);
    }
    return false;
}

}  // namespace qs::ssh
