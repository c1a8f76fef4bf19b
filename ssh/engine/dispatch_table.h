// A 256-entry table from message number to a member handler of one engine layer. Every entry starts at
// the layer's fallback (a protocol error), so a message the layer has no business receiving is refused
// instead of falling through a switch unnoticed.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>

#include "ssh/engine/messages.h"

namespace qs::ssh {

template <typename Owner, typename Result>
class DispatchTable {
  public:
    using Handler = Result (Owner::*)(const IncomingPacket &packet);

    explicit DispatchTable(Handler fallback) { entries_.fill(fallback); }

    DispatchTable &On(std::uint8_t type, Handler handler)
    {
        entries_[type] = handler;
        return *this;
    }
    DispatchTable &On(std::initializer_list<std::uint8_t> types, Handler handler)
    {
        for (const std::uint8_t type : types)
            entries_[type] = handler;
        return *this;
    }

    Result Dispatch(Owner &owner, const IncomingPacket &packet) const { return (owner.*entries_[packet.type])(packet); }

  private:
    std::array<Handler, 256> entries_{};
};

}  // namespace qs::ssh
