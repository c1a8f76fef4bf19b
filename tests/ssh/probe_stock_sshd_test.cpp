// The probe against sshd as Debian ships it (tests/peers/start-sshd-stock.sh), which offers only current
// algorithms: each key exchange, host key, cipher and MAC forced on our side in turn carries a login and
// a command's input and output both ways; EXT_INFO arrives; and strict key exchange refuses an IGNORE
// slipped in before the first NEWKEYS, which a server without it (lshd) lets through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error/last_error.h"
#include "tests/ssh/corrupting_relay.h"
#include "tests/ssh/probe_peers.h"

namespace qs::ssh {
namespace {

using test::PeerOptions;
using test::PeerPort;

int StockPort() { return PeerPort("QS_PEER_SSH_STOCK_PORT"); }

struct StockCase {
    const char *name;
    std::vector<std::string> kex, hostKeys, ciphers, macs;
    bool compression;
};

void PrintTo(const StockCase &c, std::ostream *os) { *os << c.name; }

class ProbeStockSshdTest : public qs::test::PeerTest<::testing::TestWithParam<StockCase>> {
  public:
    ProbeStockSshdTest() : PeerTest("QS_PEER_SSH_STOCK_PORT") {}

  protected:
    static ProbeOptions LoginOptions(int port = StockPort())
    {
        ProbeOptions options = PeerOptions(port);
        const char *user = std::getenv("QS_PEER_SSH_USER");
        const char *password = std::getenv("QS_PEER_SSH_PASSWORD");
        options.user = user != nullptr ? user : "sshtest";
        options.password = password != nullptr ? password : "sshtest-pw";
        return options;
    }
};

TEST_P(ProbeStockSshdTest, ForcedAlgorithmCarriesALoginAndACommand)
{
    const StockCase &c = GetParam();
    ProbeOptions options = LoginOptions();
    options.transport.kex = c.kex;
    options.transport.hostKeys = c.hostKeys;
    options.transport.ciphers = c.ciphers;
    options.transport.macs = c.macs;
    options.transport.compression = c.compression;
    options.session = SessionSetup{};
    options.session->command = "cat";
    // Several packets each way, not all of one size.
    for (int i = 0; options.input.size() < 50000; ++i)
        options.input += "line " + std::to_string(i * 7919) + "\n";
    ProbeReport report;
    ASSERT_TRUE(RunProbe(options, report)) << ErrorNumber(GetErrorCode());
    EXPECT_EQ(report.authentication, "USERAUTH_SUCCESS");
    EXPECT_EQ(report.output, options.input);
    EXPECT_EQ(report.exitCode, 0);
    const auto expect = [](const std::vector<std::string> &forced, const std::string &got) {
        if (!forced.empty())
            EXPECT_EQ(got, forced[0]);
    };
    expect(c.kex, report.kex);
    expect(c.hostKeys, report.hostKey);
    expect(c.ciphers, report.cipherOut);
    expect(c.ciphers, report.cipherIn);
    expect(c.macs, report.macOut);
    expect(c.macs, report.macIn);
    if (c.compression) {
        EXPECT_EQ(report.compressionOut, "zlib@openssh.com");
        EXPECT_EQ(report.compressionIn, "zlib@openssh.com");
    }
}

// A MAC is only negotiated beside a classic cipher.
const StockCase kStockCases[] = {
    {"defaults", {}, {}, {}, {}, false},
    {"kex_curve25519", {"curve25519-sha256"}, {}, {}, {}, false},
    {"kex_curve25519_libssh", {"curve25519-sha256@libssh.org"}, {}, {}, {}, false},
    {"kex_nistp256", {"ecdh-sha2-nistp256"}, {}, {}, {}, false},
    {"kex_nistp384", {"ecdh-sha2-nistp384"}, {}, {}, {}, false},
    {"kex_nistp521", {"ecdh-sha2-nistp521"}, {}, {}, {}, false},
    {"kex_group14_sha256", {"diffie-hellman-group14-sha256"}, {}, {}, {}, false},
    {"kex_group16", {"diffie-hellman-group16-sha512"}, {}, {}, {}, false},
    {"kex_group18", {"diffie-hellman-group18-sha512"}, {}, {}, {}, false},
    {"hostkey_ed25519", {}, {"ssh-ed25519"}, {}, {}, false},
    {"hostkey_ecdsa_nistp256", {}, {"ecdsa-sha2-nistp256"}, {}, {}, false},
    {"hostkey_rsa_sha2_512", {}, {"rsa-sha2-512"}, {}, {}, false},
    {"hostkey_rsa_sha2_256", {}, {"rsa-sha2-256"}, {}, {}, false},
    {"cipher_chacha20_poly1305", {}, {}, {"chacha20-poly1305@openssh.com"}, {}, false},
    {"cipher_aes128_gcm", {}, {}, {"aes128-gcm@openssh.com"}, {}, false},
    {"cipher_aes256_gcm", {}, {}, {"aes256-gcm@openssh.com"}, {}, false},
    {"mac_sha2_256", {}, {}, {"aes128-ctr"}, {"hmac-sha2-256"}, false},
    {"mac_sha2_512", {}, {}, {"aes256-ctr"}, {"hmac-sha2-512"}, false},
    {"mac_sha2_256_etm", {}, {}, {"aes128-ctr"}, {"hmac-sha2-256-etm@openssh.com"}, false},
    {"mac_sha2_512_etm", {}, {}, {"aes192-ctr"}, {"hmac-sha2-512-etm@openssh.com"}, false},
    {"mac_sha1_etm", {}, {}, {"aes256-ctr"}, {"hmac-sha1-etm@openssh.com"}, false},
    {"delayed_zlib", {}, {}, {}, {}, true},
    {"delayed_zlib_gcm_etm_mix", {"ecdh-sha2-nistp384"}, {"rsa-sha2-256"}, {"aes256-gcm@openssh.com"}, {}, true},
};

INSTANTIATE_TEST_SUITE_P(Algorithms, ProbeStockSshdTest, ::testing::ValuesIn(kStockCases),
                         [](const ::testing::TestParamInfo<StockCase> &info) { return std::string(info.param.name); });

// The server tells us, after its first NEWKEYS, which signatures it takes for public-key login.
TEST_F(ProbeStockSshdTest, ServerSigAlgsArriveInExtInfo)
{
    ProbeReport report;
    ASSERT_TRUE(RunProbe(PeerOptions(StockPort()), report)) << ErrorNumber(GetErrorCode());
    for (const char *name : {"ssh-ed25519", "rsa-sha2-512", "rsa-sha2-256", "ecdsa-sha2-nistp256"})
        EXPECT_NE(("," + report.serverSigAlgs + ",").find("," + std::string(name) + ","), std::string::npos)
            << name << " in " << report.serverSigAlgs;
}

// Both sides asked for strict key exchange: the IGNORE the relay slips in before the server's NEWKEYS
// ends the connection with an error, before any key is taken into use.
TEST_F(ProbeStockSshdTest, StrictKexRefusesAnIgnoreBeforeTheFirstNewKeys)
{
    test::CorruptingRelay relay(StockPort(), test::CorruptingRelay::InjectIgnore{});
    ProbeReport report;
    SetErrorCode(0);
    EXPECT_FALSE(RunProbe(PeerOptions(relay.port()), report));
    EXPECT_TRUE(relay.tampered());
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorUnexpectedServerResponse));
    EXPECT_EQ(report.keyExchanges, 0);
    EXPECT_TRUE(report.serviceReply.empty());
}

// lshd has no strict key exchange: the same IGNORE is taken as the protocol allows and the key exchange
// completes. The insertion has still shifted our sequence numbers, so the server's first encrypted packet
// fails its MAC: what strict mode prevents is an attacker also deleting a packet to hide that.
TEST_F(ProbeStockSshdTest, WithoutStrictKexTheIgnoreIsTakenAndShiftsTheSequence)
{
    const int lsh = PeerPort("QS_PEER_LSH_PORT");
    if (lsh == 0)
        GTEST_SKIP() << "QS_PEER_LSH_PORT is not set";
    test::CorruptingRelay relay(lsh, test::CorruptingRelay::InjectIgnore{});
    ProbeReport report;
    SetErrorCode(0);
    EXPECT_FALSE(RunProbe(PeerOptions(relay.port()), report));
    EXPECT_TRUE(relay.tampered());
    EXPECT_EQ(report.keyExchanges, 1) << "the key exchange went through";
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorSecurityDecryption));
}

}  // namespace
}  // namespace qs::ssh
