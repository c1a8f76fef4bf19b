// FingerClient driven by name, as a script host drives it, in both modes: against netkit in.fingerd, the
// discard and chargen services and the scripted whois peer (which answers a query line the way a finger
// server does), plus the session frame's Blocking switching, frozen events, Reset and Uninitialize.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>

#include "finger/control/finger_client.h"
#include "platform/automation/site.h"
#include "tests/control/session_control_test.h"
#include "tests/core/handler_window.h"
#include "tests/core/loopback.h"
#include "tests/core/peer_answers.h"
#include "tests/core/peers.h"
#include "tests/core/raw_tcp.h"

namespace qs::finger {
namespace {

// Drives a FingerClient through the session test frame's dispatch driver and event recorder,
// against loopback peers whose ports come from the environment. Connect turns a port and user into
// the three-argument Connect on 127.0.0.1. Blocking tests then read with ReadBlock or ReadAll.
// Asynchronous tests set Blocking to false and pump messages until an event arrives or the handle
// reaches -1. Events are checked as full strings, with the shared kRefused, kTimedOut and similar
// constants, or as bare names through Sequence.
class FingerControlTest : public test::SessionControlTest<FingerClient> {
  protected:
    // Connect to the loopback host's `port` asking about `user`: the Error result.
    LONG Connect(int port, const char *user, HRESULT *hr = nullptr)
    {
        // hr receives the call's HRESULT when given. The returned LONG is the Error result, 0 on
        // success and the error code otherwise (10061 below).
        return SessionControlTest::Connect({Variant("127.0.0.1"), Variant(port), Variant(user)}, hr);
    }
};

TEST_F(FingerControlTest, BlockingQueryReadsTheAnswerUntilZero)
{
    QS_REQUIRE_PEER(port, "QS_PEER_FINGER_PORT");
    EXPECT_EQ(Connect(port, "fingertest"), 0);
    EXPECT_EQ(driver_->Text("Connected"), "True");
    // After a blocking Connect the query has gone out and the session sits idle, waiting for a
    // Read.
    EXPECT_EQ(driver_->Long("State"), kStateIdle);
    EXPECT_GE(driver_->Long("Handle"), 1024);
    EXPECT_EQ(driver_->Text("HostAddress"), "127.0.0.1");
    EXPECT_EQ(driver_->Text("UserName"), "fingertest");
    EXPECT_EQ(driver_->Long("RemotePort"), port);
    EXPECT_GT(driver_->Long("LocalPort"), 0);
    LONG last = -1;
    // `last` gets the final Read's result; 0 means the server closed the connection after the
    // answer.
    std::string answer = ReadAll(&last);
    EXPECT_EQ(last, 0);
    EXPECT_NE(answer.find("Name: Finger Test User"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Plan:\r\nTesting the finger clients.\r\n"), std::string::npos) << answer;
    // A successful blocking query raises no events at all.
    EXPECT_EQ(events_->seen(), Events{});

    // No user: the daemon lists who is on instead.
    EXPECT_EQ(Connect(port, ""), 0);
    std::string list = ReadAll(&last);
    EXPECT_EQ(last, 0);
    EXPECT_FALSE(list.empty());
    // The who-is-on list carries no per-user detail block.
    EXPECT_EQ(list.find("Login: fingertest"), std::string::npos) << list;
}

TEST_F(FingerControlTest, AsynchronousQueryRaisesConnectReadDisconnect)
{
    QS_REQUIRE_PEER(port, "QS_PEER_FINGER_PORT");
    std::string answer = ReadThroughEvents({Variant("127.0.0.1"), Variant(port), Variant("fingertest")});
    EXPECT_EQ(events_->Sequence(), (Events{"OnConnect", "OnRead", "OnDisconnect"}));
    // Connected still reads True after OnDisconnect.
    EXPECT_EQ(driver_->Text("Connected"), "True");
    EXPECT_NE(answer.find("Plan:\r\nTesting the finger clients.\r\n"), std::string::npos) << answer;
    // The answer matches, byte for byte, a raw TCP exchange sending the user and CRLF, capped at 1
    // MiB. So the control sends that query and passes the data through unchanged.
    EXPECT_EQ(answer, test::RawTcpExchange(port, "fingertest\r\n", 1u << 20));
}

TEST_F(FingerControlTest, RefusedConnectionInBothModes)
{
    // No one listens on this port, so every connect is refused with 10061.
    const int port = test::UnusedTcpPort();
    HRESULT hr = E_FAIL;
    EXPECT_EQ(Connect(port, "x", &hr), 10061);
    // Without ThrowError the call succeeds at the COM level. The failure shows only in the result,
    // LastError and the OnError event.
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(driver_->Long("LastError"), 10061);
    EXPECT_EQ(driver_->Long("Handle"), -1);
    EXPECT_EQ(events_->Take(), Events{kRefused});

    ASSERT_EQ(driver_->Put("ThrowError", Variant(true)), S_OK);
    Connect(port, "x", &hr);
    // With ThrowError the same refusal becomes the HRESULT 0x800A274D, whose low word 0x274D is
    // 10061.
    EXPECT_EQ(hr, MakeHresult(0x800A274D));
    EXPECT_EQ(driver_->error(), "The connection has been refused by the remote host");
    EXPECT_EQ(events_->Take(), Events{kRefused});

    // Asynchronously Connect succeeds and the refusal comes with the Connect event, which ends the session.
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    EXPECT_EQ(Connect(port, "x"), 0);
    // The handle exists while the connect is pending; the refusal then closes it (Handle -1
    // below).
    EXPECT_NE(driver_->Long("Handle"), -1);
    ASSERT_TRUE(PumpUntilEvent("OnError"));
    EXPECT_EQ(events_->seen(), Events{kRefused});
    EXPECT_EQ(driver_->Long("Handle"), -1);
    EXPECT_EQ(driver_->Text("Connected"), "False");
    EXPECT_EQ(driver_->Long("LastError"), 10061);
}

TEST_F(FingerControlTest, SilentServerTimesOutInBothModes)
{
    QS_REQUIRE_PEER(port, "QS_PEER_DISCARD_PORT");
    ASSERT_EQ(driver_->Put("Timeout", Variant(2)), S_OK);
    EXPECT_EQ(Connect(port, "fingertest"), 0);
    std::string data;
    // The discard peer never answers, so a Read with Timeout 2 returns -1 with 10060.
    EXPECT_EQ(ReadBlock(&data), -1);
    EXPECT_EQ(driver_->Long("LastError"), 10060);
    // The library's Timeout event has no window to go to in blocking mode.
    EXPECT_EQ(events_->Take(), Events{kTimedOut});

    // Connected asynchronously, then switched to blocking for the read.
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    EXPECT_EQ(Connect(port, "fingertest"), 0);
    ASSERT_TRUE(PumpUntilEvent("OnConnect"));
    // Switching Blocking on an open session makes the next Read wait synchronously. It times out
    // as in blocking mode and returns no data.
    ASSERT_EQ(driver_->Put("Blocking", Variant(true)), S_OK);
    EXPECT_EQ(ReadBlock(&data), -1);
    EXPECT_EQ(events_->seen(), (Events{"OnConnect()", kTimedOut}));
    EXPECT_TRUE(data.empty());
}

TEST_F(FingerControlTest, CancelFromAHandlerDuringABlockingRead)
{
    QS_REQUIRE_PEER(port, "QS_PEER_DISCARD_PORT");
    ASSERT_EQ(driver_->Put("Timeout", Variant(0)), S_OK);  // no limit: only the cancel ends the wait
    EXPECT_EQ(Connect(port, "fingertest"), 0);
    // The handler runs from messages dispatched while the blocking Read waits. That is how
    // IsBlocked and the reading State are seen, and how Cancel is called from inside the wait.
    test::HandlerWindow window([&](UINT message, WPARAM, LPARAM) {
        if (message == WM_TIMER) {
            // The timer is killed first so the cancel happens only once.
            KillTimer(window.hwnd(), 1);
            EXPECT_EQ(driver_->Text("IsBlocked"), "True");
            EXPECT_EQ(driver_->Long("State"), kStateReading);
            Variant error;
            EXPECT_EQ(driver_->Call("Cancel", {}, &error), S_OK);
            EXPECT_EQ(error.lVal, 0);
        }
    });
    SetTimer(window.hwnd(), 1, 100, nullptr);
    std::string data;
    EXPECT_EQ(ReadBlock(&data), -1);
    // 10004 is what the canceled Read leaves in LastError.
    EXPECT_EQ(driver_->Long("LastError"), 10004);
    // The cancellation stays pending for the next Read, which clears it; the one after waits again.
    EXPECT_EQ(ReadBlock(&data), -1);
    ASSERT_EQ(driver_->Put("Timeout", Variant(1)), S_OK);
    EXPECT_EQ(ReadBlock(&data), -1);
    // The two canceled reads and the final timeout each raise one event, in that order.
    EXPECT_EQ(events_->seen(), (Events{kCanceled, kCanceled, kTimedOut}));
}

TEST_F(FingerControlTest, MethodsWithoutASessionReportNoConnection)
{
    QS_REQUIRE_PEER(port, "QS_PEER_FINGER_PORT");
    std::string data;
    // Reading before any Connect fails with -1 and raises the first NotConnected event.
    EXPECT_EQ(ReadBlock(&data), -1);
    EXPECT_EQ(Connect(port, "fingertest"), 0);
    Variant error;
    EXPECT_EQ(driver_->Call("Disconnect", {}, &error), S_OK);
    EXPECT_EQ(error.lVal, 0);
    // Disconnect returns 0 and leaves no handle, not connected, state 0 and nothing readable; the
    // next Read raises the second NotConnected.
    EXPECT_EQ(driver_->Long("Handle"), -1);
    EXPECT_EQ(driver_->Text("Connected"), "False");
    EXPECT_EQ(driver_->Long("State"), 0);
    EXPECT_EQ(driver_->Text("IsReadable"), "False");
    EXPECT_EQ(ReadBlock(&data), -1);
    EXPECT_EQ(driver_->Long("LastError"), 10057);
    EXPECT_EQ(driver_->Text("LastErrorString"), "No connection established with remote host");
    EXPECT_EQ(events_->seen(), (Events{kNotConnected, kNotConnected}));
}

TEST_F(FingerControlTest, HandleUsedFromAnotherThread)
{
    QS_REQUIRE_PEER(port, "QS_PEER_FINGER_PORT");
    EXPECT_EQ(Connect(port, "fingertest"), 0);
    // The read runs on a second thread through the raw interface pointer. join keeps that thread
    // from outliving the locals it captures by reference.
    std::thread([&] {
        IFingerClient *client = client_;
        Variant buffer;
        Variant count;
        EXPECT_EQ(client->Read(&buffer, Variant(16), &count), S_OK);
        // The Read call itself returns S_OK; the refusal shows as count -1, LastError 10001 and an
        // OnError event.
        EXPECT_EQ(count.lVal, -1);
    }).join();
    EXPECT_EQ(driver_->Long("LastError"), 10001);
    EXPECT_EQ(events_->Take(), Events{"OnError(10001, Handle not owned by the current thread)"});
    LONG last = -1;
    // The session is unharmed: the owning thread still reads the answer.
    EXPECT_NE(ReadAll(&last).find("Finger Test User"), std::string::npos);
}

TEST_F(FingerControlTest, DisconnectInOnConnectMakesTheQueryFail)
{
    QS_REQUIRE_PEER(port, "QS_PEER_FINGER_PORT");
    // Disconnecting inside OnConnect ends the session before any answer. The only event after
    // OnConnect is NotConnected, not OnRead.
    events_->SetHandler([&](const std::string &name) {
        if (name == "OnConnect") {
            EXPECT_EQ(driver_->Text("Connected"), "True");
            Variant error;
            driver_->Call("Disconnect", {}, &error);
        }
    });
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    EXPECT_EQ(Connect(port, "fingertest"), 0);
    ASSERT_TRUE(PumpUntilEvent("OnError"));
    EXPECT_EQ(events_->seen(), (Events{"OnConnect()", kNotConnected}));
}

TEST_F(FingerControlTest, BlockingSwitchesAnOpenSession)
{
    QS_REQUIRE_PEER(port, "QS_PEER_FINGER_PORT");
    EXPECT_EQ(Connect(port, "fingertest"), 0);
    std::string answer;
    // Each OnRead appends what it reads to `answer`, while the rest is left for the ReadAll below.
    ReadOnEachOnRead(&answer);
    // The query went out blocking; the answer arrives through events.
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    ASSERT_TRUE(PumpUntilEvent("OnDisconnect")) << ::testing::PrintToString(events_->seen());
    EXPECT_EQ(events_->Sequence(), (Events{"OnRead", "OnDisconnect"}));
    // The handler is removed before the final ReadAll, which collects whatever the events left
    // unread.
    events_->SetHandler({});
    LONG last = -1;
    answer += ReadAll(&last);
    EXPECT_NE(answer.find("Finger Test User"), std::string::npos) << answer;
}

TEST_F(FingerControlTest, FrozenEventsHoldTheSessionUntilThawed)
{
    QS_REQUIRE_PEER(port, "QS_PEER_FINGER_PORT");
    auto *control = static_cast<IControl *>(client_);
    // Events are frozen before the asynchronous Connect, so the whole session's events must wait:
    // ten pump rounds later none has been seen.
    ASSERT_EQ(control->FreezeEvents(TRUE), S_OK);
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    EXPECT_EQ(Connect(port, "fingertest"), 0);
    test::PumpRounds(10);
    EXPECT_EQ(events_->seen(), Events{});
    std::string answer;
    ReadOnEachOnRead(&answer);
    // Thawing delivers all three events in their original order, and the answer still holds the
    // user's entry.
    ASSERT_EQ(control->FreezeEvents(FALSE), S_OK);
    ASSERT_TRUE(PumpUntilEvent("OnDisconnect"));
    EXPECT_EQ(events_->Sequence(), (Events{"OnConnect", "OnRead", "OnDisconnect"}));
    EXPECT_NE(answer.find("Finger Test User"), std::string::npos) << answer;
}

TEST_F(FingerControlTest, TimeoutFollowsTheSession)
{
    QS_REQUIRE_PEER(port, "QS_PEER_DISCARD_PORT");
    EXPECT_EQ(driver_->Long("Timeout"), 60);
    EXPECT_EQ(Connect(port, ""), 0);
    // Timeout is clamped: -5 is stored as 0, 700 as 600, and 7 is kept. An open session does not
    // stop the change.
    for (auto [given, stored] : {std::pair{-5, 0}, {700, 600}, {7, 7}}) {
        ASSERT_EQ(driver_->Put("Timeout", Variant(given)), S_OK);
        EXPECT_EQ(driver_->Long("Timeout"), stored) << given;
    }
}

TEST_F(FingerControlTest, ResetAndUninitialize)
{
    QS_REQUIRE_PEER(port, "QS_PEER_FINGER_PORT");
    ASSERT_EQ(driver_->Put("UserName", Variant("someone")), S_OK);
    ASSERT_EQ(driver_->Put("ThrowError", Variant(true)), S_OK);
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    ASSERT_EQ(driver_->Put("Timeout", Variant(9)), S_OK);
    // Every property set here differs from its default, so the loop below shows that Reset
    // restored each one.
    ASSERT_EQ(driver_->Put("Enabled", Variant(false)), S_OK);
    EXPECT_EQ(Connect(port, "fingertest"), 0);
    ASSERT_TRUE(PumpUntilEvent("OnConnect"));
    // Library must come through both Reset and Uninitialize unchanged.
    const std::string library = driver_->Text("Library");
    EXPECT_FALSE(library.empty());
    ASSERT_EQ(driver_->Call("Reset"), S_OK);
    struct Expected {
        const char *name;
        const char *text;
    } defaults[] = {
        {"Handle", "-1"},   {"Blocking", "True"}, {"Connected", "False"}, {"Enabled", "True"},     {"UserName", ""},
        {"HostName", ""},   {"HostAddress", ""},  {"RemotePort", "0"},    {"ThrowError", "False"}, {"Timeout", "60"},
        {"LastError", "0"}, {"State", "0"},       {"Trace", "False"},     {"TraceFile", ""},       {"TraceFlags", "0"},
    };
    for (const Expected &e : defaults)
        EXPECT_EQ(driver_->Text(e.name), e.text) << e.name;
    EXPECT_EQ(driver_->Text("Library"), library);
    ASSERT_EQ(driver_->Call("Uninitialize"), S_OK);
    // After Uninitialize, WinsockVendor reads as empty.
    EXPECT_EQ(driver_->Text("WinsockVendor"), "");
    EXPECT_EQ(driver_->Text("Library"), library);
}

TEST_F(FingerControlTest, ConnectedIsReadableAtDesignTime)
{
    automation::ComPtr<IControlSite> site;
    ASSERT_EQ(automation::CreateDefaultSite(site.Out()), S_OK);
    // UserMode false on the site puts the control at design time.
    static_cast<automation::AmbientSite *>(site.get())->SetAmbient(DISPID_AMBIENT_USERMODE, Variant(false));
    ASSERT_EQ(static_cast<IControl *>(client_)->SetSite(site.get()), S_OK);
    EXPECT_EQ(driver_->Text("Connected"), "False");
    EXPECT_EQ(driver_->Text("Enabled"), "True");
    // At design time UserName and Blocking fail with 0x800A018A, while Connected and Enabled still
    // read.
    EXPECT_EQ(driver_->Text("UserName"), "<error 0x800A018A>");
    EXPECT_EQ(driver_->Text("Blocking"), "<error 0x800A018A>");
}

// Whatever a server sends reaches the caller as it came, in either mode; an answer without end keeps
// every Read returning and the caller can leave at any point.
TEST_F(FingerControlTest, EnormousBinaryAndEndlessAnswersArriveUnchanged)
{
    QS_REQUIRE_PEER(whois, "QS_PEER_WHOIS_PORT");
    QS_REQUIRE_PEER(chargen, "QS_PEER_CHARGEN_PORT");
    EXPECT_EQ(Connect(whois, "binary.test"), 0);
    LONG last = -1;
    // EXPECT_TRUE over == means a failure reports only the comparison, not the large answers.
    EXPECT_TRUE(ReadAll(&last) == test::WhoisBinaryAnswer());
    EXPECT_EQ(Connect(whois, "big.test"), 0);
    EXPECT_TRUE(ReadAll(&last) == test::WhoisBigAnswer());
    EXPECT_EQ(last, 0);

    EXPECT_EQ(Connect(chargen, ""), 0);
    // chargen never closes, so ReadAll stops at the 1 MiB cap and the last Read is still positive.
    std::string endless = ReadAll(&last, 1u << 20);
    EXPECT_GT(last, 0);
    // chargen's stream starts the same on every connection, so a fresh raw exchange of equal
    // length must match.
    EXPECT_TRUE(endless == test::RawTcpExchange(chargen, "\r\n", endless.size()));

    // Asynchronously the handler leaves after a megabyte; nothing follows the Disconnect.
    std::string received;
    events_->SetHandler([&](const std::string &name) {
        if (name != "OnRead")
            return;
        ReadBlock(&received);
        // Once a megabyte has arrived, the handler disconnects from inside OnRead.
        if (received.size() >= (1u << 20)) {
            Variant error;
            driver_->Call("Disconnect", {}, &error);
        }
    });
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    EXPECT_EQ(Connect(chargen, ""), 0);
    ASSERT_TRUE(test::PumpUntil([&] { return driver_->Long("Handle") == -1; }));
    const std::size_t events = events_->seen().size();
    // Ten more pump rounds must add no event: nothing is raised after that Disconnect.
    test::PumpRounds(10);
    EXPECT_EQ(events_->seen().size(), events);
    EXPECT_TRUE(received == test::RawTcpExchange(chargen, "\r\n", received.size()));
}

// A handler that reads until nothing is left ends its OnRead with a Read that would block (the echo
// service answers the query and stays open): that Read gives -1 with LastError 10035, as an emptied
// asynchronous session answers, and is no OnError.
TEST_F(FingerControlTest, HandlerThatEmptiesTheSessionGetsNoErrorEvent)
{
    QS_REQUIRE_PEER(echo, "QS_PEER_ECHO_PORT");
    std::string received;
    LONG last = 0;
    events_->SetHandler([&](const std::string &name) {
        if (name != "OnRead")
            return;
        // Reads until a Read returns 0 or less. With the echo peer keeping the connection open,
        // the last one is -1.
        while ((last = ReadBlock(&received)) > 0) {
        }
        // 10035 means the Read would block. The handler then ends the session itself, so no
        // OnDisconnect follows.
        if (last < 0 && driver_->Long("LastError") == 10035) {
            Variant error;
            driver_->Call("Disconnect", {}, &error);
        }
    });
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    EXPECT_EQ(Connect(echo, "someone"), 0);
    ASSERT_TRUE(test::PumpUntil([&] { return driver_->Long("Handle") == -1; }))
        << ::testing::PrintToString(events_->seen());
    // The echo peer returns exactly the query the control sent: the user name and CRLF.
    EXPECT_EQ(received, "someone\r\n");
    EXPECT_EQ(last, -1);
    // Only OnConnect and OnRead were raised: the would-block Read produced no OnError.
    EXPECT_EQ(events_->Sequence(), (Events{"OnConnect", "OnRead"}));
}

}  // namespace
}  // namespace qs::finger
