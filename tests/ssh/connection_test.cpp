// The connection protocol against scripted server messages: the session set-up each configuration
// sends, flow control both ways, control codes, exit codes, and what the server may ask of the client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error/last_error.h"
#include "ssh/engine/connection.h"
#include "tests/ssh/text_link.h"

namespace qs::ssh {
namespace {

using test::Bytes;
using test::Message;
using test::TextLink;
using Result = ConnectionProtocol::Result;

// The server's number for the session channel; ours is 256.
constexpr std::uint32_t kRemote = 7;
// The client's own number for the session channel; it shows as 256 in the sent CHANNEL_OPEN, and
// the server addresses its replies to it.
constexpr std::uint32_t kLocal = kFirstLocalChannel;

// Stands in for the application: it collects the channel bytes delivered to it and reports a
// settable unread count, which decides whether the protocol reopens its receive window.
class Sink final : public ChannelSink {
  public:
    void Deliver(ByteView bytes) override { received.append(bytes.begin(), bytes.end()); }
    std::size_t Unread() const override { return unread; }
    // Standard output and standard-error data land here together, in the order they arrive.
    std::string received;
    // Set it to kMaxUnreadInput to make the protocol treat the reader as behind.
    std::size_t unread = 0;
};

// The server's reply to our open, addressed to kLocal and naming kRemote as the server's own
// channel, with the window and maximum packet size that our outgoing data must keep to.
Bytes Confirmation(std::uint32_t window = 1 << 20, std::uint32_t maxPacket = 32768)
{
    return Message(kMsgChannelOpenConfirmation, [&](WireWriter &w) {
        w.U32(kLocal);
        w.U32(kRemote);
        w.U32(window);
        w.U32(maxPacket);
    });
}
// A message carrying only a channel number, used for success, failure, EOF and close; by default
// it goes to our channel.
Bytes OnChannel(std::uint8_t type, std::uint32_t channel = kLocal)
{
    return Message(type, [&](WireWriter &w) { w.U32(channel); });
}
Bytes Data(std::string_view text, std::uint32_t channel = kLocal)
{
    return Message(kMsgChannelData, [&](WireWriter &w) {
        w.U32(channel);
        w.String(text);
    });
}
// Any request-specific fields are appended after the want-reply flag.
Bytes Request(std::string_view name, bool wantReply, const std::function<void(WireWriter &)> &fields = {},
              std::uint32_t channel = kLocal)
{
    return Message(kMsgChannelRequest, [&](WireWriter &w) {
        w.U32(channel);
        w.String(name);
        w.Bool(wantReply);
        if (fields)
            fields(w);
    });
}

class ConnectionTest : public ::testing::Test {
  protected:
    // The message type is read from the packet's first byte, so every built message must start
    // with its type.
    Result Feed(const Bytes &packet) { return protocol_->Handle(IncomingPacket{packet[0], packet, 0}); }
    // Open, terminal and shell all accepted; the sent lines are cleared.
    void Run(const SessionSetup &setup = {}, std::uint32_t window = 1 << 20, std::uint32_t maxPacket = 32768)
    {
        // Each call makes a new protocol while link_ and sink_ stay the same, so sent lines and
        // received bytes carry over unless they are cleared.
        protocol_ = std::make_unique<ConnectionProtocol>(link_, sink_, setup);
        ASSERT_EQ(protocol_->Start(), Result::Waiting);
        Feed(Confirmation(window, maxPacket));
        // A pty-req goes out only when a terminal is wanted and no command is given, so only then
        // does an extra success come before the reply to the shell or exec request.
        if (!setup.noPty && setup.command.empty())
            Feed(OnChannel(kMsgChannelSuccess));
        // This last success answers the shell or exec request, and it is what makes the protocol
        // Running.
        ASSERT_EQ(Feed(OnChannel(kMsgChannelSuccess)), Result::Running);
        link_.sent.clear();
    }
    // Returns how many bytes the protocol reports as buffered after the write, not how many were
    // sent.
    std::size_t Write(std::string_view text)
    {
        std::size_t buffered = 0;
        EXPECT_TRUE(
            protocol_->Write(ByteView(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()), buffered));
        return buffered;
    }

