// A SCRIPTED hostile IMAP server for the tests, not a real one: on 127.0.0.1 it sends the greeting, then
// reads lines and answers each with what the test's handler returns; given a certificate it can go over
// to TLS in the middle of a connection. Plain POSIX sockets and OpenSSL, kept out of the files that
// include the socket library's header.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qs::test {

class ScriptedImap {
  public:
    // Handler results that are acts, not octets.
    static constexpr const char *kClose = "<close>";  // closes the connection
    static constexpr const char *kStall = "<stall>";  // answers nothing more, keeping the connection open
    // At the end of an answer: what comes before it goes out in plaintext, then the server takes a TLS
    // handshake and speaks TLS from there on (needs the certificate).
    static constexpr const char *kStartTls = "<starttls>";
    // At the end of an answer: what comes before it goes out, then after a short pause the server resets the
    // connection (an RST, not a goodbye) while the client is idle.
    static constexpr const char *kReset = "<reset>";

    // Gets each received line without its line end; returns the octets to send (empty: nothing).
    using Handler = std::function<std::string(const std::string &line)>;

    // With `clientAuthority` (a PEM file) the TLS handshake insists on a client certificate it issued.
    ScriptedImap(std::string greeting, Handler handler, const std::string &certificate = {},
                 const std::string &key = {}, const std::string &clientAuthority = {});
    ~ScriptedImap();
    ScriptedImap(const ScriptedImap &) = delete;
    ScriptedImap &operator=(const ScriptedImap &) = delete;

    int port() const;
    // Every line received so far, in order.
    std::vector<std::string> lines() const;
    // The subject of the client certificate of the last TLS handshake ("" without one).
    std::string clientSubject() const;

    // The tag of a command line ("A0002 LOGIN ..." gives "A0002").
    static std::string Tag(const std::string &line) { return line.substr(0, line.find(' ')); }
    // The command word, upper case.
    static std::string Word(const std::string &line);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qs::test
