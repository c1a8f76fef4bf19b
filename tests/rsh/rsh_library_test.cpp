// The remote command library against a scripted r-command server (marked "scripted" where used: it
// plays the server's side of the start-up exchange, then misbehaves on purpose) and against netkit
// in.rexecd, in.rshd and in.rlogind (tests/peers/start-rsh.sh).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <chrono>
#include <string>

#include "core/error/last_error.h"
#include "core/host/host_address.h"
#include "platform/base/memory.h"
#include "platform/base/window.h"
#include "rsh/lib/rsh_library.h"
#include "tests/control/library_session_test.h"
#include "tests/core/handler_window.h"
#include "tests/core/loopback.h"
#include "tests/core/peer_answers.h"
#include "tests/core/peers.h"
#include "tests/rsh/back_connection.h"
#include "tests/rsh/held_ports.h"
#include "tests/rsh/rsh_test_peers.h"

namespace qs::test {
namespace {

using namespace std::string_literals;

// Fixture for the flat RshLibrary entry points. It adds a Search that copies out a global memory
// block, and a reader for a session's local port.
class RshLibraryTest : public LibrarySessionTest<RshLibrary> {
  protected:
    // RshSearch hands its text back in an HGLOBAL block; length octets are copied out of it and
    // the block is freed. If no block comes back, the result is an empty string. The found flag
    // goes to result.
    static std::string Search(ClientHandle handle, const char *text, int *result)
    {
        HGLOBAL block = nullptr;
        DWORD length = 0;
        *result = RshSearch(handle, text, &block, nullptr, &length);
        std::string data;
        if (block != nullptr) {
            data.assign(static_cast<const char *>(GlobalLock(block)), length);
            GlobalUnlock(block);
            GlobalFree(block);
        }
        return data;
    }
    // Returns the session's local port, or -1 when GetLocalEndpoint fails.
    static int LocalPort(ClientHandle handle)
    {
        std::uint32_t address = 0;
        int port = 0;
        return GetLocalEndpoint(RshLibrary(), handle, &address, &port) == 0 ? port : -1;
    }
};

TEST_F(RshLibraryTest, ArgumentsAreRefusedBeforeAnythingIsSent)
{
    // 5120 octets, which the check after the loop expects to be refused whole.
    const std::string longCommand(5120, 'a');
    // Used only by the "user too long" case, which receives it through its parameter.
    const std::string longUser(128, 'u');
    struct Case {
        const char *what;
        ClientHandle (*call)(const std::string &);
        std::uint32_t error;
    };
    // Port 0 leaves the choice of port to the library. A password on 513 or 514, or none on 512,
    // is refused before any connection. Every case expects kNoHandle and a specific error code.
    const Case cases[] = {
        {"no host", [](const std::string &) { return RshExecute("", 0, 5, 0, "u", "p", "id", nullptr, 0); },
         qsErrorInvalidHostName},
        {"rexec to the login port",
         [](const std::string &) { return RshExecute("127.0.0.1", 513, 5, 0, "u", "p", "id", nullptr, 0); },
         qsErrorInvalidServicePort},
        {"a password for rshd",
         [](const std::string &) { return RshExecute("127.0.0.1", 514, 5, 0, "u", "p", "id", nullptr, 0); },
         qsErrorInvalidServicePort},
        {"rsh to rexecd's port",
         [](const std::string &) { return RshExecute("127.0.0.1", 512, 5, 0, "u", nullptr, "id", nullptr, 0); },
         qsErrorInvalidPassword},
        {"empty password",
         [](const std::string &) { return RshExecute("127.0.0.1", 0, 5, 0, "u", "", "id", nullptr, 0); },
         qsErrorInvalidPassword},
        {"no user", [](const std::string &) { return RshExecute("127.0.0.1", 0, 5, 0, "", "p", "id", nullptr, 0); },
         qsErrorInvalidUserName},
        {"user with a line end",
         [](const std::string &) { return RshExecute("127.0.0.1", 0, 5, 0, "u\r\nx", "p", "id", nullptr, 0); },
         qsErrorInvalidUserName},
        {"user too long",
         [](const std::string &u) { return RshExecute("127.0.0.1", 0, 5, 0, u.c_str(), "p", "id", nullptr, 0); },
         qsErrorInvalidUserName},
        {"no command", [](const std::string &) { return RshExecute("127.0.0.1", 0, 5, 0, "u", "p", "", nullptr, 0); },
         qsErrorInvalidCommand},
        {"command with a line feed",
         [](const std::string &) { return RshExecute("127.0.0.1", 0, 5, 0, "u", "p", "id\nrm x", nullptr, 0); },
         qsErrorInvalidCommand},
        {"login user with a line feed",
         [](const std::string &) { return RshLogin("127.0.0.1", 0, 5, 0, "u\n", "xterm", nullptr, 0); },
         qsErrorInvalidUserName},
        {"terminal with a carriage return",
         [](const std::string &) { return RshLogin("127.0.0.1", 0, 5, 0, "u", "xterm\r", nullptr, 0); },
         qsErrorInvalidEmulationType},
    };
    for (const Case &c : cases) {
        // Cleared first, so an error left from an earlier case cannot satisfy the check.
        SetErrorCode(0);
        // Every call receives longUser, but only "user too long" uses it.
        EXPECT_EQ(c.call(longUser), kNoHandle) << c.what;
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(c.error)) << c.what;
    }
    // A command one octet past the room is refused, never cut and run.
    EXPECT_EQ(RshExecute("127.0.0.1", 0, 5, 0, "u", "p", longCommand.c_str(), nullptr, 0), kNoHandle);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidCommand));
}

