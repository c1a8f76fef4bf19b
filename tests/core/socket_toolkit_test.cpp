// The socket toolkit every protocol builds on, through the platform socket library on loopback.
#include <gtest/gtest.h>

#include <chrono>

#include "core/error/last_error.h"
#include "core/net/blocking_flags.h"
#include "core/net/host_port.h"
#include "core/net/socket_api.h"
#include "core/net/socket_connect.h"
#include "core/net/socket_options.h"
#include "core/net/socket_wait.h"
#include "tests/core/handler_window.h"
#include "tests/core/loopback.h"
#include "tests/core/peers.h"
#include "tests/core/test_library.h"

namespace qs::test {
namespace {

// Compared directly with sin_addr.s_addr, so resolved and bound addresses are checked without any
// byte swapping.
constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network order

// Reduces the last error code to its plain number so it can be compared with the qsError
// constants.
std::uint32_t Error() { return ErrorNumber(GetErrorCode()); }

// A UDP socket on 127.0.0.1 that can send itself datagrams.
class SocketToolkitTest : public ::testing::Test {
  protected:
    // The library must be initialized before any socket call. Binding to port 0 lets the system
    // pick a free port, and getsockname then writes that port back into self_, which SendToSelf
    // uses as its destination.
    void SetUp() override
    {
        ASSERT_EQ(TestLibrary().LibraryInitialize(nullptr, nullptr), 1);
        socket_ = sock::socket(ws::AF_INET, ws::SOCK_DGRAM, 0);
        ASSERT_NE(socket_, ws::INVALID_SOCKET);
        self_ = InetAddress(kLoopback, 0);
        int length = sizeof self_;
        ASSERT_EQ(sock::bind(socket_, reinterpret_cast<const ws::sockaddr *>(&self_), sizeof self_), 0);
        ASSERT_EQ(sock::getsockname(socket_, reinterpret_cast<ws::sockaddr *>(&self_), &length), 0);
    }
    void TearDown() override
    {
        // The socket is closed before the library it was made with is uninitialized.
        sock::closesocket(socket_);
        TestLibrary().LibraryUninitialize();
    }
    // A one-byte datagram to its own address is what makes the socket readable in the wait tests.
    void SendToSelf()
    {
        ASSERT_EQ(sock::sendto(socket_, "x", 1, 0, reinterpret_cast<const ws::sockaddr *>(&self_), sizeof self_), 1);
    }

