/*
 * Generates an ephemeral X25519 or NIST-curve key pair through OpenSSL, exports its encoded public
 * value once at creation, and later derives the shared secret from the server's value. Create must
 * succeed before ComputeSecret is called. State holds the private key and the curve name. PeerKey
 * turns the server's bytes into a key of the same curve before derivation. Once a derivation has
 * produced bytes, the private key is dropped, so any later ComputeSecret call fails with
 * qsErrorInvalidParameter.
 */
#include "ssh/algorithms/ecdh.h"

#include <algorithm>
#include <cstring>

#include <openssl/core_names.h>

#include "core/error/last_error.h"
#include "ssh/algorithms/crypto_library.h"
#include "ssh/algorithms/openssl_ptr.h"

namespace qs::ssh {

// The key becomes null once ComputeSecret has derived bytes. The curve pointer is stored, not
// copied, so the caller's string must outlive this object.
struct EcdhKey::State {
    EvpPkeyPtr key;
    const char *curve;
};

namespace {

// The longest public value: an uncompressed P-521 point.
constexpr std::size_t kMaxPublicBytes = 1 + 2 * 66;
// PeerKey refuses an X25519 value of any other length.
constexpr std::size_t kX25519Bytes = 32;

// Only the exact, case-sensitive name "X25519" takes the raw-key path; any other name is passed to
// OpenSSL as an EC group name.
bool IsX25519(const char *curve) { return std::strcmp(curve, "X25519") == 0; }

bool Fail(ErrorCode code)
{
    SetErrorCode(code);
    return false;
}

// The server's public value as a key of the same curve; null when it is malformed or off the curve.
EvpPkeyPtr PeerKey(const char *curve, ByteView value)
{
    if (IsX25519(curve)) {
        if (value.size() != kX25519Bytes)
            return nullptr;
        return EvpPkeyPtr(EVP_PKEY_new_raw_public_key_ex(CryptoLibrary(), "X25519", nullptr, value.data(), value.size()));
    }
    ParamBuildPtr build(OSSL_PARAM_BLD_new());
    // Cheap checks run before OpenSSL is involved: an empty value, one longer than 133 bytes, or
    // one whose first byte is not 0x04 (so a compressed point starting 0x02 is refused) returns
    // null.
    if (!build || value.empty() || value.size() > kMaxPublicBytes || value[0] != 0x04 ||
        OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, curve, 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, value.data(), value.size()) != 1)
        return nullptr;
    ParamsPtr params(OSSL_PARAM_BLD_to_param(build.get()));
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(CryptoLibrary(), "EC", nullptr));
    EVP_PKEY *key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    // Ownership is taken at once so the key is freed if the curve check below fails.
    EvpPkeyPtr owned(key);
    EvpPkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(CryptoLibrary(), key, nullptr));
    // EVP_PKEY_public_check rejects a point that is not on the curve before it is ever used in a
    // derivation.
    if (!check || EVP_PKEY_public_check(check.get()) != 1)
        return nullptr;
    return owned;
}

}  // namespace

EcdhKey::EcdhKey(std::unique_ptr<State> state, std::vector<std::uint8_t> publicValue)
    : state_(std::move(state)), public_(std::move(publicValue))
{}

EcdhKey::~EcdhKey() = default;

std::unique_ptr<EcdhKey> EcdhKey::Create(const char *curve)
{
    auto state = std::make_unique<State>();
    state->curve = curve;
    state->key.reset(IsX25519(curve) ? EVP_PKEY_Q_keygen(CryptoLibrary(), nullptr, "X25519")
                                     : EVP_PKEY_Q_keygen(CryptoLibrary(), nullptr, "EC", curve));
    // The buffer is sized for the largest value and then shrunk to what was written, e.g. 65 bytes
    // for P-256 (1 + 2 * 32) or 32 for X25519.
    std::vector<std::uint8_t> value(kMaxPublicBytes);
    std::size_t length = 0;
    if (!state->key || EVP_PKEY_get_octet_string_param(state->key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                                       value.data(), value.size(), &length) != 1) {
        // An unknown curve name makes key generation fail; that case and a failed export both land
        // here.
        SetErrorCode(qsErrorSecurityNotInitialized);
        return nullptr;
    }
    value.resize(length);
    return std::unique_ptr<EcdhKey>(new EcdhKey(std::move(state), std::move(value)));
}

bool EcdhKey::ComputeSecret(ByteView peer, SecureBytes &k)
{
    if (!state_->key)
        return Fail(qsErrorInvalidParameter);
    const EvpPkeyPtr server = PeerKey(state_->curve, peer);
    if (!server)
        return Fail(qsErrorInvalidServerResponse);
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(CryptoLibrary(), state_->key.get(), nullptr));
    std::size_t length = 0;
    // The first EVP_PKEY_derive call, with a null buffer, only reports the secret's length; the
    // second call writes it.
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_derive_set_peer(context.get(), server.get()) != 1 ||
        EVP_PKEY_derive(context.get(), nullptr, &length) != 1)
        return Fail(qsErrorInvalidServerResponse);
    k.Resize(length);
    if (EVP_PKEY_derive(context.get(), k.data(), &length) != 1 || length != k.size()) {
        k.Clear();
        return Fail(qsErrorInvalidServerResponse);
    }
    // The private key is dropped before the zero check, so it is gone even when the result is then
    // refused.
    state_->key.reset();
    // A low-order X25519 point gives zero (RFC 8731 section 3); OpenSSL refuses it too, this makes sure.
    if (std::all_of(k.data(), k.data() + k.size(), [](std::uint8_t b) { return b == 0; })) {
        k.Clear();
        return Fail(qsErrorInvalidServerResponse);
    }
    return true;
}

}  // namespace qs::ssh
