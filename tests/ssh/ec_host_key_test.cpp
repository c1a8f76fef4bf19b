// The Ed25519, ECDSA and RSA SHA-2 host keys: blobs and fingerprints as ssh-keygen has them, signatures
// over the right digest in the right wrapping, and refusals for everything else.
#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include "core/error/last_error.h"
#include "ssh/algorithms/host_key.h"
#include "ssh/wire/wire_writer.h"
#include "tests/ssh/test_bytes.h"
#include "tests/ssh/test_keys.h"
#include "tests/ssh/test_signing.h"

namespace qs::ssh {
namespace {

using test::Bytes;
using test::FromBase64;
using test::FromText;

// Deleter that lets the Pkey unique_ptr free keys with EVP_PKEY_free.
struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Bytes Wire(const std::function<void(WireWriter &)> &fill)
{
    Bytes out;
    WireWriter w(out, 1 << 16);
    fill(w);
    return out;
}

// Asks for the signature length with a null buffer first, then signs and shrinks to the length
// actually written, since an ECDSA DER signature can be shorter than the maximum. Ed25519 takes a
// null digest; any failure returns an empty vector.
Bytes Sign(EVP_PKEY *key, const char *digest, const Bytes &data)
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    std::size_t length = 0;
    Bytes signature;
    if (EVP_DigestSignInit_ex(context, nullptr, digest, nullptr, nullptr, key, nullptr) == 1 &&
        EVP_DigestSign(context, nullptr, &length, data.data(), data.size()) == 1) {
        signature.resize(length);
        if (EVP_DigestSign(context, signature.data(), &length, data.data(), data.size()) == 1)
            signature.resize(length);
        else
            signature.clear();
    }
    EVP_MD_CTX_free(context);
    return signature;
}

// The server's form of a signature: for ECDSA the DER pair becomes mpint r, mpint s.
Bytes SignatureBlob(std::string_view name, EVP_PKEY *key, const char *digest, const Bytes &data)
{
    Bytes raw = Sign(key, digest, data);
    // r and s are taken out of the DER sequence and written as two mpints, which become the inner
    // string.
    if (name.starts_with("ecdsa")) {
        const unsigned char *p = raw.data();
        ECDSA_SIG *pair = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(raw.size()));
        const BIGNUM *r, *s;
        ECDSA_SIG_get0(pair, &r, &s);
        auto magnitude = [](const BIGNUM *n) {
            Bytes out(static_cast<std::size_t>(BN_num_bytes(n)));
            BN_bn2bin(n, out.data());
            return out;
        };
        raw = Wire([&](WireWriter &w) {
            w.Mpint(magnitude(r));
            w.Mpint(magnitude(s));
        });
        ECDSA_SIG_free(pair);
    }
    // Every algorithm's blob ends as string name, string signature.
    return Wire([&](WireWriter &w) {
        w.String(name);
        w.String(raw);
    });
}

// 200 bytes covers the largest point used here, 133 bytes for an uncompressed P-521 point; length
// is then cut to the size written.
Bytes PublicBlob(std::string_view name, EVP_PKEY *key)
{
    Bytes point(200);
    std::size_t length = point.size();
    if (name == "ssh-ed25519")
        EVP_PKEY_get_raw_public_key(key, point.data(), &length);
    else
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(), point.size(), &length);
    point.resize(length);
    return Wire([&](WireWriter &w) {
        w.String(name);
        // The curve identifier is the part after the last dash, so ecdsa-sha2-nistp384 gives
        // nistp384.
        if (name.starts_with("ecdsa"))
            w.String(name.substr(name.rfind('-') + 1));
        w.String(point);
    });
}

