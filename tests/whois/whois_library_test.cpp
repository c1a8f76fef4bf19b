// The whois library: the query line, and searches against the scripted whois peer
// (tests/peers/start-whoisd.sh), checked against Debian's whois client on the same peer, plus the echo,
// discard and chargen services.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/error/last_error.h"
#include "core/library/core_state.h"
#include "tests/control/library_session_test.h"
#include "tests/core/handler_window.h"
#include "tests/core/loopback.h"
#include "tests/core/peer_answers.h"
#include "tests/core/peers.h"
#include "tests/core/raw_tcp.h"
#include "tests/whois/debian_whois.h"
#include "whois/lib/whois_library.h"

namespace qs::test {
namespace {

// Each case turns a keyword and a search type into the line that is sent. Handle adds '!', name
// adds '.', and mailbox adds '@' only when the keyword holds none. Any type sends the keyword
// bare, and every line ends in CRLF. Types 4, 7 and -1 and a null keyword are refused.
TEST(WhoisQueryLineTest, PrefixKeywordAndLineBreak)
{
    struct Case {
        const char *keyword;
        std::int32_t type;
        const char *line;  // null: refused with 10014
    } cases[] = {
        {"example.test", kWhoisSearchAny, "example.test\r\n"},
        {"EX1234", kWhoisSearchHandle, "!EX1234\r\n"},
        {"Example Holder", kWhoisSearchName, ".Example Holder\r\n"},
        {"holder", kWhoisSearchMailbox, "@holder\r\n"},
        {"holder@example.test", kWhoisSearchMailbox, "holder@example.test\r\n"},
        {"@example.test", kWhoisSearchMailbox, "@example.test\r\n"},
        {"", kWhoisSearchAny, "\r\n"},
        {"", kWhoisSearchHandle, "!\r\n"},
        {"x", 4, nullptr},
        {"x", 7, nullptr},
        {"x", -1, nullptr},
        {nullptr, kWhoisSearchAny, nullptr},
    };
    // The error code is cleared before every case so that a code left by an earlier refusal cannot
    // satisfy the check for a later one.
    for (const Case &c : cases) {
        char buffer[64];
        SetErrorCode(0);
        // The result is the line's length in bytes, so the buffer is compared over exactly that
        // many bytes and not up to a terminator.
        int length = WhoisQueryLine(c.keyword, c.type, buffer, sizeof buffer);
        if (c.line == nullptr) {
            EXPECT_EQ(length, -1) << c.type;
            EXPECT_EQ(GetErrorCode(), 0x8004271Eu);
        } else {
            ASSERT_GE(length, 0) << c.keyword;
            EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), c.line);
        }
    }
}

TEST(WhoisQueryLineTest, LineMustFitTheBufferAndTheCap)
{
    char small[8];
    // An 8-byte buffer takes the whole line, so no room is kept for a terminator. One more keyword
    // byte makes 9 bytes, and that line is refused.
    EXPECT_EQ(WhoisQueryLine("abcde", kWhoisSearchHandle, small, sizeof small), 8);  // "!abcde\r\n"
    EXPECT_EQ(WhoisQueryLine("abcdef", kWhoisSearchHandle, small, sizeof small), -1);
    // The same six bytes without a prefix come to 6 + 2 = 8 bytes and fit.
    EXPECT_EQ(WhoisQueryLine("abcdef", kWhoisSearchAny, small, sizeof small), 8);

    // The buffer is larger than the cap, so in these two calls only the cap can refuse the line.
    std::vector<char> buffer(kWhoisQueryCap + 16);
    // A keyword of cap - 2 bytes plus CRLF is exactly the cap. The '.' of a name search makes it
    // cap + 1, which is refused although the buffer has room.
    std::string keyword(kWhoisQueryCap - 2, 'k');
    EXPECT_EQ(WhoisQueryLine(keyword.c_str(), kWhoisSearchAny, buffer.data(), buffer.size()),
              static_cast<int>(kWhoisQueryCap));
    EXPECT_EQ(WhoisQueryLine(keyword.c_str(), kWhoisSearchName, buffer.data(), buffer.size()), -1);
    // An over-long line is refused with the same code as an unknown search type.
    EXPECT_EQ(GetErrorCode(), 0x8004271Eu);
}

