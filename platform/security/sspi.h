// The security provider's interface, as the secure channel binds it from the provider module
// ("SECURITY.DLL" -> libsecurity.so): one export, InitSecurityInterfaceA, hands out the function table;
// the TLS package works in stream mode on caller buffers, the provider never touches a socket.
//
// Linux departures, in the provider: only TLS 1.2 and 1.3 exist (SP_PROT_TLS1_2/1_3 bits; asking for
// nothing else fails with SEC_E_ALGORITHM_MISMATCH); TLS 1.3 session tickets decrypt as records without
// data, not as a renegotiation; DecryptMessage takes one record per call and runs the handshake messages
// of a live session itself (SEC_I_RENEGOTIATE then asks the caller to fetch the answer with
// InitializeSecurityContext), and EncryptMessage answers SEC_I_RENEGOTIATE while a renegotiation is
// not finished (decrypt until it is).
#pragma once
#include <cstdint>

#include "platform/base/types.h"

using SECURITY_STATUS = std::int32_t;

// A handle is an opaque pair: the provider stores its Credentials or Context pointer in dwLower,
// and FromHandle casts it back, so a zero dwLower reads as no object.
struct SecHandle {
    std::uintptr_t dwLower;
    std::uintptr_t dwUpper;
};
using CredHandle = SecHandle;
using CtxtHandle = SecHandle;
using TimeStamp = std::int64_t;

// EncryptRecord and DecryptRecord rewrite all three fields in place, so after a call the buffers
// describe where header, plaintext, trailer and extra bytes lie within the caller's memory.
struct SecBuffer {
    // Byte count of pvBuffer. A SECBUFFER_MISSING buffer is reported with 0 here, so callers learn
    // only that more input is needed, not how much.
    std::uint32_t cbBuffer;
    std::uint32_t BufferType;
    void *pvBuffer;
};
// Buffers are addressed by index, and an index at or beyond cBuffers yields no buffer.
// EncryptRecord wants header, data and trailer at 0 to 2; DecryptRecord wants at least four, with
// data at 0.
struct SecBufferDesc {
    std::uint32_t ulVersion;
    std::uint32_t cBuffers;
    SecBuffer *pBuffers;
};

inline constexpr std::uint32_t SECBUFFER_VERSION = 0;
inline constexpr std::uint32_t SECBUFFER_EMPTY = 0;
inline constexpr std::uint32_t SECBUFFER_DATA = 1;
inline constexpr std::uint32_t SECBUFFER_TOKEN = 2;
// DecryptRecord retypes buffer 1 to this when the data buffer holds less than one complete record.
inline constexpr std::uint32_t SECBUFFER_MISSING = 4;
// These are the bytes behind the record just decrypted. The caller passes them back as the next
// data buffer, since each call takes one record.
inline constexpr std::uint32_t SECBUFFER_EXTRA = 5;
inline constexpr std::uint32_t SECBUFFER_STREAM_TRAILER = 6;
// After EncryptRecord the header is 5 bytes and the trailer is the rest of the sealed record: 100
// plaintext bytes sealed into 122 leave a 17-byte trailer.
inline constexpr std::uint32_t SECBUFFER_STREAM_HEADER = 7;
inline constexpr std::uint32_t SECBUFFER_ALERT = 17;

