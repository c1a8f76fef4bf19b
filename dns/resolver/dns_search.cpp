/*
 * Turns a host name into DNS queries and returns the first reply that holds answers. DnsSearch
 * walks the session's search list, copying the domains first, and hands each one to
 * DnsQueryDomain. DnsQueryDomain joins the name and the domain and passes the text to
 * DnsQueryName, which builds a query with the session's next counter value, sends it and
 * classifies the reply. Failures travel through the last-error code, which DnsSearch reads after
 * each failed try to decide whether to stop, try the next domain, or remember that a server had no
 * data.
 */
#include "dns/resolver/dns_search.h"

#include <cstdio>
#include <cstring>

#include "core/error/last_error.h"
#include "dns/lib/dns_header.h"
#include "dns/lib/dns_message.h"
#include "dns/lib/dns_query.h"
#include "dns/resolver/dns_exchange.h"
#include "dns/resolver/dns_session.h"

namespace qs {
namespace {

// The longest name and domain joined for a query; longer texts could not be encoded anyway.
constexpr std::size_t kJoinedPartCap = 256;
constexpr std::size_t kAsGivenCap = 514;

}  // namespace

int DnsQueryName(ClientHandle handle, const char *name, std::uint16_t type, std::span<std::uint8_t> reply)
{
    DnsSession *session = DnsSessions().Lookup(handle);
    if (session == nullptr)
        return -1;
    std::uint8_t query[kDnsMessageSize];
    // The counter is raised before each query, so each query gets a new identifier. Being 16 bits,
    // it wraps from 65535 to 0.
    const int length =
        DnsBuildQuery(++session->queryCounter, name, session->localDomain, kDnsClassInternet, type, query);
    if (length < 0)
        return -1;
    const int received = DnsSendQuery(handle, std::span(query, static_cast<std::size_t>(length)), reply);
    // Only the received octets are classified. A reply that classification rejects counts as
    // failure, as a failed exchange does.
    if (received < 0 || !DnsClassifyReply(reply.first(static_cast<std::size_t>(received))))
        return -1;
    return received;
}

int DnsQueryDomain(ClientHandle handle, const char *name, const char *domain, std::uint16_t type,
                   std::span<std::uint8_t> reply)
{
    char full[kDnsNameTextSize];
    const std::size_t length = std::strlen(name);
    if (domain != nullptr) {
        // Each part is limited to kJoinedPartCap characters. A longer name or domain fails as an
        // invalid host name, with no query sent.
        if (length > kJoinedPartCap || std::strlen(domain) > kJoinedPartCap) {
            SetErrorCode(qsErrorInvalidHostName);
            return -1;
        }
        std::snprintf(full, sizeof full, "%s.%s", name, domain);
    } else {
        if (length > kAsGivenCap) {
            SetErrorCode(qsErrorInvalidHostName);
            return -1;
        }
        std::memcpy(full, name, length + 1);
        // A trailing dot only marks the name as complete and is dropped before the query. For
        // example, "host.example." is sent as "host.example".
        if (length > 0 && full[length - 1] == '.')
            full[length - 1] = '\0';
    }
    return DnsQueryName(handle, full, type, reply);
}

int DnsSearch(ClientHandle handle, const char *name, std::uint16_t type, std::span<std::uint8_t> reply)
{
    DnsSession *session = DnsSessions().Lookup(handle);
    if (session == nullptr)
        return -1;
    const std::size_t length = std::strlen(name);
    const bool hasDot = std::strchr(name, '.') != nullptr;
    bool noData = false;
    // A name ending in a dot skips the list entirely. An empty name is still tried with each
    // domain.
    if (length == 0 || name[length - 1] != '.') {
        // Copied, since a handler run during the exchange may change the session's domain.
        char domains[kDnsSearchEntries][kDnsDomainCap];
        const std::size_t count = session->searchCount;
        for (std::size_t i = 0; i < count; ++i)
            std::snprintf(domains[i], sizeof domains[i], "%s", session->localDomain + session->searchList[i]);
        for (std::size_t i = 0; i < count; ++i) {
            const int received = DnsQueryDomain(handle, name, domains[i], type, reply);
            // A reply of zero octets counts as a failed try.
            if (received > 0)
                return received;
            const std::uint32_t error = ErrorNumber(GetErrorCode());
            // Refusal, time-out and cancellation end the whole search at once. No further domain
            // or as-given try follows.
            if (error == qsErrorHostNameRefused || error == qsErrorOperationTimeout ||
                error == qsErrorOperationCanceled)
                return -1;
            // Not found moves on to the next domain. No data is remembered and the search goes on.
            // Any other error leaves the list early.
            if (error == qsErrorNoServerResponse)
                noData = true;
            else if (error != qsErrorHostNameNotFound)
                break;
        }
    }
    // A dotted name is finally tried as given, and this try's result and error stand.
    if (hasDot)
        return DnsQueryDomain(handle, name, nullptr, type, reply);
    // For a name without a dot, a domain that had no data is reported instead of the last try's
    // not found.
    if (noData)
        SetErrorCode(qsErrorNoServerResponse);
    return -1;
}

}  // namespace qs