// Adds a blocking search helper to the shared session fixture for the whois library.
class WhoisLibraryTest : public LibrarySessionTest<WhoisLibrary> {
  protected:
    // A blocking search: connect, search, read to the end.
    static std::string Search(int port, const char *keyword, std::int32_t type = kWhoisSearchAny, int *last = nullptr,
                              int size = 512)
    {
        // A time-out of 10 seconds and no event window make this a blocking session.
        ClientHandle handle = WhoisConnect("127.0.0.1", port, 10, 0, nullptr, 0);
        EXPECT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
        if (handle == kNoHandle)
            return {};
        EXPECT_EQ(WhoisSearch(handle, keyword, type), 0) << std::hex << GetErrorCode();
        // The search returns with the session idle, so reading can start at once.
        EXPECT_EQ(WhoisGetStatus(handle), kStateIdle);
        // The answer is read in chunks of size bytes with a cap of 64 MiB. The last read's result
        // goes to last: the tests expect 0 when the server closed and a positive value when the
        // cap stopped the read.
        std::string answer = ReadToEnd(WhoisRead, handle, size, 64u << 20, last);
        WhoisDisconnect(handle);
        return answer;
    }
};

// Debian's whois client lower-cases queries and drops carriage returns; the peer's records have none
// and it matches keys without regard to case, so both clients must print the same bytes.
TEST_F(WhoisLibraryTest, AnswersMatchDebiansWhoisClient)
{
    QS_REQUIRE_PEER(port, "QS_PEER_WHOIS_PORT");
    QS_REQUIRE_PEER(referPort, "QS_PEER_WHOIS_REFER_PORT");
    // Each compared query carries its own port, so some of them go to the referral peer.
    for (const WhoisQuery &c : ComparedWhoisQueries(port, referPort)) {
        bool ran = false;
        const std::string debian = DebianWhois(c.port, c.query, &ran);
        // The whole test is skipped at the first query if the Debian client cannot run.
        if (!ran)
            GTEST_SKIP() << "Debian's whois client is not installed";
        int last = -1;
        EXPECT_EQ(Search(c.port, c.query, kWhoisSearchAny, &last), debian) << c.query;
        // A last read of 0 shows that the answer ended because the server closed the connection.
        EXPECT_EQ(last, 0);
    }
}

