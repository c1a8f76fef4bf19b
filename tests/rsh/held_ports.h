// Local TCP ports held by the test (bound, not listening), on plain POSIX sockets kept out of the files
// that include the socket library's header.
#pragma once
#include <vector>

namespace qs::test {

class HeldPorts {
  public:
    explicit HeldPorts(const std::vector<int> &ports);
    ~HeldPorts();
    HeldPorts(const HeldPorts &) = delete;
    HeldPorts &operator=(const HeldPorts &) = delete;
    // False when one of them could not be bound (taken, or no right to).
    bool held() const { return held_; }

  private:
    std::vector<int> fds_;
    bool held_ = true;
};

}  // namespace qs::test
