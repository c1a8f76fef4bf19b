/*
 * Host keys for Ed25519 and the NIST P-256, P-384 and P-521 ECDSA curves. One constant EcdsaCurve
 * record per curve ties its wire names to OpenSSL's group and digest names, so CreateEcdsa parses
 * all three. Both Verify methods unwrap the signature with SignatureBody. Ed25519 hands the
 * 64-byte signature to VerifyDigest with no digest name, while ECDSA re-encodes the mpint pair r,
 * s as DER first.
 */
#include "ssh/algorithms/ec_host_key.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>

#include "core/error/last_error.h"
#include "ssh/algorithms/crypto_library.h"
#include "ssh/algorithms/host_key_support.h"

namespace qs::ssh {
namespace {

constexpr std::string_view kEd25519Name = "ssh-ed25519";
constexpr std::size_t kEd25519KeyBytes = 32;
constexpr std::size_t kEd25519SignatureBytes = 64;
constexpr int kEd25519Bits = 256;

// The curve constants have static storage, and EcdsaHostKey keeps a reference to one of them.
struct EcdsaCurve {
    std::string_view name;        // the key's and the signature's wire name
    std::string_view identifier;  // the curve's name inside the blob
    const char *group;            // OpenSSL's group name
    const char *digest;
    int bits;
};

constexpr EcdsaCurve kP256{"ecdsa-sha2-nistp256", "nistp256", "P-256", "SHA256", 256};
constexpr EcdsaCurve kP384{"ecdsa-sha2-nistp384", "nistp384", "P-384", "SHA384", 384};
// P-521 is paired with SHA-512, since its size matches no 521-bit digest.
constexpr EcdsaCurve kP521{"ecdsa-sha2-nistp521", "nistp521", "P-521", "SHA512", 521};

// Takes the signature's inner blob when the outer one carries `name` and nothing more.
bool SignatureBody(ByteView signature, std::string_view name, ByteView &body)
{
    WireReader reader(signature);
    std::string_view type;
    // Finish refuses trailing bytes, so the outer blob holds exactly the name and one string.
    return reader.Text(type) && type == name && reader.String(body) && reader.Finish();
}

class Ed25519HostKey final : public HostKey {
  public:
    Ed25519HostKey(EvpPkeyPtr key, std::string fingerprint) : HostKey(std::move(fingerprint), kEd25519Bits), key_(std::move(key)) {}

    bool Verify(ByteView signature, ByteView data) const override
    {
        ByteView body;
        if (!SignatureBody(signature, kEd25519Name, body) || body.size() != kEd25519SignatureBytes)
            return VerifyFailed(true);
        // Ed25519 hashes internally, so OpenSSL takes it with a null digest name.
        if (!VerifyDigest(key_.get(), nullptr, body, data))
            return VerifyFailed(false);
        return true;
    }

  private:
    EvpPkeyPtr key_;
};

class EcdsaHostKey final : public HostKey {
  public:
    EcdsaHostKey(EvpPkeyPtr key, std::string fingerprint, const EcdsaCurve &curve)
        : HostKey(std::move(fingerprint), curve.bits), key_(std::move(key)), curve_(curve)
    {}

