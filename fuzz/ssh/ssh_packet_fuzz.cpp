// The packet decoder on server data: lengths, padding, message types and (when the first byte is odd)
// zlib payloads, over as many packets as the input holds; with bits 1 and 2 of the first byte choosing
// plaintext packets or the framings that send the length apart (AES-GCM, ChaCha20-Poly1305 and
// encrypt-then-MAC, under fixed keys), whose length handling runs before any tag is checked.
#include <cstdlib>

#include "ssh/transport/packet_reader.h"

namespace {

using namespace qs::ssh;

void Protect(IncomingKeys &keys, int framing)
{
    static const std::uint8_t kKey[64] = {1, 2, 3}, kIv[16] = {4, 5, 6};
    const char *cipher = framing == 1 ? "aes128-gcm@openssh.com"
                         : framing == 2 ? "chacha20-poly1305@openssh.com"
                                        : "aes128-ctr";
    const SshCipher &desc = *FindCipher(cipher);
    if (IsAead(desc)) {
        keys.aead = CreateAead(desc, CipherDirection::Decrypt, kKey, kIv);
        return;
    }
    keys.cipher = CreateCipher(desc, CipherDirection::Decrypt);
    keys.mac = CreateMac(*FindMac(MacList::Normal, "hmac-sha2-256-etm@openssh.com"));
    if (!keys.cipher || !keys.cipher->SetKey(kKey) || !keys.cipher->SetIv(kIv) || !keys.mac ||
        !keys.mac->SetKey(kKey))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    PacketReader reader;
    IncomingKeys keys;
    if (data[0] & 1)
        keys.decompressor = CreateDecompressor(*FindCompression("zlib"));
    if (const int framing = (data[0] >> 1) & 3)
        Protect(keys, framing);
    reader.Install(std::move(keys));
    ByteView rest(data + 1, size - 1);
    std::vector<std::uint8_t> payload;
    for (;;) {
        std::size_t consumed = 0;
        const PacketReader::Status status = reader.Feed(rest, consumed, payload);
        if (consumed > rest.size())
            std::abort();
        rest = rest.subspan(consumed);
        if (status != PacketReader::Status::Packet)
            break;
        if (payload.empty() || payload.size() > kMaxInflatedPayload)
            std::abort();
    }
    return 0;
}
