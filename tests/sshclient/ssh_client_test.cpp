// SshClient driven by name, as a script host drives it, against the sshd and dropbear of tests/peers:
// its published numbering, logging in, a shell on a terminal worked line by line, commands with their
// output and exit codes, the failures a caller meets, blocking and through events.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "ssh/control/ssh_client.h"
#include "tests/control/session_control_test.h"
#include "tests/core/handler_window.h"
#include "tests/core/loopback.h"
#include "tests/core/peers.h"
#include "tests/ssh/session/login_peers.h"

namespace qs::ssh {
namespace {

std::string Env(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

class SshClientTest : public test::SessionControlTest<SshClient> {
  protected:
    void SetUp() override
    {
        SessionControlTest::SetUp();
        user_ = Env("QS_PEER_SSH_USER", "sshtest");
        password_ = Env("QS_PEER_SSH_PASSWORD", "sshtest-pw");
    }
    // Connect to the loopback host's `port` with the test user: the Error result.
    LONG Login(int port, const std::string &password, HRESULT *hr = nullptr)
    {
        return Connect({Variant("127.0.0.1"), Variant(port), Variant(user_), Variant(password)}, hr);
    }
    LONG Login(int port) { return Login(port, password_); }
    // Search for `text`: whether it was found, with what was read up to it in `*read`.
    bool Search(const std::string &text, std::string *read = nullptr)
    {
        Variant buffer("");
        Variant found;
        EXPECT_EQ(driver_->Call("Search", {Variant(text), Variant::Ref(&buffer)}, &found), S_OK);
        if (read != nullptr)
            *read = buffer.text();
        return found.vt == VT_BOOL && found.boolVal != VARIANT_FALSE;
    }
    LONG Count(const char *method, std::vector<Variant> args)
    {
        Variant count;
        EXPECT_EQ(driver_->Call(method, std::move(args), &count), S_OK) << method;
        return count.vt == VT_I4 ? count.lVal : -999;
    }

    // The events a test is about: OnHostKey comes with every login and is tested on its own.
    static Events Unprompted(Events seen)
    {
        std::erase_if(seen, [](const std::string &event) { return event.starts_with("OnHostKey("); });
        return seen;
    }

    std::string user_;
    std::string password_;
};

// Every member has the identifier the published interface gives it.
TEST_F(SshClientTest, MembersHaveThePublishedIdentifiers)
{
    const std::map<std::string, DISPID> published = {
        {"Enabled", -514},          {"AutoResolve", 1},     {"Blocking", 2},           {"CipherStrength", 3},
        {"Columns", 4},             {"Command", 5},         {"Connected", 6},          {"ExitCode", 7},
        {"Fingerprint", 8},         {"ForwardHost", 9},     {"ForwardPort", 10},       {"Handle", 11},
        {"HashStrength", 12},       {"HostAddress", 13},    {"HostName", 14},          {"IsBlocked", 15},
        {"IsReadable", 16},         {"IsWritable", 17},     {"KeepAlive", 18},         {"LastError", 19},
        {"LastErrorString", 20},    {"Library", 21},        {"LocalAddress", 22},      {"LocalName", 23},
        {"LocalPort", 24},          {"Options", 25},        {"Password", 26},          {"PrivateKey", 27},
        {"Protocol", 28},           {"ProxyHost", 29},      {"ProxyPassword", 30},     {"ProxyPort", 31},
        {"ProxyType", 32},          {"ProxyUser", 33},      {"RemotePort", 34},        {"RemoteService", 35},
        {"Rows", 36},               {"Secure", 37},         {"SecureCipher", 38},      {"SecureHash", 39},
        {"SecureKeyExchange", 40},  {"State", 41},          {"Terminal", 42},          {"ThrowError", 43},
        {"Timeout", 44},            {"Trace", 45},          {"TraceFile", 46},         {"TraceFlags", 47},
        {"UserName", 48},           {"Version", 49},        {"WinsockVendor", 50},     {"WinsockVersion", 51},
        {"About", -552},            {"Break", 52},          {"Cancel", 53},            {"Connect", 54},
        {"Control", 55},            {"Disconnect", 56},     {"Execute", 57},           {"Initialize", 58},
        {"Peek", 59},               {"Read", 60},           {"ReadLine", 61},          {"Reset", 62},
        {"Search", 63},             {"SendKey", 64},        {"Uninitialize", 65},      {"Write", 66},
        {"WriteLine", 67},
        // Added after publication: numbered after every published member.
        {"ExpectedFingerprint", 68}, {"HostKeyFingerprint", 69}, {"KnownHostsFile", 70}, {"StrictHostKeyChecking", 71},
    };
    std::map<std::string, DISPID> built;
    for (const automation::Member &member : kSshClientClass.dispatch->members)
        built[member.name] = member.dispid;
    EXPECT_EQ(built, published);
    std::map<std::string, DISPID> events;
    for (const automation::Member &member : kSshClientClass.events->members)
        events[member.name] = member.dispid;
    EXPECT_EQ(events, (std::map<std::string, DISPID>{{"OnCancel", 1}, {"OnConnect", 2}, {"OnDisconnect", 3},
                                                     {"OnError", 4}, {"OnRead", 5}, {"OnTimeout", 6},
                                                     {"OnWrite", 7}, {"OnHostKey", 8}}));
}

// A shell on a terminal of the size asked for: lines, searches, keys and control codes, then a
// Disconnect while it still runs (no exit code yet).
// A blocking shell that ended while nobody read: Disconnect still takes its exit code.
TEST_F(SshClientTest, DisconnectTakesTheExitCodeOfAShellThatEndedUnread)
{
    QS_REQUIRE_PEER(port, "QS_PEER_SSH_PORT");
    EXPECT_EQ(Login(port), 0);
    EXPECT_GT(Count("WriteLine", {Variant("exit 5")}), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the server ends the shell meanwhile
    EXPECT_EQ(ErrorResult("Disconnect", {}), 0);
    EXPECT_EQ(driver_->Long("ExitCode"), 5);
}

// The tests run against both servers: the test sshd and dropbear.
class SshClientServerTest : public SshClientTest, public ::testing::WithParamInterface<const char *> {
  protected:
    // The server's port; 0 (and the test fails) when the servers were not started.
    int Port() const
    {
        const int port = test::PeerPort(GetParam());
        EXPECT_NE(port, 0) << GetParam() << " is not set: the local test servers are not running";
        return port;
    }
};

TEST_P(SshClientServerTest, ShellOnATerminal)
{
    const int port = Port();
    ASSERT_NE(port, 0);
    ASSERT_EQ(driver_->Put("Columns", Variant(100)), S_OK);
    ASSERT_EQ(driver_->Put("Rows", Variant(30)), S_OK);
    ASSERT_EQ(driver_->Put("Protocol", Variant(48)), S_OK);
    EXPECT_EQ(Login(port), 0);
    EXPECT_EQ(driver_->Text("Connected"), "True");
    EXPECT_GE(driver_->Long("Handle"), 0);
    EXPECT_EQ(driver_->Long("Protocol"), 32);
    EXPECT_EQ(driver_->Long("SecureKeyExchange"), 8);  // ECDH: curve25519 comes first
    EXPECT_NE(driver_->Long("SecureCipher"), 0);
    EXPECT_GT(driver_->Long("CipherStrength"), 0);
    // The MAC that runs: 160 bits for SHA-1, 256 for SHA-256 ...
    const LONG hash = driver_->Long("HashStrength");
    EXPECT_TRUE(hash == 96 || hash == 128 || hash == 160 || hash == 256 || hash == 512) << hash;
    EXPECT_NE(driver_->Long("SecureHash"), 0);
    EXPECT_NE(driver_->Text("Fingerprint").find(':'), std::string::npos);
    EXPECT_EQ(driver_->Put("Protocol", Variant(32)), MakeHresult(0x800A2748));

    std::string read;
    EXPECT_EQ(Count("WriteLine", {Variant("stty size; echo done-$((40+2))")}), 32);
    ASSERT_TRUE(Search("done-42", &read));
    EXPECT_NE(read.find("30 100"), std::string::npos) << read;
    Variant line("");
    Variant got;
    ASSERT_EQ(driver_->Call("ReadLine", {Variant::Ref(&line)}, &got), S_OK);
    EXPECT_EQ(got.boolVal, VARIANT_TRUE);
    EXPECT_EQ(line.text(), "");  // the rest of the line after the text searched for

    // A one-character key is the whole character. It is typed to cat, not to the shell's line editor,
    // which in the C locale would take the two bytes of a UTF-8 character for meta keys.
    EXPECT_GT(Count("WriteLine", {Variant("echo ready-$((1+1)); cat")}), 0);
    ASSERT_TRUE(Search("ready-2"));
    EXPECT_EQ(Count("Write", {Variant("echo key-"), Variant(8)}), 8);
    Variant sent;
    ASSERT_EQ(driver_->Call("SendKey", {Variant("\xC3\xA9")}, &sent), S_OK);
    EXPECT_EQ(sent.boolVal, VARIANT_TRUE);
    ASSERT_EQ(driver_->Call("SendKey", {Variant(13)}, &sent), S_OK);
    EXPECT_TRUE(Search("key\xC3\xA9"));
    ASSERT_EQ(driver_->Call("SendKey", {Variant(4)}, &sent), S_OK);  // end of file: cat ends

    // Break and unknown codes leave the shell running.
    EXPECT_EQ(ErrorResult("Break", {}), 0);
    EXPECT_EQ(ErrorResult("Control", {Variant(99)}), 0);
    EXPECT_EQ(Count("WriteLine", {Variant("echo still-$((1+1))")}), 21);
    EXPECT_TRUE(Search("still-2"));

    EXPECT_EQ(ErrorResult("Disconnect", {}), 0);
    EXPECT_EQ(driver_->Long("ExitCode"), -1);
    EXPECT_EQ(driver_->Text("Connected"), "False");
    EXPECT_EQ(driver_->Long("Handle"), -1);
    EXPECT_EQ(driver_->Long("HashStrength"), 0);
    EXPECT_EQ(driver_->Text("Fingerprint"), "");
    EXPECT_EQ(Unprompted(events_->seen()), Events{});
}

// Execute and a Command of Connect, against both servers: the output, the exit code, and Connected
// false once the server has closed.
TEST_F(SshClientTest, CommandsGiveTheirOutputAndExitCode)
{
    for (const char *server : {"QS_PEER_SSH_PORT", "QS_PEER_DROPBEAR_PORT"}) {
        SCOPED_TRACE(server);
        const int port = test::PeerPort(server);
        if (port == 0)
            GTEST_SKIP() << server << " is not set: the local test servers are not running";
        Variant output;
        ASSERT_EQ(driver_->Call("Execute", {Variant("127.0.0.1"), Variant(port), Variant(user_), Variant(password_),
                                            Variant("echo hi; echo there; exit 3")},
                                &output),
                  S_OK);
        EXPECT_EQ(output.text(), "hi\r\nthere\r\n");
        EXPECT_EQ(driver_->Long("ExitCode"), 3);
        EXPECT_EQ(driver_->Long("LastError"), 0);

        ASSERT_EQ(driver_->Put("Command", Variant("printf abc; exit 5")), S_OK);
        EXPECT_EQ(Login(port), 0);
        LONG last = -1;
        EXPECT_EQ(ReadAll(&last), "abc");
        EXPECT_EQ(last, 0);
        EXPECT_EQ(driver_->Text("Connected"), "False");
        EXPECT_EQ(ErrorResult("Disconnect", {}), 0);
        EXPECT_EQ(driver_->Long("ExitCode"), 5);
        ASSERT_EQ(driver_->Put("Command", Variant("")), S_OK);
        EXPECT_EQ(Unprompted(events_->Take()), Events{});
    }
}

TEST_F(SshClientTest, FailuresReportTheirCause)
{
    QS_REQUIRE_PEER(port, "QS_PEER_SSH_PORT");
    QS_REQUIRE_PEER(discard, "QS_PEER_DISCARD_PORT");
    const int refused = test::UnusedTcpPort();
    struct Case {
        const char *what;
        int port;
        const char *password;
        const char *privateKey;
        LONG error;
        int timeout;
    } cases[] = {
        // sshd answers a failed password only after a delay of its own.
        {"wrong password", port, "not-the-password", "", 12230, 20},
        {"refused port", refused, nullptr, "", 10061, 2},
        {"silent server", discard, nullptr, "", 10060, 2},
        // Checked before any network activity: the refused port is never tried.
        {"empty password", refused, "", "", 12223, 2},
        {"missing private key", refused, nullptr, "/nonexistent/id_rsa", 10002, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(driver_->Put("Timeout", Variant(c.timeout)), S_OK);
        ASSERT_EQ(driver_->Put("PrivateKey", Variant(c.privateKey)), S_OK);
        EXPECT_EQ(Login(c.port, c.password != nullptr ? c.password : password_), c.error);
        EXPECT_EQ(driver_->Long("LastError"), c.error);
        EXPECT_EQ(driver_->Long("Handle"), -1);
        EXPECT_EQ(driver_->Text("Connected"), "False");
        const Events seen = Unprompted(events_->Take());
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].rfind("OnError(" + std::to_string(c.error) + ",", 0), 0u) << seen[0];
    }
    ASSERT_EQ(driver_->Put("PrivateKey", Variant("")), S_OK);

    // No proxy for Execute; settings out of range.
    ASSERT_EQ(driver_->Put("ProxyType", Variant(1)), S_OK);
    Variant output;
    ASSERT_EQ(driver_->Call("Execute", {Variant("127.0.0.1"), Variant(port), Variant(user_), Variant(password_),
                                        Variant("true")},
                            &output),
              S_OK);
    EXPECT_EQ(output.text(), "");
    EXPECT_EQ(driver_->Long("LastError"), 12210);
    for (auto [name, value] : {std::pair{"ProxyType", 3}, {"RemotePort", 70000}, {"Rows", -1}})
        EXPECT_EQ(driver_->Put(name, Variant(value)), MakeHresult(0x800A017C)) << name;
    EXPECT_EQ(driver_->Put("Secure", Variant(false)), MakeHresult(0x800A017C));
    EXPECT_EQ(driver_->Put("Secure", Variant(true)), S_OK);
    EXPECT_EQ(driver_->Text("Secure"), "True");
    Variant sent;
    EXPECT_EQ(driver_->Call("SendKey", {Variant(300)}, &sent), E_INVALIDARG);
    EXPECT_EQ(driver_->Call("SendKey", {Variant(std::string(129, 'x'))}, &sent), E_INVALIDARG);
}

TEST_P(SshClientServerTest, AsynchronousShellToTheServersClose)
{
    const int port = Port();
    ASSERT_NE(port, 0);
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    EXPECT_EQ(Login(port), 0);
    EXPECT_EQ(driver_->Text("Connected"), "False");
    ASSERT_TRUE(PumpUntilEvent("OnConnect"));
    EXPECT_EQ(driver_->Text("Connected"), "True");
    EXPECT_GT(driver_->Long("HashStrength"), 0);
    EXPECT_EQ(Count("WriteLine", {Variant("echo async-$((3+4)); exit 7")}), 29);
    std::string received;
    ReadOnEachOnRead(&received);
    ASSERT_TRUE(PumpUntilEvent("OnDisconnect")) << ::testing::PrintToString(events_->seen());
    events_->SetHandler({});
    LONG last = -1;
    received += ReadAll(&last);
    EXPECT_EQ(last, 0);
    EXPECT_NE(received.find("async-7"), std::string::npos) << received;
    EXPECT_EQ(driver_->Text("Connected"), "False");
    EXPECT_EQ(ErrorResult("Disconnect", {}), 0);
    EXPECT_EQ(driver_->Long("ExitCode"), 7);
    const Events sequence = events_->Sequence();
    EXPECT_EQ(sequence.front(), "OnHostKey");
    EXPECT_EQ(sequence[1], "OnConnect");
    EXPECT_EQ(sequence.back(), "OnDisconnect");
}

TEST_F(SshClientTest, CancelFromAHandlerEndsABlockingRead)
{
    QS_REQUIRE_PEER(port, "QS_PEER_SSH_PORT");
    ASSERT_EQ(driver_->Put("Command", Variant("sleep 30")), S_OK);
    EXPECT_EQ(Login(port), 0);
    test::HandlerWindow window([&](UINT message, WPARAM, LPARAM) {
        if (message == WM_TIMER) {
            KillTimer(window.hwnd(), 1);
            EXPECT_EQ(driver_->Text("IsBlocked"), "True");
            EXPECT_EQ(ErrorResult("Cancel", {}), 0);
        }
    });
    SetTimer(window.hwnd(), 1, 100, nullptr);
    std::string data;
    EXPECT_EQ(ReadBlock(&data), -1);
    EXPECT_EQ(driver_->Long("LastError"), 10004);
    EXPECT_EQ(Unprompted(events_->Take()), Events{kCanceled});
    EXPECT_EQ(driver_->Text("Connected"), "True");
}

// A server whose key exchange methods are none of ours: 10043 says which category found nothing in
// common and what each side offered, blocking and through OnError.
TEST_F(SshClientTest, NegotiationFailureNamesTheCategoryAndBothOffers)
{
    QS_REQUIRE_PEER(port, "QS_PEER_SSH_PORT");
    const test::PrivateSshd sshd("KexAlgorithms sntrup761x25519-sha512@openssh.com\n", "");
    ASSERT_TRUE(sshd.Running());
    const std::string expected = "The specified protocol is not supported: no common key exchange algorithm; we "
                                 "offer curve25519-sha256,";
    const std::string theirs = "; the server offers sntrup761x25519-sha512@openssh.com";
    const std::string traceFile = ::testing::TempDir() + "ssh-negotiation-trace-" + std::to_string(getpid());
    std::remove(traceFile.c_str());
    ASSERT_EQ(driver_->Put("TraceFile", Variant(traceFile)), S_OK);
    ASSERT_EQ(driver_->Put("Trace", Variant(true)), S_OK);
    EXPECT_EQ(Login(sshd.Port()), 10043);
    ASSERT_EQ(driver_->Put("Trace", Variant(false)), S_OK);
    std::ifstream traced(traceFile);
    const std::string trace((std::istreambuf_iterator<char>(traced)), std::istreambuf_iterator<char>());
    EXPECT_NE(trace.find("no common key exchange algorithm; we offer curve25519-sha256,"), std::string::npos) << trace;
    EXPECT_NE(trace.find(theirs), std::string::npos);
    std::remove(traceFile.c_str());
    const std::string text = driver_->Text("LastErrorString");
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    EXPECT_NE(text.find(theirs), std::string::npos) << text;
    EXPECT_EQ(Unprompted(events_->Take()), Events{"OnError(10043, " + text + ")"});

    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    EXPECT_EQ(Login(sshd.Port()), 0);
    ASSERT_TRUE(PumpUntilEvent("OnError")) << ::testing::PrintToString(events_->seen());
    EXPECT_EQ(driver_->Long("LastError"), 10043);
    EXPECT_EQ(driver_->Text("LastErrorString"), text);
}

// A connection lost before the command ended (its server process killed) ends the session once: its
// end carries an error, so it is told by one OnError, as every session control tells an end with an error.
TEST_F(SshClientTest, LostConnectionIsReportedOnce)
{
    QS_REQUIRE_PEER(port, "QS_PEER_SSH_PORT");
    ASSERT_EQ(driver_->Put("Command", Variant("echo going; kill -9 $PPID; sleep 5")), S_OK);
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    std::string received;
    ReadOnEachOnRead(&received);
    EXPECT_EQ(Login(port), 0);
    ASSERT_TRUE(PumpUntilEvent("OnError")) << ::testing::PrintToString(events_->seen());
    test::PumpRounds(5);
    const Events seen = Unprompted(events_->Take());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "OnError(12256, Server closed data connection)"), 1)
        << ::testing::PrintToString(seen);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "OnDisconnect()"), 0) << ::testing::PrintToString(seen);
    EXPECT_EQ(driver_->Text("Connected"), "False");
}

