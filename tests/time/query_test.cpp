// The time query against the local time server, a silent one and scripted peers, and the clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/error/last_error.h"
#include "platform/base/window.h"
#include "tests/core/handler_window.h"
#include "tests/core/loopback.h"
#include "tests/core/peers.h"
#include "time/lib/time_library.h"

namespace qs {
namespace {

// Adds the epoch offset in 32-bit unsigned arithmetic, so after 2036 it wraps just as the
// protocol's values do.
NetworkTime LocalNow() { return static_cast<NetworkTime>(std::time(nullptr)) + kEpochOffset; }

// The time the query got, or none when it failed.
std::optional<NetworkTime> Ask(const char *host, int port, int timeout)
{
    NetworkTime time = 0;
    // A returned optional separates a failed query from a valid answer of 0.
    if (!GetNetworkTime(host, port, timeout, &time))
        return std::nullopt;
    return time;
}

class QueryTest : public ::testing::Test {
  protected:
    // Every query needs the library initialised; tearing it down after each test gives the next
    // test a fresh start.
    void SetUp() override { ASSERT_EQ(TimeLibrary().LibraryInitialize(nullptr, nullptr), 1); }
    void TearDown() override { TimeLibrary().LibraryUninitialize(); }
};

// What `rdate -p -o PORT 127.0.0.1` says, as a network time; 0 when rdate is not there.
NetworkTime AskRdate(int port)
{
    // TZ=UTC makes rdate print the literal UTC that the strptime format expects. Discarding stderr
    // means a missing rdate yields no line and therefore 0.
    std::string command = "TZ=UTC rdate -p -o " + std::to_string(port) + " 127.0.0.1 2>/dev/null";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return 0;
    char line[128] = {};
    bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    std::tm fields{};
    if (!read || strptime(line, "%a %b %d %H:%M:%S UTC %Y", &fields) == nullptr)
        return 0;
    // timegm reads the fields as UTC whatever the process zone is, matching the TZ given to rdate.
    return static_cast<NetworkTime>(timegm(&fields)) + kEpochOffset;
}

TEST_F(QueryTest, AnswersWithTheServersClock)
{
    QS_REQUIRE_PEER(port, "QS_PEER_TIME_PORT");
    NetworkTime before = LocalNow();
    const std::optional<NetworkTime> time = Ask("127.0.0.1", port, 5);
    ASSERT_TRUE(time) << std::hex << GetErrorCode();
    // Allows two seconds of difference either way between the server clock and the local clock
    // around the query.
    EXPECT_GE(*time + 2, before);
    EXPECT_LE(*time, LocalNow() + 2);
    EXPECT_TRUE(Ask("localhost", port, 5));
    NetworkTime rdate = AskRdate(port);
    if (rdate == 0)
        GTEST_SKIP() << "rdate is not installed";
    // The same server clock; the two asks may straddle a second.
    EXPECT_LE(rdate - *time, 2u);
}

TEST_F(QueryTest, SilentServerTimesOut)
{
    QS_REQUIRE_PEER(port, "QS_PEER_DISCARD_PORT");
    // The discard service takes the datagram and never answers, so the two-second timeout must end
    // the wait.
    EXPECT_EQ(Ask("127.0.0.1", port, 2), std::nullopt);
    EXPECT_EQ(GetErrorCode(), 0x8004274Cu);
}

TEST_F(QueryTest, UnknownHostFails)
{
    EXPECT_EQ(Ask("no-such-host.invalid", 37, 2), std::nullopt);
    EXPECT_EQ(GetErrorCode(), 0x80042AF9u);
    // An empty host fails with the same code as a name that does not resolve.
    EXPECT_EQ(Ask("", 37, 2), std::nullopt);
    EXPECT_EQ(GetErrorCode(), 0x80042AF9u);
}

// The tests expect this to convert to 3527364224.
const std::string kAnswer("\xD2\x3F\x4E\x80", 4);

TEST_F(QueryTest, ShortDatagramDoesNotEndTheWait)
{
    std::optional<NetworkTime> time;
    std::string query;
    {
        test::ScriptedUdpPeer peer({std::string("\x01\x02", 2), kAnswer});
        time = Ask("127.0.0.1", peer.port(), 5);
        query = peer.query();
    }
    EXPECT_EQ(time, 3527364224u);
    // The query the peer received is four zero bytes.
    EXPECT_EQ(query, std::string(4, '\0'));
}

// Every value is a time: 0 is 2036-02-07 06:28:16, not a failure.
TEST_F(QueryTest, ZeroIsATime)
{
    test::ScriptedUdpPeer peer({std::string(4, '\0')});
    EXPECT_EQ(Ask("127.0.0.1", peer.port(), 5), 0u);
}

TEST_F(QueryTest, LongDatagramFailsWithItsError)
{
    // One byte too many fails with an error instead of being cut down to four bytes.
    test::ScriptedUdpPeer peer({kAnswer + "x"});
    EXPECT_EQ(Ask("127.0.0.1", peer.port(), 5), std::nullopt);
    EXPECT_EQ(GetErrorCode(), 0x80042738u);
}

TEST_F(QueryTest, MessagesAreDispatchedWhileWaiting)
{
    std::atomic<bool> handled{false};
    test::HandlerWindow window([&](UINT, WPARAM, LPARAM) { handled = true; });
    test::ScriptedUdpPeer peer({kAnswer}, &handled);
    // Posted before the query; nothing else pumps messages before the check, so handled being true
    // shows the wait dispatched it.
    PostMessage(window.hwnd(), WM_USER + 1, 0, 0);
    EXPECT_EQ(Ask("127.0.0.1", peer.port(), 5), 3527364224u);
    EXPECT_TRUE(handled);
}

// The query pumps the application's messages; a quit request taken there must reach the application's
// own loop afterwards, or the program could never end.
TEST_F(QueryTest, QuitMessageIsNotSwallowedByTheWait)
{
    std::atomic<bool> handled{false};
    test::HandlerWindow window([&](UINT, WPARAM, LPARAM) { handled = true; });
    // The quit request is posted before the window message, so the query's pump meets it first.
    // Exactly one WM_QUIT with code 7 must be left afterwards.
    PostQuitMessage(7);
    PostMessage(window.hwnd(), WM_USER + 1, 0, 0);
    test::ScriptedUdpPeer peer({kAnswer});
    EXPECT_EQ(Ask("127.0.0.1", peer.port(), 5), 3527364224u);
    MSG msg{};
    int quits = 0;
    // Drains the queue after the query the way an application loop would, counting quits instead
    // of ending.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ++quits;
            EXPECT_EQ(msg.wParam, 7u);
        } else {
            DispatchMessage(&msg);
        }
    }
    EXPECT_EQ(quits, 1);
}

