// The two requests the client sends, framed (uint32 length, then the message) and ready to write.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error/error_codes.h"
#include "ssh/wire/wire_reader.h"

namespace qs::ssh {

std::vector<std::uint8_t> AgentIdentitiesRequest();
// The flags a signature algorithm needs: the rsa-sha2 names ask for their hash, every other name none.
std::uint32_t AgentSignFlags(std::string_view algorithm);
// A sign request for `keyBlob` over `data`; qsErrorInvalidSize when it would pass kMaxAgentMessage.
ErrorCode AgentSignRequest(ByteView keyBlob, std::string_view algorithm, ByteView data, std::vector<std::uint8_t> &out);

}  // namespace qs::ssh
