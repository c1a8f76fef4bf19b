#include "ssh/agent/agent_request.h"

#include "ssh/agent/agent_messages.h"
#include "ssh/wire/wire_writer.h"

namespace qs::ssh {
namespace {

constexpr std::size_t kLengthBytes = 4;

struct SignFlagRow {
    std::string_view algorithm;
    std::uint32_t flags;
};
// The key type stays "ssh-rsa" in the blob; only these flags tell the agent which hash to use.
constexpr SignFlagRow kSignFlags[] = {
    {"rsa-sha2-256", kAgentRsaSha2_256},
    {"rsa-sha2-512", kAgentRsaSha2_512},
};

// Puts the message's length in front once it is written.
void Frame(std::vector<std::uint8_t> &message)
{
    const auto length = static_cast<std::uint32_t>(message.size() - kLengthBytes);
    for (std::size_t i = 0; i < kLengthBytes; ++i)
        message[i] = static_cast<std::uint8_t>(length >> (8 * (kLengthBytes - 1 - i)));
}

}  // namespace

std::vector<std::uint8_t> AgentIdentitiesRequest()
{
    std::vector<std::uint8_t> out(kLengthBytes);
    out.push_back(kAgentRequestIdentities);
    Frame(out);
    return out;
}

std::uint32_t AgentSignFlags(std::string_view algorithm)
{
    for (const SignFlagRow &row : kSignFlags)
        if (row.algorithm == algorithm)
            return row.flags;
    return 0;
}

ErrorCode AgentSignRequest(ByteView keyBlob, std::string_view algorithm, ByteView data, std::vector<std::uint8_t> &out)
{
    out.assign(kLengthBytes, 0);
    WireWriter w(out, kLengthBytes + kMaxAgentMessage);
    w.U8(kAgentSignRequest);
    w.String(keyBlob);
    w.String(data);
    w.U32(AgentSignFlags(algorithm));
    if (!w.Ok()) {
        out.clear();
        return MakeErrorCode(qsErrorInvalidSize);
    }
    Frame(out);
    return 0;
}

}  // namespace qs::ssh
