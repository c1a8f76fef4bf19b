/*
 * Loads the security provider and the certificate library on first use and fills the process-wide
 * g_library from them. SecureInitialize runs Bind once under std::call_once and stores the outcome
 * in g_available; every later call only reports that outcome. Security() returns g_library, whose
 * members remain null from the point where binding stopped.
 */
#include "core/secure/security_library.h"

#include <mutex>

#include "core/error/last_error.h"
#include "platform/base/module.h"

namespace qs {
namespace {

constexpr const char *kProviderModule = "SECURITY.DLL";
constexpr const char *kCertificateModule = "CRYPT32.DLL";

SecurityLibrary g_library;
bool g_available = false;

HMODULE LoadQuietly(const char *name)
{
    // Suppresses the system's error dialogs while a missing library is being loaded, then restores
    // the previous mode.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(name);
    SetErrorMode(previous);
    return module;
}

bool Bind(SecurityLibrary &lib)
{
    lib.provider = LoadQuietly(kProviderModule);
    lib.certificates = LoadQuietly(kCertificateModule);
    if (lib.provider == nullptr || lib.certificates == nullptr)
        return false;
    auto init = reinterpret_cast<INIT_SECURITY_INTERFACE_A>(GetProcAddress(lib.provider, "InitSecurityInterfaceA"));
    const SecurityFunctionTableA *table = init != nullptr ? init() : nullptr;
    if (table == nullptr)
        return false;
    lib.sspi = *table;
    const SecurityFunctionTableA &t = lib.sspi;
    // Every table entry listed here must be present, or binding fails.
    if (t.AcquireCredentialsHandleA == nullptr || t.FreeCredentialsHandle == nullptr ||
        t.InitializeSecurityContextA == nullptr || t.DeleteSecurityContext == nullptr ||
        t.ApplyControlToken == nullptr || t.QueryContextAttributesA == nullptr || t.FreeContextBuffer == nullptr ||
        t.EncryptMessage == nullptr || t.DecryptMessage == nullptr)
        return false;
    bool complete = true;
// Each name in crypt_exports.inc becomes a lookup. complete turns false at the first missing
// export, and every lookup still runs.
#define QS_CRYPT_EXPORT(name)                                                                                          \
    lib.name = reinterpret_cast<name##_fn>(GetProcAddress(lib.certificates, #name));                                  \
    complete = complete && lib.name != nullptr;
#include "core/secure/crypt_exports.inc"
#undef QS_CRYPT_EXPORT
    if (!complete)
        return false;
    lib.PFXIsPFXBlob = reinterpret_cast<PFXIsPFXBlob_fn>(GetProcAddress(lib.certificates, "PFXIsPFXBlob"));
    lib.PFXImportCertStore =
        reinterpret_cast<PFXImportCertStore_fn>(GetProcAddress(lib.certificates, "PFXImportCertStore"));
    // The PFX pair is optional: if either one is missing, both are cleared and Bind still
    // succeeds.
    if (lib.PFXIsPFXBlob == nullptr || lib.PFXImportCertStore == nullptr)
        lib.PFXIsPFXBlob = nullptr, lib.PFXImportCertStore = nullptr;
    return true;
}

}  // namespace

bool SecureInitialize()
{
    static std::once_flag once;
    // Concurrent first callers wait for the one Bind, and a failed binding is never retried.
    std::call_once(once, [] { g_available = Bind(g_library); });
    if (!g_available)
        SetErrorCode(qsErrorSecurityNotInitialized);
    return g_available;
}

const SecurityLibrary &Security() { return g_library; }

}  // namespace qs
