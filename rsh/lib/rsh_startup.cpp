/*
 * Checks the client's start-up fields, frames them into the request octets and reads the server's
 * verdict without doing any I/O. CheckField picks a rule by field kind, and TerminalField builds
 * rlogin's last field for StartupRequest. StartupReply is a small state machine: Feed advances it
 * octet by octet, End settles it when the stream closes, and Wanted bounds each read so nothing
 * past the verdict is consumed.
 */
#include "rsh/lib/rsh_startup.h"

namespace qs::rsh {

ErrorCode CheckField(FieldKind kind, std::string_view text)
{
    struct Rule {
        std::size_t room;
        std::uint32_t error;
        bool lineEndsAllowed;
    };
    // Indexed by FieldKind's enumerator order, so the rows must follow the enum. The terminal room
    // is 5119 - 5 = 5114, which leaves space for the "/9600" that TerminalField appends.
    static constexpr Rule kRules[] = {
        {kMaxUserText, qsErrorInvalidUserName, false},
        {kMaxPasswordText, qsErrorInvalidPassword, true},
        {kMaxCommandText, qsErrorInvalidCommand, false},
        {kMaxCommandText - (sizeof kTerminalSpeed - 1), qsErrorInvalidEmulationType, false},
    };
    const Rule &rule = kRules[static_cast<int>(kind)];
    const bool bad = text.size() > rule.room || text.find('\0') != std::string_view::npos ||
                     (!rule.lineEndsAllowed && text.find_first_of("\r\n") != std::string_view::npos);
    return bad ? MakeErrorCode(rule.error) : 0;
}

std::string TerminalField(std::string_view terminal)
{
    std::string field(terminal.empty() ? std::string_view(kDefaultTerminal) : terminal);
    return field + kTerminalSpeed;
}

std::string StartupRequest(std::string_view errorPort, std::string_view first, std::string_view second,
                           std::string_view last)
{
    std::string request;
    request.reserve(errorPort.size() + first.size() + second.size() + last.size() + 4);
    // The first three fields always end in a zero octet, even when empty: ("", "u", "p", "ls")
    // gives "\0u\0p\0ls\0".
    for (std::string_view field : {errorPort, first, second}) {
        request += field;
        request += '\0';
    }
    if (!last.empty()) {
        request += last;
        request += '\0';
    }
    return request;
}

std::size_t StartupReply::Feed(std::span<const std::uint8_t> bytes)
{
    std::size_t used = 0;
    while (used < bytes.size() && !Done()) {
        const std::uint8_t byte = bytes[used++];
        // The first octet alone decides between accepting and refusing.
        if (state_ == State::kStatus) {
            state_ = byte == 0 ? State::kAccepted : State::kRefusing;
        } else if (byte == '\n') {
            state_ = State::kRefused;
        } else {
            message_ += static_cast<char>(byte);
            // At 127 octets the refusal counts as complete without waiting for a line feed.
            if (message_.size() == kMaxRefusalText)
                state_ = State::kRefused;
        }
    }
    return used;
}

void StartupReply::End()
{
    if (state_ == State::kStatus)
        state_ = State::kClosed;
    else if (state_ == State::kRefusing)
        state_ = State::kRefused;
}

std::size_t StartupReply::Wanted() const
{
    switch (state_) {
    case State::kStatus:
        return 1;
    case State::kRefusing:
        // What is left of the refusal's room, so a reader asking for this many octets never passes
        // the cap.
        return kMaxRefusalText - message_.size();
    default:
        return 0;
    }
}

}  // namespace qs::rsh
