// ImapClient's TLS settings reach the channel, with implicit TLS and with STARTTLS: the protocol set
// (against openssl s_server and a SCRIPTED server that goes over to TLS), and the client certificate that
// CertificateStore and CertificateName name, shown to a server that insists on one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/error/error_codes.h"
#include "imap/control/imap_client.h"
#include "tests/control/session_control_test.h"
#include "tests/imap/scripted_imap.h"
#include "tests/secure/tls_peers.h"

namespace qs::imap {
namespace {

using test::ScriptedImap;

// Answers STARTTLS by going over to TLS and every other command with OK.
std::string Agreeable(const std::string &line)
{
    const std::string tag = ScriptedImap::Tag(line);
    if (ScriptedImap::Word(line) == "STARTTLS")
        return tag + " OK begin\r\n" + ScriptedImap::kStartTls;
    return tag + " OK done\r\n";
}

class ImapTlsSettingsTest : public test::SessionControlTest<ImapClient> {
  protected:
    static void SetUpTestSuite() { certificates_ = test::MakeCertificates(); }
    void SetUp() override
    {
        SessionControlTest::SetUp();
        ASSERT_FALSE(certificates_.empty()) << "making the test certificates failed";
    }
    static std::string File(const std::string &name) { return certificates_ + "/" + name; }
    // s_server with the good certificate for implicit TLS; the handshake is all these cases reach (-rev
    // keeps it from reading its empty standard input and leaving).
    static std::unique_ptr<test::ServerProcess> SServer(std::vector<std::string> extra)
    {
        std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:{port}", "-rev",
                                         "-cert",   File("good.pem"), "-key", File("good.key")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return std::make_unique<test::ServerProcess>(argv, File("server.log"));
    }
    // Connects with Secure as `options` (implicit TLS or STARTTLS) say: the Error result.
    LONG ConnectSecurely(int port, LONG options)
    {
        EXPECT_EQ(driver_->Put("Secure", Variant(true)), S_OK);
        return Connect({Variant("127.0.0.1"), Variant(port), Variant("u"), Variant("p"), Variant(5), Variant(options)});
    }

    static inline std::string certificates_;
};

TEST_F(ImapTlsSettingsTest, ProtocolSetReachesTheChannel)
{
    auto modern = SServer({});
    auto tls10 = SServer({"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"});
    ASSERT_TRUE(modern->ready() && tls10->ready()) << "s_server did not start";
    ScriptedImap scripted("* OK scripted server ready\r\n", Agreeable, File("good.pem"), File("good.key"));
    const struct {
        const char *name;
        int port;
        LONG options;
        LONG protocols;
        LONG error;
    } cases[] = {
        {"TLS 1.0-only server", tls10->port(), kImapOptionImplicit, qsProtocolTLS1, qsErrorSecurityContext},
        {"SSL 3 only, implicit", modern->port(), kImapOptionImplicit, qsProtocolSSL3, qsErrorProtocolNotSupported},
        {"SSL 3 only, STARTTLS", scripted.port(), 0, qsProtocolSSL3, qsErrorProtocolNotSupported},
        {"TLS, STARTTLS", scripted.port(), 0, qsProtocolTLS1, 0},
    };
    ASSERT_EQ(driver_->Put("CertificateStore", Variant(File("ca.pem"))), S_OK);
    for (const auto &c : cases) {
        ASSERT_EQ(driver_->Put("SecureProtocol", Variant(static_cast<int>(c.protocols))), S_OK);
        EXPECT_EQ(ConnectSecurely(c.port, c.options), c.error) << c.name << " " << driver_->error();
        EXPECT_EQ(driver_->Text("Connected"), c.error == 0 ? "True" : "False") << c.name;
        driver_->Call("Disconnect");
    }
}

// The server takes only a certificate its authority issued: the one CertificateName names in the PEM
// file CertificateStore names (which also holds the trusted roots) gets the session to LOGIN.
TEST_F(ImapTlsSettingsTest, ClientCertificateNamedByTheControl)
{
    const std::string store = File("ca-and-client.pem");
    ASSERT_EQ(test::CommandOutput("cat " + File("ca.pem") + " " + File("client-bundle.pem") + " > " + store), "");
    const struct {
        const char *name;
        // -1: the server's refusal, which TLS 1.3 brings after our handshake: its alert, or a reset where
        // its close meets our CAPABILITY unread.
        LONG error;
    } cases[] = {{"quill-client", 0}, {"", -1}, {"nobody", qsErrorSecurityCredentials}};
    for (const auto &c : cases) {
        ScriptedImap server("* OK scripted server ready\r\n", Agreeable, File("good.pem"), File("good.key"),
                            File("ca.pem"));
        ASSERT_EQ(driver_->Put("CertificateStore", Variant(store)), S_OK);
        ASSERT_EQ(driver_->Put("CertificateName", Variant(c.name)), S_OK);
        const LONG error = ConnectSecurely(server.port(), 0);
        if (c.error >= 0) {
            EXPECT_EQ(error, c.error) << c.name << " " << driver_->error();
        } else {
            const std::vector<LONG> refusals = {qsErrorSecurityContext, qsErrorSecurityDecryption, qsErrorConnectionReset};
            EXPECT_TRUE(std::ranges::find(refusals, error) != refusals.end())
                << c.name << " " << error;
        }
        const bool loggedIn = error == 0;
        EXPECT_EQ(driver_->Text("Connected"), loggedIn ? "True" : "False") << c.name;
        EXPECT_EQ(server.clientSubject().find("CN=quill-client") != std::string::npos, loggedIn) << c.name;
        const std::vector<std::string> lines = server.lines();
        EXPECT_EQ(std::ranges::any_of(lines, [](const std::string &l) { return ScriptedImap::Word(l) == "LOGIN"; }),
                  loggedIn)
            << c.name << ::testing::PrintToString(lines);
        driver_->Call("Disconnect");
    }
}

}  // namespace
}  // namespace qs::imap
