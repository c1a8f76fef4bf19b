// The SSH-1 pieces in memory: packet framing under each cipher and its failures, the session id and the
// doubly encrypted session key, the password-hiding packets, the public-key message and the login
// machine's refusals.
#include <gtest/gtest.h>

#include <openssl/rsa.h>

#include <array>
#include <string>
#include <vector>

#include "core/error/last_error.h"
#include "ssh/algorithms/crypto_library.h"
#include "ssh/algorithms/openssl_ptr.h"
#include "ssh/ssh1/client_v1.h"
#include "ssh/ssh1/messages_v1.h"
#include "ssh/ssh1/packet_v1.h"
#include "ssh/ssh1/password_v1.h"
#include "ssh/ssh1/public_key_v1.h"
#include "ssh/wire/wire_writer.h"
#include "tests/ssh1/rsa_public_part.h"

namespace qs::ssh::v1 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixed session key of kSessionKeyBytes bytes, each 0xA0 plus its index (0xA0, 0xA1, ...) and
// wrapping past 0xFF through the cast. Writer and reader built apart from each other thus get the
// same key, and the triple-DES test takes its three layer keys from the first 24 bytes.
Bytes TestKey()
{
    Bytes key(kSessionKeyBytes);
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(0xA0 + i);
    return key;
}

// Lowercase hex with the high nibble first, two characters per byte; for example 0x3C gives "3c".
std::string Hex(ByteView bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Frames `payload` and reads it back, fed `step` bytes at a time.
void RoundTrip(PacketWriter &writer, PacketReader &reader, std::size_t payloadSize, std::size_t step)
{
    // Byte i is i*7 cut to 8 bits, so a byte moved, lost or repeated shows in the comparison at
    // the end.
    Bytes payload(payloadSize);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i * 7);
    Bytes wire;
    ASSERT_TRUE(writer.Append(kSmsgStdoutData, payload, wire));
    // The length counts the type byte, the payload and the 4-byte CRC, and the padding 8 - length
    // % 8 is 1..8, never 0. For example, payload 0 gives length 5, padding 3 and 12 bytes on the
    // wire; payload 3 gives length 8, padding 8 and 20 bytes.
    const std::size_t length = payloadSize + 5;
    ASSERT_EQ(wire.size(), 4 + length + (8 - length % 8));
    PacketReader::Status status = PacketReader::Status::NeedMore;
    // Chunks of `step` bytes, the last one possibly shorter; every chunk must be taken whole,
    // whatever the reader's status before the last.
    for (std::size_t pos = 0; pos < wire.size(); pos += step) {
        std::size_t consumed = 0;
        status = reader.Feed(ByteView(wire).subspan(pos, std::min(step, wire.size() - pos)), consumed);
        ASSERT_NE(status, PacketReader::Status::Failed);
        ASSERT_EQ(consumed, std::min(step, wire.size() - pos));
    }
    // Only the final chunk completes the packet, so the last status seen must be Packet.
    ASSERT_EQ(status, PacketReader::Status::Packet);
    EXPECT_EQ(reader.Type(), kSmsgStdoutData);
    EXPECT_EQ(Bytes(reader.Payload().begin(), reader.Payload().end()), payload);
}

class PacketCipherTest : public ::testing::TestWithParam<int> {};

TEST_P(PacketCipherTest, PacketsOfEveryPaddingSurviveTheCipherChain)
{
    PacketWriter writer;
    PacketReader reader;
    // Parameter 0 leaves both sides without a cipher, so plain framing is checked too; any other
    // value is taken as a CipherType.
    if (GetParam() != 0) {
        const auto type = static_cast<CipherType>(GetParam());
        // The writer gets the encrypting direction and the reader the decrypting one, both with
        // the same key.
        writer.SetCipher(CreateCipher(type, true, TestKey()));
        reader.SetCipher(CreateCipher(type, false, TestKey()));
    }
    // Payload lengths 0..16 cover every padding length twice; the chain runs on across packets.
    for (std::size_t size = 0; size <= 16; ++size)
        RoundTrip(writer, reader, size, size % 3 + 1);
    // The largest payload allowed, in 4096-byte chunks, read after the small packets so the chain
    // state carries over into it.
    RoundTrip(writer, reader, kMaxPayload, 4096);
}

// Names the instances by the parameter, for example "type2".
INSTANTIATE_TEST_SUITE_P(Ciphers, PacketCipherTest, ::testing::Values(0, 2, 3, 6),
                         [](const auto &info) { return "type" + std::to_string(info.param); });