// Public halves and MD5 fingerprints from ssh-keygen (`ssh-keygen -l -E md5`).
TEST(EcHostKeys, FingerprintsMatchSshKeygen)
{
    const struct {
        const char *name, *base64, *fingerprint;
        int bits;
    } cases[] = {
        {"ssh-ed25519", "AAAAC3NzaC1lZDI1NTE5AAAAIFxbOoXKLiR4dsrjJ7oNIw8JXbzzdE1+6AakRD3aPuqQ",
         "ssh-ed25519 256 33:9f:aa:e7:f2:33:58:b4:2a:3c:d1:29:60:71:d0:0e", 256},
        {"ecdsa-sha2-nistp384",
         "AAAAE2VjZHNhLXNoYTItbmlzdHAzODQAAAAIbmlzdHAzODQAAABhBGr4G9BPJTK4/c3AuZrjSwh4pVhQZFkhf9Xcm0W/PN+SE86UrexVAMX5"
         "fJxJ/LuY6XV+8NHMNLq+bgCOcmjPjY0NM94/r8ErAOBJTicsJo24VnAHmFm9bm8Ck8jZ3HhPxA==",
         "ecdsa-sha2-nistp384 384 65:b5:ae:ea:f5:07:d1:30:fa:f8:0e:c2:66:b3:f6:5f", 384},
        // The RSA SHA-2 names take the same "ssh-rsa" blob and print as the key it is.
        {"rsa-sha2-512", test::kRsaPublicBase64, test::kRsaFingerprint, 1024},
    };
    for (const auto &c : cases) {
        // FindHostKey is expected to know every name here; create parses the blob or returns null.
        const auto key = FindHostKey(c.name)->create(FromBase64(c.base64));
        ASSERT_NE(key, nullptr) << c.name;
        EXPECT_EQ(key->Fingerprint(), c.fingerprint);
        EXPECT_EQ(key->Bits(), c.bits);
    }
}

// Each algorithm verifies its own signature over H, and refuses a changed H, a signature under another
// name (a server may not fall back from rsa-sha2-512 to SHA-1, nor ECDSA to another curve's digest) and a
// signature over the wrong digest.
TEST(EcHostKeys, VerifyOnlyTheNegotiatedSignature)
{
    // All keys but the RSA ones are generated fresh each run, so their public blobs are built from
    // them rather than stored.
    const struct {
        const char *name;
        Pkey key;
        const char *digest, *wrongDigest;
        const char *otherName;
    } cases[] = {
        {"ssh-ed25519", Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")), nullptr, nullptr, "ssh-rsa"},
        {"ecdsa-sha2-nistp256", Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")), "SHA256", "SHA384",
         "ecdsa-sha2-nistp384"},
        {"ecdsa-sha2-nistp384", Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384")), "SHA384", "SHA256",
         "ecdsa-sha2-nistp256"},
        {"ecdsa-sha2-nistp521", Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-521")), "SHA512", "SHA384",
         "ecdsa-sha2-nistp384"},
        {"rsa-sha2-256", Pkey(test::LoadPrivate(test::kRsaPrivatePem)), "SHA256", "SHA512", "ssh-rsa"},
        {"rsa-sha2-512", Pkey(test::LoadPrivate(test::kRsaPrivatePem)), "SHA512", "SHA1", "rsa-sha2-256"},
    };
    const Bytes h = FromText("exchange hash H of this connection");
    const Bytes changed = FromText("exchange hash H of that connection");
    for (const auto &c : cases) {
        ASSERT_TRUE(c.key) << c.name;
        const std::string_view name = c.name;
        // The RSA rows sign with the stored test key, so they use its stored public blob.
        const Bytes blob = name.starts_with("rsa") ? FromBase64(test::kRsaPublicBase64) : PublicBlob(name, c.key.get());
        const auto key = FindHostKey(name)->create(blob);
        ASSERT_NE(key, nullptr) << c.name;
        const Bytes good = SignatureBlob(name, c.key.get(), c.digest, h);
        EXPECT_TRUE(key->Verify(good, h)) << c.name;
        SetErrorCode(0);
        EXPECT_FALSE(key->Verify(good, changed)) << c.name;
        // A well-formed signature that does not match reports qsErrorSecurityCertificate, while
        // the malformed inputs in the other tests report qsErrorInvalidServerResponse.
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorSecurityCertificate)) << c.name;
        // The same signature bytes under another algorithm's name.
        Bytes renamed = good;
        // The inner signature bytes are read out and rewrapped under otherName, so only the name
        // differs from good.
        WireReader r(good);
        std::string_view ignored;
        ByteView inner;
        ASSERT_TRUE(r.Text(ignored) && r.String(inner));
        renamed = Wire([&](WireWriter &w) {
            w.String(std::string_view(c.otherName));
            w.String(inner);
        });
        EXPECT_FALSE(key->Verify(renamed, h)) << c.name << " as " << c.otherName;
        // Ed25519 has no digest to swap, so its row skips this check.
        if (c.wrongDigest)
            EXPECT_FALSE(key->Verify(SignatureBlob(name, c.key.get(), c.wrongDigest, h), h)) << c.name;
        // Cut anywhere, the signature is malformed or wrong, never accepted.
        for (std::size_t cut = 0; cut < good.size(); cut += 7)
            EXPECT_FALSE(key->Verify(ByteView(good).first(cut), h)) << c.name << " cut " << cut;
    }
}

