// The SSH session library against the sshd of tests/peers: blocking and asynchronous sessions, a shell
// on a terminal, commands with their output and exit codes, and each way a connect or a wait can fail.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/error/last_error.h"
#include "ssh/session/read_buffer.h"
#include "ssh/session/ssh_library.h"
#include "ssh/session/ssh_session.h"
#include "tests/control/library_session_test.h"
#include "tests/core/peer_answers.h"
#include "tests/core/peers.h"

namespace qs::ssh {
namespace {

using test::PeerPort;
using test::PumpUntil;

std::string Env(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

class SshSessionTest : public test::LibrarySessionTest<TheSshLibrary> {
  protected:
    void SetUp() override
    {
        port_ = PeerPort("QS_PEER_SSH_PORT");
        if (port_ == 0)
            GTEST_SKIP() << "QS_PEER_SSH_PORT is not set: the local test servers are not running";
        test::LibrarySessionTest<TheSshLibrary>::SetUp();
    }

    ClientHandle Connect(std::uint32_t options = 0, const char *command = nullptr, HWND window = nullptr,
                         const char *password = nullptr)
    {
        SshConnectOptions co{};
        co.size = sizeof co;
        if (command != nullptr) {
            std::strcpy(co.command, command);
            options |= sshOptionCommand;
        }
        const std::string pw = password != nullptr ? password : password_;
        return SshConnect("127.0.0.1", port_, user_.c_str(), pw.c_str(), 20, options, &co, nullptr, window,
                          kControlEventMessage);
    }

    // Through tinyproxy to the sshd of the private namespace into `*handle`; the test is skipped when the
    // proxy or the namespace is not there.
    void ConnectThroughProxy(const char *command, ClientHandle *handle)
    {
        *handle = kNoHandle;
        const char *dir = std::getenv("QS_PEERS_DIR");
        const char *address = std::getenv("QS_PEER_NETNS_ADDRESS");
        const int proxy = PeerPort("QS_PEER_HTTP_PROXY_PORT");
        if (dir == nullptr || address == nullptr || proxy == 0 ||
            !std::ifstream(std::string(dir) + "/netns.name")) {
            GTEST_SKIP() << "the proxy or the private network namespace is not there";
        }
        SshConnectOptions co{};
        co.size = sizeof co;
        co.proxyType = static_cast<std::uint32_t>(ProxyType::Http);
        co.proxyPort = static_cast<std::uint32_t>(proxy);
        std::strcpy(co.proxyHost, "127.0.0.1");
        std::strcpy(co.command, command);
        *handle = SshConnect(address, port_, user_.c_str(), password_.c_str(), 20, sshOptionProxy | sshOptionCommand,
                             &co, nullptr, nullptr, 0);
    }

    int port_ = 0;
    const std::string user_ = Env("QS_PEER_SSH_USER", "sshtest");
    const std::string password_ = Env("QS_PEER_SSH_PASSWORD", "sshtest-pw");
};

std::string ReadAll(ClientHandle handle, int *last = nullptr) { return test::ReadToEnd(SshRead, handle, 4096, 64u << 20, last); }

TEST_F(SshSessionTest, ExecuteReturnsOutputWithCrLfAndTheExitCode)
{
    HGLOBAL block = nullptr;
    DWORD length = 0;
    const int code = SshExecute("127.0.0.1", port_, user_.c_str(), password_.c_str(), "echo hi; printf 'a\\nb'; exit 3",
                                20, 0, &block, &length, nullptr);
    ASSERT_EQ(code, 3) << std::hex << GetErrorCode();
    ASSERT_NE(block, nullptr);
    const char *bytes = static_cast<const char *>(GlobalLock(block));
    EXPECT_EQ(std::string(bytes, length), "hi\r\na\r\nb\r\n");
    GlobalUnlock(block);
    GlobalFree(block);

    char small[4] = {};
    length = sizeof small;
    EXPECT_EQ(SshExecute("127.0.0.1", port_, user_.c_str(), password_.c_str(), "printf '\\033[1mbold'", 20, 0, small,
                         &length, nullptr),
              0);
    EXPECT_EQ(std::string(small, length), "\x1b[1m");
}

TEST_F(SshSessionTest, ShellOnATerminalSearchesReadsLinesAndReportsSecurity)
{
    const ClientHandle handle = Connect();
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    EXPECT_EQ(SshGetStatus(handle), sshStatusIdle);
    EXPECT_EQ(SshGetExitCode(handle), -1);
    int written = 0;
    ASSERT_EQ(SshWriteLine(handle, "stty -echo; echo mark$((40+2)); echo one; echo two", &written), 1);
    EXPECT_GT(written, 2);
    HGLOBAL block = nullptr;
    DWORD length = 0;
    ASSERT_EQ(SshSearch(handle, "mark42", &block, &length, 0), 1) << std::hex << GetErrorCode();
    const std::string seen(static_cast<const char *>(GlobalLock(block)), length);
    GlobalUnlock(block);
    GlobalFree(block);
    EXPECT_TRUE(seen.ends_with("mark42")) << seen;
    char line[64];
    int size = sizeof line;
    ASSERT_EQ(SshReadLine(handle, line, &size), 1);  // the rest of the marker line
    size = sizeof line;
    ASSERT_EQ(SshReadLine(handle, line, &size), 1);
    EXPECT_STREQ(line, "one");
    size = 3;  // a line longer than the buffer: the rest stays
    ASSERT_EQ(SshReadLine(handle, line, &size), 1);
    EXPECT_STREQ(line, "tw");
    size = sizeof line;
    ASSERT_EQ(SshReadLine(handle, line, &size), 1);
    EXPECT_STREQ(line, "o");

    SecurityInfo info{};
    info.size = sizeof info;
    ASSERT_EQ(SshGetSecurityInfo(handle, &info), 1);
    // What this sshd and our defaults meet on: curve25519, Ed25519 and ChaCha20-Poly1305, whose tag stands
    // in for the MAC.
    EXPECT_EQ(info.protocol, qsProtocolSSH2);
    EXPECT_EQ(info.keyExchange, qsKeyExchangeECDH);
    EXPECT_EQ(info.cipher, qsCipherChaCha20);
    EXPECT_EQ(info.cipherStrength, 256u);
    EXPECT_EQ(info.hash, qsHashAEAD);
    EXPECT_EQ(info.hashStrength, 128u);
    ASSERT_NE(info.issuer, nullptr);
    EXPECT_STREQ(info.issuer, "ssh-ed25519 256");
    ASSERT_NE(info.subject, nullptr);
    EXPECT_EQ(std::strlen(info.subject), 47u) << info.subject;

    ASSERT_EQ(SshWriteLine(handle, "exit 5", nullptr), 1);
    int last = -1;
    ReadAll(handle, &last);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(SshGetExitCode(handle), 5);
    EXPECT_EQ(SshIsReadable(handle, 0, nullptr), 0);  // the session knows the server closed
    EXPECT_EQ(SshWrite(handle, "x", 1), -1);
    EXPECT_EQ(SshDisconnect(handle), 0);
}

// A connection lost before the session ended (here the server's session process is killed) is an error
// from the reads, not an end of stream that looks like a command's normal end.
TEST_F(SshSessionTest, LostConnectionIsAnErrorNotAnEnd)
{
    const ClientHandle handle = Connect(0, "sleep 0.2; kill -9 $PPID");
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    char buffer[256];
    int n = 0;
    while ((n = SshRead(handle, buffer, sizeof buffer)) > 0) {
    }
    EXPECT_EQ(n, -1);
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorConnectionClosed);
    EXPECT_EQ(SshDisconnect(handle), 0);
}

TEST_F(SshSessionTest, EndOfFileControlEndsACommandThatReadsItsInput)
{
    const ClientHandle handle = Connect(0, "cat; exit 4");
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    ASSERT_EQ(SshWrite(handle, "x\ny\n", 4), 4);
    ASSERT_EQ(SshControl(handle, kControlEndOfFile), 0);
    EXPECT_EQ(ReadAll(handle), "x\ny\n");
    EXPECT_EQ(SshGetExitCode(handle), 4);
    EXPECT_EQ(SshControl(handle, kControlNoOp), -1);
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorNotConnected);
    SshDisconnect(handle);
}

TEST_F(SshSessionTest, EachConnectFailureReportsItsCause)
{
    const int discard = PeerPort("QS_PEER_DISCARD_PORT");
    struct Case {
        const char *name;
        int port;
        const char *user, *password;
        int timeout;
        std::uint32_t error;
    } cases[] = {
        {"empty password", port_, "sshtest", "", 20, qsErrorInvalidPassword},
        {"empty user", port_, "", "pw", 20, qsErrorInvalidUserName},
        {"wrong password", port_, user_.c_str(), "wrong-pw", 20, qsErrorAuthenticationFailed},
        {"refused port", 1, user_.c_str(), "pw", 20, qsErrorConnectionRefused},
        {"silent server", discard, user_.c_str(), "pw", 1, qsErrorOperationTimeout},
    };
    for (const Case &c : cases) {
        if (c.port == 0)
            continue;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(SshConnect("127.0.0.1", c.port, c.user, c.password, c.timeout, 0, nullptr, nullptr, nullptr, 0),
                  kNoHandle)
            << c.name;
        EXPECT_EQ(ErrorNumber(GetErrorCode()), c.error) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    }
}

TEST_F(SshSessionTest, BlockingReadTimesOutAndIsCancelledFromAnotherThread)
{
    const ClientHandle handle = Connect(0, "sleep 20");
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    ASSERT_EQ(SshSetTimeout(handle, 900), 0);
    EXPECT_EQ(SshGetTimeout(handle), 600);
    EXPECT_EQ(SshSetTimeout(handle, -1), -1);
    ASSERT_EQ(SshSetTimeout(handle, 1), 0);
    char buffer[16];
    EXPECT_EQ(SshRead(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorOperationTimeout);
    EXPECT_EQ(SshPeek(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorOperationWouldBlock);

    ASSERT_EQ(SshSetTimeout(handle, 30), 0);
    std::thread canceller([handle] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SshCancel(handle);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SshRead(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorOperationCanceled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    canceller.join();
    EXPECT_EQ(SshDisconnect(handle), 0);
    EXPECT_EQ(SshGetStatus(handle), -1);
}

// Another window's handler releases the session while a blocking call waits on it: the call ends with
// an error instead of touching what was freed.
TEST_F(SshSessionTest, SessionReleasedByAHandlerEndsTheWaitOnIt)
{
    struct Case {
        const char *name;
        std::function<int(ClientHandle)> call;  // 1 on success
        bool proxy;  // the proxy's socket sits between the wait and the connection
    } cases[] = {
        {"read", [](ClientHandle h) { char b[16]; return SshRead(h, b, sizeof b) > 0 ? 1 : 0; }, false},
        {"read line", [](ClientHandle h) { char b[16]; int size = sizeof b; return SshReadLine(h, b, &size); }, false},
        {"search", [](ClientHandle h) { return SshSearch(h, "never", nullptr, nullptr, 0); }, false},
        {"readable", [](ClientHandle h) { return SshIsReadable(h, 20, nullptr); }, false},
        {"read through the proxy", [](ClientHandle h) { char b[16]; return SshRead(h, b, sizeof b) > 0 ? 1 : 0; }, true},
    };
    for (const Case &c : cases) {
        ClientHandle handle = kNoHandle;
        if (c.proxy)
            ConnectThroughProxy("sleep 20", &handle);
        else
            handle = Connect(0, "sleep 20");
        if (IsSkipped())
            return;
        ASSERT_NE(handle, kNoHandle) << c.name << std::hex << GetErrorCode();
        test::HandlerWindow other([handle](UINT message, WPARAM, LPARAM) {
            if (message == WM_TIMER)
                SshDisconnect(handle);
        });
        ASSERT_NE(SetTimer(other.hwnd(), 1, 200, nullptr), 0u);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.call(handle), 0) << c.name;
        EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorInvalidHandle) << c.name;  // the handle has gone
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
        EXPECT_EQ(SshGetStatus(handle), -1) << c.name;
    }
}

TEST_F(SshSessionTest, AsynchronousSessionRunsOnEventsAndHoldsEarlyWrites)
{
    ClientHandle handle = kNoHandle;
    std::string output;
    test::SessionEventWindow window(&handle, [&](std::uint32_t event) {
        if (event == kEventRead)
            test::ReadOnce(SshRead, handle, 4096, &output);
    });
    handle = Connect(0, "head -n 1; exit 6", window.hwnd());
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    // The login has not run yet: the call did not wait for it.
    EXPECT_EQ(SshGetStatus(handle), sshStatusAuthenticate);
    // Written before the channel exists: held and sent once it runs.
    ASSERT_EQ(SshWrite(handle, "early\n", 6), 6);
    char buffer[8];
    EXPECT_EQ(SshRead(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorOperationWouldBlock);
    ASSERT_TRUE(PumpUntil([&] { return !window.events().empty() && window.events().back() == kEventDisconnect; }));
    output += ReadAll(handle);
    EXPECT_EQ(window.events().front(), kEventConnect);
    EXPECT_EQ(output, "early\n");
    EXPECT_EQ(SshGetExitCode(handle), 6);
    SshDisconnect(handle);
}

TEST_F(SshSessionTest, AsynchronousLoginFailureArrivesWithConnect)
{
    const int discard = PeerPort("QS_PEER_DISCARD_PORT");
    struct Case {
        const char *name;
        int port;
        const char *password;
        int timeout;
        std::uint32_t error;
    } cases[] = {
        {"wrong password", port_, "wrong-pw", 20, qsErrorAuthenticationFailed},
        {"silent server", discard, "pw", 1, qsErrorOperationTimeout},
    };
    for (const Case &c : cases) {
        if (c.port == 0)
            continue;
        test::HandlerWindow window;
        std::vector<LPARAM> events;
        window.SetHandler([&](UINT message, WPARAM, LPARAM lParam) {
            if (message == kControlEventMessage)
                events.push_back(lParam);
        });
        const auto start = std::chrono::steady_clock::now();
        const ClientHandle handle = SshConnect("127.0.0.1", c.port, user_.c_str(), c.password, c.timeout, 0, nullptr,
                                               nullptr, window.hwnd(), kControlEventMessage);
        ASSERT_NE(handle, kNoHandle) << c.name;
        ASSERT_TRUE(PumpUntil([&] { return !events.empty(); })) << c.name;
        EXPECT_EQ(events.front(), static_cast<LPARAM>((c.error << 16) | kEventConnect)) << c.name;
        EXPECT_EQ(SshGetStatus(handle), -1) << c.name;  // released with its failure
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    }
}

TEST_F(SshSessionTest, UnreadOutputIsCappedAndDisconnectWhileTheServerSends)
{
    test::HandlerWindow window;
    const ClientHandle handle = Connect(0, "yes", window.hwnd());
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    ASSERT_TRUE(PumpUntil([&] { return SshGetStatus(handle) == sshStatusIdle; }));
    // Nothing is read: the server must wait instead of the buffer growing.
    DWORD available = 0;
    ASSERT_TRUE(PumpUntil([&] { return SshIsReadable(handle, 0, &available) == 1 && available >= kMaxUnreadInput; }));
    test::PumpRounds(20);
    EXPECT_EQ(SshIsReadable(handle, 0, &available), 1);
    EXPECT_LE(available, kMaxReadBuffer);
    char buffer[4096];
    EXPECT_EQ(SshRead(handle, buffer, sizeof buffer), static_cast<int>(sizeof buffer));
    EXPECT_EQ(SshDisconnect(handle), 0);
    EXPECT_EQ(SshGetStatus(handle), -1);
}

// How much goes through `cat` and back, and how far the peak resident size may rise meanwhile: the
// buffers are capped a few MiB each, and the sanitizer's quarantine of freed blocks is bounded too, so
// the bound holds whatever the size.
constexpr std::uint64_t kCatBytes = std::uint64_t{1} << 30;
constexpr long kPeakGrowthLimitKiB = 192 * 1024;
constexpr std::size_t kMaxPiece = 64 * 1024;
// The stream repeats after this many pseudo-random bytes; a length that is no power of two shifts a lost
// or doubled piece out of step with it.
constexpr std::size_t kPatternLength = 1048573;

// The peak resident set of this process so far, in KiB (VmHWM).
long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:" && status >> value)
            return value;
        status.ignore(1 << 10, '\n');
    }
    return -1;
}

// The bytes of the stream at any offset, from one block of pseudo-random bytes.
class Pattern {
  public:
    Pattern() : bytes_(kPatternLength)
    {
        std::mt19937_64 random(20240611);
        for (char &byte : bytes_)
            byte = static_cast<char>(random());
    }
    // The `size` bytes from `offset` on, in pieces of at most what is left in the block.
    template <class Visit>
    void Walk(std::uint64_t offset, std::size_t size, Visit visit) const
    {
        for (std::size_t done = 0; done < size;) {
            const std::size_t at = static_cast<std::size_t>((offset + done) % kPatternLength);
            const std::size_t n = std::min(size - done, kPatternLength - at);
            visit(done, bytes_.data() + at, n);
            done += n;
        }
    }

  private:
    std::vector<char> bytes_;
};

// Asynchronous, on this thread alone: each round writes what the channel takes of the current piece
// and reads whatever came back, so neither direction waits for the other. Against dropbear: the test
// sshd re-keys every 64 KiB (for the re-keying tests), which would make this thousands of key exchanges.
TEST_F(SshSessionTest, OneGibibyteThroughCatComesBackExactWithAFlatPeak)
{
    port_ = PeerPort("QS_PEER_DROPBEAR_PORT");
    ASSERT_NE(port_, 0) << "QS_PEER_DROPBEAR_PORT is not set";
    test::HandlerWindow window;  // the loop polls instead of following the events
    const ClientHandle handle = Connect(0, "cat", window.hwnd());
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    ASSERT_TRUE(PumpUntil([&] { return SshGetStatus(handle) == sshStatusIdle; }));
    const Pattern pattern;
    std::mt19937 sizes(7);
    std::uniform_int_distribution<std::size_t> pieceSize(1, kMaxPiece);
    std::vector<char> piece, in(kMaxPiece);
    std::size_t pieceAt = 0;
    std::uint64_t sent = 0, received = 0;
    const long before = PeakResidentKiB();
    const auto start = std::chrono::steady_clock::now();
    auto lastProgress = start;
    while (received < kCatBytes) {
        bool progress = false;
        if (pieceAt == piece.size() && sent < kCatBytes) {
            piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize(sizes), kCatBytes - sent)));
            pattern.Walk(sent, piece.size(), [&](std::size_t at, const char *bytes, std::size_t n) {
                std::memcpy(piece.data() + at, bytes, n);
            });
            pieceAt = 0;
        }
        if (pieceAt < piece.size()) {
            const int n = SshWrite(handle, piece.data() + pieceAt, static_cast<int>(piece.size() - pieceAt));
            if (n < 0)
                ASSERT_EQ(ErrorNumber(GetErrorCode()), qsErrorOperationWouldBlock) << "after " << sent;
            if (n > 0) {
                pieceAt += static_cast<std::size_t>(n);
                sent += static_cast<std::uint64_t>(n);
                progress = true;
            }
        }
        int n;
        while ((n = SshRead(handle, in.data(), static_cast<int>(in.size()))) > 0) {
            bool same = true;
            pattern.Walk(received, static_cast<std::size_t>(n), [&](std::size_t at, const char *bytes, std::size_t k) {
                same = same && std::memcmp(in.data() + at, bytes, k) == 0;
            });
            ASSERT_TRUE(same) << "a difference within " << n << " bytes from " << received;
            received += static_cast<std::uint64_t>(n);
            progress = true;
        }
        ASSERT_EQ(n, -1) << "the stream ended after " << received;
        ASSERT_EQ(ErrorNumber(GetErrorCode()), qsErrorOperationWouldBlock);
        const auto now = std::chrono::steady_clock::now();
        if (progress)
            lastProgress = now;
        ASSERT_LT(now - lastProgress, std::chrono::seconds(30)) << "stalled at " << sent << " sent, " << received;
        if (!progress)
            QsWaitForMessages(nullptr, 0, 50);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    const long after = PeakResidentKiB();
    std::cout << "through cat: " << received << " bytes in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
              << " ms; peak resident " << before << " KiB before, " << after << " KiB after\n";
    EXPECT_LT(after - before, kPeakGrowthLimitKiB);
    ASSERT_EQ(SshControl(handle, kControlEndOfFile), 0);
    ASSERT_TRUE(PumpUntil([&] { return SshRead(handle, in.data(), static_cast<int>(in.size())) == 0; }));
    EXPECT_EQ(SshGetExitCode(handle), 0);
    SshDisconnect(handle);
}

// Through tinyproxy to the sshd of the private namespace, which the client cannot reach directly.
TEST_F(SshSessionTest, ThroughTheHttpProxy)
{
    ClientHandle handle = kNoHandle;
    ConnectThroughProxy("echo via proxy", &handle);
    if (IsSkipped())
        return;
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    EXPECT_EQ(ReadAll(handle), "via proxy\n");
    SshDisconnect(handle);
}

}  // namespace
}  // namespace qs::ssh
