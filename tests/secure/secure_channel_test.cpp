// The secure channel against openssl s_server: protocol versions, certificate verdicts (compared with
// openssl verify), the server name, client certificates, what the connection reports and how it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/error/last_error.h"
#include "core/secure/secure_stream.h"
#include "tests/secure/tls_fixture.h"

namespace qs::test {
namespace {

class SecureChannelTest : public TlsFixture {
  protected:
    // s_server on a free port with `certificate` (file stem), reversing each line it gets.
    std::unique_ptr<ServerProcess> Server(const std::string &certificate, std::vector<std::string> extra = {})
    {
        std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:{port}", "-rev",
                                         "-cert", File(certificate + ".pem"), "-key", File(certificate + ".key")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        auto server = std::make_unique<ServerProcess>(argv, Log());
        EXPECT_TRUE(server->ready()) << "s_server did not start";
        return server;
    }

    // Sends a line and reads lines until its reversal comes back.
    static bool Reversed(const SecureTransport &link, SecureStream &stream, const std::string &text)
    {
        const std::string line = text + "\n";
        if (stream.WriteWhole(link, line.data(), static_cast<int>(line.size())) != 0)
            return false;
        LineReader reader(LineEnd::CrLfOrLf);
        const std::string expected(text.rbegin(), text.rend());
        while (stream.ReadLine(link, reader) == 1) {
            if (reader.Line() == expected)
                return true;
        }
        return false;
    }

