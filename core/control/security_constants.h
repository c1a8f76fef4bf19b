// The security constants a secure control publishes (protocols, ciphers, hashes, key exchanges,
// certificate states), with the control's own default protocol set.
#pragma once
#include <cstdint>

#include "core/security/security_records.h"
#include "platform/automation/typeinfo.h"

namespace qs::control {

// Each control instantiates this array with its own protocol set, and that set becomes the value
// of qsProtocolDefault. Every other row keeps the value that security_records.h gives its
// constant, so controls differ only in that one row. The rows are grouped as protocols, ciphers,
// hashes, key exchanges and certificate states, and the first four groups each end in an Unknown
// row. The set is stored as LONG, so 0x80000000 would be published as -2147483648. Because this is
// an inline variable, each template argument yields one array shared across translation units.
template <std::uint32_t DefaultProtocols>
inline constexpr automation::EnumConstant kSecurityValues[] = {
    {"qsProtocolNone", qsProtocolNone},
    {"qsProtocolSSL2", qsProtocolSSL2},
    {"qsProtocolSSL3", qsProtocolSSL3},
    {"qsProtocolPCT1", qsProtocolPCT1},
    {"qsProtocolTLS1", qsProtocolTLS1},
    {"qsProtocolSSH1", qsProtocolSSH1},
    {"qsProtocolSSH2", qsProtocolSSH2},
    {"qsProtocolSSL", qsProtocolSSL},
    {"qsProtocolPCT", qsProtocolPCT},
    {"qsProtocolTLS", qsProtocolTLS},
    {"qsProtocolSSH", qsProtocolSSH},
    {"qsProtocolDefault", static_cast<LONG>(DefaultProtocols)},
    {"qsProtocolUnknown", qsProtocolUnknown},
    {"qsCipherNone", qsCipherNone},
    {"qsCipherRC2", qsCipherRC2},
    {"qsCipherRC4", qsCipherRC4},
    {"qsCipherRC5", qsCipherRC5},
    {"qsCipherDES", qsCipherDES},
    {"qsCipherDES3", qsCipherDES3},
    {"qsCipherDESX", qsCipherDESX},
    {"qsCipherAES", qsCipherAES},
    {"qsCipherSkipjack", qsCipherSkipjack},
    {"qsCipherBlowfish", qsCipherBlowfish},
    {"qsCipherChaCha20", qsCipherChaCha20},
    {"qsCipherUnknown", qsCipherUnknown},
    {"qsHashNone", qsHashNone},
    {"qsHashMD5", qsHashMD5},
    {"qsHashSHA", qsHashSHA},
    {"qsHashSHA256", qsHashSHA256},
    {"qsHashSHA512", qsHashSHA512},
    {"qsHashAEAD", qsHashAEAD},
    {"qsHashUnknown", qsHashUnknown},
    {"qsKeyExchangeNone", qsKeyExchangeNone},
    {"qsKeyExchangeRSA", qsKeyExchangeRSA},
    {"qsKeyExchangeKEA", qsKeyExchangeKEA},
    {"qsKeyExchangeDH", qsKeyExchangeDH},
    {"qsKeyExchangeECDH", qsKeyExchangeECDH},
    {"qsKeyExchangeUnknown", qsKeyExchangeUnknown},
    {"qsCertificateNone", qsCertificateNone},
    {"qsCertificateValid", qsCertificateValid},
    {"qsCertificateNoMatch", qsCertificateNoMatch},
    {"qsCertificateExpired", qsCertificateExpired},
    {"qsCertificateRevoked", qsCertificateRevoked},
    {"qsCertificateUntrusted", qsCertificateUntrusted},
    {"qsCertificateInvalid", qsCertificateInvalid},
};

}  // namespace qs::control
