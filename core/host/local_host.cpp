// The local host: its name with the domain, and the local end of a connection.
#include <cstring>

#include "core/error/last_error.h"
#include "core/host/host_address.h"
#include "core/host/local_domain.h"
#include "core/net/socket_api.h"
#include "core/session/session_library.h"
#include "platform/base/sysinfo.h"

namespace qs {
namespace {

// A domain from the registry is added only on NT platforms, as reported by GetVersionExA.
bool IsNtPlatform()
{
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// Terminating the last slot keeps a name that fills the whole buffer terminated.
bool ReadHostName(char (&name)[kHostNameCap])
{
    if (sock::gethostname(name, kHostNameCap) != 0)
        return false;
    name[kHostNameCap - 1] = '\0';
    return true;
}

// Copies the text cut to size - 1 characters and returns the copied length; size must be at least
// 1. "host.example" (12) into size 8 gives "host.ex" and 7.
int CopyOut(const char *text, char *buffer, int size)
{
    std::size_t length = std::strlen(text);
    if (length >= static_cast<std::size_t>(size))
        length = static_cast<std::size_t>(size) - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

}  // namespace

int GetLocalHostName(char *buffer, int size)
{
    if (buffer == nullptr || size < 1) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    char name[kHostNameCap];
    if (!ReadHostName(name)) {
        SetErrorCode(qsErrorUnknownLocalhost);
        return -1;
    }
    // A name that already contains a dot is taken as complete and copied as is.
    if (std::strchr(name, '.') != nullptr || !IsNtPlatform())
        return CopyOut(name, buffer, size);
    char domain[kDomainCap];
    ReadLocalDomain(domain, sizeof domain);
    // Sized for the name, a dot and the domain, each at most its cap less one: 127 + 1 + 127 + 1
    // fits in 257.
    char full[kHostNameCap + 1 + kDomainCap];
    std::strcpy(full, name);
    // An empty domain leaves the bare name.
    if (domain[0] != '\0') {
        std::strcat(full, ".");
        std::strcat(full, domain);
    }
    return CopyOut(full, buffer, size);
}

int GetLocalEndpoint(SessionLibrary &library, ClientHandle handle, std::uint32_t *address, int *port)
{
    if (address != nullptr)
        *address = kNoAddress;
    if (port != nullptr)
        *port = 0;
    // Handle -1 asks for the host's own address: the first address the resolver gives for the
    // local name, with the port left at 0.
    if (handle == kNoHandle) {
        char name[kHostNameCap];
        ws::hostent *entry = ReadHostName(name) ? sock::gethostbyname(name) : nullptr;
        if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr ||
            entry->h_length != sizeof(std::uint32_t)) {
            SetErrorCode(qsErrorUnknownLocalhost);
            return -1;
        }
        if (address != nullptr)
            std::memcpy(address, entry->h_addr_list[0], sizeof *address);
        return 0;
    }
    ClientSession *session = library.LookupSession(handle);
    if (session == nullptr)
        return -1;
    ws::sockaddr_in local{};
    int length = sizeof local;
    // On failure the outputs keep the kNoAddress and 0 set above.
    if (sock::getsockname(session->socket, reinterpret_cast<ws::sockaddr *>(&local), &length) != 0) {
        SetErrorFromNetwork();
        return 0;
    }
    if (address != nullptr)
        *address = local.sin_addr.s_addr;
    // The address stays in network byte order, while the port is converted to host order.
    if (port != nullptr)
        *port = sock::ntohs(local.sin_port);
    return 0;
}

}  // namespace qs
