// The transport in memory against a scripted server: what it writes after the identification line, its
// dispatch, the group-exchange request, and how it fails on bad input (with an error and a DISCONNECT).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/error/last_error.h"
#include "ssh/engine/transport.h"
#include "ssh/wire/wire_writer.h"
#include "tests/ssh/text_link.h"

namespace qs::ssh {
namespace {

using test::Bytes;
using test::FromText;
using test::Message;

// Like the key-exchange test's recorder, but it also counts failures, so a test can check that bad
// input fails the connection exactly once.
class Recorder : public TransportEvents {
  public:
    void Write(ByteView bytes) override { out.insert(out.end(), bytes.begin(), bytes.end()); }
    void KeysReady() override { ++ready; }
    void Message(const IncomingPacket &packet) override { messages.push_back(packet.type); }
    void Failed(ErrorCode code) override
    {
        ++failures;
        error = code;
    }

    Bytes out;
    int ready = 0;
    std::vector<std::uint8_t> messages;
    int failures = 0;
    ErrorCode error = 0;
};

// Host key, MACs and compression are fixed, so only the given key-exchange list and cipher decide
// what negotiation picks.
Bytes ServerKexInit(std::string_view kex, std::string_view cipher)
{
    return Message(kMsgKexInit, [&](WireWriter &w) {
        w.Bytes(Bytes(16, 1));
        using std::string_view;
        for (string_view list : {kex, string_view("ssh-rsa"), cipher, cipher, string_view("hmac-sha1"),
                                 string_view("hmac-sha1"), string_view("none"), string_view("none")})
            w.String(list);
        w.String(std::string_view());
        w.String(std::string_view());
        w.Bool(false);
        w.U32(0);
    });
}

class TransportTest : public ::testing::Test {
  protected:
    void Start(std::string_view serverLine = "SSH-2.0-Scripted_1.0\r\n")
    {
        // Builds a fresh transport on each call. Feeding the server line at once makes the client
        // write its own line and its KEXINIT.
        transport_ = std::make_unique<SshTransport>(config_, events_);
        transport_->Receive(FromText(serverLine));
    }
    // The client's identification line; the packets follow it.
    std::string ClientLine()
    {
        // The line ends at the first CRLF. Until one is there, the whole output is returned and
        // read_ is left alone.
        const std::string text(events_.out.begin(), events_.out.end());
        const std::size_t end = text.find("\r\n");
        if (end == std::string::npos)
            return text;
        // read_ is set only once, so later calls never pull the read position back to the end of
        // the line.
        if (read_ == 0)
            read_ = end + 2;
        return text.substr(0, end);
    }
    // The next packet the client wrote, as the server reads it (no keys: the first exchange is not done).
    bool NextClientPacket(Bytes &payload)
    {
        // Called for its side effect: read_ is moved past the identification line before the first
        // packet is parsed.
        ClientLine();
        std::size_t consumed = 0;
        const ByteView rest = ByteView(events_.out).subspan(read_);
        // serverIn_ has no keys, so it reads only clear packets. That is all the client writes
        // before the first exchange completes.
        const auto status = serverIn_.Feed(rest, consumed, payload);
        read_ += consumed;
        return status == PacketReader::Status::Packet;
    }
    void ServerSend(const Bytes &payload)
    {
        Bytes wire;
        ASSERT_TRUE(serverOut_.Seal(payload, wire));
        transport_->Receive(wire);
    }
    // Runs up to the client's group-exchange request or KEXDH_INIT and returns it.
    Bytes KexTo(std::string_view kex, std::string_view cipher)
    {
        // The client's KEXINIT is read first, so the next packet is its answer to the server's
        // KEXINIT.
        Start();
        Bytes packet;
        EXPECT_TRUE(NextClientPacket(packet));
        EXPECT_EQ(packet[0], kMsgKexInit);
        ServerSend(ServerKexInit(kex, cipher));
        EXPECT_TRUE(NextClientPacket(packet));
        return packet;
    }
    // After a failure: the last thing the client wrote is a DISCONNECT with this reason.
    void ExpectDisconnect(std::uint32_t reason)
    {
        Bytes packet, last;
        // All remaining packets are drained and only the last is checked, since packets written
        // before the failure may still be unread.
        while (NextClientPacket(packet))
            last = packet;
        ASSERT_FALSE(last.empty());
        EXPECT_EQ(last[0], kMsgDisconnect);
        WireReader r(ByteView(last).subspan(1));
        std::uint32_t got = 0;
        ASSERT_TRUE(r.U32(got));
        EXPECT_EQ(got, reason);
    }

