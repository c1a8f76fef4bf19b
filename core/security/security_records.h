// What a protected connection asks for and what it obtained, in the terms every secure control shares:
// the protocol, cipher, hash, key-exchange and certificate constants, the options record a control hands
// to its library's connect operation and the information record the library fills for it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/base/clock.h"

namespace qs {

enum SecurityProtocol : std::uint32_t {
    qsProtocolNone = 0,
    qsProtocolSSL2 = 1,
    qsProtocolSSL3 = 2,
    qsProtocolPCT1 = 4,
    qsProtocolTLS1 = 8,
    qsProtocolSSH1 = 16,
    qsProtocolSSH2 = 32,
    // Combinations and aliases of the bits above, not protocols of their own.
    qsProtocolSSL = qsProtocolSSL2 | qsProtocolSSL3,
    qsProtocolPCT = qsProtocolPCT1,
    qsProtocolTLS = qsProtocolTLS1,
    qsProtocolSSH = qsProtocolSSH1 | qsProtocolSSH2,
    qsProtocolUnknown = 4096,
};
// What "default" means differs: the news and mail libraries take SSL3 and TLS1, the secure shell both SSH versions.
inline constexpr std::uint32_t kProtocolDefaultTls = qsProtocolSSL3 | qsProtocolTLS1;  // 10
inline constexpr std::uint32_t kProtocolDefaultSsh = qsProtocolSSH;                    // 48

enum SecurityCipher : std::uint32_t {
    qsCipherNone = 0,
    qsCipherRC2 = 1,
    qsCipherRC4 = 2,
    qsCipherRC5 = 4,
    qsCipherDES = 8,
    qsCipherDES3 = 16,
    qsCipherDESX = 32,
    qsCipherAES = 64,
    qsCipherSkipjack = 128,
    qsCipherBlowfish = 256,
    qsCipherChaCha20 = 512,
    qsCipherUnknown = 4096,
};

enum SecurityHash : std::uint32_t {
    qsHashNone = 0,
    qsHashMD5 = 1,
    qsHashSHA = 2,
    qsHashSHA256 = 4,
    qsHashSHA512 = 8,
    qsHashAEAD = 16,  // no separate MAC: the authenticated cipher's tag (GCM, Poly1305)
    qsHashUnknown = 4096,
};

enum SecurityKeyExchange : std::uint32_t {
    qsKeyExchangeNone = 0,
    qsKeyExchangeRSA = 1,
    qsKeyExchangeKEA = 2,
    qsKeyExchangeDH = 4,
    qsKeyExchangeECDH = 8,
    qsKeyExchangeUnknown = 4096,
};

enum SecurityCertificate : std::uint32_t {
    qsCertificateNone = 0,
    qsCertificateValid = 1,
    qsCertificateNoMatch = 2,
    qsCertificateExpired = 3,
    qsCertificateRevoked = 4,
    qsCertificateUntrusted = 5,
    qsCertificateInvalid = 6,
};

// Where a client certificate is looked up (SecurityOptions::storeFlags; 0 means the current user's).
inline constexpr std::uint32_t kStoreCurrentUser = 1;
inline constexpr std::uint32_t kStoreLocalMachine = 2;
inline constexpr std::uint32_t kStorePfxFile = 4;

// Layout on our 64-bit build (the 32-bit platform record is 44 bytes, with 4-byte pointers):
//   offset  0  size             32-bit: must equal sizeof(SecurityOptions) (64) where a library checks it
//   offset  4  protocols        32-bit: qsProtocol bits to enable; 0 is the library's default
//   offset  8  storeFlags       32-bit: kStore* bits; 0 is kStoreCurrentUser
//   offset 12  reserved         32-bit, 0
//   offset 16  serverName       text pointer, reserved: the host given to connect is always the name used
//   offset 24  reservedText     text pointer, copied and not used
//   offset 32  pfxPassword      text pointer
//   offset 40  storeName        text pointer: system store name ("MY" when empty) or PFX file path
//   offset 48  certificateName  text pointer: the client certificate (the secure shell: its private key)
//   offset 56  two reserved 32-bit words, 0
// Texts are UTF-8 and may be null, which reads as empty.
struct SecurityOptions {
    std::uint32_t size;
    std::uint32_t protocols;
    std::uint32_t storeFlags;
    std::uint32_t reserved;
    const char *serverName;
    const char *reservedText;
    const char *pfxPassword;
    const char *storeName;
    const char *certificateName;
    std::uint32_t reserved2[2];
};
static_assert(sizeof(SecurityOptions) == 64 && offsetof(SecurityOptions, certificateName) == 48);

// Layout on our 64-bit build (the 32-bit platform record is 76 bytes):
//   offset  0  size               32-bit, in: at least sizeof(SecurityInfo) (88)
//   offset  4  protocol           qsProtocol
//   offset  8  cipher             qsCipher
//   offset 12  cipherStrength     bits
//   offset 16  hash               qsHash
//   offset 20  hashStrength       bits
//   offset 24  keyExchange        qsKeyExchange
//   offset 28  certificateStatus  qsCertificate
//   offset 32  validFrom          SYSTEMTIME (UTC) of the server certificate
//   offset 48  validTo            SYSTEMTIME (UTC)
//   offset 64  issuer             text pointer (the secure shell: the host key's type and bits, "ssh-ed25519 256")
//   offset 72  subject            text pointer (the secure shell: the server key's fingerprint)
//   offset 80  reserved           32-bit, then 4 bytes of padding
// The texts belong to the library's session and stay valid until it is released.
struct SecurityInfo {
    std::uint32_t size;
    std::uint32_t protocol;
    std::uint32_t cipher;
    std::uint32_t cipherStrength;
    std::uint32_t hash;
    std::uint32_t hashStrength;
    std::uint32_t keyExchange;
    std::uint32_t certificateStatus;
    SYSTEMTIME validFrom;
    SYSTEMTIME validTo;
    const char *issuer;
    const char *subject;
    std::uint32_t reserved;
};
static_assert(sizeof(SecurityInfo) == 88 && offsetof(SecurityInfo, issuer) == 64);

// Checks the caller's record and zeroes it, keeping its size: false with qsErrorInvalidParameter for
// no record or one smaller than ours.
bool StartSecurityInfo(SecurityInfo *info);

}  // namespace qs
