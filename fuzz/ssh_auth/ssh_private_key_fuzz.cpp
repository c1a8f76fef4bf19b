// Private-key files: the text between armour lines (openssh-key-v1, or PEM through OpenSSL), whatever its
// base64, lengths, key fields, check words and padding. A key that parses has a public blob naming its
// type and signs. Encrypted files stop at the missing passphrase, before the deliberately slow KDF; what
// follows decryption is the same parser the plain files reach.
#include <cstdlib>
#include <string_view>

#include "ssh/auth/fingerprint.h"
#include "ssh/auth/private_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace qs::ssh;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    qs::ErrorCode error = 0;
    const std::unique_ptr<PrivateKey> key = ParsePrivateKey(text, "", error);
    if (!key) {
        if (error == 0)
            std::abort();
        return 0;
    }
    if (PublicKeyType(key->PublicBlob()) != key->Type())
        std::abort();
    std::vector<std::uint8_t> signature;
    if (!key->Sign(key->SignatureAlgorithm({}), key->PublicBlob(), signature))
        std::abort();
    return 0;
}
