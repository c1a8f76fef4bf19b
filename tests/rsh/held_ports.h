// Local TCP ports held by the test (bound, not listening), on plain POSIX sockets kept out of the files
// that include the socket library's header.
#pragma once
#include <vector>

namespace qs::test {

class HeldPorts {
  public:
    // Holds the `count` highest ports from `from` down to `to` that are free now.
    HeldPorts(int count, int from, int to);
    ~HeldPorts();
    HeldPorts(const HeldPorts &) = delete;
    HeldPorts &operator=(const HeldPorts &) = delete;
    // The ports held, highest first; fewer than asked for when no more were free (or allowed).
    const std::vector<int> &ports() const { return ports_; }

  private:
    std::vector<int> fds_;
    std::vector<int> ports_;
};

}  // namespace qs::test