// Scripted server: the octets each service sends, and the first data after the status octet.
TEST_F(RshLibraryTest, StartupFieldsOfEachService)
{
    // reserved says which local port range the case's service must use; expected is exactly what
    // the peer records.
    struct Case {
        const char *what;
        bool reserved;
        std::string expected;
        ClientHandle (*call)(int port);
    };
    // Each expected string begins with an empty field, the one that carries an error channel's
    // port when one is asked for. Then comes the user name and then the password for rexec or the
    // user name again for rsh and rlogin. The last field is the command, or the terminal type with
    // /9600, where an empty type becomes unknown.
    const Case cases[] = {
        {"rexec", false, "\0alice\0secret\0ls -l\0"s,
         [](int port) { return RshExecute("127.0.0.1", port, 5, 0, "alice", "secret", "ls -l", nullptr, 0); }},
        {"rsh", true, "\0alice\0alice\0ls -l\0"s,
         [](int port) { return RshExecute("127.0.0.1", port, 5, 0, "alice", nullptr, "ls -l", nullptr, 0); }},
        {"rlogin, no terminal type", true, "\0alice\0alice\0unknown/9600\0"s,
         [](int port) { return RshLogin("127.0.0.1", port, 5, 0, "alice", "", nullptr, 0); }},
        {"rlogin", true, "\0alice\0alice\0vt100/9600\0"s,
         [](int port) { return RshLogin("127.0.0.1", port, 5, 0, "alice", "vt100", nullptr, 0); }},
    };
    for (const Case &c : cases) {
        // A fresh peer for each case keeps recorded() limited to that case's octets.
        ScriptedPeer peer(AnswerStartup(4, "\0first data"s));
        const ClientHandle handle = c.call(peer.port());
        ASSERT_NE(handle, kNoHandle) << c.what << std::hex << GetErrorCode();
        const int local = LocalPort(handle);
        // rsh and rlogin must bind a reserved port from 513 to 1023; rexec must use a port above
        // 1023.
        if (c.reserved)
            EXPECT_TRUE(local >= 513 && local <= 1023) << c.what << " " << local;
        else
            EXPECT_GT(local, 1023) << c.what;
        // The status octet is consumed by the start-up, so only the data after it is read.
        EXPECT_EQ(ReadToEnd(RshRead, handle, 64, 10), "first data") << c.what;
        // After the start-up, the session is idle.
        EXPECT_EQ(RshGetStatus(handle), kStateIdle);
        RshDisconnect(handle);
        EXPECT_EQ(peer.recorded(), c.expected) << c.what;
    }
}

