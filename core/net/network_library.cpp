/*
 * Loads the socket library module on the first bind and fills the shared NetworkLibrary record
 * returned by Network() with its export pointers. Each missing export stays null for the wrappers
 * to test. A reference count pairs every successful WSAStartup made through BindNetworkLibrary
 * with one UnbindNetworkLibrary. Only the last of these calls WSACleanup, and nothing here unloads
 * the module.
 */
#include "core/net/network_library.h"

#include "core/net/blocking_flags.h"
#include "platform/base/module.h"

namespace qs {
namespace {

constexpr const char *kDefaultModule = "WS2_32.DLL";

// Counts a reference, bringing a count left negative by an unbalanced unbind back to 1.
void AddReference(std::atomic<int> &count)
{
    // fetch_add returns the old value, so the loop repeats until the new count is at least 1. For
    // example, a count of -2 steps to -1 and then 0 (both below 1), and stops at 1.
    while (count.fetch_add(1) + 1 < 1) {
    }
}

bool LoadNetworkModule(NetworkLibrary &lib, const char *name)
{
    // Suppresses the system's dialog when the module cannot be opened, and restores the caller's
    // error mode straight after.
    UINT previousMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(name);
    SetErrorMode(previousMode);
    if (module == nullptr)
        return false;
// Expanded once per entry of exports.inc: each member gets the export of that name, or null when
// the module lacks it.
#define QS_WS_EXPORT(export_name)                                                                                      \
    lib.export_name = reinterpret_cast<ws::export_name##_fn>(GetProcAddress(module, #export_name));
#include "core/net/exports.inc"
#undef QS_WS_EXPORT
    // The module is recorded only after the pointers are filled, so a later bind that sees it
    // non-null finds them ready.
    lib.module = module;
    return true;
}

}  // namespace

NetworkLibrary &Network()
{
    static NetworkLibrary library;
    return library;
}

int BindNetworkLibrary(const char *moduleName, WORD version, ws::WSADATA *startup)
{
    NetworkLibrary &lib = Network();
    if (lib.module == nullptr) {
        const char *name = moduleName;
        if (name == nullptr || *name == '\0') {
            // Without a module name, a requested major version (the low byte) below 2 is refused.
            // For example, 0x0101 has low byte 1 and gives WSAVERNOTSUPPORTED.
            if ((version & 0xFF) < 2)
                return ws::WSAVERNOTSUPPORTED;
            name = kDefaultModule;
        }
        if (!LoadNetworkModule(lib, name))
            return ws::WSASYSNOTREADY;
    }
    if (lib.WSAStartup == nullptr)
        return ws::WSASYSNOTREADY;
    // The reference and the thread's blocking slot are taken before WSAStartup runs; a failed
    // start-up gives the reference back below.
    AddReference(lib.references);
    AllocateBlockingSlot();
    int result = lib.WSAStartup(version, startup);
    // A start-up that failed is not paired with a clean-up: it holds no reference.
    if (result != 0)
        lib.references.fetch_sub(1);
    return result;
}

int UnbindNetworkLibrary()
{
    NetworkLibrary &lib = Network();
    // An unbind with no matching bind drives the count negative and returns -1 without cleaning
    // up; the next AddReference repairs the count.
    if (lib.references.fetch_sub(1) - 1 < 0)
        return -1;
    // Clears the calling thread's blocking flags before WSACleanup, but only when its slot exists.
    if (BlockingSlotExists())
        SetBlockingFlags(0);
    return lib.WSACleanup != nullptr ? lib.WSACleanup() : -1;
}

HMODULE GetNetworkLibraryModule() { return Network().module; }

}  // namespace qs