TEST(Ssh1CipherTest, TripleDesIsThreeSeparateCbcLayers)
{
    // Two identical blocks: with three inner chains they encrypt differently, and the result equals
    // DES-CBC(k1) then DES-CBC decryption (k2) then DES-CBC(k3), each layer chained on its own.
    const Bytes key = TestKey();
    // Two identical 8-byte blocks of 0x5A.
    Bytes data(16, 0x5A);
    auto cipher = CreateCipher(CipherType::TripleDes, true, key);
    ASSERT_TRUE(cipher && cipher->Process(data));
    EXPECT_NE(Bytes(data.begin(), data.begin() + 8), Bytes(data.begin() + 8, data.end()));

    Bytes expected(16, 0x5A);
    // Each reference layer starts from an all-zero IV, so the equality below holds only if the
    // cipher's layers start the same way.
    const std::uint8_t iv[8] = {};
    const char *names[3] = {"DES-CBC", "DES-CBC", "DES-CBC"};
    for (int layer = 0; layer < 3; ++layer) {
        // A fresh context per layer gives each layer its own chain. Layer n uses key bytes
        // 8n..8n+7: 0-7, 8-15 and 16-23.
        EvpCipherPtr des(EVP_CIPHER_fetch(CryptoLibrary(), names[layer], nullptr));
        EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
        // The middle layer (layer 1) decrypts and the outer two encrypt.
        ASSERT_EQ(EVP_CipherInit_ex2(ctx.get(), des.get(), key.data() + 8 * layer, iv, layer == 1 ? 0 : 1, nullptr), 1);
        // With padding on, a decrypting context holds back its last block until the final call, so
        // the middle layer would write fewer than 16 bytes.
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
        int written = 0;
        ASSERT_EQ(EVP_CipherUpdate(ctx.get(), expected.data(), &written, expected.data(), 16), 1);
    }
    EXPECT_EQ(data, expected);
}

TEST(Ssh1PacketTest, ReaderRefusesBadLengthsAndCorruptionForGood)
{
    // Bytes fed to a fresh reader, with the error code it must leave.
    struct Case {
        const char *name;
        Bytes wire;
        ErrorNumberConstant error;
    };
    PacketWriter writer;
    Bytes good;
    // A 4-byte ignore payload gives length 9 and padding 7: 20 bytes in all.
    ASSERT_TRUE(writer.Append(kMsgIgnore, Bytes{0, 0, 0, 0}, good));
    Bytes badCrc = good;
    // The last byte lies inside the trailing CRC.
    badCrc.back() ^= 0x80;
    Bytes badType = good;
    badType[4 + 7] ^= 0x01;  // after 4 length bytes and 7 padding bytes (length 9)
    // Each length-only case is 4 bytes long, so the reader must refuse on the length alone, before
    // any body arrives. 4 is one short of the 5 that type and CRC need, and 0xFFFFFFF0 is negative
    // as a signed value.
    const Case cases[] = {
        {"length above the cap", {0x00, 0x00, 0x88, 0xB9}, qsErrorInvalidPacketSize},  // 35001
        {"length below type and CRC", {0x00, 0x00, 0x00, 0x04}, qsErrorInvalidPacketSize},
        {"negative length", {0xFF, 0xFF, 0xFF, 0xF0}, qsErrorInvalidPacketSize},
        {"CRC altered", badCrc, qsErrorSecurityDecryption},
        {"type altered", badType, qsErrorSecurityDecryption},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PacketReader reader;
        std::size_t consumed = 0;
        // GetErrorCode reads the last error the failing Feed set.
        EXPECT_EQ(reader.Feed(c.wire, consumed), PacketReader::Status::Failed);
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(c.error));
        // No resynchronisation: a good packet afterwards is not read.
        consumed = 0;
        EXPECT_EQ(reader.Feed(good, consumed), PacketReader::Status::Failed);
    }
}

TEST(Ssh1PacketTest, RepeatedCiphertextBlocksAreRefusedAsAnAttack)
{
    // A packet whose encrypted body repeats the same block many times is the CRC compensation attack's
    // shape; the detector refuses it before decryption.
    PacketReader reader;
    // Only a decrypting reader is set up: the bytes are never really encrypted, and the check must
    // fire on their shape.
    reader.SetCipher(CreateCipher(CipherType::Des, false, TestKey()));
    const std::uint32_t length = 8 * 40 - 8 + 5;  // padding 3: body 320 bytes = 40 blocks
    Bytes wire = {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                  static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    // Every byte after the length field is 0x42, so all 40 ciphertext blocks are equal; the wire
    // holds 4 + 320 bytes.
    wire.resize(4 + length + (8 - length % 8), 0x42);
    std::size_t consumed = 0;
    EXPECT_EQ(reader.Feed(wire, consumed), PacketReader::Status::Failed);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorSecurityDecryption));
}