TEST(EcHostKeys, RefusesMalformedBlobs)
{
    Pkey p256(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    const Bytes good = PublicBlob("ecdsa-sha2-nistp256", p256.get());
    // Flipping the low bit of the last byte changes y, which the test expects to leave the point
    // off the curve.
    Bytes offCurve = good;
    offCurve.back() ^= 0x01;
    const Bytes otherCurve = Wire([&](WireWriter &w) {
        w.String(std::string_view("ecdsa-sha2-nistp256"));
        w.String(std::string_view("nistp384"));
        // The last 65 bytes of the blob are the uncompressed P-256 point, here labelled with
        // P-384's identifier.
        w.String(ByteView(good).last(65));
    });
    Bytes compressed = Wire([&](WireWriter &w) {
        w.String(std::string_view("ecdsa-sha2-nistp256"));
        w.String(std::string_view("nistp256"));
        // The 0x04 prefix and the x coordinate make 33 bytes; prefix 0x02 then marks them as a
        // compressed point.
        Bytes point(ByteView(good).last(65).begin(), ByteView(good).last(65).begin() + 33);
        point[0] = 0x02;
        w.String(point);
    });
    const Bytes shortEd = Wire([](WireWriter &w) {
        w.String(std::string_view("ssh-ed25519"));
        // 31 bytes, one short of an Ed25519 public key.
        w.String(Bytes(31, 9));
    });
    Bytes trailing = good;
    trailing.push_back(0);
    const struct {
        const char *what, *name;
        // A reference, so the blobs above must live as long as the array, which they do within
        // this test.
        const Bytes &blob;
    } cases[] = {
        {"a point off the curve", "ecdsa-sha2-nistp256", offCurve},
        {"another curve's identifier", "ecdsa-sha2-nistp256", otherCurve},
        {"a compressed point", "ecdsa-sha2-nistp256", compressed},
        {"a P-256 key for P-384", "ecdsa-sha2-nistp384", good},
        {"a trailing byte", "ecdsa-sha2-nistp256", trailing},
        {"a 31-byte Ed25519 key", "ssh-ed25519", shortEd},
    };
    for (const auto &c : cases) {
        SetErrorCode(0);
        EXPECT_EQ(FindHostKey(c.name)->create(c.blob), nullptr) << c.what;
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidServerResponse)) << c.what;
    }
    // The unchanged blob is accepted, so each refusal comes from its change.
    EXPECT_NE(FindHostKey("ecdsa-sha2-nistp256")->create(good), nullptr);
}

}  // namespace
}  // namespace qs::ssh
