// Record texts, mail exchangers, host services and host information.
#include <cstring>
#include <vector>

#include "core/error/last_error.h"
#include "core/host/host_address.h"
#include "core/net/dotted_address.h"
#include "core/net/socket_api.h"
#include "dns/lib/dns_message.h"
#include "dns/lib/dns_record_text.h"
#include "dns/lib/dns_services.h"
#include "dns/resolver/dns_exchange.h"
#include "dns/resolver/dns_host_lookup.h"
#include "dns/resolver/dns_resolver.h"
#include "dns/resolver/dns_search.h"
#include "dns/resolver/dns_session.h"

namespace qs {
namespace {

// Port and protocol names from the socket library's databases, any protocol.
class SocketNames final : public DnsNameSource {
  public:
    const char *ServiceName(int port) const override
    {
        // getservbyport takes the port in network order, and a null protocol matches an entry of
        // any protocol.
        const ws::servent *entry = sock::getservbyport(sock::htons(static_cast<ws::u_short>(port)), nullptr);
        return entry != nullptr ? entry->s_name : nullptr;
    }
    const char *ProtocolName(int protocol) const override
    {
        const ws::protoent *entry = sock::getprotobynumber(protocol);
        return entry != nullptr ? entry->p_name : nullptr;
    }
};

// Copies as much of `text` as fits, as record texts are cut to the caller's buffer.
int CopyCut(const char *text, char *out, int capacity)
{
    std::size_t length = std::strlen(text);
    if (length >= static_cast<std::size_t>(capacity))
        length = static_cast<std::size_t>(capacity) - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return static_cast<int>(length);
}

int FormatAddressRecord(ClientHandle handle, const char *name, char *out, int capacity)
{
    // The host file is skipped, so only name servers answer. A dotted name still goes through a
    // reverse lookup.
    const DnsHostEntry *entry = DnsLookupHost(handle, name, false);
    if (entry == nullptr)
        return -1;
    if (entry->addresses[0] == nullptr) {
        SetErrorCode(qsErrorHostNameNotFound);
        return -1;
    }
    std::uint32_t address = 0;
    std::memcpy(&address, entry->addresses[0], sizeof address);
    char dotted[kDottedAddressCap];
    FormatDottedAddress(address, dotted, sizeof dotted);
    // An address record's text is cut to the buffer, unlike DnsGetHostAddressText, which fails
    // instead.
    return CopyCut(dotted, out, capacity);
}

int FormatPointerRecord(ClientHandle handle, const char *name, char *out, int capacity)
{
    // A pointer record is asked for by its dotted address, not by an in-addr.arpa name. The
    // address is turned around by DnsGetHostByAddress.
    std::uint32_t address = ParseDottedAddress(name);
    if (address == 0 || address == kNoAddress) {
        SetErrorCode(qsErrorInvalidHostAddress);
        return -1;
    }
    const DnsHostEntry *entry = DnsGetHostByAddress(handle, &address, sizeof address, kDnsAddressTypeInet);
    return entry != nullptr ? CopyCut(entry->name, out, capacity) : -1;
}

}  // namespace

int DnsFormatRecord(ClientHandle handle, const char *name, int type, char *out, int capacity)
{
    if (DnsSessions().Lookup(handle) == nullptr)
        return -1;
    if (name == nullptr || *name == '\0') {
        SetErrorCode(qsErrorInvalidRecordName);
        return -1;
    }
    if (out == nullptr) {
        SetErrorCode(qsErrorInvalidBuffer);
        return -1;
    }
    // At least one character and the terminator must fit.
    if (capacity < 2) {
        SetErrorCode(qsErrorBufferTooSmall);
        return -1;
    }
    // The buffer is emptied before the type check, so every later failure leaves empty text.
    out[0] = '\0';
    if (type < 0 || type > 0xFFFF) {
        SetErrorCode(qsErrorInvalidRecordType);
        return -1;
    }
    // A request for no type succeeds with empty text and sends no query.
    if (type == kDnsTypeNone)
        return 0;
    if (type == kDnsTypeA)
        return FormatAddressRecord(handle, name, out, capacity);
    if (type == kDnsTypePTR)
        return FormatPointerRecord(handle, name, out, capacity);

    // Every other type is searched through the list and formatted by DnsFormatAnswer. Port and
    // protocol numbers are named by SocketNames.
    const auto recordType = static_cast<std::uint16_t>(type);
    std::vector<std::uint8_t> reply(kDnsReplyCap);
    const int received = DnsSearch(handle, name, recordType, reply);
    if (received < 0)
        return -1;
    DnsSession *session = DnsSessions().Lookup(handle);
    if (session == nullptr)
        return -1;
    // An alias is followed once: the target's own alias is a record of the wrong type.
    char alias[kDnsAliasSize];
    int length = 0;
    const DnsAnswerText result =
        DnsFormatAnswer(std::span(reply.data(), static_cast<std::size_t>(received)), recordType, SocketNames(), out,
                        static_cast<std::size_t>(capacity), &length, session->followingAlias ? nullptr : alias);
    if (result == DnsAnswerText::Failed)
        return -1;
    if (result == DnsAnswerText::Text)
        return length;
    // A result other than Failed or Text means an alias target was written to alias. That target
    // is formatted by a nested call, with followingAlias set for its duration.
    session->followingAlias = true;
    length = DnsFormatRecord(handle, alias, type, out, capacity);
    // The nested call can run handlers, so the session is found again before the flag is cleared.
    // The flag is not cleared if the session is gone.
    session = DnsSessions().Lookup(handle);
    if (session != nullptr)
        session->followingAlias = false;
    return length;
}

int DnsGetMailExchanges(ClientHandle handle, const char *domain, int maxCount)
{
    if (DnsSessions().Lookup(handle) == nullptr)
        return -1;
    if (domain == nullptr || *domain == '\0') {
        SetErrorCode(qsErrorInvalidHostName);
        return -1;
    }
    std::vector<std::uint8_t> reply(kDnsReplyCap);
    const int received = DnsSearch(handle, domain, kDnsTypeMX, reply);
    if (received < 0)
        return -1;
    DnsSession *session = DnsSessions().Lookup(handle);
    if (session == nullptr)
        return -1;
    // The exchangers are kept in the session's mailExchanges, which DnsGetMailExchangeList
    // exposes. The return value comes from DnsReadMailExchanges, given at most maxCount.
    return DnsReadMailExchanges(std::span(reply.data(), static_cast<std::size_t>(received)), maxCount,
                                session->mailExchanges);
}

const DnsMailExchangeList *DnsGetMailExchangeList(ClientHandle handle)
{
    DnsSession *session = DnsSessions().Lookup(handle);
    // The list is returned by pointer into the session, so it is filled by the last
    // DnsGetMailExchanges call on this handle.
    return session != nullptr ? &session->mailExchanges : nullptr;
}

int DnsGetHostServices(ClientHandle handle, const char *host, int protocol, char *out, int capacity)
{
    if (DnsSessions().Lookup(handle) == nullptr)
        return -1;
    // The protocol is checked first. Only TCP and UDP services can be read from a
    // well-known-services answer.
    if (protocol != kDnsProtocolTcp && protocol != kDnsProtocolUdp) {
        SetErrorCode(qsErrorProtocolNotSupported);
        return -1;
    }
    if (host == nullptr || *host == '\0') {
        SetErrorCode(qsErrorInvalidHostName);
        return -1;
    }
    if (out == nullptr || capacity < 1) {
        SetErrorCode(out == nullptr ? qsErrorInvalidBuffer : qsErrorBufferTooSmall);
        return -1;
    }
    out[0] = '\0';
    std::vector<std::uint8_t> reply(kDnsReplyCap);
    // The services text is read from the host's well-known-services records into the emptied
    // buffer.
    const int received = DnsSearch(handle, host, kDnsTypeWKS, reply);
    if (received < 0)
        return -1;
    return DnsReadHostServices(std::span(reply.data(), static_cast<std::size_t>(received)), protocol, SocketNames(),
                               out, static_cast<std::size_t>(capacity));
}

int DnsGetHostInfo(ClientHandle handle, const char *host, char *out, int capacity)
{
    // Host information goes through DnsFormatRecord, so it is cut to the buffer and may follow one
    // alias.
    return DnsFormatRecord(handle, host, kDnsTypeHINFO, out, capacity);
}

}  // namespace qs