    ws::SOCKET socket_ = ws::INVALID_SOCKET;
    ws::sockaddr_in self_{};
};

// A nonzero port wins. With port 0 the named service's port is used, so echo gives 7 even though
// its default is 9. An unknown or null service name falls back to the default. The shortened host
// form must still resolve to 127.0.0.1.
TEST_F(SocketToolkitTest, HostAndPortTakeTheGivenPortTheServiceOrTheDefault)
{
    struct Case {
        const char *host;
        int port;
        DefaultService service;
        int expected;
    } cases[] = {
        {"127.0.0.1", 4321, {"echo", "tcp", 9}, 4321},  {"127.0.0.1", 0, {"echo", "tcp", 9}, 7},
        {"127.0.0.1", 0, {"time", "udp", 99}, 37},      {"0x7f.1", 0, {"no-such-service", "tcp", 4242}, 4242},
        {"127.0.0.1", 0, {nullptr, "tcp", 4243}, 4243},
    };
    for (const Case &c : cases) {
        ws::sockaddr_in address{};
        ASSERT_TRUE(ResolveHostAndPort(c.host, c.port, c.service, &address)) << c.host;
        EXPECT_EQ(address.sin_family, ws::AF_INET);
        EXPECT_EQ(address.sin_addr.s_addr, kLoopback) << c.host;
        // sin_port is in network order, hence ntohs before comparing with the plain port.
        EXPECT_EQ(sock::ntohs(address.sin_port), c.expected) << c.host << " " << c.port;
    }
}

TEST_F(SocketToolkitTest, WaitReportsWhatIsReadyAndEndsAtItsLimit)
{
    // A fresh UDP socket is writable at once, and the return value is the mask of the conditions
    // that are ready.
    EXPECT_EQ(PumpingWait(socket_, kSocketWritable, 1000), static_cast<int>(kSocketWritable));
    // A limit below a round is kept to, not rounded up to a whole one.
    const auto start = std::chrono::steady_clock::now();
    // Nothing has been sent, so the wait runs out and returns 0; the 250–900 ms window around the
    // 300 ms limit checks how long it took.
    EXPECT_EQ(PumpingWait(socket_, kSocketReadable, 300), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::milliseconds(900));
    // A limit of 0 checks once and returns without waiting.
    EXPECT_EQ(PumpingWait(socket_, kSocketReadable, 0), 0);
    SendToSelf();
    // Failure is asked for too but is not present, so only the readable bit comes back.
    EXPECT_EQ(PumpingWait(socket_, kSocketReadable | kSocketFailed, kWaitForever), static_cast<int>(kSocketReadable));
}

TEST_F(SocketToolkitTest, CheckEndsTheWaitWithItsError)
{
    int asked = 0;
    const auto start = std::chrono::steady_clock::now();
    // The check returns nonzero on its third call; the wait then returns -1 and leaves that number
    // as the last error, ending a wait that had no limit.
    EXPECT_EQ(PumpingWait(socket_, kSocketReadable, kWaitForever,
                          [&]() -> std::uint32_t { return ++asked == 3 ? std::uint32_t{qsErrorInvalidHandle} : 0u; }),
              -1);
    EXPECT_EQ(Error(), qsErrorInvalidHandle);
    EXPECT_EQ(asked, 3);  // before the first round and after each of two
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    // Asked after a ready round too: a cancel beats an answer that came with it.
    SendToSelf();
    // asked continues from 3. Call 4 comes before the round, the datagram makes the round ready,
    // and call 5, made after it, cancels, so the result is -1 rather than readable.
    EXPECT_EQ(
        PumpingWait(socket_, kSocketReadable, kWaitForever,
                    [&]() -> std::uint32_t { return ++asked == 5 ? std::uint32_t{qsErrorOperationCanceled} : 0u; }),
        -1);
    EXPECT_EQ(Error(), qsErrorOperationCanceled);
}

TEST_F(SocketToolkitTest, HandlersCanCancelButNotNestAWait)
{
    ws::SOCKET other = sock::socket(ws::AF_INET, ws::SOCK_DGRAM, 0);
    std::uint32_t nested = 0;
    // The handler runs while the outer wait pumps messages. A second wait on another socket fails
    // at once with operation-in-progress, and CancelBlockingCall returns 0 and makes the outer
    // wait end as canceled.
    HandlerWindow window([&](UINT, WPARAM, LPARAM) {
        EXPECT_EQ(PumpingWait(other, kSocketWritable, 100), -1);
        nested = Error();
        EXPECT_EQ(CancelBlockingCall(), 0);
    });
    // The message is posted before the wait, so it is delivered only once the wait starts pumping.
    PostMessage(window.hwnd(), WM_USER, 0, 0);
    EXPECT_EQ(PumpingWait(socket_, kSocketReadable, kWaitForever), -1);
    EXPECT_EQ(Error(), qsErrorOperationCanceled);
    EXPECT_EQ(nested, qsErrorOperationInProgress);
    sock::closesocket(other);
}

TEST_F(SocketToolkitTest, ConnectionsAreMadeOrRefused)
{
    ws::SOCKET stream = sock::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ASSERT_TRUE(SetNonBlocking(stream, true));
    const ws::sockaddr_in nobody = InetAddress(kLoopback, sock::htons(static_cast<ws::u_short>(UnusedTcpPort())));
    // No one listens on the unused port, so the connect is refused, giving kFailed with the
    // refused error.
    EXPECT_EQ(ConnectWithin(stream, nobody, 5000), ConnectResult::kFailed);
    EXPECT_EQ(Error(), qsErrorConnectionRefused);
    sock::closesocket(stream);

    const int port = PeerPort("QS_PEER_ECHO_PORT");
    // PeerPort gives 0 when the variable is absent; the refused case above has already run by
    // then.
    if (port == 0)
        GTEST_SKIP() << "QS_PEER_ECHO_PORT is not set: the local test servers are not running";
    stream = sock::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ASSERT_TRUE(SetNonBlocking(stream, true));
    const ws::sockaddr_in echo = InetAddress(kLoopback, sock::htons(static_cast<ws::u_short>(port)));
    EXPECT_EQ(ConnectWithin(stream, echo, 5000), ConnectResult::kConnected);
    // A connection reported as made must leave no pending socket error.
    EXPECT_EQ(PendingError(stream), 0);
    sock::closesocket(stream);
}

}  // namespace
}  // namespace qs::test