TEST(SystemClockTest, SetsTheClockThroughTheRecordingClock)
{
    // A file name per process keeps parallel runs from sharing one record.
    const std::filesystem::path record =
        std::filesystem::temp_directory_path() / ("qs-clock-" + std::to_string(getpid()));
    std::filesystem::remove(record);
    // Set before any clock call so the change is written to the file, not applied to the real
    // clock.
    setenv("QS_CLOCK_RECORD", record.c_str(), 1);
    // Enabling only probes whether the privilege is available. It is then disabled again, and
    // SetSystemClock still succeeds.
    if (!EnablePrivilege("SeSystemtimePrivilege", SE_PRIVILEGE_ENABLED))
        GTEST_SKIP() << "this process may not set the clock";
    EnablePrivilege("SeSystemtimePrivilege", 0);
    EXPECT_EQ(SetSystemClock(3527364224u), 1);
    // Unset at once so later tests in the process do not record.
    unsetenv("QS_CLOCK_RECORD");
    std::ifstream in(record);
    std::string line;
    std::getline(in, line);
    // The record shows UTC with milliseconds.
    EXPECT_EQ(line, "2011-10-11 23:23:44.000");
    std::filesystem::remove(record);
}

TEST(SystemClockTest, UnknownPrivilegeIsRefused) { EXPECT_EQ(EnablePrivilege("SeNoSuchPrivilege", 2), 0); }

}  // namespace
}  // namespace qs
