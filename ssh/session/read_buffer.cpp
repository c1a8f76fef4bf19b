/*
 * Keeps unread bytes in one vector with a moving start, capped at cap_ and compacted only when the
 * consumed prefix reaches half the vector.
 */
#include "ssh/session/read_buffer.h"

#include <algorithm>

namespace qs::ssh {

bool ReadBuffer::Append(ByteView bytes)
{
    // Written as a subtraction from the free room so a huge count cannot overflow.
    if (bytes.size() > cap_ - Size())
        return false;
    if (start_ > 0 && start_ >= bytes_.size() / 2) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return true;
}

void ReadBuffer::Consume(std::size_t count)
{
    start_ += std::min(count, Size());
    if (start_ == bytes_.size()) {
        bytes_.clear();
        start_ = 0;
    }
}

}  // namespace qs::ssh