// Scripted server misbehaving during the start-up exchange: each ends in an error of the table, within
// the time-out, and leaves no session behind.
TEST_F(RshLibraryTest, HostileStartupReplies)
{
    // options defaults to 0; the last four cases set the error channel option.
    struct Case {
        const char *what;
        bool rexec;
        ScriptedPeer::Script script;
        std::uint32_t error;
        std::uint32_t options = 0;
    };
    // Reads one field, then sends a nonzero status with a message that has no line end, and stalls
    // 5 seconds, longer than the 2-second time-out.
    auto refuseThenStall = [](PeerConnection &c) {
        c.ReadUntil(std::string(1, '\0'));
        c.Send("\1Permission"s);
        c.Pause(5000);
    };
    // Sends nothing for 5 seconds.
    auto stall = [](PeerConnection &c) { c.Pause(5000); };
    // Reads all four fields and returns without a status octet, so the connection simply closes.
    auto closeAtOnce = [](PeerConnection &c) {
        for (int i = 0; i < 4; ++i)
            c.ReadUntil(std::string(1, '\0'));
    };
    // Reads the first field and then closes with a reset.
    auto reset = [](PeerConnection &c) {
        c.ReadUntil(std::string(1, '\0'));
        c.ResetOnClose();
    };
    // The same bare close is an authentication failure for rexec but a closed connection for rsh.
    // With kRshOptionErrorChannel, the client is waiting for the connection back when the server
    // gives up, and must still report that at once.
    const Case cases[] = {
        {"refusal with a message", false, AnswerStartup(4, "\1Permission denied.\n"s), qsErrorAuthenticationFailed},
        {"refusal that stalls in its message", false, refuseThenStall, qsErrorAuthenticationFailed},
        {"refusal of 300 octets without a line end", true, AnswerStartup(4, "\2"s + std::string(300, 'x')),
         qsErrorAuthenticationFailed},
        {"rexecd's bare close", true, closeAtOnce, qsErrorAuthenticationFailed},
        {"rshd closing before its verdict", false, closeAtOnce, qsErrorConnectionClosed},
        {"reset", false, reset, qsErrorConnectionReset},
        {"silence", false, stall, qsErrorOperationTimeout},
        // Giving up before connecting back to the error channel is seen at once, not as the time-out.
        {"refusal before connecting back", false, AnswerStartup(4, "\1Permission denied.\n"s),
         qsErrorAuthenticationFailed, kRshOptionErrorChannel},
        {"rexecd's refusal before connecting back", true, AnswerStartup(4, "\1Login incorrect.\n"s),
         qsErrorAuthenticationFailed, kRshOptionErrorChannel},
        {"rshd closing before connecting back", false, closeAtOnce, qsErrorConnectionClosed, kRshOptionErrorChannel},
        {"rshd resetting before connecting back", false, reset, qsErrorConnectionReset, kRshOptionErrorChannel},
    };
    for (const Case &c : cases) {
        ScriptedPeer peer(c.script);
        const auto start = std::chrono::steady_clock::now();
        const ClientHandle handle =
            RshExecute("127.0.0.1", peer.port(), 2, c.options, "u", c.rexec ? "p" : nullptr, "id", nullptr, 0);
        EXPECT_EQ(handle, kNoHandle) << c.what;
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(c.error)) << c.what << " " << std::hex << GetErrorCode();
        // 4 seconds leaves room over the 2-second time-out but stays below the peers' 5-second
        // stalls, so an error that waited for the stall to end would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.what;
    }
}

// Scripted server with a third party: before the server's own connection back, a stranger connects to
// the error channel (from an unreserved port, from another address, or to the listener through another
// local address) and sends text. It is shut out unread, and the server's connection still gets in.
TEST_F(RshLibraryTest, ErrorChannelShutsOutStrangers)
{
    // fate is compared with what the peer records: "refused", "closed" or "let in".
    struct Case {
        const char *what;
        bool rexec;
        const char *source;  // the stranger's address and port
        bool reserved;
        const char *target;  // where it connects to
        const char *fate;    // what the stranger saw
    };
    const Case cases[] = {
        {"rsh, the server's address but an unreserved port", false, "127.0.0.1", false, "127.0.0.1", "closed"},
        {"rsh, a reserved port of another address", false, "127.0.0.2", true, "127.0.0.1", "closed"},
        {"rexec, another address", true, "127.0.0.2", false, "127.0.0.1", "closed"},
        {"rsh, the listener through another local address", false, "127.0.0.1", true, "127.0.0.2", "refused"},
    };
    for (const Case &c : cases) {
        // The first field holds the port of the client's error channel, and the other three fields
        // are read before anyone connects back.
        ScriptedPeer peer([&c](PeerConnection &connection) {
            const int port = std::atoi(connection.ReadUntil(std::string(1, '\0')).c_str());
            for (int i = 0; i < 3; ++i)
                connection.ReadUntil(std::string(1, '\0'));
            BackConnection stranger(c.source, c.reserved, c.target, port);
            stranger.Send("forged\n");
            // "refused" if the stranger never connected, "closed" if the client closed it within 5
            // seconds, and "let in" otherwise.
            connection.Record(!stranger.connected() ? "refused" : stranger.ClosedWithin(5000) ? "closed" : "let in");
            {
                // rexecd connects back from any port, rshd from a reserved one.
                BackConnection server("127.0.0.1", !c.rexec, "127.0.0.1", port);
                // This connection is closed at the end of its block, before the status octet goes
                // out on the main connection.
                server.Send("real\n");
            }
            // Status octet 0 followed by the main output.
            connection.Send("\0out"s);
        });
        const ClientHandle handle = RshExecute("127.0.0.1", peer.port(), 10, kRshOptionErrorChannel, "u",
                                               c.rexec ? "p" : nullptr, "id", nullptr, 0);
        ASSERT_NE(handle, kNoHandle) << c.what << std::hex << GetErrorCode();
        // Only the server's "real\n" reaches the error stream; the stranger's forged line never
        // does.
        EXPECT_EQ(ReadToEnd(RshReadError, handle), "real\n") << c.what;
        EXPECT_EQ(ReadToEnd(RshRead, handle), "out") << c.what;
        RshDisconnect(handle);
        EXPECT_EQ(peer.recorded(), c.fate) << c.what;
    }
}

