// Many controls of one kind in one thread, each with its dispatch driver and event listener, as a script
// host holds them: for showing that asynchronous sessions side by side each get their own events and
// each work on their own.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/control/dispatch_driver.h"
#include "tests/core/control_events.h"
#include "tests/core/peer_answers.h"

namespace qs::test {

template <class Control>
class ControlCrowd {
  public:
    struct Member {
        std::optional<DispatchDriver> driver;
        std::optional<ControlEvents> events;  // after the driver: it goes first, holding the driver's control
    };

    explicit ControlCrowd(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            auto *client = new Control;
            auto member = std::make_unique<Member>();
            member->driver.emplace(static_cast<typename Control::DispatchInterface *>(client));
            member->events.emplace(member->driver->control());
            client->Release();
            members_.push_back(std::move(member));
        }
    }

    // Every member connects without blocking, with `args`: each Connect must return 0 at once. Then the
    // thread's messages are pumped until every member saw OnConnect (or OnError): each must have seen
    // OnConnect and nothing else, and then answer `method` with `methodArgs` with an Error result of 0.
    void ConnectEachAndCall(const std::vector<automation::Variant> &args, const char *method,
                            const std::vector<automation::Variant> &methodArgs)
    {
        for (std::size_t i = 0; i < members_.size(); ++i) {
            DispatchDriver &driver = *members_[i]->driver;
            ASSERT_EQ(driver.Put("Blocking", automation::Variant(false)), S_OK);
            EXPECT_EQ(ErrorResult(driver, "Connect", args), 0) << i << " " << driver.error();
        }
        EXPECT_TRUE(PumpUntil([&] {
            for (const auto &member : members_) {
                if (!member->events->Saw("OnConnect") && !member->events->Saw("OnError"))
                    return false;
            }
            return true;
        }));
        for (std::size_t i = 0; i < members_.size(); ++i) {
            EXPECT_EQ(members_[i]->events->Sequence(), std::vector<std::string>{"OnConnect"})
                << i << " " << ::testing::PrintToString(members_[i]->events->seen());
            EXPECT_EQ(ErrorResult(*members_[i]->driver, method, methodArgs), 0)
                << i << " " << members_[i]->driver->error();
        }
    }

    // Every member calls `method` with `args` (each must return 0 at once) before the thread's messages
    // are pumped until every member saw `lastEvent` or OnError; then each member's events since the call.
    std::vector<std::vector<std::string>>
    CallEachAndPumpUntil(const char *method, const std::vector<automation::Variant> &args, const std::string &lastEvent)
    {
        for (std::size_t i = 0; i < members_.size(); ++i) {
            members_[i]->events->Take();
            EXPECT_EQ(ErrorResult(*members_[i]->driver, method, args), 0) << i << " " << members_[i]->driver->error();
        }
        EXPECT_TRUE(PumpUntil([&] {
            for (const auto &member : members_) {
                if (!member->events->Saw(lastEvent) && !member->events->Saw("OnError"))
                    return false;
            }
            return true;
        }));
        std::vector<std::vector<std::string>> seen;
        for (const auto &member : members_)
            seen.push_back(member->events->Take());
        return seen;
    }

  private:
    // A method's Error result (-999 when the call failed or gave no long).
    static LONG ErrorResult(DispatchDriver &driver, const char *method, const std::vector<automation::Variant> &args)
    {
        automation::Variant error;
        if (driver.Call(method, args, &error) != S_OK || error.vt != VT_I4)
            return -999;
        return error.lVal;
    }

    std::vector<std::unique_ptr<Member>> members_;
};

}  // namespace qs::test
