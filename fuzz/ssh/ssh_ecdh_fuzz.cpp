// The server's ECDH public value (Q_S of a key-exchange reply). Input: one byte choosing the curve, the value
// in the rest; a fresh key of that curve computes the secret from it.
#include <cstdint>
#include <cstdlib>

#include "ssh/algorithms/ecdh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace qs::ssh;
    if (size == 0)
        return 0;
    static const char *const kCurves[] = {"X25519", "P-256", "P-384", "P-521"};
    auto key = EcdhKey::Create(kCurves[data[0] % 4]);
    if (!key)
        std::abort();
    SecureBytes k;
    if (key->ComputeSecret(ByteView(data + 1, size - 1), k) && k.size() == 0)
        std::abort();
    return 0;
}
