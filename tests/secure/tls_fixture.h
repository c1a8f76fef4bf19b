// What the TLS tests share: the certificates of the process, a session library to connect with, and
// the transport of a connected session.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/secure/secure_channel.h"
#include "core/session/session_library.h"
#include "core/session/session_wait.h"
#include "tests/secure/tls_peers.h"

namespace qs::test {

// One time limit used both by SessionConnect and by every transport Connect builds, so the
// connection and later reads and writes on it wait alike.
inline constexpr std::int32_t kTestTimeout = 20;

// A single library object for the whole test binary, built on first call; SetUp initializes it and
// TearDown uninitializes it around each test, so no session outlives its test.
inline SessionLibraryOf<ClientSession> &TlsTestLibrary()
{
    static SessionLibraryOf<ClientSession> library(SessionProfile{.description = "Quillstream TLS Test Library"});
    return library;
}

class TlsFixture : public ::testing::Test {
  protected:
    // Runs once per suite before any SetUp; an empty path here makes every test of the suite stop
    // at its first assertion instead of running without certificates.
    static void SetUpTestSuite() { certificates_ = MakeCertificates(); }

    void SetUp() override
    {
        ASSERT_FALSE(certificates_.empty()) << "making the test certificates failed";
        // 1 is the success value this library call returns.
        ASSERT_EQ(TlsTestLibrary().LibraryInitialize(nullptr, nullptr), 1);
    }
    void TearDown() override
    {
        // Only a test that called Connect holds a session, and it is released before the library
        // is uninitialized.
        if (handle_ != kNoHandle)
            TlsTestLibrary().ReleaseSession(handle_);
        TlsTestLibrary().LibraryUninitialize();
    }

    // Paths inside the certificate folder: File("ca.pem") gives the folder, a slash, then
    // "ca.pem".
    static std::string File(const std::string &name) { return certificates_ + "/" + name; }
    static std::string Log() { return certificates_ + "/server.log"; }

    // A TCP connection to 127.0.0.1:port and its transport (blocking unless asked otherwise).
    SecureTransport Connect(int port, bool asynchronous = false)
    {
        // The handle is kept in the fixture so TearDown releases it even if the test stops early;
        // a failed connect still returns a transport, with an invalid socket.
        handle_ = TlsTestLibrary().SessionConnect("127.0.0.1", port, kTestTimeout, 0, nullptr, 0);
        EXPECT_NE(handle_, kNoHandle) << "connect failed: " << GetErrorCode();
        ClientSession *session = TlsTestLibrary().Lookup(handle_);
        SecureTransport link;
        link.socket = session != nullptr ? session->socket : ws::INVALID_SOCKET;
        link.timeout = kTestTimeout;
        link.check = SessionWaitCheck(TlsTestLibrary(), handle_);
        link.asynchronous = asynchronous;
        return link;
    }

    // A channel trusting only the test authority.
    static std::shared_ptr<SecureChannel> TestChannel(const SecurityOptions *options = nullptr)
    {
        std::shared_ptr<SecureChannel> channel = SecureChannel::Create();
        EXPECT_NE(channel, nullptr);
        if (channel != nullptr) {
            EXPECT_TRUE(channel->CopyOptions(options));
            // Trust comes only from the test authority's file, whatever options were copied in
            // before.
            channel->SetTrustFile(File("ca.pem").c_str());
        }
        return channel;
    }

    static inline std::string certificates_;
    // kNoHandle until Connect succeeds; a second Connect in one test overwrites it, so TearDown
    // releases only the last session.
    ClientHandle handle_ = kNoHandle;
};

}  // namespace qs::test