    TextLink link_;
    Sink sink_;
    std::unique_ptr<ConnectionProtocol> protocol_;
};

// pty-req: "unknown", 80 columns, 25 rows, no pixel sizes, modes 128 and 129 at 38400, then the end byte.
const std::string kDefaultPty = "CHANNEL_REQUEST 7 pty-req TRUE "
                                "00000007756e6b6e6f776e"
                                "00000050"
                                "00000019"
                                "00000000"
                                "00000000"
                                "0000000b"
                                "8000009600"
                                "8100009600"
                                "00";
// The open offers a 2097152-byte receive window and a 32768-byte maximum packet.
const std::string kOpen = "CHANNEL_OPEN session 256 2097152 32768";

TEST_F(ConnectionTest, SetupSendsWhatEachConfigurationAsksFor)
{
    struct Case {
        const char *name;
        SessionSetup setup;
        // Server messages fed in order after Start.
        std::vector<Bytes> server;
        std::vector<std::string> sent;
        // The result of Start, or of the last server message if any were fed.
        Result result;
    };
    SessionSetup exec;
    exec.command = "echo hi";
    SessionSetup sized;
    // The name is longer than 31 characters, so the pty-req must carry only its first 31.
    sized.terminalType = "vt220-with-a-name-longer-than-31-chars";
    // 132 columns and 43 rows show up in the pty-req as 00000084 and 0000002b.
    sized.columns = 132;
    sized.rows = 43;
    SessionSetup noShell;
    noShell.noShell = true;
    const std::vector<Case> cases = {
        {"shell with terminal",
         {},
         {Confirmation(), OnChannel(kMsgChannelSuccess), OnChannel(kMsgChannelSuccess)},
         {kOpen, kDefaultPty, "CHANNEL_REQUEST 7 shell TRUE"},
         Result::Running},
        {"command without terminal",
         exec,
         {Confirmation(), OnChannel(kMsgChannelSuccess)},
         {kOpen, "CHANNEL_REQUEST 7 exec TRUE 000000076563686f206869"},
         Result::Running},
        {"terminal refused still asks for the shell",
         {},
         {Confirmation(), OnChannel(kMsgChannelFailure), OnChannel(kMsgChannelSuccess)},
         {kOpen, kDefaultPty, "CHANNEL_REQUEST 7 shell TRUE"},
         Result::Running},
        {"terminal type cut to 31 characters, size as set",
         sized,
         {Confirmation()},
         {kOpen, "CHANNEL_REQUEST 7 pty-req TRUE 0000001f" +
                     test::ToHex(test::FromText(sized.terminalType.substr(0, 31))) +
                     "00000084"
                     "0000002b"
                     "00000000"
                     "00000000"
                     "0000000b"
                     "8000009600"
                     "8100009600"
                     "00"},
         Result::Waiting},
        {"open refused stops",
         {},
         {Message(kMsgChannelOpenFailure,
                  [](WireWriter &w) {
                      // An open failure addressed to our channel ends the session before any
                      // request is sent.
                      w.U32(kLocal);
                      w.U32(1);
                      w.String(std::string_view("prohibited"));
                      w.String(std::string_view("en"));
                  })},
         {kOpen},
         Result::Stopped},
        {"shell refused stops",
         {},
         {Confirmation(), OnChannel(kMsgChannelSuccess), OnChannel(kMsgChannelFailure)},
         {kOpen, kDefaultPty, "CHANNEL_REQUEST 7 shell TRUE"},
         Result::Stopped},
        {"maximum packet 0 is refused",
         {},
         {Confirmation(1 << 20, 0)},
         {kOpen, "DISCONNECT 2 Channel maximum packet size is zero"},
         Result::Disconnected},
        {"no shell opens nothing", noShell, {}, {}, Result::Running},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own link, sink and protocol, not the fixture's, so nothing carries
        // over from one case to the next.
        TextLink link;
        Sink sink;
        ConnectionProtocol protocol(link, sink, c.setup);
        // Start already sends the open, so a case with no server messages still records it; with
        // noShell, Start sends nothing and reports Running.
        Result result = protocol.Start();
        for (const Bytes &packet : c.server)
            result = protocol.Handle(IncomingPacket{packet[0], packet, 0});
        EXPECT_EQ(link.sent, c.sent);
        EXPECT_EQ(result, c.result);
        // Writable only while running with a shell or a command, so the noShell case is Running
        // but not writable.
        EXPECT_EQ(protocol.Writable(), c.result == Result::Running && !c.setup.noShell);
    }
}

TEST_F(ConnectionTest, ExitCodesFromStatusAndSignals)
{
    // Exit-signal fields in order: signal name, core-dumped flag, message and language tag.
    const auto signal = [](std::string_view name) {
        return [name](WireWriter &w) {
            w.String(name);
            w.Bool(false);
            w.String(std::string_view("killed"));
            w.String(std::string_view("en"));
        };
    };
    struct Case {
        const char *name;
        Bytes request;
        int exitCode;
    };
    // Codes follow 128 plus the signal number: TERM 15 gives 143, ABRT 6 gives 134 and numeric 9
    // gives 137, while a name with no mapping or a truncated request gives 128.
    const std::vector<Case> cases = {
        {"exit-status", Request("exit-status", false, [](WireWriter &w) { w.U32(3); }), 3},
        {"signal TERM", Request("exit-signal", false, signal("TERM")), 143},
        {"signal ABRT, by its POSIX number", Request("exit-signal", false, signal("ABRT")), 134},
        {"signal by an unknown name", Request("exit-signal", false, signal("WINCH")), 128},
        {"numeric signal 9",
         Request("exit-signal", false,
                 [](WireWriter &w) {
                     // The signal is sent as a number where a name belongs.
                     w.U32(9);
                     w.Bool(true);
                     w.String(std::string_view(""));
                     w.String(std::string_view(""));
                 }),
         137},
        {"malformed signal", Request("exit-signal", false, [](WireWriter &w) { w.U32(9); }), 128},
        {"none before the close", Bytes{kMsgIgnore}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        link_.sent.clear();
        ASSERT_NO_FATAL_FAILURE(Run());
        // The kMsgIgnore case feeds no request, so the close comes with no status and the code is
        // 0.
        if (c.request[0] != kMsgIgnore)
            Feed(c.request);
        EXPECT_EQ(protocol_->ExitCode(true), -1) << "no code while the connection is open";
        // The server's close is answered with our close and then a clean disconnect, which ends
        // the session.
        EXPECT_EQ(Feed(OnChannel(kMsgChannelClose)), Result::Ended);
        EXPECT_EQ(link_.sent, (std::vector<std::string>{"CLOSE 7", "DISCONNECT 0"}));
        EXPECT_EQ(protocol_->ExitCode(false), c.exitCode);
    }
    // A connection that ended any other way has no exit status.
    ASSERT_NO_FATAL_FAILURE(Run());
    // Run leaves the session open with no close, so no exit status exists.
    EXPECT_EQ(protocol_->ExitCode(false), kNoExitStatus);
}

TEST_F(ConnectionTest, IncomingDataReopensTheWindowUnlessTheReaderIsBehind)
{
    ASSERT_NO_FATAL_FAILURE(Run());
    Feed(Data("out "));
    Feed(Message(kMsgChannelExtendedData, [](WireWriter &w) {
        w.U32(kLocal);
        w.U32(1);
        w.String(std::string_view("err "));
    }));
    Feed(Message(kMsgChannelExtendedData, [](WireWriter &w) {
        w.U32(kLocal);
        w.U32(2);  // not standard error: dropped
        w.String(std::string_view("other "));
    }));
    // Data for unknown channel 999 is dropped silently, unlike a request for an unknown channel,
    // which disconnects.
    Feed(Data("lost", 999));
    EXPECT_EQ(sink_.received, "out err ");
    EXPECT_TRUE(link_.sent.empty()) << "too little is used to be worth an adjustment";

    // Full-sized messages (8 bytes are used already): one adjustment once more than three are used.
    const std::string chunk(kChannelMaxPacket, 'x');
    // 8 is the four bytes of 'out ' plus the four of 'err '; dropped extended data and data for
    // another channel do not count.
    std::size_t used = 8;
    // Whole chunks are fed while the total stays within kAdjustAfter; the next chunk crosses it
    // and triggers the single adjustment.
    while (used + chunk.size() <= kAdjustAfter) {
        Feed(Data(chunk));
        used += chunk.size();
    }
    EXPECT_TRUE(link_.sent.empty());
    Feed(Data(chunk));
    used += chunk.size();
    // The adjustment gives back exactly the bytes used since the window was last opened.
    EXPECT_EQ(link_.sent, std::vector<std::string>{"WINDOW_ADJUST 7 " + std::to_string(used)});

    // While the application has not read, the window stays shut.
    link_.sent.clear();
    // With the reader behind, no adjustment goes out even after more than half the window is used.
    sink_.unread = kMaxUnreadInput;
    used = 0;
    while (used < kChannelWindow / 2 + 1) {
        Feed(Data(chunk));
        used += chunk.size();
    }
    EXPECT_TRUE(link_.sent.empty());
    sink_.unread = 0;
    // Drained is the application's signal that it has caught up; with unread back at 0, the
    // adjustment held back goes out then and covers every byte received in the meantime.
    protocol_->Drained();
    EXPECT_EQ(link_.sent, std::vector<std::string>{"WINDOW_ADJUST 7 " + std::to_string(used)});

    // A server ignoring the window breaks the flow control the buffer relies on.
    link_.sent.clear();
    sink_.unread = kMaxUnreadInput;
    // The reader is still behind, so these chunks use up the whole window and nothing reopens it.
    for (used = 0; used < kChannelWindow; used += chunk.size())
        Feed(Data(chunk));
    EXPECT_TRUE(link_.sent.empty());
    // One byte beyond the window is a protocol error: the client disconnects rather than buffering
    // without bound.
    EXPECT_EQ(Feed(Data("z")), Result::Disconnected);
    EXPECT_EQ(link_.sent, std::vector<std::string>{"DISCONNECT 2 Channel data beyond the window"});
}

TEST_F(ConnectionTest, OutgoingDataKeepsToTheServersWindowAndPacketSizeAndEofComesLast)
{
    // Server window 10 and maximum packet 4: writes are cut into 4-byte packets until the window
    // runs out.
    ASSERT_NO_FATAL_FAILURE(Run({}, 10, 4));
    // Of 14 bytes, 10 go out as 4+4+2 and the last 4 stay buffered, which is the count Write
    // returns.
    EXPECT_EQ(Write("abcdefghijklmn"), 4u);
    EXPECT_EQ(link_.sent, (std::vector<std::string>{"DATA 7 'abcd'", "DATA 7 'efgh'", "DATA 7 'ij'"}));
    link_.sent.clear();
    Feed(Message(kMsgChannelWindowAdjust, [](WireWriter &w) {
        w.U32(kLocal);
        w.U32(UINT32_MAX);  // stays at the largest window rather than wrapping
    }));
    // The adjustment releases the buffered bytes at once.
    EXPECT_EQ(link_.sent, (std::vector<std::string>{"DATA 7 'klmn'"}));

    // An end of file waits behind the bytes the window still holds back.
    ASSERT_NO_FATAL_FAILURE(Run({}, 4, 4));
    Write("abcdefgh");
    // EOF is requested while data still waits; it must not overtake those bytes.
    protocol_->Special(kControlEndOfFile);
    // Writing closes as soon as EOF is requested, even though the EOF has not been sent yet.
    EXPECT_FALSE(protocol_->Writable());
    EXPECT_EQ(link_.sent, (std::vector<std::string>{"DATA 7 'abcd'"}));
    Feed(Message(kMsgChannelWindowAdjust, [](WireWriter &w) {
        w.U32(kLocal);
        w.U32(100);
    }));
    // The link was not cleared, so the whole order shows: EOF goes out after the last data.
    EXPECT_EQ(link_.sent, (std::vector<std::string>{"DATA 7 'abcd'", "DATA 7 'efgh'", "EOF 7"}));
}

// While keys change the transport holds what is sent, within a bound: channel data waits in the channel
// instead, however much is written, and goes out when output resumes after the exchange.
TEST_F(ConnectionTest, ChannelDataWaitsWhileKeysChange)
{
    ASSERT_NO_FATAL_FAILURE(Run());
    // While the link holds, Write buffers all 4 bytes in the channel, and ResumeOutput sends
    // nothing.
    link_.holding = true;
    EXPECT_EQ(Write("abcd"), 4u);
    protocol_->ResumeOutput();
    EXPECT_EQ(link_.sent, std::vector<std::string>{});
    // Once the link stops holding, ResumeOutput flushes the waiting bytes.
    link_.holding = false;
    protocol_->ResumeOutput();
    EXPECT_EQ(link_.sent, (std::vector<std::string>{"DATA 7 'abcd'"}));
}

// Bytes written and an end of file asked for before the shell runs go out once it does, in order.
TEST_F(ConnectionTest, WritesAndEndOfFileBeforeTheShellRunsWait)
{
    // Started but not yet confirmed, so writes are accepted and buffered before the channel
    // exists.
    protocol_ = std::make_unique<ConnectionProtocol>(link_, sink_, SessionSetup{});
    protocol_->Start();
    EXPECT_EQ(Write("early "), 6u);
    Feed(Confirmation());
    // The buffered total grows to 11: the 6 bytes of 'early ' plus the 5 of 'input'.
    EXPECT_EQ(Write("input"), 11u);
    protocol_->Special(kControlEndOfFile);
    // This success answers the pty-req; the next one answers the shell and releases the data.
    Feed(OnChannel(kMsgChannelSuccess));
    link_.sent.clear();
    EXPECT_EQ(Feed(OnChannel(kMsgChannelSuccess)), Result::Running);
    // Both writes go out as one packet, followed by the EOF, once the shell runs.
    EXPECT_EQ(link_.sent, (std::vector<std::string>{"DATA 7 'early input'", "EOF 7"}));
    EXPECT_FALSE(protocol_->Writable());
    std::size_t buffered = 0;
    // A write after EOF fails, and the reason is left in the last-error code.
    EXPECT_FALSE(protocol_->Write(Bytes{1}, buffered));
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorNotConnected);
}

TEST_F(ConnectionTest, ControlCodes)
{
    struct Case {
        int code;
        std::string sent;  // empty: nothing
    };
    // The cases run in order on one session, so the second EOF finds one already sent and sends
    // nothing.
    const Case cases[] = {
        {kControlBreak, "CHANNEL_REQUEST 7 break FALSE 00000000"},
        {kControlNoOp, "IGNORE ''"},
        {kControlPing, "IGNORE ''"},
        {kControlRekey, "REKEY"},
        {6, "CHANNEL_REQUEST 7 signal FALSE 0000000441425254"},
        {16, "CHANNEL_REQUEST 7 signal FALSE 000000045445524d"},
        {18, "CHANNEL_REQUEST 7 signal FALSE 0000000455535232"},
        {0, ""},
        {19, ""},
        {kControlEndOfFile, "EOF 7"},
        {kControlEndOfFile, ""},
    };
    ASSERT_NO_FATAL_FAILURE(Run());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        link_.sent.clear();
        protocol_->Special(c.code);
        EXPECT_EQ(link_.sent, c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
    }
}

TEST_F(ConnectionTest, ServerRequestsAreRefused)
{
    // A server-initiated open with sender channel 5, so every refusal is addressed to 5.
    const auto open = [](std::string_view type) {
        return Message(kMsgChannelOpen, [type](WireWriter &w) {
            w.String(type);
            w.U32(5);
            w.U32(1000);
            w.U32(1000);
        });
    };
    // A global request the client does not support; only the want-reply flag decides whether a
    // refusal is sent.
    const auto global = [](bool wantReply) {
        return Message(kMsgGlobalRequest, [wantReply](WireWriter &w) {
            w.String(std::string_view("hostkeys-00@openssh.com"));
            w.Bool(wantReply);
        });
    };
    struct Case {
        const char *name;
        Bytes packet;
        std::vector<std::string> sent;
        Result result;
    };
    // Refusals keep the session Running; only a request for an unknown channel or a message from
    // another protocol layer disconnects.
    const std::vector<Case> cases = {
        {"x11 open", open("x11"), {"OPEN_FAILURE 5 2 X11 forwarding not available en"}, Result::Running},
        {"forwarded port",
         open("forwarded-tcpip"),
         {"OPEN_FAILURE 5 2 Port forwarding not requested en"},
         Result::Running},
        {"other open",
         open("auth-agent@openssh.com"),
         {"OPEN_FAILURE 5 2 Channel type not supported en"},
         Result::Running},
        {"global request wanting a reply", global(true), {"REQUEST_FAILURE"}, Result::Running},
        {"global request wanting none", global(false), {}, Result::Running},
        {"unknown channel request wanting a reply",
         Request("keepalive@openssh.com", true),
         {"FAILURE 7"},
         Result::Running},
        {"exit-status wanting a reply",
         Request("exit-status", true, [](WireWriter &w) { w.U32(0); }),
         {"SUCCESS 7"},
         Result::Running},
        {"request for a channel that does not exist",
         Request("exit-status", true, {}, 999),
         {"DISCONNECT 2 Channel request for unknown channel 999"},
         Result::Disconnected},
        {"close of a channel that does not exist", OnChannel(kMsgChannelClose, 999), {}, Result::Running},
        {"a message of another layer",
         Message(kMsgServiceAccept, [](WireWriter &w) { w.String(std::string_view("ssh-connection")); }),
         {"DISCONNECT 2 Unexpected message 6"},
         Result::Disconnected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a fresh session, so an earlier disconnect cannot affect the next case.
        ASSERT_NO_FATAL_FAILURE(Run());
        EXPECT_EQ(Feed(c.packet), c.result);
        EXPECT_EQ(link_.sent, c.sent);
    }
}

// Every message read to its end is refused when a byte trails it or one is missing, with the error
// reported instead of the message being dropped.
TEST_F(ConnectionTest, MalformedMessagesAreProtocolErrors)
{
    struct Case {
        const char *name;
        bool running;  // else the channel open is still unanswered
        Bytes message;
        std::string disconnect;
    };
    const std::vector<Case> cases = {
        {"window adjust", true,
         Message(kMsgChannelWindowAdjust,
                 [](WireWriter &w) {
                     w.U32(kLocal);
                     w.U32(100);
                 }),
         "Malformed window adjust"},
        {"data", true, Data("abc"), "Malformed channel data"},
        {"extended data", true,
         Message(kMsgChannelExtendedData,
                 [](WireWriter &w) {
                     w.U32(kLocal);
                     w.U32(1);
                     w.String(std::string_view("err"));
                 }),
         "Malformed channel data"},
        {"end of file", true, OnChannel(kMsgChannelEof), "Malformed channel message 96"},
        {"close", true, OnChannel(kMsgChannelClose), "Malformed channel message 97"},
        {"success", true, OnChannel(kMsgChannelSuccess), "Malformed channel message 99"},
        {"failure", true, OnChannel(kMsgChannelFailure), "Malformed channel message 100"},
        {"exit status", true, Request("exit-status", false, [](WireWriter &w) { w.U32(3); }), "Malformed exit status"},
        {"open confirmation", false, Confirmation(), "Malformed channel open confirmation"},
        {"open failure", false,
         Message(kMsgChannelOpenFailure,
                 [](WireWriter &w) {
                     w.U32(kLocal);
                     w.U32(1);
                     w.String(std::string_view("prohibited"));
                     w.String(std::string_view("en"));
                 }),
         "Malformed channel open failure"},
    };
    for (const Case &c : cases) {
        for (const bool trailing : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (trailing ? ", a byte trailing" : ", a byte short"));
            if (c.running) {
                ASSERT_NO_FATAL_FAILURE(Run());
            } else {
                // The open replies need a protocol that is only started, still waiting for its
                // confirmation, because Run would already have used one up.
                protocol_ = std::make_unique<ConnectionProtocol>(link_, sink_, SessionSetup{});
                protocol_->Start();
                link_.sent.clear();
            }
            Bytes message = c.message;
            // An extra trailing byte must be refused as firmly as a missing one.
            if (trailing)
                message.push_back(0);
            else
                message.pop_back();
            EXPECT_EQ(Feed(message), Result::Disconnected);
            EXPECT_EQ(link_.sent, std::vector<std::string>{"DISCONNECT 2 " + c.disconnect});
            // The cause is kept as an invalid server response and can be read back through Error.
            EXPECT_EQ(ErrorNumber(protocol_->Error()), qsErrorInvalidServerResponse);
            // Malformed data is never delivered, not even in part.
            EXPECT_TRUE(sink_.received.empty());
        }
    }
}

}  // namespace
}  // namespace qs::ssh