// The informational SEC_I_ codes are positive, so SecFailed reports them as success.
inline constexpr SECURITY_STATUS SEC_E_OK = 0;
inline constexpr SECURITY_STATUS SEC_I_CONTINUE_NEEDED = 0x00090312;
// DecryptRecord returns this when the server closed the session, with an empty data buffer.
inline constexpr SECURITY_STATUS SEC_I_CONTEXT_EXPIRED = 0x00090317;
inline constexpr SECURITY_STATUS SEC_I_INCOMPLETE_CREDENTIALS = 0x00090320;
// DecryptRecord returns this when OpenSSL has output pending after a record, and EncryptRecord
// returns it while a handshake is not finished.
inline constexpr SECURITY_STATUS SEC_I_RENEGOTIATE = 0x00090321;
// Error codes have the top bit set, so the cast to a signed 32-bit status makes each SEC_E_ error
// value negative.
inline constexpr SECURITY_STATUS SEC_E_INSUFFICIENT_MEMORY = static_cast<SECURITY_STATUS>(0x80090300);
inline constexpr SECURITY_STATUS SEC_E_INVALID_HANDLE = static_cast<SECURITY_STATUS>(0x80090301);
inline constexpr SECURITY_STATUS SEC_E_UNSUPPORTED_FUNCTION = static_cast<SECURITY_STATUS>(0x80090302);
inline constexpr SECURITY_STATUS SEC_E_TARGET_UNKNOWN = static_cast<SECURITY_STATUS>(0x80090303);
inline constexpr SECURITY_STATUS SEC_E_INTERNAL_ERROR = static_cast<SECURITY_STATUS>(0x80090304);
inline constexpr SECURITY_STATUS SEC_E_SECPKG_NOT_FOUND = static_cast<SECURITY_STATUS>(0x80090305);
inline constexpr SECURITY_STATUS SEC_E_INVALID_TOKEN = static_cast<SECURITY_STATUS>(0x80090308);
inline constexpr SECURITY_STATUS SEC_E_UNKNOWN_CREDENTIALS = static_cast<SECURITY_STATUS>(0x8009030D);
inline constexpr SECURITY_STATUS SEC_E_NO_CREDENTIALS = static_cast<SECURITY_STATUS>(0x8009030E);
// More bytes must be read before one record is complete; nothing was consumed.
inline constexpr SECURITY_STATUS SEC_E_INCOMPLETE_MESSAGE = static_cast<SECURITY_STATUS>(0x80090318);
// EncryptRecord returns this for an empty data buffer or one over 16384 bytes, not only for short
// buffers.
inline constexpr SECURITY_STATUS SEC_E_BUFFER_TOO_SMALL = static_cast<SECURITY_STATUS>(0x80090321);
inline constexpr SECURITY_STATUS SEC_E_ILLEGAL_MESSAGE = static_cast<SECURITY_STATUS>(0x80090326);
inline constexpr SECURITY_STATUS SEC_E_ENCRYPT_FAILURE = static_cast<SECURITY_STATUS>(0x80090329);
// Returned for a data buffer whose front is not a valid record header, and for any record OpenSSL
// rejects.
inline constexpr SECURITY_STATUS SEC_E_DECRYPT_FAILURE = static_cast<SECURITY_STATUS>(0x80090330);
inline constexpr SECURITY_STATUS SEC_E_ALGORITHM_MISMATCH = static_cast<SECURITY_STATUS>(0x80090331);
// A plain sign test: SEC_I_RENEGOTIATE is positive and passes, while SEC_E_DECRYPT_FAILURE is
// negative and fails.
inline constexpr bool SecFailed(SECURITY_STATUS status) { return status < 0; }

// AcquireCredentials accepts this package name in any letter case and answers
// SEC_E_SECPKG_NOT_FOUND for any other.
inline constexpr const char *UNISP_NAME_A = "Microsoft Unified Security Protocol Provider";
// This is the only credential use AcquireCredentials accepts; any other value fails with
// SEC_E_UNKNOWN_CREDENTIALS.
inline constexpr std::uint32_t SECPKG_CRED_OUTBOUND = 2;

// Context requirements and attributes the secure channel uses.
inline constexpr std::uint32_t ISC_REQ_SEQUENCE_DETECT = 0x8;
inline constexpr std::uint32_t ISC_REQ_REPLAY_DETECT = 0x4;
inline constexpr std::uint32_t ISC_REQ_CONFIDENTIALITY = 0x10;
inline constexpr std::uint32_t ISC_REQ_ALLOCATE_MEMORY = 0x100;
inline constexpr std::uint32_t ISC_REQ_EXTENDED_ERROR = 0x4000;
inline constexpr std::uint32_t ISC_REQ_STREAM = 0x8000;
inline constexpr std::uint32_t ISC_RET_EXTENDED_ERROR = 0x4000;
inline constexpr std::uint32_t SECURITY_NATIVE_DREP = 0x10;

