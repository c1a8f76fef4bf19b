// A TCP relay on 127.0.0.1 between one client and an SSH server that tampers with the server's stream
// around its first NEWKEYS: it flips one bit of the server's first encrypted packet (the byte `offset`
// bytes after the plaintext NEWKEYS), or it slips an unencrypted IGNORE in right before that NEWKEYS (an
// insertion that shifts the client's sequence numbers, as in the prefix-truncation attack). Plain POSIX
// sockets, kept out of the files that include the socket library's header.
#pragma once
#include <cstddef>
#include <memory>

namespace qs::test {

class CorruptingRelay {
  public:
    struct InjectIgnore {};

    CorruptingRelay(int serverPort, std::size_t offset);
    CorruptingRelay(int serverPort, InjectIgnore);
    ~CorruptingRelay();
    int port() const;
    // True once the bit was flipped or the IGNORE sent.
    bool tampered() const;

  private:
    struct State;
    CorruptingRelay(int serverPort, std::size_t offset, bool inject);
    std::unique_ptr<State> state_;
};

}  // namespace qs::test
