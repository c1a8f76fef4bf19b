// What the connection uses, in the suite's security constants.
#include <ctime>

#include "core/error/last_error.h"
#include "core/secure/secure_channel.h"
#include "core/secure/security_library.h"

namespace qs {
namespace {

// Maps one provider algorithm identifier to the suite's constant.
struct AlgorithmRow {
    std::uint32_t algorithm;
    std::uint32_t constant;
};

// Several identifiers share a constant: every AES key size reports qsCipherAES, both 3DES variants
// qsCipherDES3; cipherStrength tells them apart.
constexpr AlgorithmRow kCiphers[] = {
    {CALG_DES, qsCipherDES},       {CALG_RC2, qsCipherRC2},         {CALG_3DES, qsCipherDES3},
    {CALG_3DES_112, qsCipherDES3}, {CALG_DESX, qsCipherDESX},       {CALG_SKIPJACK, qsCipherSkipjack},
    {CALG_RC5, qsCipherRC5},       {CALG_AES_128, qsCipherAES},     {CALG_AES_192, qsCipherAES},
    {CALG_AES_256, qsCipherAES},   {CALG_AES, qsCipherAES},         {CALG_RC4, qsCipherRC4},
};
// All SHA variants report qsHashSHA; hashStrength carries the size.
constexpr AlgorithmRow kHashes[] = {
    {CALG_MD5, qsHashMD5},     {CALG_SHA1, qsHashSHA},    {CALG_SHA_256, qsHashSHA},
    {CALG_SHA_384, qsHashSHA}, {CALG_SHA_512, qsHashSHA},
};
// Ephemeral exchanges are what current suites use; they count as their families.
constexpr AlgorithmRow kExchanges[] = {
    {CALG_RSA_SIGN, qsKeyExchangeRSA}, {CALG_RSA_KEYX, qsKeyExchangeRSA},   {CALG_DH_EPHEM, qsKeyExchangeDH},
    {CALG_KEA_KEYX, qsKeyExchangeKEA}, {CALG_ECDH, qsKeyExchangeECDH},      {CALG_ECDH_EPHEM, qsKeyExchangeECDH},
};

// Linear scan returning the first matching row; an identifier absent from the table gives
// `unknown`, so an unlisted cipher yields qsCipherUnknown.
template <std::size_t N>
std::uint32_t Map(const AlgorithmRow (&table)[N], std::uint32_t algorithm, std::uint32_t unknown)
{
    for (const AlgorithmRow &row : table) {
        if (row.algorithm == algorithm)
            return row.constant;
    }
    return unknown;
}

std::uint32_t ProtocolConstant(std::uint32_t protocol)
{
    // Whole values are compared, so only a single client protocol bit maps; anything else is
    // qsProtocolUnknown.
    switch (protocol) {
    case SP_PROT_PCT1_CLIENT:
        return qsProtocolPCT1;
    case SP_PROT_SSL2_CLIENT:
        return qsProtocolSSL2;
    case SP_PROT_SSL3_CLIENT:
        return qsProtocolSSL3;
    // Every TLS version is the TLS bit; the exact one is SecureChannel::ProtocolVersion.
    case SP_PROT_TLS1_CLIENT:
    case SP_PROT_TLS1_1_CLIENT:
    case SP_PROT_TLS1_2_CLIENT:
    case SP_PROT_TLS1_3_CLIENT:
        return qsProtocolTLS1;
    default:
        return qsProtocolUnknown;
    }
}

void SystemTimeFromFileTime(const FILETIME &time, SYSTEMTIME *out)
{
    // FILETIME counts 100 ns ticks since 1601 in two 32-bit halves.
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL, kTicksPerSecond = 10000000ULL;
    // Times before 1970 leave *out untouched. Example: kUnixEpoch + 25,000,000 ticks is 2 seconds
    // after 1970; the half second is dropped.
    if (ticks < kUnixEpoch)
        return;
    const auto seconds = static_cast<std::time_t>((ticks - kUnixEpoch) / kTicksPerSecond);
    struct tm fields {};
    if (gmtime_r(&seconds, &fields) != nullptr)
        SystemTimeFromTm(fields, 0, out);
}

std::string NameText(const CERT_NAME_BLOB &name)
{
    const SecurityLibrary &lib = Security();
    // The first call, with no buffer, returns the length including the terminator; the second
    // fills it, and the resize drops the terminator (a length of 0 gives an empty string).
    const DWORD size = lib.CertNameToStrA(X509_ASN_ENCODING, &name, CERT_X500_NAME_STR, nullptr, 0);
    std::string text(size, '\0');
    lib.CertNameToStrA(X509_ASN_ENCODING, &name, CERT_X500_NAME_STR, text.data(), size);
    text.resize(size > 0 ? size - 1 : 0);
    return text;
}

}  // namespace

bool SecureChannel::GetInfo(SecurityInfo *info)
{
    if (!StartSecurityInfo(info))
        return false;
    // Before the handshake completes, the record is returned as StartSecurityInfo left it.
    if (!established_)
        return true;
    const SecurityLibrary &lib = Security();
    SecPkgContext_ConnectionInfo connection{};
    if (SecFailed(lib.sspi.QueryContextAttributesA(&context_, SECPKG_ATTR_CONNECTION_INFO, &connection))) {
        SetErrorCode(qsErrorSecurityContext);
        return false;
    }
    info->protocol = ProtocolConstant(connection.dwProtocol);
    info->cipher = Map(kCiphers, connection.aiCipher, qsCipherUnknown);
    info->cipherStrength = connection.dwCipherStrength;
    info->hash = Map(kHashes, connection.aiHash, qsHashUnknown);
    info->hashStrength = connection.dwHashStrength;
    info->keyExchange = Map(kExchanges, connection.aiExch, qsKeyExchangeUnknown);
    info->certificateStatus = CertificateStatus();
    PCCERT_CONTEXT remote = nullptr;
    // Without a remote certificate, issuer, subject and validity stay as StartSecurityInfo set
    // them.
    if (!SecFailed(lib.sspi.QueryContextAttributesA(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &remote)) &&
        remote != nullptr) {
        // Kept in members so the pointers stored in info->issuer and info->subject outlive this
        // call, until the next GetInfo or the channel's destruction.
        issuer_ = NameText(remote->pCertInfo->Issuer);
        subject_ = NameText(remote->pCertInfo->Subject);
        SystemTimeFromFileTime(remote->pCertInfo->NotBefore, &info->validFrom);
        SystemTimeFromFileTime(remote->pCertInfo->NotAfter, &info->validTo);
        // The queried context is released once its fields are copied.
        lib.CertFreeCertificateContext(remote);
        info->issuer = issuer_.c_str();
        info->subject = subject_.c_str();
    }
    return true;
}

}  // namespace qs
