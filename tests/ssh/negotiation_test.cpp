// KEXINIT building and the choice of one algorithm per category.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error/last_error.h"
#include "ssh/engine/ext_info.h"
#include "ssh/engine/negotiation.h"
#include "ssh/engine/transport.h"
#include "ssh/wire/wire_writer.h"

namespace qs::ssh {
namespace {

// The server's eight algorithm lists in KEXINIT order. The defaults match the client's default
// offer in every category (WrongGuessIsSkippedAndRightGuessKept negotiates with them unchanged),
// so each test edits only the lists it is about.
struct ServerLists {
    std::string kex = "diffie-hellman-group14-sha1";
    std::string hostKeys = "ssh-rsa";
    std::string ciphersOut = "aes128-ctr", ciphersIn = "aes128-ctr";
    std::string macsOut = "hmac-sha1", macsIn = "hmac-sha1";
    std::string compOut = "none", compIn = "none";
    bool guess = false;
};

// Builds a server KEXINIT payload with the writer capped at kMaxKexInitBytes. The payload holds
// the message type, a 16-byte cookie of 0xab, the eight lists, two empty language lists, the
// first-packet-follows flag from guess, and a zero reserved word.
std::vector<std::uint8_t> ServerKexInit(const ServerLists &l)
{
    std::vector<std::uint8_t> out;
    WireWriter w(out, kMaxKexInitBytes);
    w.U8(kMsgKexInit);
    w.Bytes(std::vector<std::uint8_t>(16, 0xab));
    for (const std::string *s :
         {&l.kex, &l.hostKeys, &l.ciphersOut, &l.ciphersIn, &l.macsOut, &l.macsIn, &l.compOut, &l.compIn})
        w.String(std::string_view(*s));
    w.String(std::string_view());
    w.String(std::string_view());
    w.Bool(l.guess);
    w.U32(0);
    return out;
}

// Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros can only be used in
// functions returning void.
AlgorithmOffer DefaultOffer(bool compression = false)
{
    TransportConfig config;
    config.compression = compression;
    AlgorithmOffer offer;
    EXPECT_TRUE(BuildOffer(config, offer));
    return offer;
}

TEST(NegotiationTest, ClientKexInitListsEverythingInOfferOrder)
{
    std::vector<std::uint8_t> payload;
    // The second argument true marks this as the first KEXINIT, which carries the extension
    // markers checked below.
    ASSERT_TRUE(BuildKexInit(DefaultOffer(), true, payload));
    WireReader r(payload);
    std::uint8_t type = 0;
    ByteView cookie;
    ASSERT_TRUE(r.U8(type) && r.Bytes(16, cookie));
    EXPECT_EQ(type, kMsgKexInit);
    // Ten name lists: indexes 0 to 7 are the algorithm categories, and 8 and 9 are the two
    // language lists.
    std::string_view lists[10];
    for (auto &l : lists)
        ASSERT_TRUE(r.NameList(l));
    // The current algorithms first, then the older ones in their old order; the first KEXINIT also asks for
    // EXT_INFO and strict key exchange.
    EXPECT_EQ(lists[0], "curve25519-sha256,curve25519-sha256@libssh.org,ecdh-sha2-nistp256,ecdh-sha2-nistp384,"
                        "ecdh-sha2-nistp521,diffie-hellman-group16-sha512,diffie-hellman-group18-sha512,"
                        "diffie-hellman-group14-sha256,diffie-hellman-group-exchange-sha256,"
                        "diffie-hellman-group-exchange-sha1,diffie-hellman-group14-sha1,diffie-hellman-group1-sha1,"
                        "ext-info-c,kex-strict-c-v00@openssh.com");
    EXPECT_EQ(lists[1], "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,rsa-sha2-512,"
                        "rsa-sha2-256,ssh-rsa,ssh-dss");
    // Comparing rfind(prefix, 0) against 0 tests only that the list starts with the four AEAD and
    // CTR names, leaving the rest of the cipher list free.
    EXPECT_EQ(lists[2].rfind("chacha20-poly1305@openssh.com,aes128-gcm@openssh.com,aes256-gcm@openssh.com,aes256-ctr,", 0),
              0u);
    EXPECT_EQ(lists[2], lists[3]);
    // The first "des-cbc," found has to be the tail of "3des-cbc,", one byte after its start.
    // Equality fails if a standalone des-cbc entry appears before 3des-cbc.
    EXPECT_EQ(lists[2].find("des-cbc,"), lists[2].find("3des-cbc,") + 1) << "single DES is off";
    EXPECT_EQ(lists[4], "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,hmac-sha2-256,hmac-sha2-512,"
                        "hmac-sha1-etm@openssh.com,hmac-sha1,hmac-sha1-96,hmac-md5");
    // With compression off, none comes first. Index 7 is the inbound copy of the same list.
    EXPECT_EQ(lists[6], "none,zlib@openssh.com,zlib");
    EXPECT_TRUE(lists[8].empty() && lists[9].empty());
    bool guess = true;
    std::uint32_t reserved = 1;
    // Finish succeeds only when no bytes remain after the reserved word.
    ASSERT_TRUE(r.Bool(guess) && r.U32(reserved) && r.Finish());
    EXPECT_FALSE(guess);
    EXPECT_EQ(reserved, 0u);

    // A later KEXINIT with compression on moves none to the end and drops both extension markers
    // from the key-exchange list.
    ASSERT_TRUE(BuildKexInit(DefaultOffer(true), false, payload));
    const std::string later(payload.begin(), payload.end());
    EXPECT_NE(later.find("zlib@openssh.com,zlib,none"), std::string::npos);
    EXPECT_EQ(later.find("ext-info-c"), std::string::npos) << "a re-keying KEXINIT asks for neither";
    EXPECT_EQ(later.find("kex-strict"), std::string::npos);
}

TEST(NegotiationTest, TakesTheClientsFirstChoiceThatTheServerHasPerDirection)
{
    ServerLists l;
    // The client's own order decides each category. Key exchange gets ecdh-sha2-nistp384, which
    // the client offers before group1-sha1, even though the server lists it last; sntrup761 is not
    // offered at all. Host key gets rsa-sha2-256 ahead of ssh-dss for the same reason.
    l.kex = "sntrup761x25519-sha512@openssh.com,diffie-hellman-group1-sha1,ecdh-sha2-nistp384";
    l.hostKeys = "ssh-dss,rsa-sha2-256";
    l.ciphersOut = "3des-cbc,aes128-cbc";
    l.ciphersIn = "aes192-ctr";
    l.macsOut = "hmac-md5,hmac-sha1-96";
    // Matching is by whole name, so "hmac-sha1-960" matches neither hmac-sha1 nor hmac-sha1-96,
    // and the inbound MAC falls to hmac-md5.
    l.macsIn = "hmac-sha1-960,hmac-md5";  // no prefix or substring matches
    // The client offers none first when compression is off, so none wins although the server
    // prefers zlib.
    l.compIn = "zlib,none";
    NegotiatedSuite s;
    ASSERT_TRUE(Negotiate(DefaultOffer(), ServerKexInit(l), s));
    EXPECT_EQ(s.kex->wireName, "ecdh-sha2-nistp384");
    EXPECT_EQ(s.hostKey->name, "rsa-sha2-256");
    EXPECT_EQ(s.cipherOut->wireName, "aes128-cbc");
    EXPECT_EQ(s.cipherIn->wireName, "aes192-ctr");
    EXPECT_EQ(s.macOut->wireName, "hmac-sha1-96");
    EXPECT_EQ(s.macIn->wireName, "hmac-md5");
    EXPECT_EQ(s.compressionIn->wireName, "none");
    // The server's first_kex_packet_follows flag is false, so there is no guessed packet to drop.
    EXPECT_FALSE(s.skipGuessedPacket);
}

// An authenticated cipher brings its own tag, so the MAC lists do not matter in its direction; strict key
// exchange is the server's name in the key-exchange list, not ours echoed back.
TEST(NegotiationTest, AuthenticatedCiphersNeedNoMacAndStrictKexIsTheServersName)
{
    ServerLists l;
    l.ciphersOut = "aes256-gcm@openssh.com";
    l.ciphersIn = "aes128-ctr";
    l.macsOut = "unknown-mac";
    l.kex = "diffie-hellman-group14-sha1,kex-strict-c-v00@openssh.com";
    NegotiatedSuite s;
    ASSERT_TRUE(Negotiate(DefaultOffer(), ServerKexInit(l), s));
    // Outbound is AEAD, so macOut stays null despite the server's unknown-mac. Inbound still uses
    // aes128-ctr and negotiates hmac-sha1.
    EXPECT_EQ(s.cipherOut->wireName, "aes256-gcm@openssh.com");
    EXPECT_EQ(s.macOut, nullptr);
    EXPECT_EQ(s.macIn->wireName, "hmac-sha1");
    // Only kex-strict-c, the client's own marker, was echoed, so strict mode stays off.
    EXPECT_FALSE(s.strictKex);

    l.ciphersOut = "aes128-ctr";
    // With a non-AEAD outbound cipher, the unknown-mac list now has no common entry.
    EXPECT_FALSE(Negotiate(DefaultOffer(), ServerKexInit(l), s)) << "a classic cipher still needs a MAC";

    l.macsOut = "hmac-sha1";
    // The server-side marker kex-strict-s-v00 in the server's key-exchange list turns strict mode
    // on.
    l.kex = "diffie-hellman-group14-sha1,kex-strict-s-v00@openssh.com";
    ASSERT_TRUE(Negotiate(DefaultOffer(), ServerKexInit(l), s));
    EXPECT_TRUE(s.strictKex);
}

TEST(NegotiationTest, WrongGuessIsSkippedAndRightGuessKept)
{
    ServerLists l;
    l.guess = true;
    NegotiatedSuite s;
    // The server guessed group14-sha1 and ssh-rsa, which are not the negotiated curve25519-sha256
    // and ssh-ed25519, so its guessed packet must be skipped. Once its first entries equal those,
    // the guess is kept.
    ASSERT_TRUE(Negotiate(DefaultOffer(), ServerKexInit(l), s));
    EXPECT_TRUE(s.skipGuessedPacket);
    l.kex = "curve25519-sha256";
    l.hostKeys = "ssh-ed25519";
    ASSERT_TRUE(Negotiate(DefaultOffer(), ServerKexInit(l), s));
    EXPECT_FALSE(s.skipGuessedPacket);
}

// The error's text names the category and both sides' offers (ours as our KEXINIT has it, without the
// extension names).
TEST(NegotiationTest, EachCategoryWithoutCommonAlgorithmFails)
{
    const char *names[] = {"key exchange",           "host key",
                           "cipher (client to server)", "cipher (server to client)",
                           "MAC (client to server)",    "MAC (server to client)",
                           "compression (client to server)", "compression (server to client)"};
    std::vector<std::uint8_t> ours;
    // Our lists are read back from a re-keying KEXINIT, so they lack ext-info-c and kex-strict.
    // This is the form the error text is expected to quote.
    ASSERT_TRUE(BuildKexInit(DefaultOffer(), false, ours));
    WireReader offered(ours);
    std::uint8_t type = 0;
    ByteView cookie;
    std::string_view ourLists[8];
    ASSERT_TRUE(offered.U8(type) && offered.Bytes(16, cookie));
    for (std::string_view &list : ourLists)
        ASSERT_TRUE(offered.NameList(list));
    for (int category = 0; category < 8; ++category) {
        ServerLists l;
        std::string *lists[] = {&l.kex,     &l.hostKeys, &l.ciphersOut, &l.ciphersIn,
                                &l.macsOut, &l.macsIn,   &l.compOut,    &l.compIn};
        *lists[category] = "unknown-algorithm";
        NegotiatedSuite s;
        EXPECT_FALSE(Negotiate(DefaultOffer(), ServerKexInit(l), s)) << category;
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorProtocolNotSupported)) << category;
        // Even when key exchange itself matched (categories 1 to 7), s.kex stays null, so a failed
        // negotiation leaves no partial suite.
        EXPECT_EQ(s.kex, nullptr);
        char text[4096];
        ASSERT_GT(GetErrorText(0, text, sizeof text), 0);
        EXPECT_EQ(std::string(text), "The specified protocol is not supported: no common " +
                                         std::string(names[category]) + " algorithm; we offer " +
                                         std::string(ourLists[category]) + "; the server offers unknown-algorithm");
    }
    // Another error drops the detail; a short buffer gets the detail cut, never the message lost.
    ServerLists l;
    l.kex = "unknown-algorithm";
    NegotiatedSuite s;
    EXPECT_FALSE(Negotiate(DefaultOffer(), ServerKexInit(l), s));
    char text[64];
    // A 64-byte buffer returns 63 written characters and a terminator. The cut falls inside the
    // detail, and the base message stays whole.
    ASSERT_EQ(GetErrorText(0, text, sizeof text), 63);
    EXPECT_EQ(std::string(text), "The specified protocol is not supported: no common key exchange");
    // Setting another code and then the same code again discards the detail, so only the base
    // message remains.
    SetErrorCode(qsErrorOperationTimeout);
    SetErrorCode(qsErrorProtocolNotSupported);
    ASSERT_GT(GetErrorText(0, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), "The specified protocol is not supported");
}

