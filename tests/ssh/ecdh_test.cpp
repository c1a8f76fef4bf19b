// The key exchange's elliptic-curve agreement: both sides reach the same K, and the server's value is
// checked before it is used.
#include <gtest/gtest.h>

#include "core/error/last_error.h"
#include "ssh/algorithms/ecdh.h"
#include "tests/ssh/test_bytes.h"

namespace qs::ssh {
namespace {

using test::Bytes;

// Public value sizes: 32 raw bytes for X25519. Each NIST curve uses one prefix byte plus both
// coordinates: 1 + 2*32 = 65, 1 + 2*48 = 97, 1 + 2*66 = 133.
TEST(Ecdh, BothSidesAgree)
{
    const struct {
        const char *curve;
        std::size_t publicBytes;
    } cases[] = {{"X25519", 32}, {"P-256", 65}, {"P-384", 97}, {"P-521", 133}};
    for (const auto &c : cases) {
        auto client = EcdhKey::Create(c.curve), server = EcdhKey::Create(c.curve);
        ASSERT_TRUE(client && server) << c.curve;
        EXPECT_EQ(client->PublicValue().size(), c.publicBytes) << c.curve;
        SecureBytes k1, k2;
        ASSERT_TRUE(client->ComputeSecret(server->PublicValue(), k1)) << c.curve;
        ASSERT_TRUE(server->ComputeSecret(client->PublicValue(), k2)) << c.curve;
        EXPECT_EQ(Bytes(k1.View().begin(), k1.View().end()), Bytes(k2.View().begin(), k2.View().end())) << c.curve;
        SetErrorCode(0);
        // A second use of the same private key fails with qsErrorInvalidParameter, not the
        // server-response code that bad peer values get.
        EXPECT_FALSE(client->ComputeSecret(server->PublicValue(), k1)) << "the private key is used once";
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidParameter));
    }
}

TEST(Ecdh, RefusesBadServerValues)
{
    auto p256 = EcdhKey::Create("P-256");
    auto p384 = EcdhKey::Create("P-384");
    ASSERT_TRUE(p256 && p384);
    // The last byte is the low byte of y; flipping its low bit is expected to move the point off
    // the curve.
    Bytes offCurve = p256->PublicValue();
    offCurve.back() ^= 0x01;
    // The prefix plus the x coordinate make 33 bytes, and 0x02 marks the compressed form.
    Bytes compressed(p256->PublicValue().begin(), p256->PublicValue().begin() + 33);
    compressed[0] = 0x02;
    Bytes x25519Order8(32, 0);
    x25519Order8[0] = 1;  // u = 1 has order 4: the shared secret would be all zero
    const struct {
        const char *what, *curve;
        Bytes value;
    } cases[] = {
        {"an X25519 value of 31 bytes", "X25519", Bytes(31, 9)},
        {"the X25519 zero point", "X25519", Bytes(32, 0)},
        {"a low-order X25519 point", "X25519", x25519Order8},
        {"a point off the curve", "P-256", offCurve},
        {"a compressed point", "P-256", compressed},
        {"the point at infinity", "P-256", Bytes{0x00}},
        {"another curve's point", "P-256", p384->PublicValue()},
        {"nothing", "P-521", Bytes{}},
    };
    for (const auto &c : cases) {
        auto key = EcdhKey::Create(c.curve);
        ASSERT_TRUE(key);
        SecureBytes k;
        SetErrorCode(0);
        EXPECT_FALSE(key->ComputeSecret(c.value, k)) << c.what;
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidServerResponse)) << c.what;
        // A refused value must leave k empty, so no partial secret remains.
        EXPECT_EQ(k.size(), 0u) << c.what;
    }
}

}  // namespace
}  // namespace qs::ssh