    // How often `text` stands in the file.
    static std::size_t Count(const std::string &file, const std::string &text)
    {
        const std::string contents = CommandOutput("cat " + file);
        std::size_t count = 0;
        for (std::size_t at = contents.find(text); at != std::string::npos; at = contents.find(text, at + 1))
            ++count;
        return count;
    }
    // Waits up to five seconds for `text` to stand `count` times in the file.
    static bool WaitForCount(const std::string &file, const std::string &text, std::size_t count)
    {
        for (int round = 0; round < 100 && Count(file, text) < count; ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return Count(file, text) >= count;
    }

    // Our status for the verdict of `openssl verify` on the same certificate and name.
    static std::uint32_t VerifyVerdict(const std::string &certificate)
    {
        const std::string out = CommandOutput("openssl verify -CAfile " + File("ca.pem") +
                                              " -verify_hostname localhost " + File(certificate + ".pem"));
        if (out.find(": OK") != std::string::npos)
            return qsCertificateValid;
        if (out.find("error 62 ") != std::string::npos)  // hostname mismatch
            return qsCertificateNoMatch;
        if (out.find("error 10 ") != std::string::npos)  // certificate has expired
            return qsCertificateExpired;
        if (out.find("error 20 ") != std::string::npos || out.find("error 18 ") != std::string::npos)
            return qsCertificateUntrusted;
        return qsCertificateInvalid;
    }
};

struct MatrixCase {
    const char *name;
    const char *certificate;
    std::vector<std::string> serverOptions;
    std::uint32_t version;  // 0: the handshake must fail
};

TEST_F(SecureChannelTest, VersionsAndCertificatesAgainstSServer)
{
    const MatrixCase cases[] = {
        {"TLS 1.3", "good", {"-tls1_3"}, 0x0304},
        {"TLS 1.2 only", "good", {"-tls1_2"}, 0x0303},
        {"TLS 1.0 only", "good", {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"}, 0},
        {"another name", "other", {}, 0x0304},
        {"expired", "expired", {}, 0x0304},
        {"untrusted authority", "untrusted", {}, 0x0304},
    };
    for (const MatrixCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto server = Server(c.certificate, c.serverOptions);
        SecureTransport link = Connect(server->port());
        SecureStream stream;
        const bool connected = stream.StartTls(link, "localhost", nullptr, true, File("ca.pem").c_str());
        if (c.version == 0) {
            EXPECT_FALSE(connected);
            EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorSecurityContext));
        } else {
            ASSERT_TRUE(connected) << GetErrorCode();
            const std::uint32_t expected = VerifyVerdict(c.certificate);
            EXPECT_EQ(stream.Channel()->ProtocolVersion(), c.version);
            EXPECT_EQ(stream.Channel()->CertificateStatus(), expected);
            // A failed certificate leaves the connection up, but never trusted.
            EXPECT_EQ(stream.CertificateTrusted(), expected == qsCertificateValid);
            EXPECT_TRUE(Reversed(link, stream, "hello quill"));
            EXPECT_TRUE(stream.Close(link));
        }
        TlsTestLibrary().ReleaseSession(handle_);
        handle_ = kNoHandle;
    }
}

TEST_F(SecureChannelTest, ValidationOffReportsValidWithoutChecking)
{
    auto server = Server("expired");
    SecureTransport link = Connect(server->port());
    SecureStream stream;
    ASSERT_TRUE(stream.StartTls(link, "localhost", nullptr, false));
    EXPECT_EQ(stream.Channel()->CertificateStatus(), qsCertificateValid);
    EXPECT_TRUE(stream.CertificateTrusted());
}

// The host name the caller gave is the server name sent and checked, an address is never sent: this
// server shows the right certificate only to a client that names "localhost".
TEST_F(SecureChannelTest, HostNameIsTheServerNameAndTheNameChecked)
{
    auto server = Server("other", {"-servername", "localhost", "-cert2", File("good.pem"), "-key2", File("good.key")});
    const struct {
        const char *host;
        std::uint32_t status;
    } cases[] = {{"localhost", qsCertificateValid}, {"127.0.0.1", qsCertificateNoMatch}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        SecureTransport link = Connect(server->port());
        auto channel = TestChannel();
        ASSERT_TRUE(channel->Connect(link, c.host)) << GetErrorCode();
        EXPECT_EQ(channel->CertificateStatus(), c.status);
        TlsTestLibrary().ReleaseSession(handle_);
        handle_ = kNoHandle;
    }
}

TEST_F(SecureChannelTest, ClientCertificates)
{
    const std::string p12 = File("client.p12"), bundle = File("client-bundle.pem");
    const struct {
        const char *name;
        std::uint32_t storeFlags;
        const char *store;
        const char *password;
        const char *certificate;
        ErrorCode error;  // of the connect; 0 when it works
    } cases[] = {
        {"PKCS#12 by friendly name", kStorePfxFile, p12.c_str(), "p12-secret", "quill-client", 0},
        {"PEM bundle by common name", kStoreCurrentUser, bundle.c_str(), nullptr, "QUILL-CLIENT", 0},
        {"wrong PKCS#12 password", kStorePfxFile, p12.c_str(), "wrong", "quill-client",
         MakeErrorCode(qsErrorSecurityCredentials)},
        {"part of a name is no name", kStorePfxFile, p12.c_str(), "p12-secret", "quill",
         MakeErrorCode(qsErrorSecurityCredentials)},
        {"missing file", kStorePfxFile, "/nonexistent/client.p12", "", "quill-client",
         MakeErrorCode(qsErrorFileNotFound)},
    };
    auto server = Server("good", {"-Verify", "1", "-CAfile", File("ca.pem")});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SecurityOptions options{sizeof(SecurityOptions), qsProtocolTLS, c.storeFlags, 0, nullptr, nullptr,
                                c.password, c.store, c.certificate, {0, 0}};
        SecureTransport link = Connect(server->port());
        SecureStream stream;
        const bool connected = stream.StartTls(link, "localhost", &options, true, File("ca.pem").c_str());
        if (c.error != 0) {
            EXPECT_FALSE(connected);
            EXPECT_EQ(GetErrorCode(), c.error);
        } else {
            ASSERT_TRUE(connected) << GetErrorCode();
            EXPECT_TRUE(Reversed(link, stream, "with a certificate"));
        }
        TlsTestLibrary().ReleaseSession(handle_);
        handle_ = kNoHandle;
    }
}

// Asked for a certificate it does not have, the client goes on without one (once, without spinning):
// a server that only asks lets it in, one that insists refuses it with an error, within the time-out.
TEST_F(SecureChannelTest, CertificateRequestWithoutCertificate)
{
    {
        auto asks = Server("good", {"-verify", "1", "-CAfile", File("ca.pem")});
        SecureTransport link = Connect(asks->port());
        SecureStream stream;
        ASSERT_TRUE(stream.StartTls(link, "localhost", nullptr, true, File("ca.pem").c_str())) << GetErrorCode();
        EXPECT_TRUE(Reversed(link, stream, "anonymous"));
        TlsTestLibrary().ReleaseSession(handle_);
    }
    auto insists = Server("good", {"-Verify", "1", "-CAfile", File("ca.pem")});
    SecureTransport link = Connect(insists->port());
    SecureStream stream;
    const bool connected = stream.StartTls(link, "localhost", nullptr, true, File("ca.pem").c_str());
    // TLS 1.3 servers refuse after the client's last flight, so the refusal may come with the first read.
    EXPECT_FALSE(connected && Reversed(link, stream, "refused"));
    const ErrorCode error = GetErrorCode();
    EXPECT_TRUE(error == MakeErrorCode(qsErrorSecurityContext) || error == MakeErrorCode(qsErrorSecurityDecryption))
        << error;
}

TEST_F(SecureChannelTest, InformationNamesWhatWasNegotiated)
{
    const struct {
        const char *name;
        std::vector<std::string> serverOptions;
        std::uint32_t cipherStrength, hashStrength;
    } cases[] = {
        {"TLS 1.3", {"-tls1_3", "-ciphersuites", "TLS_AES_256_GCM_SHA384"}, 256, 384},
        {"TLS 1.2", {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"}, 128, 256},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto server = Server("good", c.serverOptions);
        SecureTransport link = Connect(server->port());
        auto channel = TestChannel();
        ASSERT_TRUE(channel->Connect(link, "localhost"));
        SecurityInfo info{};
        info.size = sizeof info;
        ASSERT_TRUE(channel->GetInfo(&info));
        EXPECT_EQ(info.protocol, qsProtocolTLS1);
        EXPECT_EQ(info.cipher, qsCipherAES);
        EXPECT_EQ(info.cipherStrength, c.cipherStrength);
        EXPECT_EQ(info.hash, qsHashSHA);
        EXPECT_EQ(info.hashStrength, c.hashStrength);
        EXPECT_EQ(info.keyExchange, qsKeyExchangeECDH);
        EXPECT_EQ(info.certificateStatus, qsCertificateValid);
        ASSERT_NE(info.subject, nullptr);
        EXPECT_NE(std::string(info.subject).find("CN=localhost"), std::string::npos) << info.subject;
        EXPECT_NE(std::string(info.issuer).find("CN=Quill Test CA"), std::string::npos) << info.issuer;
        EXPECT_LT(info.validFrom.wYear, info.validTo.wYear);
        TlsTestLibrary().ReleaseSession(handle_);
        handle_ = kNoHandle;
    }
}

// Handshake messages on a live session (a TLS 1.2 renegotiation, TLS 1.3 key updates, with or without
// a request for ours) are answered inside the stream: data keeps flowing both ways.
TEST_F(SecureChannelTest, HandshakeMessagesOnALiveSession)
{
    const struct {
        const char *name;
        const char *version;
        const char *command;  // s_server's key for it, typed at the start of a line
    } cases[] = {
        {"TLS 1.2 renegotiation", "-tls1_2", "R"},
        {"TLS 1.3 key update", "-tls1_3", "k"},
        {"TLS 1.3 key update asking for ours", "-tls1_3", "K"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = Log() + "." + c.command;
        // Line-buffered, so its log shows each command as it acts.
        ServerProcess server({"stdbuf", "-oL", "openssl", "s_server", "-accept", "127.0.0.1:{port}", c.version, "-cert",
                              File("good.pem"), "-key", File("good.key")},
                             log, true);
        ASSERT_TRUE(server.ready());
        SecureTransport link = Connect(server.port());
        SecureStream stream;
        ASSERT_TRUE(stream.StartTls(link, "localhost", nullptr, true, File("ca.pem").c_str())) << GetErrorCode();
        LineReader reader(LineEnd::CrLfOrLf);
        // s_server takes a command only when it reads it alone, so the line follows once it acted.
        ASSERT_TRUE(server.Type(std::string(c.command) + "\n"));
        ASSERT_TRUE(WaitForCount(log, "SSL_do_handshake -> ", 1));
        ASSERT_TRUE(server.Type("first\n"));
        ASSERT_EQ(stream.ReadLine(link, reader), 1) << GetErrorCode();
        EXPECT_EQ(reader.Line(), "first");
        // Perhaps before the server's handshake is done: the send waits for it.
        const std::string mine = "client line\n";
        ASSERT_EQ(stream.WriteWhole(link, mine.data(), static_cast<int>(mine.size())), 0) << GetErrorCode();
        ASSERT_TRUE(server.Type("second\n"));
        ASSERT_EQ(stream.ReadLine(link, reader), 1) << GetErrorCode();
        EXPECT_EQ(reader.Line(), "second");
        ASSERT_TRUE(WaitForCount(log, "client line", 1));
        TlsTestLibrary().ReleaseSession(handle_);
        handle_ = kNoHandle;
    }
}

// A connection that just ends, without close_notify, is told apart from an orderly close (which the
// upgrade test sees).
TEST_F(SecureChannelTest, EndWithoutCloseNotifyIsATruncation)
{
    auto server = Server("good");
    SecureTransport link = Connect(server->port());
    SecureStream stream;
    ASSERT_TRUE(stream.StartTls(link, "localhost", nullptr, true, File("ca.pem").c_str()));
    ASSERT_TRUE(Reversed(link, stream, "before the end"));
    server.reset();  // the process ends: its socket closes without close_notify
    char buffer[64];
    int got;
    while ((got = stream.Read(link, buffer, sizeof buffer)) > 0) {
    }
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(stream.Truncated());
}

TEST_F(SecureChannelTest, OptionsAndInformationRecords)
{
    auto channel = SecureChannel::Create();
    ASSERT_NE(channel, nullptr);
    const struct {
        std::uint32_t size, protocols;
        ErrorCode error;
    } cases[] = {
        {sizeof(SecurityOptions), 0, 0},  // the default: TLS
        {sizeof(SecurityOptions), qsProtocolTLS1 | qsProtocolSSL3, 0},
        {sizeof(SecurityOptions), qsProtocolSSL3, MakeErrorCode(qsErrorProtocolNotSupported)},
        {sizeof(SecurityOptions), qsProtocolSSL2 | qsProtocolPCT1, MakeErrorCode(qsErrorProtocolNotSupported)},
        {44, qsProtocolTLS1, MakeErrorCode(qsErrorInvalidParameter)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.protocols);
        SecurityOptions options{c.size, c.protocols, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {0, 0}};
        SetErrorCode(0);
        EXPECT_EQ(channel->CopyOptions(&options), c.error == 0);
        EXPECT_EQ(GetErrorCode(), c.error);
    }
    SecurityInfo info{};
    info.size = sizeof info - 1;
    EXPECT_FALSE(channel->GetInfo(&info));
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidParameter));
    info.size = sizeof info;
    info.cipher = 77;
    EXPECT_TRUE(channel->GetInfo(&info));
    EXPECT_EQ(info.cipher, qsCipherNone);
    char byte = 0;
    EXPECT_EQ(channel->Send(SecureTransport{}, &byte, 1), -1);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorNotConnected));
}

}  // namespace
}  // namespace qs::test
