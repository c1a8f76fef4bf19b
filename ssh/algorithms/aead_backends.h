// The two kinds of authenticated cipher behind CreateAead (internal to the algorithm suite).
#pragma once
#include <memory>

#include "ssh/algorithms/aead.h"

namespace qs::ssh {

std::unique_ptr<AeadContext> CreateGcmCipher(const SshCipher &cipher, CipherDirection direction, ByteView key,
                                             ByteView iv);
std::unique_ptr<AeadContext> CreateChaChaPolyCipher(const SshCipher &cipher, ByteView key);

}  // namespace qs::ssh
