// The local domain and the search list built from it.
#include <algorithm>
#include <cstring>

#include "core/error/last_error.h"
#include "core/host/local_domain.h"
#include "dns/resolver/dns_platform.h"
#include "dns/resolver/dns_resolver.h"
#include "dns/resolver/dns_session.h"

namespace qs {
namespace {

std::size_t CountDots(const char *text)
{
    // This counts the dots in the remaining text. BuildSearchList uses the count to decide whether
    // one more shorter suffix still holds at least two dots.
    return static_cast<std::size_t>(std::count(text, text + std::strlen(text), '.'));
}

// The domain itself, then the domain without its first label for as long as two dots remain.
void BuildSearchList(DnsSession &session)
{
    // The list always holds at least the whole domain, at offset 0. This holds even when the
    // domain is empty.
    session.searchList[0] = 0;
    session.searchCount = 1;
    const char *rest = session.localDomain;
    // This is a worked example. "a.b.example.com" gives offsets 0, 2 and 4 ("a.b.example.com",
    // "b.example.com", "example.com"). That is three entries, which stops at kDnsSearchEntries.
    // For "x.example.com", the list gets offsets 0 and 2, and "example.com" with one dot ends the
    // loop.
    while (session.searchCount < kDnsSearchEntries && CountDots(rest) >= 2) {
        // strchr cannot return null here, since at least two dots remain.
        rest = std::strchr(rest, '.') + 1;
        session.searchList[session.searchCount++] = static_cast<std::size_t>(rest - session.localDomain);
    }
}

}  // namespace

int DnsSetLocalDomain(ClientHandle handle, const char *domain)
{
    DnsSession *session = DnsSessions().Lookup(handle);
    if (session == nullptr)
        return -1;
    if (domain != nullptr) {
        const std::size_t length = std::strlen(domain);
        // An over-long domain is refused, never cut. The stored domain and list stay as they were.
        if (length >= kDnsDomainCap) {
            SetErrorCode(qsErrorInvalidParameter);
            return -1;
        }
        std::memcpy(session->localDomain, domain, length + 1);
    } else {
        if (!DnsPlatformSupported()) {
            SetErrorCode(qsErrorOperationNotSupported);
            return -1;
        }
        // With no domain given, the platform's own local domain is read into the session. This is
        // allowed only where DnsPlatformSupported says it is.
        ReadLocalDomain(session->localDomain, sizeof session->localDomain);
    }
    // The list holds offsets into localDomain, so it must be rebuilt after every change to that
    // text.
    BuildSearchList(*session);
    return 0;
}

int DnsGetLocalDomain(ClientHandle handle, char *out, int capacity)
{
    DnsSession *session = DnsSessions().Lookup(handle);
    if (session == nullptr)
        return -1;
    const std::size_t length = std::strlen(session->localDomain);
    // The domain is copied whole or not at all. A null buffer gives qsErrorInvalidBuffer, and a
    // zero capacity or a too-short buffer gives qsErrorBufferTooSmall.
    if (out == nullptr || capacity < 1 || length >= static_cast<std::size_t>(capacity)) {
        SetErrorCode(out == nullptr ? qsErrorInvalidBuffer : qsErrorBufferTooSmall);
        return -1;
    }
    std::memcpy(out, session->localDomain, length + 1);
    return static_cast<int>(length);
}

}  // namespace qs
