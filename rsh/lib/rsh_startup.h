// The start-up exchange of rexec, rsh and rlogin without I/O: checking and framing what the client
// sends, and reading the server's one-octet verdict with its optional message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/error/error_codes.h"

namespace qs::rsh {

// The room of each field: a longer one is refused, never cut (a cut command would run something else).
inline constexpr std::size_t kMaxHostText = 127;
inline constexpr std::size_t kMaxUserText = 127;
inline constexpr std::size_t kMaxPasswordText = 127;
inline constexpr std::size_t kMaxCommandText = 5119;
// rlogin's last field is the terminal type, a slash and the line speed.
inline constexpr char kTerminalSpeed[] = "/9600";
inline constexpr char kDefaultTerminal[] = "unknown";
// What a refusing server may say after its status octet; the rest is not read.
inline constexpr std::size_t kMaxRefusalText = 127;

enum class FieldKind { kUser, kPassword, kCommand, kTerminal };

// 0 when `text` may go into a field of this kind, else the error to report: too long, or holding a
// zero octet (it would end the field early) or, outside passwords, a line end (it would start another
// command or line on the server).
ErrorCode CheckField(FieldKind kind, std::string_view text);

// rlogin's last field for `terminal` (empty: "unknown").
std::string TerminalField(std::string_view terminal);

// The octets the client sends: the error channel's port ("" when none is asked for), the two user
// fields and the last field (left out when empty), each ended by a zero octet.
std::string StartupRequest(std::string_view errorPort, std::string_view first, std::string_view second,
                           std::string_view last);

// The server's answer, fed as it arrives. A zero status octet accepts (nothing after it is taken: it
// is the stream's first data); any other starts a refusal, whose text runs to a line feed, to
// kMaxRefusalText octets or to the end of the stream.
class StartupReply {
  public:
    enum class State { kStatus, kRefusing, kAccepted, kRefused, kClosed };

    // How many of `bytes` were taken (never past the verdict).
    std::size_t Feed(std::span<const std::uint8_t> bytes);
    // The stream ended: kClosed before the status octet, kRefused after a refusing one.
    void End();
    // How many octets the reply may still take (so a reader never reads past it).
    std::size_t Wanted() const;
    State state() const { return state_; }
    bool Done() const { return state_ == State::kAccepted || state_ == State::kRefused || state_ == State::kClosed; }
    const std::string &Message() const { return message_; }

  private:
    State state_ = State::kStatus;
    std::string message_;
};

}  // namespace qs::rsh
