// Many controls of one kind in one thread, each with its dispatch driver and event listener, as a script
// host holds them: for showing that asynchronous sessions side by side each get their own events.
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

    std::size_t size() const { return members_.size(); }
    Member &operator[](std::size_t i) { return *members_[i]; }

    // Pumps the thread's messages until every member saw `name` or OnError: whether they all did.
    bool PumpUntilEachSaw(const std::string &name)
    {
        return PumpUntil([&] {
            for (const auto &member : members_) {
                if (!member->events->Saw(name) && !member->events->Saw("OnError"))
                    return false;
            }
            return true;
        });
    }

  private:
    std::vector<std::unique_ptr<Member>> members_;
};

}  // namespace qs::test
