// What the news library tests share: the library started per test and the test certificates.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/error/last_error.h"
#include "nntp/lib/nntp_library.h"
#include "tests/control/library_session_test.h"
#include "tests/secure/tls_peers.h"

namespace qs::test {

inline constexpr int kNewsTimeout = 20;

class NewsTest : public LibrarySessionTest<NntpLibrary> {
  protected:
    static void SetUpTestSuite()
    {
        if (certificates_.empty())
            certificates_ = MakeCertificates();
    }
    void SetUp() override
    {
        ASSERT_FALSE(certificates_.empty()) << "making the test certificates failed";
        LibrarySessionTest<NntpLibrary>::SetUp();
    }
    static std::string File(const std::string &name) { return certificates_ + "/" + name; }

    // A session, or kNoHandle with the error in `*error` (the number).
    ClientHandle Open(int port, std::uint32_t options = 0, const char *host = "127.0.0.1",
                      std::uint32_t *error = nullptr)
    {
        const std::string trust = File("ca.pem");
        const NntpConnectSecurity security{nullptr, trust.c_str()};
        const ClientHandle handle = NntpConnect(host, port, kNewsTimeout, options, &security, nullptr, 0);
        if (error != nullptr)
            *error = handle == kNoHandle ? ErrorNumber(GetErrorCode()) : 0;
        return handle;
    }

    static inline std::string certificates_;
};

}  // namespace qs::test
