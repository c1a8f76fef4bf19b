// The bytes of the session channel that the application has not read yet. Its cap is fixed when it is
// made; the channel's flow control keeps the server below it (the window is not re-opened while the
// buffer holds kMaxUnreadInput), so passing the cap means a peer that ignores the window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ssh/engine/connection.h"
#include "ssh/wire/wire_reader.h"

namespace qs::ssh {

// What may wait unread: the level at which the window stays shut, plus one full window in flight.
inline constexpr std::size_t kMaxReadBuffer = kMaxUnreadInput + kChannelWindow;

class ReadBuffer {
  public:
    explicit ReadBuffer(std::size_t cap = kMaxReadBuffer) : cap_(cap) {}

    // False (nothing kept) when the bytes would pass the cap.
    [[nodiscard]] bool Append(ByteView bytes);
    ByteView View() const { return ByteView(bytes_.data() + start_, bytes_.size() - start_); }
    std::size_t Size() const { return bytes_.size() - start_; }
    bool Empty() const { return Size() == 0; }
    // Drops `count` bytes (at most Size()) from the front.
    void Consume(std::size_t count);

  private:
    std::size_t cap_;
    std::vector<std::uint8_t> bytes_;
    std::size_t start_ = 0;  // read bytes are dropped from the front in bulk, not at every read
};

}  // namespace qs::ssh