    bool Verify(ByteView signature, ByteView data) const override
    {
        ByteView body, r, s;
        if (!SignatureBody(signature, curve_.name, body))
            return VerifyFailed(true);
        WireReader pair(body);
        // Empty r or s, which is the mpint encoding of zero, is refused before conversion.
        if (!pair.Mpint(r) || !pair.Mpint(s) || !pair.Finish() || r.empty() || s.empty())
            return VerifyFailed(true);
        // OpenSSL takes the DER form of (r, s).
        ECDSA_SIG *sig = ECDSA_SIG_new();
        // The BIGNUMs are released to raw pointers because ECDSA_SIG_set0 takes ownership only on
        // success; after that they are nulled, so the BN_free calls below free them only on
        // failure.
        BIGNUM *rn = ToBignum(r).release();
        BIGNUM *sn = ToBignum(s).release();
        unsigned char *der = nullptr;
        int length = -1;
        if (sig != nullptr && rn != nullptr && sn != nullptr && ECDSA_SIG_set0(sig, rn, sn) == 1) {
            rn = sn = nullptr;
            length = i2d_ECDSA_SIG(sig, &der);
        }
        BN_free(rn);
        BN_free(sn);
        ECDSA_SIG_free(sig);
        const bool good =
            length > 0 && VerifyDigest(key_.get(), curve_.digest, ByteView(der, static_cast<std::size_t>(length)), data);
        OPENSSL_free(der);
        return good || VerifyFailed(false);
    }

  private:
    EvpPkeyPtr key_;
    // Only CreateEcdsa constructs this class, and it is passed only kP256, kP384 or kP521, so the
    // reference stays valid.
    const EcdsaCurve &curve_;
};

std::unique_ptr<HostKey> Malformed()
{
    SetErrorCode(qsErrorInvalidServerResponse);
    return nullptr;
}

// The blob must name the same curve twice, once as the key type and once as the curve identifier,
// then hold one point and nothing more.
std::unique_ptr<HostKey> CreateEcdsa(ByteView blob, const EcdsaCurve &curve)
{
    WireReader reader(blob);
    std::string_view type, identifier;
    ByteView point;
    // Only uncompressed points are accepted; a compressed first byte is refused here.
    if (!reader.Text(type) || type != curve.name || !reader.Text(identifier) || identifier != curve.identifier ||
        !reader.String(point) || !reader.Finish() || point.empty() || point[0] != POINT_CONVERSION_UNCOMPRESSED)
        return Malformed();
    ParamBuildPtr build(OSSL_PARAM_BLD_new());
    EvpPkeyPtr key;
    // Importing the point checks that it lies on the curve.
    if (build && OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, curve.group, 0) == 1 &&
        OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) == 1)
        key = PublicKeyFromParams("EC", build.get());
    // The bit count in the fingerprint comes from the curve record, not from the point.
    std::string fingerprint = FormatFingerprint(curve.name, curve.bits, blob);
    if (!key || fingerprint.empty())
        return Malformed();
    return std::make_unique<EcdsaHostKey>(std::move(key), std::move(fingerprint), curve);
}

}  // namespace

std::unique_ptr<HostKey> CreateEd25519HostKey(ByteView blob)
{
    WireReader reader(blob);
    std::string_view type;
    ByteView raw;
    // The key must be exactly the 32 raw public bytes.
    if (!reader.Text(type) || type != kEd25519Name || !reader.String(raw) || !reader.Finish() ||
        raw.size() != kEd25519KeyBytes)
        return Malformed();
    // The raw key is loaded in the library context that CryptoLibrary returns; a null result means
    // OpenSSL rejected it.
    EvpPkeyPtr key(EVP_PKEY_new_raw_public_key_ex(CryptoLibrary(), "ED25519", nullptr, raw.data(), raw.size()));
    std::string fingerprint = FormatFingerprint(kEd25519Name, kEd25519Bits, blob);
    if (!key || fingerprint.empty())
        return Malformed();
    return std::make_unique<Ed25519HostKey>(std::move(key), std::move(fingerprint));
}

// Each public entry binds one curve record, so callers pick the curve by which function they call.
std::unique_ptr<HostKey> CreateEcdsaP256HostKey(ByteView blob) { return CreateEcdsa(blob, kP256); }
std::unique_ptr<HostKey> CreateEcdsaP384HostKey(ByteView blob) { return CreateEcdsa(blob, kP384); }
std::unique_ptr<HostKey> CreateEcdsaP521HostKey(ByteView blob) { return CreateEcdsa(blob, kP521); }

}  // namespace qs::ssh