// Protocol bits of the credential record and of the connection information.
inline constexpr std::uint32_t SP_PROT_PCT1_CLIENT = 0x2;
// Setting only these older bits, with neither TLS 1.2 nor 1.3, makes AcquireCredentials fail with
// SEC_E_ALGORITHM_MISMATCH.
inline constexpr std::uint32_t SP_PROT_SSL2_CLIENT = 0x8;
inline constexpr std::uint32_t SP_PROT_SSL3_CLIENT = 0x20;
inline constexpr std::uint32_t SP_PROT_TLS1_CLIENT = 0x80;
inline constexpr std::uint32_t SP_PROT_TLS1_1_CLIENT = 0x200;
// Together with SP_PROT_TLS1_3_CLIENT, these are the only bits the provider turns into a minimum
// and maximum version.
inline constexpr std::uint32_t SP_PROT_TLS1_2_CLIENT = 0x800;
inline constexpr std::uint32_t SP_PROT_TLS1_3_CLIENT = 0x2000;

inline constexpr std::uint32_t SCH_CRED_NO_DEFAULT_CREDS = 0x10;
inline constexpr std::uint32_t SCH_CRED_MANUAL_CRED_VALIDATION = 0x8;
inline constexpr std::uint32_t SCHANNEL_CRED_VERSION = 4;
inline constexpr std::uint32_t SCHANNEL_SHUTDOWN = 1;

// Only declared here; the provider reads its certificate and privateKey members.
struct CERT_CONTEXT;
using PCCERT_CONTEXT = const CERT_CONTEXT *;
using HCERTSTORE = void *;

// AcquireCredentials reads only dwVersion, cCreds, paCred and grbitEnabledProtocols, so the
// remaining fields have no effect there.
struct SCHANNEL_CRED {
    std::uint32_t dwVersion;
    std::uint32_t cCreds;
    // An array of cCreds certificate pointers, of which only the first is used as the client
    // certificate.
    PCCERT_CONTEXT *paCred;
    HCERTSTORE hRootStore;
    std::uint32_t cMappers;
    void **aphMappers;
    std::uint32_t cSupportedAlgs;
    std::uint32_t *palgSupportedAlgs;
    std::uint32_t grbitEnabledProtocols;
    std::uint32_t dwMinimumCipherStrength;
    std::uint32_t dwMaximumCipherStrength;
    std::uint32_t dwSessionLifespan;
    std::uint32_t dwFlags;
    std::uint32_t dwCredFormat;
};

// QueryContextAttributesA attributes.
inline constexpr std::uint32_t SECPKG_ATTR_STREAM_SIZES = 4;
inline constexpr std::uint32_t SECPKG_ATTR_REMOTE_CERT_CONTEXT = 0x53;
inline constexpr std::uint32_t SECPKG_ATTR_ISSUER_LIST_EX = 0x59;
inline constexpr std::uint32_t SECPKG_ATTR_CONNECTION_INFO = 0x5a;

// The provider's bounds are a 21-byte header (5 plus 16), a 368-byte trailer (48 + 256 + 64) and
// 16384 bytes of message, so one contiguous send buffer needs 21 + 16384 + 368 = 16773 bytes.
struct SecPkgContext_StreamSizes {
    // Room to reserve before the data; after encryption the header buffer shrinks to the 5 bytes
    // actually used.
    std::uint32_t cbHeader;
    std::uint32_t cbTrailer;
    std::uint32_t cbMaximumMessage;
    std::uint32_t cBuffers;
    std::uint32_t cbBlockSize;
};

