// RshClient driven by name, as a script host drives it, in both modes: against netkit in.rexecd, in.rshd
// and in.rlogind (tests/peers/start-rsh.sh) and against a scripted r-command server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "rsh/control/rsh_client.h"
#include "tests/control/session_control_test.h"
#include "tests/core/peers.h"
#include "tests/rsh/rsh_test_peers.h"

namespace qs::rsh {
namespace {

using namespace std::string_literals;
using test::PeerConnection;
using test::ScriptedPeer;

// Fixture that drives an RshClient by name through SessionControlTest. Execute and Login go
// through ErrorResult, whose LONG the tests compare with 0 on success and with an error number on
// failure.
class RshControlTest : public test::SessionControlTest<RshClient> {
  protected:
    LONG Execute(std::vector<Variant> args, HRESULT *hr = nullptr) { return ErrorResult("Execute", std::move(args), hr); }
    LONG Login(std::vector<Variant> args) { return ErrorResult("Login", std::move(args)); }
    // Reads everything still available with ReadAll and also checks that the last status it
    // reports is 0.
    std::string ReadText()
    {
        LONG last = -1;
        std::string data = ReadAll(&last);
        EXPECT_EQ(last, 0);
        return data;
    }
};

TEST_F(RshControlTest, ExecuteRunsRexecWithAPasswordAndRshWithout)
{
    QS_REQUIRE_PEER(rexec, "QS_PEER_REXEC_PORT");
    QS_REQUIRE_PEER(rsh, "QS_PEER_RSH_PORT");
    ASSERT_EQ(driver_->Put("UserName", Variant(test::RshUser())), S_OK);
    ASSERT_EQ(driver_->Put("Password", Variant(test::RshPassword())), S_OK);
    ASSERT_EQ(driver_->Put("Command", Variant("echo via-$0")), S_OK);
    ASSERT_EQ(driver_->Put("HostName", Variant("127.0.0.1")), S_OK);
    // HostName, UserName, Password and Command were set as properties, so only the port is passed.
    // With a password present the run goes as rexec, from an unreserved local port.
    EXPECT_EQ(Execute({Variant::Missing(), Variant(rexec)}), 0);
    EXPECT_EQ(driver_->Text("Connected"), "True");
    EXPECT_EQ(driver_->Long("RemotePort"), rexec);
    EXPECT_GT(driver_->Long("LocalPort"), 1023);
    EXPECT_EQ(ReadText(), "via-sh\n");

    // No password: rsh, from a reserved port.
    EXPECT_EQ(Execute({Variant::Missing(), Variant(rsh), Variant::Missing(), Variant(""), Variant("id -un")}), 0);
    const LONG local = driver_->Long("LocalPort");
    EXPECT_TRUE(local >= 513 && local <= 1023) << local;
    EXPECT_EQ(driver_->Text("Password"), "");
    EXPECT_EQ(driver_->Text("Command"), "id -un");
    EXPECT_EQ(ReadText(), test::RshUser() + "\n");
    // Neither run raised an event through the fixture's sink.
    EXPECT_TRUE(events_->seen().empty()) << ::testing::PrintToString(events_->seen());
}

TEST_F(RshControlTest, RefusalsAndBadArguments)
{
    QS_REQUIRE_PEER(rexec, "QS_PEER_REXEC_PORT");
    // The wrong password is refused with 12230 and leaves Connected false.
    EXPECT_EQ(Execute({Variant("127.0.0.1"), Variant(rexec), Variant(test::RshUser()), Variant("wrong"), Variant("id")}),
              12230);
    EXPECT_EQ(driver_->Text("Connected"), "False");
    // Every case sends password "p". A line feed, a NUL or 5120 octets in the command gives 12214.
    // A carriage return or NUL in the user name gives 12222.
    struct Case {
        std::string user, command;
        LONG error;
    } cases[] = {
        {"u", "id\nreboot", 12214},
        {"u", "id"s + '\0' + "x", 12214},
        {"u\r", "id", 12222},
        {"u"s + '\0', "id", 12222},
        {"u", std::string(5120, 'c'), 12214},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Execute({Variant("127.0.0.1"), Variant(rexec), Variant(c.user), Variant("p"), Variant(c.command)}),
                  c.error);
    // Six events: one for the refused rexec above and one for each of the five cases.
    EXPECT_EQ(events_->seen().size(), 6u) << ::testing::PrintToString(events_->seen());
    // LastError keeps the last failure, which is the 5120-octet command's 12214.
    EXPECT_EQ(driver_->Long("LastError"), 12214);
}

// Scripted server: Login without a terminal type, what Read, SendKey, Write and Search do on the stream,
// and RemotePort refused while connected.
TEST_F(RshControlTest, StreamMembersOnALogin)
{
    // Reads the 20-octet login start-up and answers status 0 plus "abcd". It then records "|" and
    // the next six octets, sends text for Search, and waits for the client to close.
    ScriptedPeer peer([](PeerConnection &c) {
        c.Record(c.Read("\0me\0me\0unknown/9600\0"s.size()));
        c.Send("\0abcd"s);
        c.Record("|" + c.Read(6));
        c.Send("one$$ two"s);
        c.WaitForClose();
    });
    // A stale Password is set first to show that Login without one clears it.
    ASSERT_EQ(driver_->Put("Password", Variant("left over")), S_OK);
    EXPECT_EQ(Login({Variant("127.0.0.1"), Variant(peer.port()), Variant("me")}), 0);
    EXPECT_EQ(driver_->Text("Password"), "");
    // RemotePort is refused while connected; the same Put succeeds after Disconnect.
    EXPECT_EQ(driver_->Put("RemotePort", Variant(1234)), static_cast<HRESULT>(0x800A017F));

    // Waits until the four octets after the status octet have arrived.
    ASSERT_TRUE(test::PumpUntil([&] { return driver_->Text("IsReadable") == "True"; }));
    Variant text;
    Variant count;
    // Read asks for up to 10 octets and gets the 4 that follow the status octet.
    EXPECT_EQ(driver_->Call("Read", {Variant::Ref(&text), Variant(10)}, &count), S_OK);
    EXPECT_EQ(count.lVal, 4);
    EXPECT_EQ(text.text(), "abcd");

    Variant sent;
    // 13 and "\r" each send a carriage return, 65.0 sends 'A', "xy" sends both characters, and an
    // unsigned char 0 sends a NUL. These are the six octets "\r\rAxy\0" the peer records.
    for (Variant key :
         {Variant(13), Variant("\r"), Variant(65.0), Variant("xy"), Variant(static_cast<unsigned char>(0))}) {
        EXPECT_EQ(driver_->Call("SendKey", {key}, &sent), S_OK);
        EXPECT_EQ(sent.boolVal, VARIANT_TRUE);
    }
    // 256 is refused outright. The plain integer 0 returns S_OK but false and sends nothing, so
    // the recorded six octets stay unchanged.
    EXPECT_EQ(driver_->Call("SendKey", {Variant(256)}, &sent), E_INVALIDARG);
    EXPECT_EQ(driver_->Call("SendKey", {Variant(0)}, &sent), S_OK);
    EXPECT_EQ(sent.boolVal, VARIANT_FALSE);

    Variant found, data;
    // The first '$' is followed by another '$', so the match restarts there. The text handed back
    // runs up to and including "$ ".
    EXPECT_EQ(driver_->Call("Search", {Variant("$ "), Variant::Ref(&data)}, &found), S_OK);
    EXPECT_EQ(found.boolVal, VARIANT_TRUE);
    EXPECT_EQ(data.text(), "one$$ ");
    // An empty search text gives false and sets LastError to 10014.
    EXPECT_EQ(driver_->Call("Search", {Variant("")}, &found), S_OK);
    EXPECT_EQ(found.boolVal, VARIANT_FALSE);
    EXPECT_EQ(driver_->Long("LastError"), 10014);

    EXPECT_EQ(ErrorResult("Disconnect", {}), 0);
    EXPECT_EQ(driver_->Put("RemotePort", Variant(1234)), S_OK);
    EXPECT_EQ(peer.recorded(), "\0me\0me\0unknown/9600\0|\r\rAxy\0"s);
}

// Scripted server that answers and then says nothing: the Timeout given to Execute bounds the reads too.
TEST_F(RshControlTest, ExecuteTimeoutBoundsTheReads)
{
    // Answers the four start-up fields with a bare status octet 0, then stays silent.
    ScriptedPeer peer(test::AnswerStartup(4, "\0"s));
    // The sixth argument sets the Timeout to 1 second.
    EXPECT_EQ(Execute({Variant("127.0.0.1"), Variant(peer.port()), Variant("u"), Variant("p"), Variant("sleep 9"),
                       Variant(1)}),
              0);
    EXPECT_EQ(driver_->Long("Timeout"), 1);
    const auto start = std::chrono::steady_clock::now();
    std::string data;
    // The read ends with -1 and LastError 10060 well inside 3 seconds, instead of waiting for the
    // 9-second command.
    EXPECT_EQ(ReadBlock(&data), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(driver_->Long("LastError"), 10060);
}

TEST_F(RshControlTest, AsynchronousExecuteAndLogin)
{
    QS_REQUIRE_PEER(rexec, "QS_PEER_REXEC_PORT");
    QS_REQUIRE_PEER(rlogin, "QS_PEER_RLOGIN_PORT");
    std::string output;
    // Each OnRead event reads into output while the client runs without blocking.
    ReadOnEachOnRead(&output);
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    EXPECT_EQ(Execute({Variant("127.0.0.1"), Variant(rexec), Variant(test::RshUser()), Variant(test::RshPassword()),
                       Variant("echo async")}),
              0);
    // Execute returns 0 at once; the output and the end then arrive as events.
    ASSERT_TRUE(PumpUntilEvent("OnDisconnect")) << ::testing::PrintToString(events_->seen());
    events_->SetHandler({});
    LONG last = -1;
    // Collects anything left buffered after the last event.
    output += ReadAll(&last);
    EXPECT_EQ(output, "async\n");
    EXPECT_EQ(events_->Sequence().front(), "OnConnect");

    // A refused login arrives as OnError once the exchange ran.
    events_->Take();
    // Without blocking, even a wrong password returns 0 from Execute. The refusal comes later as
    // OnError carrying 12230.
    EXPECT_EQ(Execute({Variant("127.0.0.1"), Variant(rexec), Variant(test::RshUser()), Variant("wrong"), Variant("id")}),
              0);
    ASSERT_TRUE(PumpUntilEvent("OnError")) << ::testing::PrintToString(events_->seen());
    EXPECT_EQ(events_->seen().front().substr(0, 14), "OnError(12230,");
    EXPECT_EQ(driver_->Text("Connected"), "False");

    // rlogin through .rhosts, searched for the prompt inside the OnConnect handler; what follows comes as
    // OnRead.
    events_->Take();
    Variant prompt;
    // Search and Write run inside the OnConnect handler, before Login's exchange hands control
    // back to the test.
    events_->SetHandler([&](const std::string &name) {
        if (name == "OnConnect") {
            EXPECT_EQ(driver_->Call("Search", {Variant("$ ")}, &prompt), S_OK);
            Variant sent;
            driver_->Call("Write", {Variant("echo x-$((6*7))\r")}, &sent);
        }
    });
    // No password is given, so this login depends on the user's .rhosts.
    EXPECT_EQ(Login({Variant("127.0.0.1"), Variant(rlogin), Variant(test::RshUser())}), 0);
    ASSERT_TRUE(PumpUntilEvent("OnRead")) << ::testing::PrintToString(events_->seen());
    events_->SetHandler({});
    // A VT_BOOL true proves that the handler ran and found the prompt.
    EXPECT_EQ(prompt.vt, VT_BOOL);
    EXPECT_EQ(prompt.boolVal, VARIANT_TRUE);
    Variant found;
    // The echo's output arrives after the prompt and is found by a later search.
    EXPECT_EQ(driver_->Call("Search", {Variant("x-42")}, &found), S_OK);
    EXPECT_EQ(found.boolVal, VARIANT_TRUE);
    EXPECT_EQ(events_->Sequence().front(), "OnConnect");
    EXPECT_EQ(driver_->Text("Connected"), "True");
    EXPECT_EQ(ErrorResult("Disconnect", {}), 0);
}

}  // namespace
}  // namespace qs::rsh