// Scripted silent server, asynchronously: the exchange runs inside the Connect notification and ends
// with the time-out as the Connect event's error instead of holding the thread.
TEST_F(RshLibraryTest, AsynchronousHandshakeTimesOut)
{
    // A peer that accepts and then says nothing.
    ScriptedPeer peer([](PeerConnection &c) { c.Pause(5000); });
    std::vector<LPARAM> events;
    // Collects the lParam of every control event message the library posts.
    HandlerWindow window([&](UINT message, WPARAM, LPARAM lParam) {
        if (message == kControlEventMessage)
            events.push_back(lParam);
    });
    const auto start = std::chrono::steady_clock::now();
    // Giving a window and message makes the call asynchronous: a handle comes back before the
    // exchange.
    const ClientHandle handle =
        RshExecute("127.0.0.1", peer.port(), 1, 0, "u", "p", "id", window.hwnd(), kControlEventMessage);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    // lParam carries the error above bit 16 and the event number below. The first event is Connect
    // carrying the time-out error.
    EXPECT_EQ(events.front(), static_cast<LPARAM>((qsErrorOperationTimeout << 16) | kEventConnect));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // The same -1 a disconnected handle gives: the failed exchange leaves no session.
    EXPECT_EQ(RshGetStatus(handle), -1);
}

// Scripted server: the search finds a text after a partial match of it, takes nothing past it, ends with
// success and everything read when the server closes first, and stops at its cap on endless output.
TEST_F(RshLibraryTest, SearchOnTheStream)
{
    {
        // In "x$$ rest", the first '$' is followed by '$', so the match restarts at the second
        // one. The search returns "x$$ " and leaves "rest" unread.
        ScriptedPeer peer(AnswerStartup(4, "\0x$$ rest"s));
        const ClientHandle handle = RshExecute("127.0.0.1", peer.port(), 5, 0, "u", "p", "sh", nullptr, 0);
        ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
        int found = 0;
        EXPECT_EQ(Search(handle, "$ ", &found), "x$$ ");
        EXPECT_EQ(found, 1);
        EXPECT_EQ(ReadToEnd(RshRead, handle, 64, 4), "rest");
        RshDisconnect(handle);
    }
    {
        ScriptedPeer peer(AnswerStartup(4, "\0no prompt here"s));
        const ClientHandle handle = RshExecute("127.0.0.1", peer.port(), 5, 0, "u", "p", "sh", nullptr, 0);
        ASSERT_NE(handle, kNoHandle);
        // This time the caller supplies an 8-octet buffer instead of a block. The search fills it
        // with "no promp", fails with out-of-buffers, and the rest stays readable.
        char buffer[8];
        DWORD length = sizeof buffer;
        EXPECT_EQ(RshSearch(handle, "$ ", nullptr, buffer, &length), 0);
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorOutOfBuffers));
        EXPECT_EQ(std::string(buffer, length), "no promp");
        EXPECT_EQ(ReadToEnd(RshRead, handle, 64, 6), "t here");
        RshDisconnect(handle);
    }
    {
        // The peer closes right after its output. The search then reports found with everything
        // read, even though "$ " never came.
        ScriptedPeer peer([](PeerConnection &c) {
            for (int i = 0; i < 4; ++i)
                c.ReadUntil(std::string(1, '\0'));
            c.Send("\0output, then the end"s);
        });
        const ClientHandle handle = RshExecute("127.0.0.1", peer.port(), 5, 0, "u", "p", "sh", nullptr, 0);
        ASSERT_NE(handle, kNoHandle);
        int found = 0;
        EXPECT_EQ(Search(handle, "$ ", &found), "output, then the end");
        EXPECT_EQ(found, 1);
        RshDisconnect(handle);
    }
    {
        // Scripted endless output: the search gives up at its cap instead of growing.
        ScriptedPeer peer([](PeerConnection &c) {
            // Reads one field only, then sends status 0 and 64 KiB chunks until a send fails.
            c.ReadUntil(std::string(1, '\0'));
            c.Send("\0"s);
            const std::string chunk(65536, 'y');
            while (c.Send(chunk)) {
            }
        });
        const ClientHandle handle = RshExecute("127.0.0.1", peer.port(), 5, 0, "u", "p", "yes", nullptr, 0);
        ASSERT_NE(handle, kNoHandle);
        int found = 0;
        // The text returned stops at exactly kMaxRshSearchOutput octets.
        EXPECT_EQ(Search(handle, "absent", &found).size(), kMaxRshSearchOutput);
        EXPECT_EQ(found, 0);
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorOutOfBuffers));
        RshDisconnect(handle);
    }
}

