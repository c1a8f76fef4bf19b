// Server bytes into the SSH-1 packet reader: the first byte picks no cipher or one of the three (fixed
// key), the second the size of the pieces the rest is fed in. Without a cipher the packets also go
// through the client's login machine.
#include <algorithm>
#include <cstdlib>

#include "ssh/ssh1/client_v1.h"
#include "ssh/ssh1/packet_v1.h"

namespace {

using namespace qs::ssh;
using namespace qs::ssh::v1;

class Discard final : public ClientEvents {
  public:
    void Output(ByteView, bool) override {}
};

constexpr CipherType kTypes[] = {CipherType::Des, CipherType::TripleDes, CipherType::Blowfish};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const unsigned choice = data[0] % 4;
    const std::size_t piece = std::size_t{data[1]} + 1;
    ByteView in(data + 2, size - 2);
    if (choice == 0) {
        Discard sink;
        ClientOptions options;
        options.user = "fuzz";
        options.password = "pw";
        Client client(options, sink);
        while (!in.empty() && client.Feed(in.first(std::min(piece, in.size()))))
            in = in.subspan(std::min(piece, in.size()));
        return 0;
    }
    static const std::uint8_t kKey[kSessionKeyBytes] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    PacketReader reader;
    auto cipher = CreateCipher(kTypes[choice - 1], false, kKey);
    if (!cipher)
        std::abort();
    reader.SetCipher(std::move(cipher));
    while (!in.empty()) {
        std::size_t consumed = 0;
        const ByteView chunk = in.first(std::min(piece, in.size()));
        const auto status = reader.Feed(chunk, consumed);
        if (status == PacketReader::Status::Failed)
            break;
        if (consumed > chunk.size() || reader.Payload().size() > kMaxPayload)
            std::abort();
        in = in.subspan(consumed);
    }
    return 0;
}
