// Forward and reverse host lookups, their text forms, and the local host.
#include "dns/resolver/dns_host_lookup.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/error/last_error.h"
#include "core/host/host_address.h"
#include "core/net/dotted_address.h"
#include "core/net/socket_api.h"
#include "dns/lib/dns_host_answer.h"
#include "dns/lib/dns_message.h"
#include "dns/resolver/dns_exchange.h"
#include "dns/resolver/dns_host_file.h"
#include "dns/resolver/dns_resolver.h"
#include "dns/resolver/dns_search.h"
#include "dns/resolver/dns_session.h"

namespace qs {
namespace {

// An IPv4 address is four octets; DnsGetHostByAddress accepts no other length, and a reverse
// answer's address form is set to this size.
constexpr std::size_t kInetAddressSize = 4;
// "255.255.255.255.in-addr.arpa" and its terminator.
constexpr std::size_t kReverseNameCap = 32;

// Digits and dots, starting with a digit and not ending with a dot: a malformed address, never a name.
bool LooksNumeric(const char *name)
{
    // Only a name that ParseDottedAddress did not accept reaches this test. For example, "10.0.0"
    // passes, while "10.0.0." and "1abc" fail. An empty name stops at the first comparison, so
    // name[length - 1] is never read for it.
    const std::size_t length = std::strlen(name);
    return name[0] >= '0' && name[0] <= '9' && std::strspn(name, "0123456789.") == length && name[length - 1] != '.';
}

// Both 0 and kNoAddress count as no address, so neither is ever looked up. kNoAddress is also what
// a failed parse yields.
bool IsAddress(std::uint32_t address) { return address != 0 && address != kNoAddress; }

// Copies a text whole, or fails: a cut address or name would be a different one.
int CopyWhole(const char *text, char *out, int capacity)
{
    // The text must not be null, since its length is taken before any check. The result is the
    // length without the terminator, so the capacity must exceed it. For example, "host" needs a
    // capacity of 5, and a capacity of 4 fails with qsErrorBufferTooSmall and leaves out
    // untouched.
    const std::size_t length = std::strlen(text);
    if (out == nullptr || capacity < 1) {
        SetErrorCode(qsErrorInvalidBuffer);
        return -1;
    }
    if (length >= static_cast<std::size_t>(capacity)) {
        SetErrorCode(qsErrorBufferTooSmall);
        return -1;
    }
    std::memcpy(out, text, length + 1);
    return static_cast<int>(length);
}

int CopyAddress(std::uint32_t address, char *out, int capacity)
{
    char dotted[kDottedAddressCap];
    // The dotted text is copied whole through CopyWhole, so a buffer too small for it gives -1
    // rather than a cut address.
    FormatDottedAddress(address, dotted, sizeof dotted);
    return CopyWhole(dotted, out, capacity);
}

const DnsHostEntry *ReverseLookup(ClientHandle handle, std::uint32_t address)
{
    // The four octets are passed in the order they are held in memory. DnsGetHostByAddress
    // reverses that order into the in-addr.arpa name.
    return DnsGetHostByAddress(handle, &address, sizeof address, kDnsAddressTypeInet);
}

}  // namespace

const DnsHostEntry *DnsLookupHost(ClientHandle handle, const char *name, bool useHostFile)
{
    DnsSession *session = DnsSessions().Lookup(handle);
    if (session == nullptr)
        return nullptr;
    if (name == nullptr || *name == '\0') {
        SetErrorCode(qsErrorInvalidHostName);
        return nullptr;
    }
    // A name that parses as a usable address never goes through the name search. It is answered
    // from the host file by address, or else by a reverse query.
    const std::uint32_t address = ParseDottedAddress(name);
    const DnsHostEntry *entry = nullptr;
    if (IsAddress(address)) {
        if (useHostFile && (entry = DnsLookupHostFileAddress(*session, address)) != nullptr)
            return entry;
        return ReverseLookup(handle, address);
    }
    // For names, the host file is consulted first when allowed. Only then are numeric-looking
    // texts rejected, so a host file line can still match them.
    if (useHostFile && (entry = DnsLookupHostFile(*session, name)) != nullptr)
        return entry;
    // Malformed addresses such as "10.0.0" fail as not found here instead of being sent to the
    // name servers as names.
    if (LooksNumeric(name)) {
        SetErrorCode(qsErrorHostNameNotFound);
        return nullptr;
    }
    std::vector<std::uint8_t> reply(kDnsReplyCap);
    const int length = DnsSearch(handle, name, kDnsTypeA, reply);
    if (length < 0)
        return nullptr;
    // The session is looked up again after the exchange, and the pointer taken earlier is not
    // reused. This is because handlers can run during DnsSearch, and the handle may be gone once
    // it returns.
    session = DnsSessions().Lookup(handle);
    if (session == nullptr)
        return nullptr;
    // Only the received octets are parsed. The entry is built in the session's hostArea.
    return DnsReadHostAnswer(std::span(reply.data(), static_cast<std::size_t>(length)), DnsHostMode::Address,
                             session->hostArea);
}

const DnsHostEntry *DnsGetHostByName(ClientHandle handle, const char *name)
{
    // This is the public name lookup, which always lets the host file answer before the name
    // servers.
    return DnsLookupHost(handle, name, true);
}

const DnsHostEntry *DnsGetHostByAddress(ClientHandle handle, const void *address, int length, int type)
{
    if (DnsSessions().Lookup(handle) == nullptr)
        return nullptr;
    if (address == nullptr || length != static_cast<int>(kInetAddressSize) || type != kDnsAddressTypeInet) {
        SetErrorCode(qsErrorInvalidParameter);
        return nullptr;
    }
    std::uint8_t octets[kInetAddressSize];
    std::memcpy(octets, address, sizeof octets);
    char name[kReverseNameCap];
    // The octets go in reverse order. For example, memory holding 192, 0, 2, 10 gives
    // "10.2.0.192.in-addr.arpa". The longest such name fits kReverseNameCap.
    std::snprintf(name, sizeof name, "%d.%d.%d.%d.in-addr.arpa", octets[3], octets[2], octets[1], octets[0]);
    std::vector<std::uint8_t> reply(kDnsReplyCap);
    // The query is sent through DnsQueryName, not DnsSearch, so the search list is never applied
    // to the reverse name.
    const int received = DnsQueryName(handle, name, kDnsTypePTR, reply);
    if (received < 0)
        return nullptr;
    DnsSession *session = DnsSessions().Lookup(handle);
    if (session == nullptr)
        return nullptr;
    const DnsHostEntry *entry = DnsReadHostAnswer(std::span(reply.data(), static_cast<std::size_t>(received)),
                                                  DnsHostMode::Pointer, session->hostArea);
    if (entry == nullptr)
        return nullptr;
    // A pointer answer carries only a name. The queried octets are therefore added as the entry's
    // address, in four-octet IPv4 form, and a failure to add them is reported as a bad server
    // response.
    session->hostArea.SetAddressForm(kDnsAddressTypeInet, kInetAddressSize);
    if (!session->hostArea.AddAddress(octets)) {
        SetErrorCode(qsErrorInvalidServerResponse);
        return nullptr;
    }
    return entry;
}

int DnsGetHostAddressText(ClientHandle handle, const char *host, char *out, int capacity)
{
    if (DnsSessions().Lookup(handle) == nullptr)
        return -1;
    if (host == nullptr || *host == '\0') {
        SetErrorCode(qsErrorInvalidHostName);
        return -1;
    }
    const std::uint32_t address = ParseDottedAddress(host);
    if (address != kNoAddress || std::strcmp(host, "255.255.255.255") == 0)
        return CopyAddress(address, out, capacity);
    const DnsHostEntry *entry = DnsGetHostByName(handle, host);
    if (entry == nullptr)
        return -1;
    // A name can resolve to an entry with no addresses. That case is reported as not found, not as
    // success with an empty text.
    if (entry->addresses[0] == nullptr) {
        SetErrorCode(qsErrorHostNameNotFound);
        return -1;
    }
    std::uint32_t first = 0;
    // The first address is copied as four octets in the order they are stored, then formatted.
    std::memcpy(&first, entry->addresses[0], sizeof first);
    return CopyAddress(first, out, capacity);
}

int DnsGetHostNameText(ClientHandle handle, const char *address, char *out, int capacity)
{
    if (DnsSessions().Lookup(handle) == nullptr)
        return -1;
    const std::uint32_t parsed = ParseDottedAddress(address);
    if (!IsAddress(parsed)) {
        SetErrorCode(qsErrorInvalidHostAddress);
        return -1;
    }
    const DnsHostEntry *entry = ReverseLookup(handle, parsed);
    return entry != nullptr ? CopyWhole(entry->name, out, capacity) : -1;
}

std::uint32_t DnsGetLocalAddress(ClientHandle handle)
{
    if (DnsSessions().Lookup(handle) == nullptr)
        return kNoAddress;
    std::uint32_t address = kNoAddress;
    // The local endpoint is read with no socket given. A failure, or a result of 0 or kNoAddress,
    // is reported as an unknown local host.
    if (GetLocalEndpoint(DnsLibrary(), kNoHandle, &address, nullptr) != 0 || !IsAddress(address)) {
        SetErrorCode(qsErrorUnknownLocalhost);
        return kNoAddress;
    }
    return address;
}

int DnsGetLocalName(ClientHandle handle, char *out, int capacity)
{
    const std::uint32_t address = DnsGetLocalAddress(handle);
    if (address == kNoAddress)
        return -1;
    // The name servers' name for the local address is preferred. The system's own name is used
    // only when the reverse lookup fails.
    const DnsHostEntry *entry = ReverseLookup(handle, address);
    if (entry != nullptr)
        return CopyWhole(entry->name, out, capacity);
    // The system's own lookup of its host name, when no name server knows the address.
    char name[kHostNameCap];
    const bool named = sock::gethostname(name, sizeof name) == 0;
    // This forces termination in case gethostname fills the buffer without a terminator.
    name[sizeof name - 1] = '\0';
    // gethostbyname is called only when gethostname succeeded. Its canonical h_name, not the short
    // host name, is what gets copied.
    const ws::hostent *system = named ? sock::gethostbyname(name) : nullptr;
    if (system == nullptr || system->h_name == nullptr) {
        SetErrorCode(qsErrorUnknownLocalhost);
        return -1;
    }
    return CopyWhole(system->h_name, out, capacity);
}

}  // namespace qs