// A server that never stops sending: the caller leaves in the middle, blocking or from a handler, and
// nothing follows.
TEST_F(SshClientTest, DisconnectWhileTheServerStillSends)
{
    QS_REQUIRE_PEER(port, "QS_PEER_SSH_PORT");
    ASSERT_EQ(driver_->Put("Command", Variant("yes")), S_OK);
    EXPECT_EQ(Login(port), 0);
    std::string data;
    EXPECT_GT(ReadBlock(&data), 0);
    EXPECT_EQ(ErrorResult("Disconnect", {}), 0);
    EXPECT_EQ(driver_->Long("ExitCode"), -1);

    std::string received;
    events_->SetHandler([&](const std::string &name) {
        if (name != "OnRead")
            return;
        ReadBlock(&received, 1 << 16);
        if (received.size() >= (1u << 20))
            ErrorResult("Disconnect", {});
    });
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    EXPECT_EQ(Login(port), 0);
    ASSERT_TRUE(test::PumpUntil([&] { return received.size() >= (1u << 20) && driver_->Long("Handle") == -1; }));
    const std::size_t events = events_->seen().size();
    test::PumpRounds(10);
    EXPECT_EQ(events_->seen().size(), events);
    EXPECT_EQ(received.substr(0, 6), "y\ny\ny\n");
}