// An RSA key pair made for the test, with its public half in the message's form.
struct TestRsa {
    // Generated key pair, used for the raw decryption below.
    EvpPkeyPtr pair;
    // The public half as the message carries it; its modulus length sets the block size in
    // RawDecrypt.
    RsaKey publicKey;

    explicit TestRsa(int bits)
        : pair(EVP_PKEY_Q_keygen(CryptoLibrary(), nullptr, "RSA", static_cast<std::size_t>(bits))),
          publicKey(test::RsaPublicPart(pair.get()))
    {}

    // The raw RSA decryption, padding left in place, as a block of the modulus's length.
    Bytes RawDecrypt(ByteView in) const
    {
        // Left-pads the input with zeros to the modulus length, as unpadded RSA needs input of
        // exactly that length. For a 128-byte modulus, a 127-byte input gets one leading zero.
        Bytes block(publicKey.modulus.size() - in.size(), 0);
        block.insert(block.end(), in.begin(), in.end());
        EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(CryptoLibrary(), pair.get(), nullptr));
        std::size_t length = block.size();
        Bytes out(length);
        EXPECT_EQ(EVP_PKEY_decrypt_init(ctx.get()), 1);
        // With no padding removed, the PKCS #1 bytes stay for Unpad to check.
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING), 1);
        EXPECT_EQ(EVP_PKEY_decrypt(ctx.get(), out.data(), &length, block.data(), block.size()), 1);
        out.resize(length);
        return out;
    }
};

// PKCS #1 type 2: 00 02, at least eight non-zero random bytes, 00, the message.
Bytes Unpad(const Bytes &block)
{
    // 11 = 2 header bytes + 8 random bytes + 1 zero separator.
    EXPECT_GE(block.size(), 11u);
    EXPECT_EQ(block[0], 0x00);
    EXPECT_EQ(block[1], 0x02);
    std::size_t zero = 2;
    while (zero < block.size() && block[zero] != 0)
        ++zero;
    // A separator at index 10 or later means indices 2..9, eight bytes, were all non-zero.
    EXPECT_GE(zero, 10u);
    EXPECT_LT(zero, block.size());
    Bytes message(block.begin() + static_cast<std::ptrdiff_t>(zero) + 1, block.end());
    // Leading zero bytes are dropped, so the message compares as an integer, whatever length its
    // encoding had.
    while (!message.empty() && message.front() == 0)
        message.erase(message.begin());
    return message;
}

TEST(Ssh1KeysTest, SessionIdIsMd5OfHostModulusServerModulusCookie)
{
    // Only the moduli (bytes 1..32 and 100..115) and the cookie are filled in.
    PublicKeyMessage message;
    for (std::uint8_t i = 1; i <= 32; ++i)
        message.hostKey.modulus.push_back(i);
    for (std::uint8_t i = 100; i < 116; ++i)
        message.serverKey.modulus.push_back(i);
    message.cookie = {0xC0, 0x01, 2, 3, 4, 5, 6, 7};
    std::array<std::uint8_t, kSessionIdBytes> id{};
    ASSERT_TRUE(SessionId(message, id));
    // A fixed digest: any change in which bytes are hashed, or their order, changes it.
    EXPECT_EQ(Hex(id), "7d62b1a6d2f14770fea5a903ec517311");
}

