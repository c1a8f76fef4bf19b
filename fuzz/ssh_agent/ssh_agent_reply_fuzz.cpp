// An agent's reply stream: the input's first byte picks the size of the pieces it arrives in and which
// answer it is read as. Fed in pieces it must end as it does fed whole, and an answer that parses
// holds only what its message can.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "ssh/agent/agent_messages.h"
#include "ssh/agent/agent_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace qs::ssh;
    if (size == 0)
        return 0;
    static constexpr std::string_view kAlgorithms[] = {"ssh-ed25519", "rsa-sha2-256", "rsa-sha2-512"};
    const std::size_t piece = (data[0] & 0x0F) + 1;
    const ByteView stream(data + 1, size - 1);
    AgentReplyReader whole, pieces;
    whole.Feed(stream);
    for (std::size_t at = 0; at < stream.size(); at += piece)
        pieces.Feed(stream.subspan(at, std::min(piece, stream.size() - at)));
    if (whole.Current() != pieces.Current() || whole.Error() != pieces.Error() ||
        !std::ranges::equal(whole.Message(), pieces.Message()))
        std::abort();
    if (whole.Current() != AgentReplyReader::State::Complete)
        return 0;
    const ByteView message = whole.Message();
    if (message.empty() || message.size() > kMaxAgentMessage)
        std::abort();
    if (data[0] & 0x10) {
        std::vector<AgentIdentity> identities;
        if (ParseIdentitiesAnswer(message, identities) == 0)
            for (const AgentIdentity &identity : identities)
                if (identity.type.empty() || identity.blob.size() > message.size())
                    std::abort();
    } else {
        std::vector<std::uint8_t> signature;
        if (ParseSignResponse(message, kAlgorithms[(data[0] >> 5) % 3], signature) == 0 &&
            (signature.empty() || signature.size() > message.size()))
            std::abort();
    }
    return 0;
}
