/*
 * Reads the host's domain from two TCP/IP registry keys in order, taking the first that holds a
 * string "Domain" value, and copies it cut to the caller's capacity.
 */
#include "core/host/local_domain.h"

#include <algorithm>
#include <cstring>

#include "platform/base/registry.h"

namespace qs {
namespace {

constexpr DWORD kDomainValueCap = 512;  // octets read of a "Domain" value, terminator included
constexpr const char *kDomainKeys[] = {
    "System\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Transient",
    "System\\CurrentControlSet\\Services\\Tcpip\\Parameters",
};

}  // namespace

std::size_t ReadLocalDomain(char *out, std::size_t capacity)
{
    // out is emptied first, so it stays empty when no key qualifies; capacity must be at least 1.
    out[0] = '\0';
    for (const char *path : kDomainKeys) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        char value[kDomainValueCap] = {};
        DWORD type = REG_NONE;
        // One octet is held back, and the buffer starts zeroed, so the value stays terminated even
        // when the stored string lacks a terminator.
        DWORD size = kDomainValueCap - 1;
        const LONG status = RegQueryValueExA(key, "Domain", nullptr, &type, reinterpret_cast<BYTE *>(value), &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const std::size_t length = std::min(std::strlen(value), capacity - 1);
        std::memcpy(out, value, length);
        out[length] = '\0';
        return length;
    }
    return 0;
}

}  // namespace qs