    TransportConfig config_;
    Recorder events_;
    std::unique_ptr<SshTransport> transport_;
    PacketWriter serverOut_;
    PacketReader serverIn_;
    std::size_t read_ = 0;
};

TEST_F(TransportTest, WritesNothingBeforeTheServerLineThenItsLineAndKexInit)
{
    transport_ = std::make_unique<SshTransport>(config_, events_);
    // The line before the version line is skipped, and the version itself arrives split across two
    // calls. Nothing is written until the full line is in.
    transport_->Receive(FromText("a banner line\r\nSSH-2.0-Scri"));
    EXPECT_TRUE(events_.out.empty());
    transport_->Receive(FromText("pted\r\n"));
    EXPECT_EQ(ClientLine(), "SSH-2.0-Quillstream_6.0");
    Bytes packet;
    ASSERT_TRUE(NextClientPacket(packet));
    EXPECT_EQ(packet[0], kMsgKexInit);
    // read_ reaching the end of the output shows that exactly the line and one KEXINIT were
    // written.
    EXPECT_EQ(read_, events_.out.size()) << "nothing but the line and KEXINIT";
    EXPECT_TRUE(transport_->KexInProgress());
    EXPECT_EQ(transport_->ServerVersion(), "SSH-2.0-Scripted");
}

TEST_F(TransportTest, ServerWithoutSsh2FailsAtOnceWithoutWriting)
{
    // With this preference and a server offering only version 1.5, the client fails while checking
    // the line and writes nothing, not even its own line.
    config_.protocolPreference = 3;
    Start("SSH-1.5-old\n");
    EXPECT_TRUE(events_.out.empty());
    EXPECT_EQ(events_.failures, 1);
    EXPECT_EQ(events_.error, MakeErrorCode(qsErrorInvalidProtocolVersion));
    EXPECT_TRUE(transport_->Failed());
}

TEST_F(TransportTest, UnknownMessageIsAnsweredWithUnimplementedAndItsSequence)
{
    Start();
    Bytes packet;
    ASSERT_TRUE(NextClientPacket(packet));
    // IGNORE and DEBUG are handled silently but still take sequence numbers. That makes the
    // unknown type the third packet, so the reply must name 2.
    ServerSend(Message(kMsgIgnore, [](WireWriter &w) { w.String(std::string_view("x")); }));  // sequence 0
    ServerSend(Message(kMsgDebug, [](WireWriter &w) {
        w.Bool(true);
        w.String(std::string_view("debug"));
        w.String(std::string_view(""));
    }));                       // sequence 1
    ServerSend(Message(150));  // sequence 2
    ASSERT_TRUE(NextClientPacket(packet));
    // The UNIMPLEMENTED reply is the only packet after KEXINIT, and the transport carries on.
    EXPECT_EQ(packet, Message(kMsgUnimplemented, [](WireWriter &w) { w.U32(2); }));
    EXPECT_FALSE(transport_->Failed());
}

TEST_F(TransportTest, GroupExchangeRequestFollowsCipherStrengthAndHash)
{
    struct Case {
        const char *kex;
        const char *cipher;
        std::uint32_t bits;
    };
    // The expected request is three numbers: fixed bounds of 1024 and 8192, and a preferred size
    // in the middle that changes with both the cipher and the hash.
    const Case cases[] = {
        {"diffie-hellman-group-exchange-sha256", "aes256-ctr", 4096},
        {"diffie-hellman-group-exchange-sha1", "aes256-ctr", 2048},  // capped at the hash's 160 bits
        {"diffie-hellman-group-exchange-sha1", "aes128-ctr", 1024},
        {"diffie-hellman-group-exchange-sha1", "3des-cbc", 2048},
        {"diffie-hellman-group-exchange-sha256", "3des-cbc", 2048},
    };
    for (const Case &c : cases) {
        // Each case starts from clean state. KexTo builds a new transport but reuses the recorder,
        // the read position and both packet codecs.
        events_ = {};
        read_ = 0;
        serverIn_ = {};
        serverOut_ = {};
        const Bytes request = KexTo(c.kex, c.cipher);
        EXPECT_EQ(request, Message(kMsgKexDhGexRequest,
                                   [&](WireWriter &w) {
                                       w.U32(1024);
                                       w.U32(c.bits);
                                       w.U32(8192);
                                   }))
            << c.kex << " " << c.cipher;
    }
}

TEST_F(TransportTest, FixedGroupSendsEBelowThePrime)
{
    // group1's prime is 1024 bits, or 128 bytes, so an e below it fits in at most 128 bytes. More
    // than 64 shows that e is not a short value.
    const Bytes init = KexTo("diffie-hellman-group1-sha1", "aes128-ctr");
    ASSERT_EQ(init[0], kMsgKexDhInit);
    WireReader r(ByteView(init).subspan(1));
    ByteView e;
    ASSERT_TRUE(r.Mpint(e) && r.Finish());
    EXPECT_LE(e.size(), 128u);
    EXPECT_GT(e.size(), 64u);
}

TEST_F(TransportTest, BadServerGroupFailsTheConnection)
{
    const Bytes request = KexTo("diffie-hellman-group-exchange-sha1", "aes128-ctr");
    ASSERT_EQ(request[0], kMsgKexDhGexRequest);
    // 128 bytes of 0xff give a 1024-bit prime candidate; the group is refused together with the
    // generator below.
    const Bytes prime(128, 0xff);
    ServerSend(Message(kMsgKexDhGexGroup, [&](WireWriter &w) {
        w.Mpint(prime);
        w.Mpint(Bytes{1});  // a generator of 1 would make every secret the same
    }));
    EXPECT_EQ(events_.failures, 1);
    EXPECT_EQ(events_.error, MakeErrorCode(qsErrorInvalidServerResponse));
    ExpectDisconnect(kDisconnectKeyExchangeFailed);
    // Once failed, the transport refuses any further input.
    EXPECT_FALSE(transport_->Receive(Message(kMsgIgnore)));
}

TEST_F(TransportTest, ServerPublicValueOutOfRangeFailsTheConnection)
{
    // Only the client's KEXDH_INIT is needed. The reply's f of 1 lies outside the range a public
    // value may take, and an invalid-response failure is expected.
    KexTo("diffie-hellman-group1-sha1", "aes128-ctr");
    ServerSend(Message(kMsgKexDhReply, [](WireWriter &w) {
        w.String(std::string_view("key"));
        w.Mpint(Bytes{1});
        w.String(std::string_view("signature"));
    }));
    EXPECT_EQ(events_.failures, 1);
    EXPECT_EQ(events_.error, MakeErrorCode(qsErrorInvalidServerResponse));
    ExpectDisconnect(kDisconnectKeyExchangeFailed);
}

// The ECDH reply's Q_S is a string holding a point: one off the curve, or a value of the wrong length,
// fails the exchange before any signature is looked at.
TEST_F(TransportTest, CurvePointsThatAreNoPointsFailTheConnection)
{
    const struct {
        const char *kex;
        Bytes point;
    } cases[] = {
        {"curve25519-sha256", Bytes(31, 9)},
        {"curve25519-sha256", Bytes(32, 0)},
        {"ecdh-sha2-nistp256", Bytes(65, 4)},
    };
    for (const auto &c : cases) {
        // Reset as in the group-exchange test, since each case starts a new transport.
        events_ = Recorder{};
        read_ = 0;
        serverIn_ = PacketReader{};
        serverOut_ = PacketWriter{};
        const Bytes init = KexTo(c.kex, "aes128-ctr");
        ASSERT_EQ(init[0], kMsgKexDhInit) << c.kex;
        ServerSend(Message(kMsgKexDhReply, [&](WireWriter &w) {
            w.String(std::string_view("key"));
            w.String(c.point);
            w.String(std::string_view("signature"));
        }));
        EXPECT_EQ(events_.failures, 1) << c.kex;
        EXPECT_EQ(events_.error, MakeErrorCode(qsErrorInvalidServerResponse)) << c.kex;
        ExpectDisconnect(kDisconnectKeyExchangeFailed);
    }
}

// Strict key exchange, when the server offers it too: nothing but the key exchange before the first
// NEWKEYS, the server's KEXINIT first of all. Without it an IGNORE or DEBUG there is allowed (RFC 4253
// 11.2 and 11.3).
TEST_F(TransportTest, StrictKexAllowsOnlyTheKeyExchangeBeforeTheFirstNewKeys)
{
    const Bytes ignore = Message(kMsgIgnore, [](WireWriter &w) { w.String(std::string_view()); });
    const Bytes debug = Message(kMsgDebug, [](WireWriter &w) {
        w.Bool(false);
        w.String(std::string_view("hello"));
        w.String(std::string_view());
    });
    // Appending the server-side marker name to an ordinary key-exchange list is how the server
    // offers strict mode here.
    const std::string strict = "diffie-hellman-group14-sha1,kex-strict-s-v00@openssh.com";
    const struct {
        const char *what;
        std::string kex;
        const Bytes *before;  // sent before the server's KEXINIT
        const Bytes *after;   // sent after it
        bool fails;
    } cases[] = {
        {"strict, IGNORE after KEXINIT", strict, nullptr, &ignore, true},
        {"strict, DEBUG after KEXINIT", strict, nullptr, &debug, true},
        {"strict, IGNORE before KEXINIT", strict, &ignore, nullptr, true},
        {"not strict, IGNORE after KEXINIT", "diffie-hellman-group14-sha1", nullptr, &ignore, false},
        {"not strict, IGNORE before KEXINIT", "diffie-hellman-group14-sha1", &ignore, nullptr, false},
        {"our own name echoed is not the server's", "diffie-hellman-group14-sha1,kex-strict-c-v00@openssh.com",
         nullptr, &ignore, false},
    };
    for (const auto &c : cases) {
        events_ = Recorder{};
        read_ = 0;
        serverIn_ = PacketReader{};
        serverOut_ = PacketWriter{};
        Start();
        Bytes packet;
        ASSERT_TRUE(NextClientPacket(packet));
        if (c.before)
            ServerSend(*c.before);
        ServerSend(ServerKexInit(c.kex, "aes128-ctr"));
        if (c.after)
            ServerSend(*c.after);
        // Cases that should pass must not fail at all.
        EXPECT_EQ(events_.failures, c.fails ? 1 : 0) << c.what;
        if (c.fails) {
            EXPECT_EQ(events_.error, MakeErrorCode(qsErrorUnexpectedServerResponse)) << c.what;
            ExpectDisconnect(kDisconnectProtocolError);
        }
    }
}

TEST_F(TransportTest, UnexpectedMessageDuringKeyExchangeFailsTheConnection)
{
    Start();
    Bytes packet;
    ASSERT_TRUE(NextClientPacket(packet));
    // NEWKEYS arrives before any reply, out of the exchange's order, and ends the connection as a
    // protocol error.
    ServerSend(Message(kMsgNewKeys));
    EXPECT_EQ(events_.failures, 1);
    EXPECT_EQ(events_.error, MakeErrorCode(qsErrorUnexpectedServerResponse));
    ExpectDisconnect(kDisconnectProtocolError);
}

// The transport's own messages are read to their last byte: anything after it is a protocol error.
TEST_F(TransportTest, TransportMessagesWithTrailingBytesFailTheConnection)
{
    // Each message is sent well-formed first, then again with one zero byte appended.
    const Bytes cases[] = {
        Message(kMsgIgnore, [](WireWriter &w) { w.String(std::string_view("pad")); }),
        Message(kMsgDebug,
                [](WireWriter &w) {
                    w.Bool(false);
                    w.String(std::string_view("note"));
                    w.String(std::string_view("en"));
                }),
        Message(kMsgDisconnect,
                [](WireWriter &w) {
                    w.U32(kDisconnectByApplication);
                    w.String(std::string_view("bye"));
                    w.String(std::string_view("en"));
                }),
    };
    for (const Bytes &message : cases) {
        SCOPED_TRACE(static_cast<int>(message[0]));
        events_ = {};
        read_ = 0;
        serverIn_ = {};
        Start();
        Bytes packet;
        ASSERT_TRUE(NextClientPacket(packet));
        ServerSend(message);
        EXPECT_EQ(events_.failures, 0) << "well-formed, the message changes nothing";
        Bytes trailing = message;
        trailing.push_back(0);
        ServerSend(trailing);
        EXPECT_EQ(events_.failures, 1);
        EXPECT_EQ(events_.error, MakeErrorCode(qsErrorInvalidServerResponse));
        ExpectDisconnect(kDisconnectProtocolError);
    }
}

TEST_F(TransportTest, NoCommonAlgorithmFailsTheConnection)
{
    Start();
    Bytes packet;
    ASSERT_TRUE(NextClientPacket(packet));
    // The server offers only a key-exchange method the client does not take, so negotiation fails
    // as not supported rather than as an invalid response.
    ServerSend(ServerKexInit("sntrup761x25519-sha512@openssh.com", "aes128-ctr"));
    EXPECT_EQ(events_.failures, 1);
    EXPECT_EQ(events_.error, MakeErrorCode(qsErrorProtocolNotSupported));
    ExpectDisconnect(kDisconnectKeyExchangeFailed);
}

TEST_F(TransportTest, OversizedPacketFailsTheConnection)
{
    Start();
    Bytes packet;
    ASSERT_TRUE(NextClientPacket(packet));
    // packet_length 35001, padding 4.
    transport_->Receive(Bytes{0x00, 0x00, 0x88, 0xb9, 0x04, 0x00, 0x00, 0x00});
    EXPECT_EQ(events_.failures, 1);
    EXPECT_EQ(events_.error, MakeErrorCode(qsErrorInvalidPacketSize));
    ExpectDisconnect(kDisconnectProtocolError);
}

TEST_F(TransportTest, ConnectionLayerPacketsAreHeldDuringKeyExchange)
{
    Start();
    const std::size_t written = events_.out.size();
    // Before the first exchange ends, a service message is queued: Send reports success, yet no
    // byte is written.
    EXPECT_TRUE(transport_->Send(Message(kMsgServiceRequest, [](WireWriter &w) { w.String(std::string_view("x")); })));
    EXPECT_EQ(transport_->HeldPackets(), 1u);
    EXPECT_EQ(events_.out.size(), written);
}

TEST_F(TransportTest, DisconnectSendsReasonAndEnds)
{
    Start();
    // The DISCONNECT goes out in the clear and closes the transport, so Send then returns false.
    transport_->Disconnect(kDisconnectByApplication, "bye");
    ExpectDisconnect(kDisconnectByApplication);
    EXPECT_TRUE(transport_->Closed());
    EXPECT_FALSE(transport_->Send(Message(kMsgIgnore)));
}

}  // namespace
}  // namespace qs::ssh
