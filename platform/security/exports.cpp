// The provider module's one export: the function table of the TLS package.
#include <cstdlib>

#include "platform/security/provider.h"

namespace qssec {
namespace {

// Tokens handed out must come from malloc-family allocation, since FreeContextBuffer releases them
// with std::free.
SECURITY_STATUS FreeBuffer(void *buffer)
{
    std::free(buffer);
    return SEC_E_OK;
}

SecurityFunctionTableA MakeTable()
{
    // Value-initialisation leaves every entry not assigned below null.
    SecurityFunctionTableA table{};
    table.dwVersion = 1;
    table.AcquireCredentialsHandleA = AcquireCredentials;
    table.FreeCredentialsHandle = FreeCredentials;
    table.InitializeSecurityContextA = InitializeContext;
    table.DeleteSecurityContext = DeleteContext;
    table.ApplyControlToken = ApplyControl;
    table.QueryContextAttributesA = QueryAttributes;
    table.FreeContextBuffer = FreeBuffer;
    table.EncryptMessage = EncryptRecord;
    table.DecryptMessage = DecryptRecord;
    return table;
}

}  // namespace
}  // namespace qssec

// C linkage and default visibility keep the name unmangled and exported, so the loader can look it
// up by name.
extern "C" __attribute__((visibility("default"))) SecurityFunctionTableA *InitSecurityInterfaceA()
{
    // Built once on the first call, so every call returns the same table.
    static SecurityFunctionTableA table = qssec::MakeTable();
    return &table;
}