struct SecPkgContext_ConnectionInfo {
    std::uint32_t dwProtocol;
    std::uint32_t aiCipher;
    std::uint32_t dwCipherStrength;
    std::uint32_t aiHash;
    std::uint32_t dwHashStrength;
    std::uint32_t aiExch;
    std::uint32_t dwExchStrength;
};

// A DER-encoded distinguished name.
struct CERT_NAME_BLOB {
    // Length of the DER bytes at pbData; CertNameToStrA parses exactly this many.
    std::uint32_t cbData;
    BYTE *pbData;
};
// The certificate authorities a server named in its certificate request; the blobs stay valid while
// the context lives.
struct SecPkgContext_IssuerListInfoEx {
    // aIssuers holds cIssuers DER name blobs, each of which CertNameToStrA can turn into text.
    CERT_NAME_BLOB *aIssuers;
    std::uint32_t cIssuers;
};

// Algorithm identifiers of the connection information.
inline constexpr std::uint32_t CALG_DES = 0x6601;
inline constexpr std::uint32_t CALG_RC2 = 0x6602;
inline constexpr std::uint32_t CALG_3DES = 0x6603;
inline constexpr std::uint32_t CALG_DESX = 0x6604;
inline constexpr std::uint32_t CALG_3DES_112 = 0x6609;
inline constexpr std::uint32_t CALG_SKIPJACK = 0x660A;
inline constexpr std::uint32_t CALG_AES_128 = 0x660E;
inline constexpr std::uint32_t CALG_AES_192 = 0x660F;
inline constexpr std::uint32_t CALG_AES_256 = 0x6610;
inline constexpr std::uint32_t CALG_AES = 0x6611;
inline constexpr std::uint32_t CALG_RC5 = 0x660D;
inline constexpr std::uint32_t CALG_RC4 = 0x6801;
inline constexpr std::uint32_t CALG_MD5 = 0x8003;
inline constexpr std::uint32_t CALG_SHA1 = 0x8004;
inline constexpr std::uint32_t CALG_SHA_256 = 0x800C;
inline constexpr std::uint32_t CALG_SHA_384 = 0x800D;
inline constexpr std::uint32_t CALG_SHA_512 = 0x800E;
inline constexpr std::uint32_t CALG_RSA_SIGN = 0x2400;
inline constexpr std::uint32_t CALG_RSA_KEYX = 0xA400;
inline constexpr std::uint32_t CALG_DH_EPHEM = 0xAA02;
inline constexpr std::uint32_t CALG_KEA_KEYX = 0xAA04;
inline constexpr std::uint32_t CALG_ECDH = 0xAA05;
inline constexpr std::uint32_t CALG_ECDH_EPHEM = 0xAE06;

using ACQUIRE_CREDENTIALS_HANDLE_FN_A = SECURITY_STATUS (*)(const char *principal, const char *package,
                                                            std::uint32_t use, void *logonId, void *authData,
                                                            void *getKeyFn, void *getKeyArgument,
                                                            CredHandle *credential, TimeStamp *expiry);
using FREE_CREDENTIALS_HANDLE_FN = SECURITY_STATUS (*)(CredHandle *credential);
using INITIALIZE_SECURITY_CONTEXT_FN_A = SECURITY_STATUS (*)(CredHandle *credential, CtxtHandle *context,
                                                             const char *target, std::uint32_t requirements,
                                                             std::uint32_t reserved1, std::uint32_t dataRep,
                                                             SecBufferDesc *input, std::uint32_t reserved2,
                                                             CtxtHandle *newContext, SecBufferDesc *output,
                                                             std::uint32_t *attributes, TimeStamp *expiry);
using DELETE_SECURITY_CONTEXT_FN = SECURITY_STATUS (*)(CtxtHandle *context);
using APPLY_CONTROL_TOKEN_FN = SECURITY_STATUS (*)(CtxtHandle *context, SecBufferDesc *input);
using QUERY_CONTEXT_ATTRIBUTES_FN_A = SECURITY_STATUS (*)(CtxtHandle *context, std::uint32_t attribute,
                                                          void *buffer);