TEST(NegotiationTest, MalformedKexInitFails)
{
    std::vector<std::uint8_t> good = ServerKexInit({});
    // Cut points: 1 keeps only the type byte, 17 ends right after the cookie, 30 falls inside the
    // 31-byte first list (4-byte length plus 27 characters), and size minus 1 drops the last byte
    // of the reserved word.
    for (const std::size_t cut : {1ul, 17ul, 30ul, good.size() - 1}) {
        std::vector<std::uint8_t> bad(good.begin(), good.begin() + static_cast<long>(cut));
        NegotiatedSuite s;
        EXPECT_FALSE(Negotiate(DefaultOffer(), bad, s)) << cut;
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidServerResponse));
    }
    // One byte past the reserved word is also refused, so the parser requires the message to end
    // exactly there.
    good.push_back(0);  // trailing byte
    NegotiatedSuite s;
    EXPECT_FALSE(Negotiate(DefaultOffer(), good, s));
}

TEST(NegotiationTest, OfferRefusesUnknownNames)
{
    TransportConfig config;
    // A single unknown name fails the whole offer with an invalid-parameter error, rather than
    // being dropped silently.
    config.ciphers = {"aes128-ctr", "twofish-cbc"};
    AlgorithmOffer offer;
    EXPECT_FALSE(BuildOffer(config, offer));
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidParameter));
    // Explicitly listing des-cbc in the config is accepted, so a cipher being off by default is
    // not the same as being unknown.
    config.ciphers = {"des-cbc"};  // named on purpose: offered even though single DES is off by default
    EXPECT_TRUE(BuildOffer(config, offer));
    // kBugHmacShortKey swaps in the short-key table. Index 5 is hmac-sha1's place in the offered
    // MAC order (after four SHA-2 entries and hmac-sha1-etm), and it now points at the 16-byte-key
    // entry.
    config.bugs = kBugHmacShortKey;
    ASSERT_TRUE(BuildOffer(config, offer));
    EXPECT_EQ(FindMac(MacList::ShortKey, "hmac-sha1")->keyBytes, 16u);
    EXPECT_EQ(offer.macs[5], FindMac(MacList::ShortKey, "hmac-sha1")) << "the short-key list is offered";
}

