// The server's public-key message: parsed, and when it parses the session id and the doubly encrypted
// session key are made from it, as the client does next.
#include <array>
#include <vector>

#include "ssh/ssh1/public_key_v1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace qs::ssh::v1;
    PublicKeyMessage message;
    if (!ParsePublicKey(qs::ssh::ByteView(data, size), message))
        return 0;
    std::array<std::uint8_t, kSessionIdBytes> id{};
    const std::array<std::uint8_t, 32> key{7, 7, 7};
    std::vector<std::uint8_t> encrypted;
    if (SessionId(message, id))
        (void)EncryptSessionKey(message, id, key, encrypted);
    (void)HostKeyBlob(message.hostKey);
    return 0;
}
