// Certificate contexts as both security modules make and free them: each module links this code, so a
// context made by the provider (the server's certificate) is freed alike by the certificate module.
#pragma once
#include "platform/security/wincrypt.h"

namespace qssec {

// A context holding its own references to `certificate` and `key` (may be null); null when out of memory.
CERT_CONTEXT *NewCertContext(x509_st *certificate, evp_pkey_st *key, const char *friendlyName);
// A server's certificate with the certificates it sent (the context takes its own copy of the stack).
CERT_CONTEXT *NewPeerCertContext(x509_st *certificate, struct stack_st_X509 *sent);
PCCERT_CONTEXT DuplicateCertContext(PCCERT_CONTEXT context);
// Drops one reference; the last frees the context.
void FreeCertContext(PCCERT_CONTEXT context);

// 100-nanosecond intervals since 1601 (FILETIME) from seconds since 1970.
FILETIME FileTimeFromUnix(std::int64_t seconds);

}  // namespace qssec