// Scripted server that answers and then says nothing: a cancel or a disconnect from a handler during
// the read's wait ends the read with an error, and a cancel leaves the session usable.
TEST_F(RshLibraryTest, HandlersDuringABlockingRead)
{
    // After status 0, waits 1.5 seconds before sending "late", so a read started at once has to
    // wait.
    ScriptedPeer peer([](PeerConnection &c) {
        c.ReadUntil(std::string(1, '\0'));
        c.Send("\0"s);
        c.Pause(1500);
        c.Send("late"s);
        c.WaitForClose();
    });
    const ClientHandle handle = RshExecute("127.0.0.1", peer.port(), 10, 0, "u", "p", "sh", nullptr, 0);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    bool disconnect = false;
    // On WM_USER + 1, the handler cancels or disconnects the session, depending on disconnect.
    HandlerWindow window([&](UINT message, WPARAM, LPARAM) {
        if (message == WM_USER + 1)
            disconnect ? RshDisconnect(handle) : RshCancel(handle);
    });
    char buffer[16];
    // The message is posted before the read, so it is handled only while RshRead waits.
    PostMessage(window.hwnd(), WM_USER + 1, 0, 0);
    EXPECT_EQ(RshRead(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorOperationCanceled));
    // After a cancel the session is idle and the late data can still be read.
    EXPECT_EQ(RshGetStatus(handle), kStateIdle);
    EXPECT_EQ(ReadToEnd(RshRead, handle, 16, 4), "late");

    disconnect = true;
    PostMessage(window.hwnd(), WM_USER + 1, 0, 0);
    // A disconnect from the handler frees the handle, so the read fails with invalid handle and
    // the status is -1.
    EXPECT_EQ(RshRead(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidHandle));
    EXPECT_EQ(RshGetStatus(handle), -1);
}

// rsh takes the highest reserved port that is free: with the two highest free ones held, one below them.
TEST_F(RshLibraryTest, ReservedPortSkipsThoseInUse)
{
    // Holds the two highest free ports from 1023 down to 600. Without the right to bind reserved
    // ports it gets none, and the assertion stops the test.
    HeldPorts held(2, 1023, 600);
    ASSERT_EQ(held.ports().size(), 2u) << "no right to bind reserved ports here";
    ScriptedPeer peer(AnswerStartup(4, "\0"s));
    const ClientHandle handle = RshExecute("127.0.0.1", peer.port(), 5, 0, "u", nullptr, "id", nullptr, 0);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    const int local = LocalPort(handle);
    // The local port must lie below the lower of the two held ports and no lower than 513.
    EXPECT_LT(local, held.ports()[1]);
    EXPECT_GE(local, 513);
    RshDisconnect(handle);

    // None left: the address-in-use error, and no session.
    HeldPorts all(1023 - 513 + 1, 1023, 513);
    // all tries to hold every free port from 1023 down to 513, 511 ports at most.
    EXPECT_EQ(RshExecute("127.0.0.1", peer.port(), 5, 0, "u", nullptr, "id", nullptr, 0), kNoHandle);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorAddressInUse));
}