// The registry's answer names the registrar's server; the library hands it over and goes no further.
TEST_F(WhoisLibraryTest, ReferralIsNotFollowed)
{
    QS_REQUIRE_PEER(port, "QS_PEER_WHOIS_PORT");
    QS_REQUIRE_PEER(referPort, "QS_PEER_WHOIS_REFER_PORT");
    // The search goes to the registry port. Only the server named in the refer line would give
    // registrant data, so its absence shows that the library did not follow the referral.
    std::string answer = Search(port, "example.test");
    EXPECT_NE(answer.find("refer: 127.0.0.1:" + std::to_string(referPort) + "\n"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Registrant Name"), std::string::npos) << answer;
}

// The echo peer sends back the exact bytes it gets, so reading back the line shows the prefix each
// search type put on the wire.
TEST_F(WhoisLibraryTest, SearchTypesReachTheServer)
{
    QS_REQUIRE_PEER(echo, "QS_PEER_ECHO_PORT");
    QS_REQUIRE_PEER(whois, "QS_PEER_WHOIS_PORT");
    struct Case {
        const char *keyword;
        std::int32_t type;
        const char *line;
    } cases[] = {
        {"EX1234", kWhoisSearchHandle, "!EX1234\r\n"},
        {"holder", kWhoisSearchMailbox, "@holder\r\n"},
        {"holder@example.test", kWhoisSearchMailbox, "holder@example.test\r\n"},
    };
    for (const Case &c : cases) {
        ClientHandle handle = WhoisConnect("127.0.0.1", echo, 5, 0, nullptr, 0);
        ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
        ASSERT_EQ(WhoisSearch(handle, c.keyword, c.type), 0);
        // The echo peer does not close, so the read is capped at the expected line's length to end
        // once the line is in.
        EXPECT_EQ(ReadToEnd(WhoisRead, handle, 64, std::strlen(c.line)), c.line) << std::hex << GetErrorCode();
        WhoisDisconnect(handle);
    }
    // The whois peer quotes the keyword it received in its no-match text, which shows that the '.'
    // of a name search reaches a real server.
    EXPECT_EQ(Search(whois, "Example Holder", kWhoisSearchName), "No match for \".Example Holder\".\n");

    ClientHandle handle = WhoisConnect("127.0.0.1", echo, 5, 0, nullptr, 0);
    ASSERT_NE(handle, kNoHandle);
    // An unknown type fails before anything is sent and leaves the session idle and usable.
    EXPECT_EQ(WhoisSearch(handle, "x", 7), -1);
    EXPECT_EQ(GetErrorCode(), 0x8004271Eu);
    EXPECT_EQ(WhoisGetStatus(handle), kStateIdle);
    WhoisDisconnect(handle);
}

TEST_F(WhoisLibraryTest, AsynchronousSearchRunsOnEvents)
{
    QS_REQUIRE_PEER(port, "QS_PEER_WHOIS_PORT");
    std::string answer;
    ClientHandle handle = kNoHandle;
    // The handler issues the search when the Connect event arrives and appends whatever each Read
    // event delivers.
    SessionEventWindow window(&handle, [&](std::uint32_t event) {
        if (event == kEventConnect) {
            EXPECT_EQ(WhoisSearch(handle, "example.test", kWhoisSearchAny), 0) << std::hex << GetErrorCode();
        } else if (event == kEventRead) {
            ReadOnce(WhoisRead, handle, 64, &answer);
        }
    });
    // Passing a window and message makes the connection asynchronous, so the call returns before
    // the connection is made.
    handle = WhoisConnect("127.0.0.1", port, 10, 0, window.hwnd(), kControlEventMessage);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    const std::vector<std::uint32_t> &events = window.events();
    auto closed = [&] { return !events.empty() && events.back() == kEventDisconnect; };
    ASSERT_TRUE(PumpUntil(closed));
    int lastRead = -1;
    // After the close, data the handler did not take is still queued, so it is drained here; a
    // final read of 0 shows the queue is empty.
    answer += ReadToEnd(WhoisRead, handle, 512, 64u << 20, &lastRead);
    EXPECT_EQ(lastRead, 0) << std::hex << GetErrorCode();
    // Write notifications raise nothing: Connect, then reads, then the close.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), kEventConnect);
    // Every event between the first and the last must be a Read event.
    for (std::size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ(events[i], kEventRead);
    // The reference is a raw TCP exchange of the same query line, capped at 1 MiB.
    EXPECT_EQ(answer, RawTcpExchange(port, "example.test\r\n", 1u << 20));
    WhoisDisconnect(handle);
}

TEST_F(WhoisLibraryTest, RefusedConnection)
{
    const int port = UnusedTcpPort();
    // A blocking connect to a port with no listener fails at once and gives no handle.
    EXPECT_EQ(WhoisConnect("127.0.0.1", port, 5, 0, nullptr, 0), kNoHandle);
    EXPECT_EQ(GetErrorCode(), 0x8004274Du);

    // Asynchronously the refusal is the Connect event's error; the session stays for the caller to end.
    std::vector<LPARAM> events;
    HandlerWindow window([&](UINT message, WPARAM, LPARAM lParam) {
        if (message == kControlEventMessage)
            events.push_back(lParam);
    });
    // The asynchronous connect still returns a handle, because the refusal only arrives later.
    ClientHandle handle = WhoisConnect("127.0.0.1", port, 5, 0, window.hwnd(), kControlEventMessage);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    // lParam packs the error into the high 16 bits and the event into the low bits.
    EXPECT_EQ(events.front(), static_cast<LPARAM>((10061 << 16) | kEventConnect));
    EXPECT_EQ(GetErrorCode(), 0x8004274Du);
    // The session stays in the connecting state and is not freed until Disconnect.
    EXPECT_EQ(WhoisGetStatus(handle), kStateConnecting);
    EXPECT_EQ(WhoisDisconnect(handle), 0);
}

TEST_F(WhoisLibraryTest, ConnectArgumentsAreChecked)
{
    HandlerWindow window;
    // An empty host name is refused before any session is made.
    EXPECT_EQ(WhoisConnect("", 43, 5, 0, nullptr, 0), kNoHandle);
    EXPECT_EQ(GetErrorCode(), 0x80042AF9u);
    // A window handle that names no window is refused.
    EXPECT_EQ(WhoisConnect("127.0.0.1", 43, 5, 0, reinterpret_cast<HWND>(0x7777), 2025), kNoHandle);
    EXPECT_EQ(GetErrorCode(), 0x8004271Eu);
    // The message is checked once the session is made; the failure leaves none behind.
    EXPECT_EQ(WhoisConnect("127.0.0.1", 43, 5, 0, window.hwnd(), 1023), kNoHandle);
    EXPECT_EQ(GetErrorCode(), 0x8004271Eu);
    // A status of -1 at HandleBase() shows that the refused connect left no session at that
    // handle.
    EXPECT_EQ(WhoisGetStatus(HandleBase()), -1);
}

TEST_F(WhoisLibraryTest, SilentServerTimesOutWithoutEvents)
{
    // The discard peer reads but never answers, so every wait here ends by time-out.
    QS_REQUIRE_PEER(port, "QS_PEER_DISCARD_PORT");
    ClientHandle handle = WhoisConnect("127.0.0.1", port, 2, 0, nullptr, 0);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    std::vector<LPARAM> events;
    HandlerWindow window([&](UINT message, WPARAM, LPARAM lParam) {
        if (message == kControlEventMessage)
            events.push_back(lParam);
    });
    // The window asks for Timeout and Cancel events, yet the blocking time-out below must raise
    // none of them.
    ASSERT_EQ(WhoisSetEventWindow(handle, window.hwnd(), kControlEventMessage, kEventTimeout | kEventCancel), 0);
    ASSERT_EQ(WhoisSearch(handle, "example.test", kWhoisSearchAny), 0);
    char buffer[16];
    // After the 2-second time-out the read fails with the time-out code and the session is idle
    // again.
    EXPECT_EQ(WhoisRead(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(GetErrorCode(), 0x8004274Cu);
    EXPECT_EQ(WhoisGetStatus(handle), kStateIdle);
    EXPECT_TRUE(events.empty());

    // A negative time-out is kept, and ends the next wait at once.
    ASSERT_EQ(WhoisSetTimeout(handle, -1), 0);
    EXPECT_EQ(WhoisGetTimeout(handle), -1);
    EXPECT_EQ(WhoisRead(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(GetErrorCode(), 0x8004274Cu);
    EXPECT_EQ(WhoisSearch(handle, "x", kWhoisSearchAny), -1);  // even on a writable socket
    EXPECT_EQ(GetErrorCode(), 0x8004274Cu);
    EXPECT_EQ(WhoisGetStatus(handle), kStateIdle);
    ASSERT_EQ(WhoisSetTimeout(handle, 9999), 0);
    // A time-out of 9999 is stored as 600.
    EXPECT_EQ(WhoisGetTimeout(handle), 600);
    WhoisDisconnect(handle);
}

TEST_F(WhoisLibraryTest, CancelFromAHandlerDuringABlockingRead)
{
    QS_REQUIRE_PEER(port, "QS_PEER_DISCARD_PORT");
    // The read below is ended only by the cancel that the timer handler issues.
    ClientHandle handle = WhoisConnect("127.0.0.1", port, 0, 0, nullptr, 0);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    HandlerWindow window([&](UINT message, WPARAM, LPARAM) {
        // The handler runs inside the blocked WhoisRead, which dispatches messages while it waits.
        if (message == WM_TIMER) {
            KillTimer(window.hwnd(), 1);
            EXPECT_EQ(WhoisIsBlocking(handle), 1);
            // A second call on a session that is blocked is refused with its own code.
            EXPECT_EQ(WhoisSearch(handle, "x", kWhoisSearchAny), -1);
            EXPECT_EQ(GetErrorCode(), 0x80042734u);
            EXPECT_EQ(WhoisCancel(handle), 0);
        }
    });
    SetTimer(window.hwnd(), 1, 100, nullptr);
    char buffer[16];
    EXPECT_EQ(WhoisRead(handle, buffer, sizeof buffer), -1);
    // The cancelled read fails with the cancel code. The next search reports that code once more,
    // and the search after it succeeds, so the cancel is reported a single time.
    EXPECT_EQ(GetErrorCode(), 0x80042714u);
    EXPECT_EQ(WhoisSearch(handle, "x", kWhoisSearchAny), -1);
    EXPECT_EQ(GetErrorCode(), 0x80042714u);
    EXPECT_EQ(WhoisSearch(handle, "x", kWhoisSearchAny), 0);
    WhoisDisconnect(handle);
}

TEST_F(WhoisLibraryTest, HandleRules)
{
    QS_REQUIRE_PEER(port, "QS_PEER_WHOIS_PORT");
    ClientHandle handle = WhoisConnect("127.0.0.1", port, 5, 0, nullptr, 0);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    // Without kOptionAnyThread, a session refuses calls from any thread but the one that made it.
    std::thread([&] {
        EXPECT_EQ(WhoisSearch(handle, "example.test", kWhoisSearchAny), -1);
        EXPECT_EQ(GetErrorCode(), 0x80042711u);
        char buffer[8];
        EXPECT_EQ(WhoisRead(handle, buffer, sizeof buffer), -1);
        EXPECT_EQ(GetErrorCode(), 0x80042711u);
    }).join();
    EXPECT_EQ(WhoisDisconnect(handle), 0);
    // After Disconnect the handle is gone, and using it gives a different code from the thread
    // refusal.
    EXPECT_EQ(WhoisSearch(handle, "example.test", kWhoisSearchAny), -1);
    EXPECT_EQ(GetErrorCode(), 0x80042736u);

    // With kOptionAnyThread, another thread may search and read on the session.
    handle = WhoisConnect("127.0.0.1", port, 5, kOptionAnyThread, nullptr, 0);
    ASSERT_NE(handle, kNoHandle);
    std::string answer;
    std::thread([&] {
        EXPECT_EQ(WhoisSearch(handle, "AS64500", kWhoisSearchAny), 0);
        answer = ReadToEnd(WhoisRead, handle);
    }).join();
    EXPECT_NE(answer.find("aut-num:        AS64500"), std::string::npos) << answer;
    WhoisDisconnect(handle);
}

TEST_F(WhoisLibraryTest, EnormousBinaryAndEndlessAnswersArriveUnchanged)
{
    QS_REQUIRE_PEER(port, "QS_PEER_WHOIS_PORT");
    QS_REQUIRE_PEER(chargen, "QS_PEER_CHARGEN_PORT");
    int last = -1;
    // The large answer is read in 64 KiB chunks and the binary one a byte per call. Both must
    // equal the peer's bytes exactly, zero bytes included.
    std::string big = Search(port, "big.test", kWhoisSearchAny, &last, 65536);
    EXPECT_EQ(last, 0);
    EXPECT_TRUE(big == WhoisBigAnswer()) << big.size();
    std::string binary = Search(port, "binary.test", kWhoisSearchAny, &last, 1);
    EXPECT_EQ(last, 0);
    EXPECT_TRUE(binary == WhoisBinaryAnswer()) << binary.size();

    ClientHandle handle = WhoisConnect("127.0.0.1", chargen, 5, 0, nullptr, 0);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    ASSERT_EQ(WhoisSearch(handle, "anything", kWhoisSearchAny), 0);
    // Chargen never stops sending, so the read ends at the 2 MiB cap and last stays positive.
    std::string endless = ReadToEnd(WhoisRead, handle, 1000, 2u << 20, &last);
    EXPECT_GT(last, 0);
    // The comparison relies on chargen sending the same bytes from the start of each connection.
    EXPECT_TRUE(endless == RawTcpExchange(chargen, "anything\r\n", endless.size()));
    EXPECT_EQ(WhoisDisconnect(handle), 0);
}

}  // namespace
}  // namespace qs::test