TEST_F(SshClientTest, ResetRestoresTheDefaults)
{
    for (auto [name, value] : {std::pair{"Columns", Variant(132)}, {"Terminal", Variant("vt100")},
                               {"Command", Variant("ls")}, {"Blocking", Variant(false)}, {"Timeout", Variant(5)}})
        ASSERT_EQ(driver_->Put(name, value), S_OK) << name;
    ASSERT_EQ(driver_->Call("Reset"), S_OK);
    const std::pair<const char *, const char *> defaults[] = {
        {"Columns", "80"},   {"Rows", "24"},          {"Terminal", "ansi"}, {"Command", ""},
        {"Protocol", "48"},  {"Blocking", "True"},    {"Timeout", "60"},    {"Secure", "True"},
        {"ExitCode", "0"},   {"Handle", "-1"},        {"ProxyType", "0"},   {"HashStrength", "0"},
    };
    for (auto [name, text] : defaults)
        EXPECT_EQ(driver_->Text(name), text) << name;
}

INSTANTIATE_TEST_SUITE_P(Servers, SshClientServerTest, ::testing::Values("QS_PEER_SSH_PORT", "QS_PEER_DROPBEAR_PORT"),
                         [](const auto &info) {
                             return std::string(info.param) == "QS_PEER_SSH_PORT" ? "Sshd" : "Dropbear";
                         });

