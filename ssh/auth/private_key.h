// A user's private key, read from an OpenSSH "openssh-key-v1" file (ed25519, ecdsa-sha2-nistp256/384/521,
// rsa; unencrypted or protected with aes256-ctr/aes256-cbc and the bcrypt KDF) or from a PEM file OpenSSL
// decodes (traditional or PKCS#8, encrypted or not), and the public-key signatures made with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error_codes.h"
#include "ssh/wire/wire_reader.h"

using EVP_PKEY = struct evp_pkey_st;

namespace qs::ssh {

// Key files are small; anything bigger is refused before it is parsed.
inline constexpr std::size_t kMaxPrivateKeyFile = 64 * 1024;

class PrivateKey {
  public:
    // Takes ownership of `key`.
    PrivateKey(EVP_PKEY *key, std::string type, std::vector<std::uint8_t> publicBlob);
    ~PrivateKey();
    PrivateKey(const PrivateKey &) = delete;
    PrivateKey &operator=(const PrivateKey &) = delete;

    // The key's wire type: "ssh-ed25519", "ecdsa-sha2-nistp256" (384, 521) or "ssh-rsa".
    const std::string &Type() const { return type_; }
    ByteView PublicBlob() const { return publicBlob_; }
    // The signature algorithm to use: the type itself, or for RSA rsa-sha2-512 or rsa-sha2-256 as
    // `serverAlgorithms` (the server's server-sig-algs list; empty when it sent none) allows, preferring
    // rsa-sha2-512, and rsa-sha2-256 without a list (servers too old for it refuse the key).
    std::string_view SignatureAlgorithm(std::string_view serverAlgorithms) const;
    // The signature blob (RFC 4253 section 6.6) over `data`; false when signing failed.
    [[nodiscard]] bool Sign(std::string_view algorithm, ByteView data, std::vector<std::uint8_t> &signature) const;

  private:
    EVP_PKEY *key_;
    std::string type_;
    std::vector<std::uint8_t> publicBlob_;
};

// Parses a key file's text. Null with `error`: qsErrorPrivateKeyPassphrase when the key is encrypted and
// `passphrase` is empty or wrong, qsErrorInvalidPrivateKey for anything malformed or unsupported.
std::unique_ptr<PrivateKey> ParsePrivateKey(std::string_view text, std::string_view passphrase, ErrorCode &error);
// Reads and parses a key file (ReadBoundedFile's errors, then ParsePrivateKey's).
std::unique_ptr<PrivateKey> LoadPrivateKey(const std::string &path, std::string_view passphrase, ErrorCode &error);

}  // namespace qs::ssh
