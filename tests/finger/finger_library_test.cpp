// The finger library against netkit in.fingerd (tests/peers/start-fingerd.sh), the echo, discard and
// chargen services and the scripted whois peer, which answers any query line the way a finger server
// would: it sends the record and closes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/error/last_error.h"
#include "finger/lib/finger_library.h"
#include "tests/control/library_session_test.h"
#include "tests/core/handler_window.h"
#include "tests/core/loopback.h"
#include "tests/core/peer_answers.h"
#include "tests/core/peers.h"
#include "tests/core/raw_tcp.h"

namespace qs::test {
namespace {

class FingerLibraryTest : public LibrarySessionTest<FingerLibrary> {
  protected:
    // A blocking query: connect, send `user`, read to the end.
    static std::string Query(int port, const char *user, int *last = nullptr, int size = 512)
    {
        // No event window and no message, so each call below waits for its own result; 10 is the
        // session's time-out and 0 the options.
        ClientHandle handle = FingerConnect("127.0.0.1", port, 10, 0, nullptr, 0);
        EXPECT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
        // Connect failed, and the expectation above has already reported the error code, so the
        // query is skipped and an empty answer is returned.
        if (handle == kNoHandle)
            return {};
        EXPECT_EQ(FingerSendQuery(handle, user), 0) << std::hex << GetErrorCode();
        // Reads in chunks of `size` bytes until the server closes, stopping at 64u << 20 =
        // 67108864 bytes. `last` receives the final read's result: the tests expect 0 after a
        // server that closed and a positive count when the cap stopped the loop.
        std::string answer = ReadToEnd(FingerRead, handle, size, 64u << 20, last);
        // After the server's close is read, the session is back to idle rather than still reading.
        EXPECT_EQ(FingerGetStatus(handle), kStateIdle);
        FingerDisconnect(handle);
        return answer;
    }
};

TEST_F(FingerLibraryTest, DaemonShowsTheUsersPlan)
{
    QS_REQUIRE_PEER(port, "QS_PEER_FINGER_PORT");
    int last = -1;
    std::string answer = Query(port, "fingertest", &last);
    // 0 from the final read shows the daemon closed the connection rather than the cap ending the
    // loop.
    EXPECT_EQ(last, 0);
    EXPECT_NE(answer.find("Login: fingertest"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Name: Finger Test User"), std::string::npos) << answer;
    // The daemon separates lines with CRLF, so the checks include "\r\n" between each heading and
    // its text.
    EXPECT_NE(answer.find("Project:\r\nQuillstream finger tests\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Plan:\r\nTesting the finger clients.\r\nSecond line of the plan.\r\n"), std::string::npos)
        << answer;
}

TEST_F(FingerLibraryTest, EmptyQueryAsksForTheUsersLoggedOn)
{
    QS_REQUIRE_PEER(port, "QS_PEER_FINGER_PORT");
    int last = -1;
    std::string answer = Query(port, "", &last);
    EXPECT_EQ(last, 0);
    EXPECT_FALSE(answer.empty());
    // An empty query answers with the users logged on rather than one user's record, so the test
    // user's login line must be absent.
    EXPECT_EQ(answer.find("Login: fingertest"), std::string::npos) << answer;
}

// The echo service sends back exactly what went on the wire.
TEST_F(FingerLibraryTest, QueryLineIsTheTextAndALineBreak)
{
    QS_REQUIRE_PEER(port, "QS_PEER_ECHO_PORT");
    // The cases are a plain name, an empty query, a name with a host part, a name with a "/W "
    // prefix and non-ASCII bytes; each must reach the wire unchanged.
    for (const char *user : {"alice", "", "alice@example.test", "/W alice", "Zo\xC3\xAB"}) {
        ClientHandle handle = FingerConnect("127.0.0.1", port, 5, 0, nullptr, 0);
        ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
        ASSERT_EQ(FingerSendQuery(handle, user), 0) << user;
        const std::string expected = std::string(user) + "\r\n";
        // The echo service never closes, so the cap of expected.size() bytes is what ends
        // ReadToEnd once everything has come back.
        EXPECT_EQ(ReadToEnd(FingerRead, handle, 64, expected.size()), expected) << std::hex << GetErrorCode();
        EXPECT_EQ(FingerGetStatus(handle), kStateIdle);
        FingerDisconnect(handle);
    }
}

TEST_F(FingerLibraryTest, AsynchronousQueryRunsOnEvents)
{
    QS_REQUIRE_PEER(port, "QS_PEER_FINGER_PORT");
    std::string answer;
    ClientHandle handle = kNoHandle;
    // The query can only be sent once the connection is up, so it goes out from the Connect event;
    // each Read event drains one chunk of up to 256 bytes into `answer`.
    SessionEventWindow window(&handle, [&](std::uint32_t event) {
        if (event == kEventConnect) {
            EXPECT_EQ(FingerSendQuery(handle, "fingertest"), 0) << std::hex << GetErrorCode();
        } else if (event == kEventRead) {
            ReadOnce(FingerRead, handle, 256, &answer);
        }
    });
    handle = FingerConnect("127.0.0.1", port, 10, 0, window.hwnd(), kControlEventMessage);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    const std::vector<std::uint32_t> &events = window.events();
    auto closed = [&] {
        for (std::uint32_t event : events) {
            if (event == kEventDisconnect)
                return true;
        }
        return false;
    };
    // Pumps messages until a Disconnect event has been recorded; the handler above does all the
    // sending and reading during the pump.
    ASSERT_TRUE(PumpUntil(closed));
    // The data still waiting when the close arrives.
    answer += ReadToEnd(FingerRead, handle);
    // At least Connect, one event in between and Disconnect make three.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), kEventConnect);
    EXPECT_EQ(events.back(), kEventDisconnect);
    // Only Read or Write events may fall between the first event and the last.
    for (std::size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_TRUE(events[i] == kEventRead || events[i] == kEventWrite) << events[i];
    EXPECT_NE(answer.find("Plan:\r\nTesting the finger clients."), std::string::npos) << answer;
    FingerDisconnect(handle);
}

TEST_F(FingerLibraryTest, RefusedConnection)
{
    // No peer listens on this port, so the connect is refused.
    const int port = UnusedTcpPort();
    EXPECT_EQ(FingerConnect("127.0.0.1", port, 5, 0, nullptr, 0), kNoHandle);
    // A blocking connect reports the refusal at once, with no handle.
    EXPECT_EQ(GetErrorCode(), 0x8004274Du);

    // Asynchronously the refusal is the Connect event's error, and the library releases the session.
    std::vector<LPARAM> events;
    HandlerWindow window([&](UINT message, WPARAM, LPARAM lParam) {
        if (message == kControlEventMessage) {
            events.push_back(lParam);
            EXPECT_EQ(GetErrorCode(), 0x8004274Du);
        }
    });
    ClientHandle handle = FingerConnect("127.0.0.1", port, 5, 0, window.hwnd(), kControlEventMessage);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    // The lParam packs the socket error in the high 16 bits and the event in the low bits, so the
    // refusal arrives as (10061 << 16) | kEventConnect.
    EXPECT_EQ(events.front(), static_cast<LPARAM>((10061 << 16) | kEventConnect));
    // -1 shows the handle no longer names a session, because the library released it after the
    // failed asynchronous connect.
    EXPECT_EQ(FingerGetStatus(handle), -1);
}

TEST_F(FingerLibraryTest, ConnectArgumentsAreChecked)
{
    HandlerWindow window;
    struct Case {
        const char *host;
        HWND window;
        UINT message;
        std::uint32_t error;
    } cases[] = {
        {"", nullptr, 0, 0x80042AF9u},
        {nullptr, nullptr, 0, 0x80042AF9u},
        {"no-such-host.invalid", nullptr, 0, 0x80042AF9u},
        {"127.0.0.1", window.hwnd(), 1023, 0x8004271Eu},
        {"127.0.0.1", reinterpret_cast<HWND>(0x7777), kControlEventMessage, 0x8004271Eu},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FingerConnect(c.host, 79, 5, 0, c.window, c.message), kNoHandle);
        EXPECT_EQ(GetErrorCode(), c.error) << (c.host != nullptr ? c.host : "(null)");
    }
}

TEST_F(FingerLibraryTest, SilentServerTimesOutAndRaisesTheTimeoutEvent)
{
    QS_REQUIRE_PEER(port, "QS_PEER_DISCARD_PORT");
    // The discard service reads the query and never answers, so with a 2-second time-out the
    // blocking read must give up.
    ClientHandle handle = FingerConnect("127.0.0.1", port, 2, 0, nullptr, 0);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    ASSERT_EQ(FingerSendQuery(handle, "fingertest"), 0);
    char buffer[16];
    EXPECT_EQ(FingerRead(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(GetErrorCode(), 0x8004274Cu);
    // A time-out leaves the session usable: it is idle again and no longer blocking.
    EXPECT_EQ(FingerGetStatus(handle), kStateIdle);
    EXPECT_EQ(FingerIsBlocking(handle), 0);
    FingerDisconnect(handle);

    // A session given an event window afterwards sees the event the next time-out raises.
    handle = FingerConnect("127.0.0.1", port, 1, 0, nullptr, 0);
    ASSERT_NE(handle, kNoHandle);
    std::vector<LPARAM> events;
    HandlerWindow window([&](UINT message, WPARAM, LPARAM lParam) {
        if (message == kControlEventMessage)
            events.push_back(lParam);
    });
    // The mask selects only Timeout and Cancel events, and the window is attached after
    // connecting, so only the time-out below can raise one.
    ASSERT_EQ(FingerSetEventWindow(handle, window.hwnd(), kControlEventMessage, kEventTimeout | kEventCancel), 0);
    EXPECT_EQ(FingerRead(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(GetErrorCode(), 0x8004274Cu);
    // Exactly one message, with no error bits above the event value.
    EXPECT_EQ(events, std::vector<LPARAM>{kEventTimeout});
    FingerDisconnect(handle);
}

TEST_F(FingerLibraryTest, CancelFromAHandlerStaysPendingForOneMoreOperation)
{
    QS_REQUIRE_PEER(port, "QS_PEER_DISCARD_PORT");
    ClientHandle handle = FingerConnect("127.0.0.1", port, 0, 0, nullptr, 0);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    // Connect was given 0 as well; setting 0 again makes the no-limit rule explicit, so the
    // blocked read below can end only by the cancel.
    ASSERT_EQ(FingerSetTimeout(handle, 0), 0);  // no limit: only the cancel ends the wait
    HandlerWindow window([&](UINT message, WPARAM, LPARAM) {
        if (message == WM_TIMER) {
            // The timer is killed first so it fires once, even though the handler runs inside the
            // blocked read's message loop.
            KillTimer(window.hwnd(), 1);
            EXPECT_EQ(FingerIsBlocking(handle), 1);
            EXPECT_EQ(FingerGetStatus(handle), kStateReading);
            // A second operation of the session inside the wait.
            EXPECT_EQ(FingerSendQuery(handle, "x"), -1);
            // A second operation on the same session while one is blocked is refused with its own
            // code, and it does not end the pending read.
            EXPECT_EQ(GetErrorCode(), 0x80042734u);
            EXPECT_EQ(FingerCancel(handle), 0);
        }
    });
    // After 100 ms the timer fires while FingerRead below is still waiting on the silent discard
    // service.
    SetTimer(window.hwnd(), 1, 100, nullptr);
    char buffer[16];
    EXPECT_EQ(FingerRead(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(GetErrorCode(), 0x80042714u);
    // Still pending: the next operation fails at once and clears it; the one after that runs.
    EXPECT_EQ(FingerRead(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(GetErrorCode(), 0x80042714u);
    EXPECT_EQ(FingerSendQuery(handle, "after"), 0) << std::hex << GetErrorCode();
    // A 1-second limit makes the last read end by time-out, which shows the cancel no longer
    // applies.
    ASSERT_EQ(FingerSetTimeout(handle, 1), 0);
    EXPECT_EQ(FingerRead(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(GetErrorCode(), 0x8004274Cu);
    FingerDisconnect(handle);
}

TEST_F(FingerLibraryTest, HandleRulesAndTimeoutLimits)
{
    QS_REQUIRE_PEER(port, "QS_PEER_DISCARD_PORT");
    ClientHandle handle = FingerConnect("127.0.0.1", port, 5, 0, nullptr, 0);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    // Worked limits: -5 is stored as 0, 700 is cut to 600, 600 and 3 are kept as given.
    for (auto [given, stored] : {std::pair{-5, 0}, {700, 600}, {600, 600}, {3, 3}}) {
        EXPECT_EQ(FingerSetTimeout(handle, given), 0);
        EXPECT_EQ(FingerGetTimeout(handle), stored) << given;
    }
    char buffer[8];
    std::thread([&] {
        EXPECT_EQ(FingerRead(handle, buffer, sizeof buffer), -1);
        // The session belongs to the thread that connected; reads and sends from another thread
        // fail with this code.
        EXPECT_EQ(GetErrorCode(), 0x80042711u);
        EXPECT_EQ(FingerSendQuery(handle, "x"), -1);
        EXPECT_EQ(GetErrorCode(), 0x80042711u);
        // Status and cancellation are open to every thread.
        EXPECT_EQ(FingerGetStatus(handle), kStateIdle);
    }).join();
    EXPECT_EQ(FingerDisconnect(handle), 0);
    EXPECT_EQ(FingerRead(handle, buffer, sizeof buffer), -1);
    // Once disconnected, the handle is unknown: operations fail with this code and a second
    // disconnect returns -1.
    EXPECT_EQ(GetErrorCode(), 0x80042736u);
    EXPECT_EQ(FingerSendQuery(handle, "x"), -1);
    EXPECT_EQ(GetErrorCode(), 0x80042736u);
    EXPECT_EQ(FingerDisconnect(handle), -1);
}

TEST_F(FingerLibraryTest, AnyThreadSessionWorksElsewhere)
{
    QS_REQUIRE_PEER(port, "QS_PEER_FINGER_PORT");
    // kOptionAnyThread removes the tie to the connecting thread, so the query and reads below run
    // on another thread.
    ClientHandle handle = FingerConnect("127.0.0.1", port, 10, kOptionAnyThread, nullptr, 0);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    std::string answer;
    std::thread([&] {
        EXPECT_EQ(FingerSendQuery(handle, "fingertest"), 0);
        answer = ReadToEnd(FingerRead, handle);
    }).join();
    EXPECT_NE(answer.find("Finger Test User"), std::string::npos);
    FingerDisconnect(handle);
}

// Whatever a server sends reaches the caller as it came, however long or binary; an answer that never
// ends still returns with every read.
TEST_F(FingerLibraryTest, EnormousBinaryAndEndlessAnswersArriveUnchanged)
{
    QS_REQUIRE_PEER(whois, "QS_PEER_WHOIS_PORT");
    QS_REQUIRE_PEER(chargen, "QS_PEER_CHARGEN_PORT");
    int last = -1;
    // 4096-byte chunks must join into the peer's large answer byte for byte.
    std::string big = Query(whois, "big.test", &last, 4096);
    EXPECT_EQ(last, 0);
    EXPECT_TRUE(big == WhoisBigAnswer()) << big.size();
    // A chunk size of 7 splits the binary answer at arbitrary places, and joining the chunks must
    // still reproduce it exactly.
    std::string binary = Query(whois, "binary.test", &last, 7);
    EXPECT_EQ(last, 0);
    EXPECT_TRUE(binary == WhoisBinaryAnswer()) << binary.size();

    ClientHandle handle = FingerConnect("127.0.0.1", chargen, 5, 0, nullptr, 0);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    ASSERT_EQ(FingerSendQuery(handle, ""), 0);
    // Chargen never closes, so the 2u << 20 = 2097152-byte cap ends the loop, and a positive
    // `last` confirms that the cap, not a close, stopped it.
    std::string endless = ReadToEnd(FingerRead, handle, 1000, 2u << 20, &last);
    EXPECT_GT(last, 0);
    // A raw TCP exchange sending the same "\r\n" and reading as many bytes must give identical
    // data, so the library altered nothing.
    EXPECT_TRUE(endless == RawTcpExchange(chargen, "\r\n", endless.size())) << endless.substr(0, 200);
    EXPECT_EQ(FingerDisconnect(handle), 0);
}

}  // namespace
}  // namespace qs::test
