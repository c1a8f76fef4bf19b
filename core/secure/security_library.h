// The run-time binding of the platform security provider ("SECURITY.DLL": only InitSecurityInterfaceA,
// whose table is copied whole) and the certificate library ("CRYPT32.DLL"). Made once per process by the
// first SecureInitialize, never undone; read-only afterwards.
#pragma once
#include "platform/base/types.h"
#include "platform/security/sspi.h"
#include "platform/security/wincrypt.h"

namespace qs {

struct SecurityLibrary {
    HMODULE provider = nullptr;
    HMODULE certificates = nullptr;
    SecurityFunctionTableA sspi{};
#define QS_CRYPT_EXPORT(name) name##_fn name = nullptr;
#include "core/secure/crypt_exports.inc"
#undef QS_CRYPT_EXPORT
    // Kept only when both exist.
    PFXIsPFXBlob_fn PFXIsPFXBlob = nullptr;
    PFXImportCertStore_fn PFXImportCertStore = nullptr;
};

// True when both libraries are bound; the first call's outcome holds for the process. Safe against
// concurrent first calls. Fails with qsErrorSecurityNotInitialized.
bool SecureInitialize();
// The binding; meaningful only after SecureInitialize returned true.
const SecurityLibrary &Security();

}  // namespace qs
