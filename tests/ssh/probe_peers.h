// What the probe tests against the servers of tests/peers share: the socket library's session library,
// the peers' ports from the environment, the probe's options for one of them and a fixture around it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/session/session_library.h"
#include "ssh/engine/probe.h"

namespace qs::test {

inline SessionLibraryOf<ClientSession> &ProbeNetworkLibrary()
{
    static constexpr SessionProfile kProfile{.description = "Quillstream SSH Probe Test Library"};
    static SessionLibraryOf<ClientSession> library(kProfile);
    return library;
}

// 0 when the variable is not set.
inline int PeerPort(const char *variable)
{
    const char *value = std::getenv(variable);
    return value != nullptr ? std::atoi(value) : 0;
}

inline ssh::ProbeOptions PeerOptions(int port)
{
    ssh::ProbeOptions options;
    options.host = "127.0.0.1";
    options.port = port;
    options.timeoutMs = 20000;
    return options;
}

// A test against the peer whose port `variable` names: skipped when it is not set, with the socket
// library open around it otherwise.
template <typename Base>
class PeerTest : public Base {
  protected:
    explicit PeerTest(const char *variable) : variable_(variable) {}
    void SetUp() override
    {
        if (PeerPort(variable_) == 0)
            GTEST_SKIP() << variable_ << " is not set";
        ASSERT_EQ(ProbeNetworkLibrary().LibraryInitialize(nullptr, nullptr), 1);
        open_ = true;
    }
    void TearDown() override
    {
        if (open_)
            ProbeNetworkLibrary().LibraryUninitialize();
    }

  private:
    const char *variable_;
    bool open_ = false;
};

}  // namespace qs::test
