// A SCRIPTED hostile gopher server for the tests, not a real one: on 127.0.0.1, each connection reads
// one request line (kept for the test to look at) and then misbehaves as told. Plain POSIX sockets,
// kept out of the files that include the socket library's header.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace qs::test {

class ScriptedGopher {
  public:
    static constexpr std::size_t kLargeDocumentBytes = std::size_t{64} << 20;

    enum class Act {
        Send,             // sends the given octets and closes
        EndlessLine,      // sends "1" and then octets without a line end until the client goes
        EndlessDocument,  // sends text lines until the client goes
        SlowDocument,     // sends a text line every few milliseconds until the client goes
        LargeDocument,    // sends `documentBytes` of text lines (the last one cut short) and closes
        Stall,            // sends the given octets, then nothing, keeping the connection open
        Reset,            // sends the given octets, then resets the connection
    };

    explicit ScriptedGopher(Act act, std::string octets = {}, std::size_t documentBytes = kLargeDocumentBytes);
    ~ScriptedGopher();
    ScriptedGopher(const ScriptedGopher &) = delete;
    ScriptedGopher &operator=(const ScriptedGopher &) = delete;

    int port() const;
    // The request lines received so far, each with its line end, in order.
    std::string requests() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qs::test
