// Many asynchronous FingerClient sessions in one thread against netkit in.fingerd, pumped as a script host
// pumps them (waiting on the queue descriptor, then QsPumpMessages): with descriptors to spare, and with
// too few for all of them, where only the sessions that got none may fail.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "finger/control/finger_client.h"
#include "platform/base/window.h"
#include "tests/control/session_control_test.h"
#include "tests/core/descriptor_limit.h"
#include "tests/core/peers.h"

namespace qs::finger {
namespace {

using automation::Variant;
using Events = std::vector<std::string>;

constexpr const char *kPlan = "Plan:\r\nTesting the finger clients.\r\nSecond line of the plan.\r\n";
constexpr auto kPatience = std::chrono::seconds(60);

// One control that reads its answer in OnRead handlers.
struct Session {
    Session() : driver(static_cast<FingerClient::DispatchInterface *>(new FingerClient)), events(driver.control())
    {
        driver.control()->Release();
        events.SetHandler([this](const std::string &name) {
            if (name == "OnRead")
                test::ReadBlock(driver, &answer);
        });
        EXPECT_EQ(driver.Put("Blocking", Variant(false)), S_OK);
    }
    bool Ended() const { return connectError > 0 || events.Saw("OnDisconnect") || events.Saw("OnError"); }

    test::DispatchDriver driver;
    test::ControlEvents events;  // declared last, so it goes first: it holds the driver's connection point
    std::string answer;
    LONG connectError = -1;  // the Connect method's Error result; -1 until it is called
};

struct Outcome {
    LONG connectError;
    Events events;
    Events sequence;  // the events' names, repeats folded
    std::string answer;
};

// Pumps as a script host does, waiting on the queue descriptor, until `done()` or the patience is used up.
template <class Done>
void PumpQueueUntil(Done done)
{
    const int fd = QsGetQueueFd();
    ASSERT_GE(fd, 0) << "no queue descriptor to wait on";
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 100) > 0)
            QsPumpMessages();
    }
}

// Starts `count` queries of the local in.fingerd in waves of `wave`, each wave once the one before has
// connected, and pumps until every session has ended. xinetd listens with a backlog of 64: more
// connections at once overflow it, and the kernel then now and again resets one, so waves stay at half
// of that, which leaves room for other tests' connections. With `spare`, only that many
// more descriptors are allowed from the first Connect on. Runs on a thread of its own, so the queue is as
// new as a script host's.
std::vector<Outcome> RunSessions(int port, int count, int wave, std::optional<int> spare = std::nullopt)
{
    std::vector<Outcome> outcomes;
    std::thread([&] {
        std::vector<std::unique_ptr<Session>> sessions;
        for (int i = 0; i < count; ++i)
            sessions.push_back(std::make_unique<Session>());
        std::optional<test::DescriptorLimit> limit;
        if (spare)
            limit.emplace(*spare);
        // Whether every session started so far satisfies `predicate`.
        auto all = [&](auto predicate) {
            return [&sessions, predicate] {
                for (const auto &session : sessions)
                    if (session->connectError != -1 && !predicate(*session))
                        return false;
                return true;
            };
        };
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            if (i > 0 && i % static_cast<std::size_t>(wave) == 0)
                PumpQueueUntil(all([](const Session &s) { return s.events.Saw("OnConnect") || s.Ended(); }));
            Variant error;
            EXPECT_EQ(sessions[i]->driver.Call("Connect", {Variant("127.0.0.1"), Variant(port), Variant("fingertest")},
                                               &error),
                      S_OK);
            sessions[i]->connectError = error.lVal;
        }
        PumpQueueUntil(all([](const Session &s) { return s.Ended(); }));
        for (const auto &session : sessions)
            outcomes.push_back(
                {session->connectError, session->events.seen(), session->events.Sequence(), session->answer});
    }).join();
    return outcomes;
}

// A session that got its descriptor reads the whole answer through Connect, Read and Disconnect events.
void ExpectAnswered(const Outcome &outcome, std::size_t index)
{
    EXPECT_EQ(outcome.connectError, 0) << index;
    EXPECT_EQ(outcome.sequence, (Events{"OnConnect", "OnRead", "OnDisconnect"}))
        << index << ": " << ::testing::PrintToString(outcome.events);
    EXPECT_NE(outcome.answer.find(kPlan), std::string::npos) << index << ": " << outcome.answer;
}

TEST(FingerSessions, TwoHundredInOneThreadEachGetTheirAnswer)
{
    QS_REQUIRE_PEER(port, "QS_PEER_FINGER_PORT");
    const std::vector<Outcome> outcomes = RunSessions(port, 200, 32);
    ASSERT_EQ(outcomes.size(), 200u);
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        ExpectAnswered(outcomes[i], i);
}

// More sessions than descriptors: those that get none fail at once with 10024, the others are untouched.
// UBSan checks a virtual call through types it has not met yet by probing memory with a pipe, and reports
// a false error when no descriptor is left for it, so this case is not built in that tree (a skipped test
// would fail the run); QueueFd.AvailableAfterTheThreadRanOutOfDescriptors covers the queue there.
#ifndef QS_UBSAN_VPTR
TEST(FingerSessions, RunningOutOfDescriptorsFailsOnlyTheSessionsWithout)
{
    QS_REQUIRE_PEER(port, "QS_PEER_FINGER_PORT");
    // All in one wave, so the descriptors have run out before the first pump.
    constexpr int kSessions = 45;
    constexpr int kSpare = 30;
    const std::vector<Outcome> outcomes = RunSessions(port, kSessions, kSessions, kSpare);
    ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(kSessions));
    int refused = 0;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const Outcome &outcome = outcomes[i];
        if (outcome.connectError != 10024) {
            ExpectAnswered(outcome, i);
            continue;
        }
        ++refused;
        ASSERT_EQ(outcome.events.size(), 1u) << i << ": " << ::testing::PrintToString(outcome.events);
        EXPECT_EQ(outcome.events[0].rfind("OnError(10024, ", 0), 0u) << outcome.events[0];
    }
    // A session takes one descriptor: exactly those beyond the spare ones go without.
    EXPECT_EQ(refused, kSessions - kSpare);
}
#endif

}  // namespace
}  // namespace qs::finger
