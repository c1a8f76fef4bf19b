// An agent's replies: the framing, fed byte by byte as they arrive and capped at kMaxAgentMessage, and
// the two answers the client asks for. No I/O here; the socket adapter feeds it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error_codes.h"
#include "ssh/wire/wire_reader.h"

namespace qs::ssh {

class AgentReplyReader {
  public:
    enum class State { NeedMore, Complete, Failed };

    // Takes the next bytes from the agent. One request is outstanding at a time, so bytes past the end
    // of the reply fail it (qsErrorInvalidServerResponse), as does an empty message; a length above
    // kMaxAgentMessage fails with qsErrorOutOfBuffers before anything of the body is kept.
    State Feed(ByteView bytes);
    State Current() const { return state_; }
    ErrorCode Error() const { return error_; }
    // The message, its type byte first, once Complete.
    ByteView Message() const { return body_; }

  private:
    State Fail(ErrorCode error);

    std::array<std::uint8_t, 4> header_{};
    std::size_t headerBytes_ = 0;
    std::size_t length_ = 0;
    std::vector<std::uint8_t> body_;
    State state_ = State::NeedMore;
    ErrorCode error_ = 0;
};

struct AgentIdentity {
    std::vector<std::uint8_t> blob;  // the public-key blob, as the user-auth request carries it
    std::string type;                // the blob's leading name: "ssh-ed25519", "ssh-rsa", ...
    std::string comment;
};

// The answer to the identities request. An agent's FAILURE is qsErrorAccessDenied, another message
// type qsErrorUnexpectedServerResponse, a short field, a count past the records present or trailing
// bytes qsErrorInvalidServerResponse.
ErrorCode ParseIdentitiesAnswer(ByteView message, std::vector<AgentIdentity> &identities);
// The answer to a sign request for `algorithm`: the signature blob, whose algorithm name must be the
// one asked for (an agent that ignored the rsa-sha2 flags answers "ssh-rsa"). Errors as above.
ErrorCode ParseSignResponse(ByteView message, std::string_view algorithm, std::vector<std::uint8_t> &signature);

}  // namespace qs::ssh