// EXT_INFO: server-sig-algs is kept from a well-formed message; anything malformed leaves what was known.
TEST(ExtInfoTest, KeepsServerSigAlgsAndRefusesMalformedMessages)
{
    // The count is written as given, separately from the pairs, so malformed messages can claim
    // more extensions than they carry.
    const auto message = [](std::uint32_t count, std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
        std::vector<std::uint8_t> out;
        WireWriter w(out, 4096);
        w.U32(count);
        for (const auto &[name, value] : pairs) {
            w.String(name);
            w.String(value);
        }
        return out;
    };
    ExtInfo info;
    // Other extension names are passed over, and only the server-sig-algs value is stored.
    ASSERT_TRUE(ParseExtInfo(message(2, {{"delay-compression", "x"}, {"server-sig-algs", "ssh-ed25519,rsa-sha2-512"}}), info));
    EXPECT_EQ(info.serverSigAlgs, "ssh-ed25519,rsa-sha2-512");
    ASSERT_TRUE(ParseExtInfo(message(1, {{"publickey-hostbound@openssh.com", "0"}}), info));
    EXPECT_EQ(info.serverSigAlgs, "ssh-ed25519,rsa-sha2-512") << "a later message without it keeps it";

    std::vector<std::uint8_t> trailing = message(0, {});
    trailing.push_back(0);
    const struct {
        const char *what;
        std::vector<std::uint8_t> bytes;
    } bad[] = {
        {"a count beyond the pairs", message(2, {{"server-sig-algs", "ssh-rsa"}})},
        {"too many extensions", message(kMaxExtensions + 1, {})},
        {"a trailing byte", trailing},
        {"an empty name in the list", message(1, {{"server-sig-algs", "ssh-rsa,,ssh-dss"}})},
        {"a space in the list", message(1, {{"server-sig-algs", "ssh-rsa ssh-dss"}})},
        {"nothing", {}},
    };
    for (const auto &c : bad) {
        // The error code is cleared before each case, so the check below sees only the error from
        // this parse.
        SetErrorCode(0);
        EXPECT_FALSE(ParseExtInfo(c.bytes, info)) << c.what;
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidServerResponse)) << c.what;
        // Every refused message leaves the previously stored server-sig-algs untouched.
        EXPECT_EQ(info.serverSigAlgs, "ssh-ed25519,rsa-sha2-512") << c.what;
    }
}

}  // namespace
}  // namespace qs::ssh
