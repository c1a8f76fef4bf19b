// A SCRIPTED news server for the tests, not a real one: on 127.0.0.1, one connection at a time, plain,
// TLS from the first byte or after STARTTLS, it sends the greeting and answers each command line with what the script
// returns for it. Plain POSIX sockets and OpenSSL, kept out of the files that include the socket
// library's header.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace qs::test {

class ScriptedNews {
  public:
    // Returns the octets to send for one command line (without its line end). kCut sends nothing more
    // and drops the connection without a TLS close_notify; a reply that ends with kCut sends what
    // comes before it first.
    using Script = std::function<std::string(const std::string &line)>;
    static constexpr const char *kCut = "\x01CUT";
    // A reply that ends with kStartTls sends what comes before it and then starts TLS (STARTTLS).
    static constexpr const char *kStartTls = "\x01TLS";

    // `certificate` and `key` empty: plain. Given: TLS from the first byte, or with `startTls` only after
    // a reply that ends with kStartTls.
    ScriptedNews(std::string greeting, Script script, std::string certificate = {}, std::string key = {},
                 bool startTls = false);
    ~ScriptedNews();
    ScriptedNews(const ScriptedNews &) = delete;
    ScriptedNews &operator=(const ScriptedNews &) = delete;

    int port() const;
    // Every line received so far, each ended with "\n".
    std::string received() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qs::test
