// Known answers for the two authenticated packet ciphers, computed with an independent implementation of
// each construction: ChaCha20 (64-bit counter and nonce) and Poly1305 written from their definitions for
// chacha20-poly1305@openssh.com, and a separate AES-GCM for the GCM layout.
#include <gtest/gtest.h>

#include "core/error/last_error.h"
#include "ssh/algorithms/aead.h"
#include "tests/ssh/test_bytes.h"

namespace qs::ssh {
namespace {

using test::Bytes;
using test::FromHex;
using test::ToHex;

Bytes Counting(std::size_t n)
{
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(i);
    return out;
}

struct Sealed {
    std::uint32_t sequence;
    Bytes packet;  // length || the rest, in the clear
    std::string wire;
    std::string tag;
};

// Seals each case, then opens the wire form with a second object keyed alike, in the same order.
void CheckKnownAnswers(const char *cipherName, const Bytes &key, const Bytes &iv, std::span<const Sealed> cases)
{
    const SshCipher &cipher = *FindCipher(cipherName);
    auto sealer = CreateAead(cipher, CipherDirection::Encrypt, key, iv);
    auto opener = CreateAead(cipher, CipherDirection::Decrypt, key, iv);
    ASSERT_TRUE(sealer && opener);
    for (const Sealed &c : cases) {
        Bytes packet = c.packet;
        Bytes tag(kAeadTagBytes);
        ASSERT_TRUE(sealer->Seal(c.sequence, packet, tag));
        EXPECT_EQ(ToHex(packet), c.wire) << cipherName << " " << c.sequence;
        EXPECT_EQ(ToHex(tag), c.tag) << cipherName << " " << c.sequence;

        std::uint32_t length = 0;
        ASSERT_TRUE(opener->OpenLength(c.sequence, packet, length));
        EXPECT_EQ(length, c.packet.size() - 4);
        ASSERT_TRUE(opener->Open(c.sequence, packet, tag));
        EXPECT_EQ(Bytes(packet.begin() + 4, packet.end()), Bytes(c.packet.begin() + 4, c.packet.end()));
    }
}

// 64 key bytes: the first 32 encrypt the packet, the last 32 the length; the nonce is the sequence number;
// the tag covers the encrypted length and packet. The third case spans two ChaCha20 blocks.
TEST(Aead, ChaCha20Poly1305KnownAnswers)
{
    const Bytes shortPacket = FromHex("0000000c055e68656c6c6faaaaaaaaaa");
    Bytes longPacket = FromHex("00000064");
    for (int i = 0; i < 100; ++i)
        longPacket.push_back(static_cast<std::uint8_t>(i * 7));
    const Sealed cases[] = {
        {7, shortPacket, "a39afca62d187d2622ef45f4c6c7115a", "514397d87819c3c9bb5ed04ebffebe99"},
        {0x01020304, shortPacket, "bc798077939c74d7b77d49037ec78e56", "795cc005018be2ea092577d0a49f39cc"},
        {3, longPacket,
         "fb1a92ee804212ae2e698e40b070ba47efbcf42a17ab32424c4ec5e6a3a5b0d5657e531b993a55d1ff6005fe9772d6c7e906eaa7"
         "27571560c4c45726d977444f12ec032cf5b53bc334a30f8254e3fd8909146fd5b0271398a4bf308ff431c15f8ab2a6799734d236",
         "8376b6874ad1293cad7f2f7d1948ff2f"},
    };
    CheckKnownAnswers("chacha20-poly1305@openssh.com", Counting(64), {}, cases);
}

// The length stays in the clear as associated data, and the IV's last 8 bytes count packets as one
// big-endian number: 0x..00ff is followed by 0x..0100.
TEST(Aead, GcmLayoutKnownAnswers)
{
    Bytes plain = FromHex("00000010");
    for (int i = 0x40; i < 0x50; ++i)
        plain.push_back(static_cast<std::uint8_t>(i));
    const Sealed cases[] = {
        {0, plain, "000000107e82a4577ab7cecc8c600c91e84851b4", "49b6e0248d048738df041d40542a76aa"},
        {1, plain, "0000001067a00b3af58bba795dad25f514190a35", "3a92599c86031cc84b693bf8c68dfd54"},
    };
    CheckKnownAnswers("aes128-gcm@openssh.com", Counting(16), FromHex("0001020300000000000000ff"), cases);
}

// A changed bit in the length, the body or the tag fails the packet with a decryption error.
TEST(Aead, RefusesAnyChangedBit)
{
    const Bytes key = Counting(64), iv = Counting(12);
    Bytes plain = FromHex("0000001c0a5e");
    plain.resize(4 + 0x1c, 0x61);
    for (const SshCipher &cipher : AeadTable()) {
        auto sealer = CreateAead(cipher, CipherDirection::Encrypt, key, iv);
        ASSERT_TRUE(sealer);
        Bytes wire = plain, tag(kAeadTagBytes);
        ASSERT_TRUE(sealer->Seal(5, wire, tag));
        for (std::size_t at = 0; at < wire.size() + tag.size(); ++at) {
            auto opener = CreateAead(cipher, CipherDirection::Decrypt, key, iv);
            Bytes packet = wire, badTag = tag;
            (at < wire.size() ? packet[at] : badTag[at - wire.size()]) ^= 0x10;
            SetErrorCode(0);
            EXPECT_FALSE(opener->Open(5, packet, badTag)) << cipher.wireName << " byte " << at;
            EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorSecurityDecryption));
        }
        // ChaCha20-Poly1305 takes its nonce from the sequence number, GCM from its own invocation counter.
        auto opener = CreateAead(cipher, CipherDirection::Decrypt, key, iv);
        Bytes copy = wire;
        if (cipher.mode == CipherMode::ChaChaPoly)
            EXPECT_FALSE(opener->Open(6, copy, tag)) << "another sequence number";
        copy = wire;
        EXPECT_TRUE(opener->Open(5, copy, tag)) << cipher.wireName;
        copy = wire;
        if (cipher.mode == CipherMode::Gcm)
            EXPECT_FALSE(opener->Open(5, copy, tag)) << "a replayed packet meets the next invocation";
    }
}

TEST(Aead, RefusesShortKeysAndIvs)
{
    const SshCipher &gcm = *FindCipher("aes256-gcm@openssh.com");
    const SshCipher &chacha = *FindCipher("chacha20-poly1305@openssh.com");
    EXPECT_EQ(CreateAead(gcm, CipherDirection::Encrypt, Counting(31), Counting(12)), nullptr);
    EXPECT_EQ(CreateAead(gcm, CipherDirection::Encrypt, Counting(32), Counting(11)), nullptr);
    EXPECT_EQ(CreateAead(chacha, CipherDirection::Encrypt, Counting(63), {}), nullptr);
    EXPECT_EQ(CreateAead(*FindCipher("aes128-ctr"), CipherDirection::Encrypt, Counting(64), Counting(16)), nullptr);
}

}  // namespace
}  // namespace qs::ssh