// The server's key is shown before the login, named as ssh-keygen -l names the host-key file; a handler
// that refuses it ends the connect before any login. PrivateKey logs in with a key file, the Password
// being its passphrase.
TEST_F(SshClientTest, HostKeyIsShownBeforeTheLoginAndPrivateKeyLogsIn)
{
    QS_REQUIRE_PEER(port, "QS_PEER_SSH_PORT");
    EXPECT_EQ(Login(port), 0);
    const Events seen = events_->Take();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].rfind("OnHostKey(ssh-", 0), 0u) << seen[0];
    const std::size_t at = seen[0].find("SHA256:");
    const std::string fingerprint = seen[0].substr(at, seen[0].find(',', at) - at);
    const std::string listed =
        test::ShellOutput("cat " + Env("QS_PEERS_DIR", "/tmp/qpeers") + "/sshd/ssh_host_*_key.pub | ssh-keygen -l -f -");
    EXPECT_NE(listed.find(" " + fingerprint + " "), std::string::npos) << fingerprint << "\n" << listed;
    EXPECT_EQ(ErrorResult("Disconnect", {}), 0);

    // A script host's handler writing false into Accept.
    automation::ComPtr<IConnectionPointContainer> container;
    automation::ComPtr<IConnectionPoint> point;
    automation::ComPtr<IDispatch> control(driver_->control());
    ASSERT_EQ(control.As(&container), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(kSshClientEventsIid, point.Out()), S_OK);
    auto refuse = automation::ComPtr<IDispatch>::Attach(new automation::DispatchSink([](DISPID id, std::span<VARIANT> args) {
        if (id == kOnHostKey && args.size() == 3 && args[2].vt == (VT_BYREF | VT_VARIANT)) {
            VariantClear(args[2].pvarVal);
            args[2].pvarVal->vt = VT_BOOL;
            args[2].pvarVal->boolVal = VARIANT_FALSE;
        }
    }));
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(refuse.get(), &cookie), S_OK);
    EXPECT_EQ(Login(port), 12110);
    EXPECT_EQ(driver_->Text("Connected"), "False");
    point->Unadvise(cookie);
    events_->Take();

    std::string why;
    const std::vector<test::LoginKey> keys = test::LoginKeys(why);
    if (keys.empty())
        GTEST_SKIP() << why;
    for (const test::LoginKey &key : {keys[0], keys[8]}) {  // ed25519, rsa with a passphrase
        SCOPED_TRACE(key.name);
        ASSERT_EQ(driver_->Put("PrivateKey", Variant(key.file)), S_OK);
        Variant output;
        ASSERT_EQ(driver_->Call("Execute", {Variant("127.0.0.1"), Variant(port), Variant(user_),
                                            Variant(key.passphrase.empty() ? "not-the-password" : key.passphrase),
                                            Variant("echo by-key")},
                                &output),
                  S_OK);
        EXPECT_EQ(output.text(), "by-key\r\n");
        EXPECT_EQ(driver_->Long("LastError"), 0);
    }
}

