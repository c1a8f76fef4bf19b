// Internal to the certificate module: a store is a list of certificate contexts it holds one reference
// to each of.
#pragma once
#include <vector>

#include "platform/security/wincrypt.h"

namespace qssec {

struct CertStore {
    std::vector<PCCERT_CONTEXT> certificates;
};

// Adds the certificates of a PEM file (each with the private key in the file that matches it); false
// when the file cannot be read.
bool LoadPemFile(CertStore &store, const char *path);
void FreeStore(CertStore *store);

// The C library's string case-insensitive equality for ASCII names.
bool SameText(const char *a, const char *b);

}  // namespace qssec

#define QS_CRYPT_EXPORT extern "C" __attribute__((visibility("default")))
