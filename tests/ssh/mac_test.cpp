/*
 * Checks the MAC and hash wrappers against fixed expected outputs. Each MAC test takes an entry
 * from FindMac or MacTable, builds a context with CreateMac, and keys it from the same 64 bytes of
 * material. It then runs Generate and Verify over one sequence number and one packet. Contexts are
 * reused across rounds, so a key must outlast each computation and a failed Verify must not
 * disturb later ones. The hash test splits its input over two Update calls and finishes twice on
 * one context, so Finish must leave the context ready to start again.
 */
#include <gtest/gtest.h>

#include "ssh/algorithms/hash.h"
#include "ssh/algorithms/mac.h"
#include "tests/ssh/test_bytes.h"

namespace qs::ssh {
namespace {

using test::Bytes;
using test::FromHex;
using test::FromText;
using test::ToHex;

// Derived key material 40 41 .. 7f; the MAC input is sequence number 7 and this packet. Expected values
// from `openssl dgst -mac HMAC -macopt hexkey:...` over 00000007 || packet.
constexpr std::uint32_t kSequence = 7;
const Bytes kPacket = FromText("packet bytes for the mac test");
// The With20 and With16 suffixes mark how many bytes of the material key the HMAC. The ShortKey
// hmac-sha1 entry produces the 16-byte variant, while MD5 uses 16 bytes in both lists.
constexpr const char *kSha1With20 = "ce7b8a2977e7a4fc38a52297849da859f6b976b0";
constexpr const char *kSha1With16 = "402db290586359b15355c9250b535eea93b64961";
constexpr const char *kMd5With16 = "27d21f9bff81583aff35a7f94bd07a22";
constexpr const char *kSha256With32 = "2dbddbc87662d8b8a6f4c4949f7aeaefc10a28572f4615c4f1b3e78619decad8";
constexpr const char *kSha512With64 = "a2d3c61c958efcc09e073671b6c1b99260d3129abfa821990fa40c460eb65e15"
                                      "f0f76baab88953ff3ee7319df9e6fa6e85f30c73d9fb5a52c51450090a2e4f86";

// Sixty-four bytes counting up from 0x40 (0x40, 0x41, ..., 0x7f), more than any SetKey in these
// tests needs.
Bytes Material()
{
    Bytes key(64);
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(0x40 + i);
    return key;
}

// Returns null when either creation or keying fails, so each caller needs a single ASSERT_NE.
std::unique_ptr<MacContext> Keyed(const SshMac &mac)
{
    auto context = CreateMac(mac);
    if (!context || !context->SetKey(Material()))
        return nullptr;
    return context;
}

TEST(Mac, ListsAndKnownAnswers)
{
    const struct {
        MacList list;
        const char *name;
        std::uint32_t length;
        // A truncated MAC such as hmac-sha1-96 sends only its first 12 bytes, so its expected hex
        // is the first 24 digits of the full SHA-1 tag.
        std::string expected;  // the first `length` bytes are sent
    } cases[] = {
        {MacList::Normal, "hmac-sha1", 20, kSha1With20},
        {MacList::Normal, "hmac-sha1-96", 12, std::string(kSha1With20).substr(0, 24)},
        {MacList::Normal, "hmac-md5", 16, kMd5With16},
        {MacList::Normal, "hmac-sha2-256", 32, kSha256With32},
        {MacList::Normal, "hmac-sha2-512", 64, kSha512With64},
        // Encrypt-then-MAC changes what is covered, not the MAC itself.
        {MacList::Normal, "hmac-sha2-256-etm@openssh.com", 32, kSha256With32},
        {MacList::Normal, "hmac-sha2-512-etm@openssh.com", 64, kSha512With64},
        {MacList::Normal, "hmac-sha1-etm@openssh.com", 20, kSha1With20},
        {MacList::ShortKey, "hmac-sha2-256", 32, kSha256With32},
        {MacList::ShortKey, "hmac-sha1", 20, kSha1With16},
        {MacList::ShortKey, "hmac-sha1-96", 12, std::string(kSha1With16).substr(0, 24)},
        {MacList::ShortKey, "hmac-md5", 16, kMd5With16},
    };
    for (const auto &c : cases) {
        const SshMac *mac = FindMac(c.list, c.name);
        ASSERT_NE(mac, nullptr) << c.name;
        EXPECT_EQ(mac->macBytes, c.length);
        auto context = Keyed(*mac);
        ASSERT_NE(context, nullptr);
        // Twice with the same object: the key must survive each packet's restart.
        for (int round = 0; round < 2; ++round) {
            // Four spare bytes past the largest MAC are filled with 0xEE. The byte at out[length]
            // must still hold 0xEE afterwards, which shows Generate wrote only macBytes.
            Bytes out(kMaxMacBytes + 4, 0xEE);
            ASSERT_TRUE(context->Generate(kSequence, kPacket, out));
            EXPECT_EQ(ToHex(out.data(), c.length), c.expected) << mac->displayName;
            EXPECT_EQ(out[c.length], 0xEE) << "wrote past the MAC";
            // Verify receives exactly the sent length, so a truncated MAC is checked against its
            // 12 bytes, not the full digest.
            EXPECT_TRUE(context->Verify(kSequence, kPacket, std::span(out).first(c.length)));
        }
    }
    // The short-key entry is told apart from the normal one by its display name, since both share
    // the wire name hmac-sha1.
    EXPECT_EQ(FindMac(MacList::ShortKey, "hmac-sha1")->displayName, "HMAC-SHA1 (16-byte key)");
    std::string offer;
    // Wire names are joined with commas in table order. The table order is the client's preference
    // order, and the negotiation test expects the same string in the KEXINIT.
    for (const SshMac &m : MacTable(MacList::Normal))
        offer += std::string(offer.empty() ? "" : ",") + std::string(m.wireName);
    EXPECT_EQ(offer, "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,hmac-sha2-256,hmac-sha2-512,"
                     "hmac-sha1-etm@openssh.com,hmac-sha1,hmac-sha1-96,hmac-md5");
}

TEST(Mac, VerifyRefusesAnyChange)
{
    for (const SshMac &mac : MacTable(MacList::Normal)) {
        auto context = Keyed(mac);
        ASSERT_NE(context, nullptr);
        Bytes tag(mac.macBytes);
        ASSERT_TRUE(context->Generate(kSequence, kPacket, tag));
        Bytes flipped = tag;
        // Four separate changes must each fail: one bit of the tag, the sequence number, the top
        // bit of the first packet byte, and a tag one byte short. The final Verify with the
        // untouched tag must still pass, so refusals leave the context usable.
        flipped[mac.macBytes - 1] ^= 1;
        Bytes changedPacket = kPacket;
        changedPacket[0] ^= 0x80;
        EXPECT_FALSE(context->Verify(kSequence, kPacket, flipped)) << mac.wireName;
        EXPECT_FALSE(context->Verify(kSequence + 1, kPacket, tag)) << mac.wireName << ": sequence number";
        EXPECT_FALSE(context->Verify(kSequence, changedPacket, tag)) << mac.wireName;
        EXPECT_FALSE(context->Verify(kSequence, kPacket, std::span(tag).first(mac.macBytes - 1))) << mac.wireName;
        EXPECT_TRUE(context->Verify(kSequence, kPacket, tag));
    }
}

TEST(Mac, RefusesShortKeysAndUnkeyedUse)
{
    // The context is created without SetKey, so the first Generate must fail because no key is
    // set.
    auto context = CreateMac(*FindMac(MacList::Normal, "hmac-sha1"));
    ASSERT_NE(context, nullptr);
    Bytes out(20);
    EXPECT_FALSE(context->Generate(0, kPacket, out));
    // For hmac-sha1 a 19-byte key is refused and a 20-byte key accepted. A 19-byte output buffer
    // is then refused because the 20-byte tag does not fit.
    EXPECT_FALSE(context->SetKey(Bytes(19)));
    Bytes small(19);
    ASSERT_TRUE(context->SetKey(Bytes(20)));
    EXPECT_FALSE(context->Generate(0, kPacket, small));
}

TEST(Hash, KnownAnswersAndRestart)
{
    const struct {
        const SshHash &hash;
        const char *digest;  // of "abc"
    } cases[] = {
        {kSha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {kSha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {kMd5, "900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const auto &c : cases) {
        auto context = HashContext::Create(c.hash);
        ASSERT_NE(context, nullptr);
        // Each round feeds "ab" then "c" and must match the known digest of "abc". A second round
        // on the same context only matches if Finish resets its state.
        for (int round = 0; round < 2; ++round) {
            Bytes out(c.hash.hashLen);
            ASSERT_TRUE(context->Update(FromText("ab")) && context->Update(FromText("c")));
            ASSERT_TRUE(context->Finish(out));
            EXPECT_EQ(ToHex(out), c.digest) << c.hash.displayName;
        }
    }
}

}  // namespace
}  // namespace qs::ssh