TEST(Ssh1KeysTest, SessionKeyIsPaddedAndEncryptedShorterKeyFirst)
{
    // Moduli of 128 and 192 bytes.
    TestRsa shorter(1024);
    TestRsa longer(1536);
    const Bytes key = TestKey();
    Bytes sessionId(kSessionIdBytes);
    // Session id bytes 0x11, 0x22, ..., wrapping past 0xFF.
    for (std::size_t i = 0; i < sessionId.size(); ++i)
        sessionId[i] = static_cast<std::uint8_t>(0x11 * (i + 1));
    Bytes expected = key;
    // The expected plaintext is the key with the session id XORed into its first kSessionIdBytes
    // bytes; for example, byte 0 is 0xA0 ^ 0x11 = 0xB1.
    for (std::size_t i = 0; i < sessionId.size(); ++i)
        expected[i] ^= sessionId[i];

    // Whichever of the two is the server key, the shorter key is applied first.
    for (bool serverShorter : {true, false}) {
        SCOPED_TRACE(serverShorter ? "server key shorter" : "host key shorter");
        PublicKeyMessage message;
        message.serverKey = serverShorter ? shorter.publicKey : longer.publicKey;
        message.hostKey = serverShorter ? longer.publicKey : shorter.publicKey;
        Bytes encrypted;
        ASSERT_TRUE(EncryptSessionKey(message, sessionId, key, encrypted));
        // The doubly encrypted result must fit in the longer modulus.
        EXPECT_LE(encrypted.size(), longer.publicKey.modulus.size());
        // Decryption goes in reverse: the longer key's layer comes off first, then the shorter's.
        const Bytes inner = Unpad(longer.RawDecrypt(encrypted));
        EXPECT_EQ(Unpad(shorter.RawDecrypt(inner)), expected);
    }
}

TEST(Ssh1KeysTest, KeysTooShortForTheNestedPaddingAreRefused)
{
    TestRsa a(512);
    PublicKeyMessage message;
    message.serverKey = a.publicKey;
    message.hostKey = a.publicKey;  // the same length: the inner result cannot fit under the outer padding
    Bytes encrypted;
    // The inner layer yields up to 64 bytes, and the outer needs 11 more for padding; 75 cannot
    // fit under a 64-byte modulus.
    EXPECT_FALSE(EncryptSessionKey(message, Bytes(kSessionIdBytes), TestKey(), encrypted));
}

// Builds a public-key payload: an 8-byte cookie of 0x33, then two keys (the first with
// `serverBits`, the second with 1024), each with exponent 65537 and the same 128-byte modulus,
// then three u32 fields: 0, the cipher mask and an authentication mask with only the password bit
// set.
Bytes PublicKeyPayload(std::uint32_t serverBits, std::uint32_t cipherMask, bool trailing = false)
{
    Bytes payload(kCookieBytes, 0x33);
    const Bytes e = {0x01, 0x00, 0x01};
    // The top byte 0xC5 has its high bit set, so the modulus is exactly 1024 bits and a declared
    // 1025 exceeds it.
    const Bytes n(128, 0xC5);
    for (std::uint32_t bits : {serverBits, 1024u}) {
        WireWriter(payload, 4096).U32(bits);
        EXPECT_TRUE(AppendMp(payload, e));
        EXPECT_TRUE(AppendMp(payload, n));
    }
    WireWriter tail(payload, 4096);
    tail.U32(0);
    tail.U32(cipherMask);
    tail.U32(1u << kAuthPassword);
    if (trailing)
        tail.U8(0);
    return payload;
}

TEST(Ssh1KeysTest, PublicKeyMessageChecks)
{
    PublicKeyMessage message;
    EXPECT_TRUE(ParsePublicKey(PublicKeyPayload(1024, 1u << 3), message));
    EXPECT_EQ(message.cipherMask, 1u << 3);
    EXPECT_FALSE(ParsePublicKey(PublicKeyPayload(1025, 1u << 3), message)) << "bits above the modulus";
    EXPECT_FALSE(ParsePublicKey(PublicKeyPayload(1024, 1u << 3, true), message)) << "trailing byte";
    const Bytes whole = PublicKeyPayload(1024, 1u << 3);
    // Losing the last byte cuts the final u32 short.
    EXPECT_FALSE(ParsePublicKey(ByteView(whole).first(whole.size() - 1), message)) << "truncated";
}

// A password length and the inclusive range of string lengths its packets must cover.
struct PasswordCase {
    std::size_t length;
    std::size_t bottom;
    std::size_t top;
};

class PasswordHidingTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordHidingTest, PasswordSitsAmongIgnorePacketsOfNeighbouringLengths)
{
    const PasswordCase c = GetParam();
    const std::string password(c.length, 'p');
    std::vector<PlannedPacket> packets;
    ASSERT_TRUE(PlanPassword(password, 0, packets));
    // One packet per length from bottom to top, in increasing order.
    ASSERT_EQ(packets.size(), c.top - c.bottom + 1);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const std::size_t n = c.bottom + i;
        EXPECT_EQ(packets[i].string.size(), n);
        EXPECT_EQ(packets[i].type, n == c.length ? kCmsgAuthPassword : kMsgIgnore);
        // Ignore packets carry no zero bytes, so nothing sets them apart from a password.
        if (n != c.length)
            EXPECT_EQ(std::count(packets[i].string.begin(), packets[i].string.end(), 0), 0);
    }
}