TEST_F(RshLibraryTest, RexecdRunsTheCommandAndRefusesABadPassword)
{
    QS_REQUIRE_PEER(port, "QS_PEER_REXEC_PORT");
    // Without options there is no error channel.
    const ClientHandle handle = RshExecute("127.0.0.1", port, 10, 0, RshUser().c_str(), RshPassword().c_str(),
                                           "echo out; echo err >&2", nullptr, 0);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    // Without an error channel the command's standard error comes on the same stream.
    EXPECT_EQ(ReadToEnd(RshRead, handle), "out\nerr\n");
    RshDisconnect(handle);

    EXPECT_EQ(RshExecute("127.0.0.1", port, 10, 0, RshUser().c_str(), "wrong", "id", nullptr, 0), kNoHandle);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorAuthenticationFailed));
}

TEST_F(RshLibraryTest, LongCommandRunsWhole)
{
    QS_REQUIRE_PEER(port, "QS_PEER_REXEC_PORT");
    // 5000 octets of 'a' plus echo's line feed make 5001 for wc -c, which shows that the long
    // command ran whole.
    const std::string command = "echo " + std::string(5000, 'a') + " | wc -c; echo END";
    const ClientHandle handle =
        RshExecute("127.0.0.1", port, 10, 0, RshUser().c_str(), RshPassword().c_str(), command.c_str(), nullptr, 0);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    EXPECT_EQ(ReadToEnd(RshRead, handle), "5001\nEND\n");
    RshDisconnect(handle);
}

TEST_F(RshLibraryTest, RshdWithOutputOnBothChannels)
{
    QS_REQUIRE_PEER(port, "QS_PEER_RSH_PORT");
    // kRshOptionErrorChannel sends standard error through its own connection, read with
    // RshReadError.
    const ClientHandle handle = RshExecute("127.0.0.1", port, 10, kRshOptionErrorChannel, RshUser().c_str(), nullptr,
                                           "echo out; echo err >&2; id -un", nullptr, 0);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    EXPECT_EQ(ReadToEnd(RshRead, handle), "out\n" + RshUser() + "\n");
    EXPECT_EQ(ReadToEnd(RshReadError, handle), "err\n");
    RshDisconnect(handle);

    // Without the error channel rshd sends both on the one connection.
    const ClientHandle merged =
        RshExecute("127.0.0.1", port, 10, 0, RshUser().c_str(), nullptr, "echo out; echo err >&2", nullptr, 0);
    ASSERT_NE(merged, kNoHandle) << std::hex << GetErrorCode();
    EXPECT_EQ(ReadToEnd(RshRead, merged), "out\nerr\n");
    char buffer[8];
    // With no error channel, RshReadError fails with not connected.
    EXPECT_EQ(RshReadError(merged, buffer, sizeof buffer), -1);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorNotConnected));
    RshDisconnect(merged);

    // A user without .rhosts is refused by the server.
    EXPECT_EQ(RshExecute("127.0.0.1", port, 10, 0, RshUser2().c_str(), nullptr, "id", nullptr, 0), kNoHandle);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorAuthenticationFailed));
}

TEST_F(RshLibraryTest, RlogindThroughRhostsAndWithThePasswordPrompt)
{
    QS_REQUIRE_PEER(port, "QS_PEER_RLOGIN_PORT");
    // The trusted user logs in through .rhosts and goes straight to the prompt; the other must
    // answer the password prompt.
    for (bool trusted : {true, false}) {
        const std::string user = trusted ? RshUser() : RshUser2();
        const ClientHandle handle = RshLogin("127.0.0.1", port, 10, 0, user.c_str(), "dumb", nullptr, 0);
        ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
        int found = 0;
        if (!trusted) {
            Search(handle, "Password: ", &found);
            ASSERT_EQ(found, 1) << std::hex << GetErrorCode();
            const std::string answer = RshPassword2() + "\r";
            ASSERT_EQ(RshWrite(handle, answer.data(), static_cast<int>(answer.size())), static_cast<int>(answer.size()));
        }
        Search(handle, "$ ", &found);
        ASSERT_EQ(found, 1) << user << std::hex << GetErrorCode();
        const std::string command = "echo mark-$((6*7))\r";
        ASSERT_EQ(RshWrite(handle, command.data(), static_cast<int>(command.size())), static_cast<int>(command.size()));
        const std::string seen = Search(handle, "mark-42", &found);
        EXPECT_EQ(found, 1) << user << ": " << seen << std::hex << GetErrorCode();
        // Ends the shell and drains the output before disconnecting.
        RshWrite(handle, "exit\r", 5);
        ReadToEnd(RshRead, handle);
        RshDisconnect(handle);
    }
}

