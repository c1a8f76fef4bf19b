// The scripted SSH-1 server (qs_ssh1d) started by a test on a free loopback port with its own options,
// and a relay in front of a server that flips one byte of the server's first encrypted packet.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace qs::ssh::v1::test {

inline constexpr const char *kUser = "ssh1user";
inline constexpr const char *kPassword = "ssh1-secret";

// A connected socket to 127.0.0.1:port, or -1.
int ConnectLoopback(int port);

class Ssh1Server {
  public:
    explicit Ssh1Server(std::vector<std::string> extraArgs = {});
    ~Ssh1Server();
    Ssh1Server(const Ssh1Server &) = delete;
    Ssh1Server &operator=(const Ssh1Server &) = delete;
    int port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// The known_hosts line Debian's SSH-1 client records for the server on `port` ("[127.0.0.1]:PORT bits
// exponent modulus"); empty when that client is not installed or recorded nothing.
std::string Ssh1ClientKnownHostsLine(int port);

class FlippingRelay {
  public:
    // Flips a bit of the byte `offset` bytes into the body of the server's second packet (the first one
    // encrypted).
    FlippingRelay(int serverPort, std::size_t offset);
    ~FlippingRelay();
    int port() const;
    bool flipped() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qs::ssh::v1::test