// The trust properties: each setting that does not vouch for the server's key stops the login before it
// starts, and the one that does lets it through.
TEST_F(SshClientTest, TrustPropertiesRefuseAKeyTheyDoNotVouchFor)
{
    QS_REQUIRE_PEER(port, "QS_PEER_SSH_PORT");
    ASSERT_EQ(Login(port), 0);
    const std::string fingerprint = driver_->Text("HostKeyFingerprint");
    ASSERT_EQ(fingerprint.rfind("SHA256:", 0), 0u) << fingerprint;
    EXPECT_EQ(ErrorResult("Disconnect", {}), 0);

    const std::string knownHosts = ::testing::TempDir() + "/trust_known_hosts";
    {
        std::ofstream file(knownHosts);
        file << "[127.0.0.1]:" << port
             << " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGJ1CF1wXiG7S4DJxO3t6hl6Ce3BJM+Sz3XHdFMl2a8a\n";
    }
    struct Case {
        const char *expected;
        const char *knownHosts;
        bool strict;
        LONG error;
    };
    const Case cases[] = {
        {"SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "", false, 12107},
        {fingerprint.c_str(), "", true, 0},
        {"", "", true, 12108},
        {"", knownHosts.c_str(), false, 12107},
        {"", "/nonexistent/known_hosts", true, 12108},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.expected) + " | " + c.knownHosts + (c.strict ? " | strict" : ""));
        ASSERT_EQ(driver_->Put("ExpectedFingerprint", Variant(c.expected)), S_OK);
        ASSERT_EQ(driver_->Put("KnownHostsFile", Variant(c.knownHosts)), S_OK);
        ASSERT_EQ(driver_->Put("StrictHostKeyChecking", Variant(c.strict)), S_OK);
        EXPECT_EQ(Login(port), c.error);
        EXPECT_EQ(driver_->Text("Connected"), c.error == 0 ? "True" : "False");
        if (c.error != 12107)  // a contradicted key is refused before the application is shown it
            EXPECT_EQ(driver_->Text("HostKeyFingerprint"), fingerprint) << "shown also when refused";
        ErrorResult("Disconnect", {});
    }
    std::remove(knownHosts.c_str());
}

}  // namespace
}  // namespace qs::ssh
