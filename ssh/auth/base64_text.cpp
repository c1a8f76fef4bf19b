/*
 * Base64 through OpenSSL's block functions, which only handle padded, whole groups of four
 * characters. Decoding pads the text with '=' to a multiple of four, counts the trailing pads and
 * cuts off the zero bytes OpenSSL writes for them. Encoding sizes the buffer for OpenSSL's output,
 * and the unpadded form strips the trailing '='.
 */
#include "ssh/auth/base64_text.h"

#include <openssl/evp.h>

namespace qs::ssh {

bool Base64Decode(std::string_view text, std::vector<std::uint8_t> &out, std::size_t cap)
{
    out.clear();
    std::string padded(text);
    while (padded.size() % 4 != 0)
        padded += '=';
    // The number of trailing '='. For "QQ" padded to "QQ==", the last other character is at 1, so
    // pads = 4 - 1 - 1 = 2.
    const std::size_t pads = padded.size() - padded.find_last_not_of('=') - 1;
    // Empty text is refused, as is more than two pads ("Q" becomes "Q===", 3 pads). The buffer may
    // hold up to two padding bytes past cap, so cap + 2 is allowed here and the exact limit is
    // checked at the end. EVP_DecodeBlock takes an int length.
    if (padded.empty() || pads > 2 || padded.size() / 4 * 3 > cap + 2 || padded.size() > INT32_MAX)
        return false;
    out.resize(padded.size() / 4 * 3);
    // EVP_DecodeBlock refuses characters outside the alphabet but counts the padding as zero bytes.
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(padded.data()),
                                  static_cast<int>(padded.size()));
    // A '=' before the trailing run is padding in the middle and is refused.
    if (n < 0 || static_cast<std::size_t>(n) < pads || padded.find('=') < padded.size() - pads) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(n) - pads);
    return out.size() <= cap;
}

std::string Base64Encode(ByteView bytes)
{
    // EVP_EncodeBlock writes 4 characters per 3 bytes plus a NUL: 32 bytes need 34 / 3 * 4 = 44
    // characters and 1 more.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    // n counts the characters without the NUL, so this drops it.
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string Base64EncodeUnpadded(ByteView bytes)
{
    std::string out = Base64Encode(bytes);
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    return out;
}

}  // namespace qs::ssh