// Lengths 0, 10 and 15 all expect 0..15, lengths 16 and 23 expect 16..23, and length 41 expects
// 40..47.
INSTANTIATE_TEST_SUITE_P(Lengths, PasswordHidingTest,
                         ::testing::Values(PasswordCase{0, 0, 15}, PasswordCase{10, 0, 15}, PasswordCase{15, 0, 15},
                                           PasswordCase{16, 16, 23}, PasswordCase{23, 16, 23},
                                           PasswordCase{41, 40, 47}),
                         [](const auto &info) { return "length" + std::to_string(info.param.length); });

TEST(Ssh1PasswordTest, CompatibilityFormsForServersWithFaults)
{
    std::vector<PlannedPacket> packets;
    // With ignore packets turned off there is a single packet, padded to kPaddedPassword with a
    // zero right after the six characters.
    ASSERT_TRUE(PlanPassword("secret", kBugNoIgnore, packets));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].string.size(), kPaddedPassword);
    EXPECT_EQ(packets[0].string[6], 0);

    const std::string longPassword(70, 'x');
    // A password longer than the padded size keeps its own 70 bytes.
    ASSERT_TRUE(PlanPassword(longPassword, kBugNoIgnore, packets));
    EXPECT_EQ(packets[0].string.size(), 70u);

    // With padding also off, the packet holds the bare password.
    ASSERT_TRUE(PlanPassword("secret", kBugNoPasswordPad | kBugNoIgnore, packets));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(std::string(packets[0].string.begin(), packets[0].string.end()), "secret");

    // One byte over kMaxPassword is refused with the invalid-password error.
    EXPECT_FALSE(PlanPassword(std::string(kMaxPassword + 1, 'x'), 0, packets));
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidPassword));
}

// Drops all output: each refusal ends the login before any data would come.
class NoOutput final : public ClientEvents {
  public:
    void Output(ByteView, bool) override {}
};

// Frames a packet with a fresh, cipherless writer, as the first packets a server sends arrive.
Bytes Plain(std::uint8_t type, ByteView payload)
{
    PacketWriter writer;
    Bytes wire;
    EXPECT_TRUE(writer.Append(type, payload, wire));
    return wire;
}

TEST(Ssh1ClientTest, LoginRefusalsEndAtOnceWithTheCause)
{
    struct Case {
        const char *name;
        Bytes wire;
        ErrorNumberConstant error;
    };
    const Bytes noCipher = PublicKeyPayload(1024, 1u << 5);  // only a cipher we do not have
    const Case cases[] = {
        {"other message instead of the public key", Plain(kSmsgStdoutData, Bytes{0, 0, 0, 0}),
         qsErrorUnexpectedServerResponse},
        {"success instead of the public key", Plain(kSmsgSuccess, {}), qsErrorUnexpectedServerResponse},
        {"malformed public key", Plain(kSmsgPublicKey, Bytes{1, 2, 3}), qsErrorInvalidServerResponse},
        {"no cipher in common", Plain(kSmsgPublicKey, noCipher), qsErrorSecurityContext},
        {"disconnect", Plain(kMsgDisconnect, Bytes{0, 0, 0, 2, 'n', 'o'}), qsErrorConnectionClosed},
    };
    // A fresh client per case, so each case's packet is the first thing the client receives.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NoOutput sink;
        ClientOptions options;
        options.user = "u";
        Client client(options, sink);
        EXPECT_FALSE(client.Feed(c.wire));
        EXPECT_EQ(client.GetState(), Client::State::Failed);
        EXPECT_EQ(client.Error(), MakeErrorCode(c.error));
        // A refusal queues nothing to send back.
        EXPECT_TRUE(client.Outgoing().empty());
    }
}

TEST(Ssh1ClientTest, IdentificationLine)
{
    // "1.99" and "1.5" are both answered with 1.5, and "1.3" with 1.3.
    EXPECT_EQ(ClientIdentification("1.99"), "SSH-1.5-Quillstream_6.0");
    EXPECT_EQ(ClientIdentification("1.5"), "SSH-1.5-Quillstream_6.0");
    EXPECT_EQ(ClientIdentification("1.3"), "SSH-1.3-Quillstream_6.0");
}

}  // namespace
}  // namespace qs::ssh::v1