using FREE_CONTEXT_BUFFER_FN = SECURITY_STATUS (*)(void *buffer);
using ENCRYPT_MESSAGE_FN = SECURITY_STATUS (*)(CtxtHandle *context, std::uint32_t quality, SecBufferDesc *message,
                                               std::uint32_t sequence);
using DECRYPT_MESSAGE_FN = SECURITY_STATUS (*)(CtxtHandle *context, SecBufferDesc *message, std::uint32_t sequence,
                                               std::uint32_t *quality);
using UNUSED_SECURITY_FN = void (*)();

// The table InitSecurityInterfaceA hands out: the platform's 30 entries in the platform's order; the
// entries the TLS package does not offer are null.
struct SecurityFunctionTableA {
    std::uint32_t dwVersion;
    // Fields must keep this order and count, since the caller reads entries by position.
    // UNUSED_SECURITY_FN entries only hold a slot and are left null.
    UNUSED_SECURITY_FN EnumerateSecurityPackagesA;
    UNUSED_SECURITY_FN QueryCredentialsAttributesA;
    // MakeTable fills this and eight other entries; all the rest stay null and must not be called.
    ACQUIRE_CREDENTIALS_HANDLE_FN_A AcquireCredentialsHandleA;
    FREE_CREDENTIALS_HANDLE_FN FreeCredentialsHandle;
    UNUSED_SECURITY_FN Reserved2;
    INITIALIZE_SECURITY_CONTEXT_FN_A InitializeSecurityContextA;
    UNUSED_SECURITY_FN AcceptSecurityContext;
    UNUSED_SECURITY_FN CompleteAuthToken;
    DELETE_SECURITY_CONTEXT_FN DeleteSecurityContext;
    APPLY_CONTROL_TOKEN_FN ApplyControlToken;
    QUERY_CONTEXT_ATTRIBUTES_FN_A QueryContextAttributesA;
    UNUSED_SECURITY_FN ImpersonateSecurityContext;
    UNUSED_SECURITY_FN RevertSecurityContext;
    UNUSED_SECURITY_FN MakeSignature;
    UNUSED_SECURITY_FN VerifySignature;
    FREE_CONTEXT_BUFFER_FN FreeContextBuffer;
    UNUSED_SECURITY_FN QuerySecurityPackageInfoA;
    UNUSED_SECURITY_FN Reserved3;
    UNUSED_SECURITY_FN Reserved4;
    UNUSED_SECURITY_FN ExportSecurityContext;
    UNUSED_SECURITY_FN ImportSecurityContextA;
    UNUSED_SECURITY_FN AddCredentialsA;
    UNUSED_SECURITY_FN Reserved8;
    UNUSED_SECURITY_FN QuerySecurityContextToken;
    // Expects header, data and trailer buffers laid out back to back, and seals the data into them
    // in place.
    ENCRYPT_MESSAGE_FN EncryptMessage;
    // Takes one record per call, so a caller holding several records loops, feeding the
    // SECBUFFER_EXTRA bytes back each time.
    DECRYPT_MESSAGE_FN DecryptMessage;
    UNUSED_SECURITY_FN SetContextAttributesA;
    UNUSED_SECURITY_FN SetCredentialsAttributesA;
    UNUSED_SECURITY_FN ChangeAccountPasswordA;
};
using INIT_SECURITY_INTERFACE_A = SecurityFunctionTableA *(*)();

// The largest TLS record body a peer may send (2^14 plaintext plus the 2048 bytes of expansion TLS allows).
inline constexpr std::uint32_t kTlsRecordHeader = 5;
// A whole record is therefore at most 5 + 18432 = 18437 bytes, the largest input DecryptMessage
// must accept as one record.
inline constexpr std::uint32_t kTlsMaxRecordBody = 16384 + 2048;
