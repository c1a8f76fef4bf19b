// Many asynchronous SshClient controls in one thread against the local sshd, as an application pumping
// its own messages runs them: each runs `echo N` (half of them pausing before they end), reads in its
// OnRead handler until nothing is left, and must get its own output, exactly one OnDisconnect and no
// error event.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/window.h"
#include "ssh/control/ssh_client.h"
#include "tests/control/dispatch_driver.h"
#include "tests/core/control_events.h"
#include "tests/core/peers.h"

namespace qs::ssh {
namespace {

using automation::Variant;

constexpr int kSessions = 200;
// Logins of hundreds of sessions share two cores with the server (and a sanitizer): a generous bound.
constexpr auto kAllDone = std::chrono::seconds(240);

std::string Env(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

struct Session {
    explicit Session(SshClient *control)
        : driver(static_cast<SshClient::DispatchInterface *>(control)), events(driver.control())
    {
        control->Release();
    }

    test::DispatchDriver driver;
    test::ControlEvents events;
    std::string output;
    int disconnects = 0;
    std::vector<LONG> readErrors;  // LastError after each Read that returned -1

    // Reads until a Read gives nothing more, as a handler that empties the session does.
    void Drain()
    {
        for (;;) {
            Variant buffer("");
            Variant count;
            if (driver.Call("Read", {Variant::Ref(&buffer), Variant(4096)}, &count) != S_OK || count.vt != VT_I4)
                return;
            if (count.lVal > 0) {
                output += buffer.text();
                continue;
            }
            if (count.lVal < 0)
                readErrors.push_back(driver.Long("LastError"));
            return;
        }
    }
};

void PumpUntil(const std::function<bool()> &done, std::chrono::steady_clock::duration limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        QsWaitForMessages(nullptr, 0, 50);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}

TEST(SshClientManySessions, EachEchoEndsWithItsOutputAndOneDisconnect)
{
    QS_REQUIRE_PEER(port, "QS_PEER_SSH_PORT");
    const std::string user = Env("QS_PEER_SSH_USER", "sshtest");
    const std::string password = Env("QS_PEER_SSH_PASSWORD", "sshtest-pw");
    std::vector<std::unique_ptr<Session>> sessions;
    for (int i = 0; i < kSessions; ++i) {
        auto session = std::make_unique<Session>(new SshClient);
        Session *s = session.get();
        s->events.SetHandler([s](const std::string &name) {
            if (name == "OnRead")
                s->Drain();
            else if (name == "OnDisconnect")
                ++s->disconnects;
        });
        ASSERT_EQ(s->driver.Put("Blocking", Variant(false)), S_OK);
        // Half end at once, so the output and the end tend to come together and a handler's reading finds
        // the end; half pause after the output, so a handler's reading finds the session emptied first.
        const std::string echo = "echo session-" + std::to_string(i);
        ASSERT_EQ(s->driver.Put("Command", Variant(i % 2 == 0 ? echo : echo + "; sleep 1")), S_OK);
        Variant error;
        ASSERT_EQ(s->driver.Call("Connect", {Variant("127.0.0.1"), Variant(port), Variant(user), Variant(password),
                                             Variant(120)},
                                 &error),
                  S_OK);
        ASSERT_EQ(error.vt == VT_I4 ? error.lVal : -1, 0) << "session " << i;
        sessions.push_back(std::move(session));
    }
    const auto finished = [&] {
        for (const auto &s : sessions)
            if (s->disconnects == 0 && !s->events.Saw("OnError"))
                return false;
        return true;
    };
    PumpUntil(finished, kAllDone);
    // Anything owed arrives now: a second OnDisconnect would show here.
    PumpUntil([] { return false; }, std::chrono::milliseconds(500));

    int complete = 0;
    for (int i = 0; i < kSessions; ++i) {
        Session &s = *sessions[static_cast<std::size_t>(i)];
        // What a handler left (an OnRead the last bytes came without) is still there to read.
        s.events.SetHandler({});
        s.Drain();
        const std::string expected = "session-" + std::to_string(i) + "\n";
        EXPECT_EQ(s.output, expected) << "session " << i;
        EXPECT_EQ(s.disconnects, 1) << "session " << i << ": " << ::testing::PrintToString(s.events.seen());
        EXPECT_FALSE(s.events.Saw("OnError")) << "session " << i << ": " << ::testing::PrintToString(s.events.seen());
        // Every Read that found nothing was the drained session's 10035, never another error.
        for (const LONG error : s.readErrors)
            EXPECT_EQ(error, 10035) << "session " << i;
        EXPECT_EQ(s.driver.Text("Connected"), "False") << "session " << i;
        complete += s.output == expected && s.disconnects == 1 && !s.events.Saw("OnError");
    }
    EXPECT_EQ(complete, kSessions);
}

}  // namespace
}  // namespace qs::ssh
