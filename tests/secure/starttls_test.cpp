// Upgrading a plain connection: what the server sent before the handshake never reads as if it came
// over TLS.
#include <gtest/gtest.h>

#include "core/error/last_error.h"
#include "core/secure/secure_stream.h"
#include "tests/secure/tls_fixture.h"

namespace qs::test {
namespace {

class StartTlsTest : public TlsFixture {};

TEST_F(StartTlsTest, PlaintextBufferedBeforeTheUpgradeIsDropped)
{
    StartTlsServer server(File("good.pem"), File("good.key"));
    SecureTransport link = Connect(server.port());
    SecureStream stream;
    LineReader plain(LineEnd::CrLf);
    ASSERT_EQ(stream.ReadLine(link, plain), 1);
    EXPECT_EQ(plain.Line(), "200 ready");
    ASSERT_EQ(stream.WriteWhole(link, "STARTTLS\r\n", 10), 0);
    ASSERT_EQ(stream.ReadLine(link, plain), 1);
    EXPECT_EQ(plain.Line(), "382 go ahead");

    ASSERT_TRUE(stream.StartTls(link, "localhost", nullptr, true, File("ca.pem").c_str())) << GetErrorCode();
    EXPECT_TRUE(stream.CertificateTrusted());
    LineReader secure(LineEnd::CrLf);
    ASSERT_EQ(stream.ReadLine(link, secure), 1);
    EXPECT_EQ(secure.Line(), "hello after tls");
    ASSERT_EQ(stream.WriteWhole(link, "over tls\r\n", 10), 0);
    // The server's close_notify ends the stream cleanly.
    EXPECT_EQ(stream.ReadLine(link, secure), 0);
    EXPECT_TRUE(stream.Channel()->ClosedCleanly());
    EXPECT_FALSE(stream.Truncated());
    EXPECT_EQ(server.received(), "over tls\r\n");
}

}  // namespace
}  // namespace qs::test