// The same command through netkit-rsh and through the library, against a second set of the netkit
// servers on the fixed ports netkit-rsh uses (started and stopped by this test).
TEST_F(RshLibraryTest, OutputMatchesNetkitRsh)
{
    // Only checks that the netkit peers exist; this test starts its own set.
    QS_REQUIRE_PEER(unused, "QS_PEER_RSH_PORT");
    (void)unused;
    const std::string scripts = QS_PEERS_SCRIPTS_DIR;
    // mkdtemp replaces the Xs and gives the second server set a directory of its own.
    char dir[] = "/tmp/qs-rsh-fixed-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The fixed ports set here are also what netkit-rsh connects to.
    const std::string env = "QS_PEER_REXEC_PORT=512 QS_PEER_RLOGIN_PORT=513 QS_PEER_RSH_PORT=514 ";
    // A failed start may have left some servers running, so stop-peer.sh runs before skipping.
    if (std::system((env + scripts + "/start-rsh.sh " + dir + " >/dev/null 2>&1").c_str()) != 0) {
        std::system((scripts + "/stop-peer.sh " + dir + " >/dev/null 2>&1").c_str());
        GTEST_SKIP() << "the fixed ports 512-514 are not free";
    }
    // A tab, 2000 lines and ls output, to compare long and mixed output.
    const std::string command = "printf 'a\\tb\\n'; seq 1 2000; ls -la /etc/hostname";
    std::string expected;
    {
        // netkit-rsh's output is the expected text.
        FILE *pipe = popen(("/usr/bin/netkit-rsh -l " + RshUser() + " 127.0.0.1 \"" + command + "\"").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            expected.append(buffer, n);
        pclose(pipe);
    }
    // Port 0 leaves the choice of port to the library; the comparison holds only if this reaches
    // the rshd started on the fixed port.
    const ClientHandle handle = RshExecute("127.0.0.1", 0, 10, 0, RshUser().c_str(), nullptr, command.c_str(), nullptr, 0);
    std::string ours;
    if (handle != kNoHandle)
        ours = ReadToEnd(RshRead, handle);
    // Saved before the disconnect and stop script run.
    const ErrorCode error = GetErrorCode();
    RshDisconnect(handle);
    // Servers are stopped before the assertions, because a failed ASSERT would return and leave
    // them running.
    std::system((scripts + "/stop-peer.sh " + dir + " >/dev/null 2>&1").c_str());
    ASSERT_NE(handle, kNoHandle) << std::hex << error;
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(ours, expected);
}

// Asynchronously the exchange runs on the Connect notification; the output then comes as Read events
// and the end as Disconnect.
TEST_F(RshLibraryTest, AsynchronousRexec)
{
    QS_REQUIRE_PEER(port, "QS_PEER_REXEC_PORT");
    std::string output;
    ClientHandle handle = kNoHandle;
    bool closed = false;
    // The window gets a pointer to handle because the handle is only assigned after RshExecute
    // returns.
    SessionEventWindow window(&handle, [&](std::uint32_t event) {
        if (event == kEventRead)
            ReadOnce(RshRead, handle, 256, &output);
        // Sticky, so later events do not clear it.
        closed = closed || event == kEventDisconnect;
    });
    handle = RshExecute("127.0.0.1", port, 10, 0, RshUser().c_str(), RshPassword().c_str(), "echo one; echo two",
                        window.hwnd(), kControlEventMessage);
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    ASSERT_TRUE(PumpUntil([&] { return closed; }));
    // Collects data still buffered after the Disconnect event.
    output += ReadToEnd(RshRead, handle);
    ASSERT_FALSE(window.events().empty());
    EXPECT_EQ(window.events().front(), kEventConnect);
    EXPECT_EQ(output, "one\ntwo\n");
    RshDisconnect(handle);
}

}  // namespace
}  // namespace qs::test
