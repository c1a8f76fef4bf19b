// Test counterparts of the TLS tests on plain POSIX (kept out of the files that include the socket
// library's header): the certificates, TLS servers run as child processes on free loopback ports, and
// a relay that cuts and joins the byte stream at random.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace qs::test {

// A fresh folder of test certificates (tests/secure/make-certs.sh); empty when making them failed.
std::string MakeCertificates();

// A server process (`argv`, with "{port}" replaced by an unused port) that listens on 127.0.0.1; stopped by
// its PID when this goes away. ready() is false when it never took a connection.
class ServerProcess {
  public:
    // `typed`: its standard input is a pipe that Type writes to (else it reads nothing).
    ServerProcess(std::vector<std::string> argv, const std::string &logFile, bool typed = false);
    ~ServerProcess();
    bool Type(const std::string &text);
    bool ready() const { return ready_; }
    int port() const { return port_; }

  private:
    int pid_ = -1;
    int input_ = -1;
    int port_ = 0;
    bool ready_ = false;
};

// Relays one connection to 127.0.0.1:serverPort both ways, reading and writing pieces of random size
// (1 byte to 64 KiB), so records reach the other side split and merged in every way.
class SplittingRelay {
  public:
    SplittingRelay(int serverPort, unsigned seed);
    ~SplittingRelay();
    int port() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// A line server that upgrades to TLS: it greets with "200 ready", answers "STARTTLS" with "382 go
// ahead" and, in the same segment, a forged "999 injected" line; then it runs TLS with `certificate`,
// sends "hello after tls" and records the first line it receives over TLS.
class StartTlsServer {
  public:
    StartTlsServer(const std::string &certificate, const std::string &key);
    ~StartTlsServer();
    int port() const;
    // The line received over TLS (complete once the client's connection ended or it sent it).
    std::string received();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The command's standard output and error.
std::string CommandOutput(const std::string &command);
// The peak resident set of this process so far, in KiB.
long PeakResidentKiB();

}  // namespace qs::test
