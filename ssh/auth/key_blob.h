// The SSH public-key blob (RFC 4253 section 6.6, RFC 5656, RFC 8709) of an OpenSSL key, and the curve
// names both sides use.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using EVP_PKEY = struct evp_pkey_st;

namespace qs::ssh {

struct SshCurve {
    std::string_view sshName;    // "nistp256"
    std::string_view groupName;  // "P-256", which OpenSSL takes
    std::string_view shortName;  // "prime256v1", which OpenSSL reports
    std::string_view digest;     // what signatures hash with
};
const SshCurve *FindCurveBySsh(std::string_view sshName);
// By either of OpenSSL's names.
const SshCurve *FindCurveByGroup(std::string_view groupName);

// The key's wire type and blob; false for a key type SSH has no name for here.
bool PublicKeyBlob(EVP_PKEY *key, std::string &type, std::vector<std::uint8_t> &blob);

}  // namespace qs::ssh
