// The DNS control's member table, events, enumerations, type library and registration data.
#include "core/control/published.h"
#include "core/control/shared_members.h"
#include "core/control/stored_property.h"
#include "dns/control/dns_client.h"
#include "dns/lib/dns_message.h"
#include "dns/resolver/dns_session.h"

namespace qs::dns {
namespace {

using namespace automation;

// Each row is one member of the control's own interface. A property's getter and setter are
// separate rows under the same name, and only the first row carries the description. Indexed
// properties list Index on both rows. Options is a Stored row tied to the DnsClient field, so it
// needs no get/put pair in IDnsClient.
constexpr control::Row kOwnMembers[] = {
    Get<&IDnsClient::get_HostAlias>("HostAlias", VT_BSTR, "entry Index of the alias list (0: the official name)",
                                    {In("Index", VT_I4)}),
    Get<&IDnsClient::get_HostAliases>("HostAliases", VT_I4, "number of entries in the alias list"),
    Get<&IDnsClient::get_HostFile>("HostFile", VT_BSTR, "the host file in use; writing loads one"),
    Put<&IDnsClient::put_HostFile>("HostFile", VT_BSTR),
    Get<&IDnsClient::get_HostInfo>("HostInfo", VT_BSTR, "host information (CPU and system) of HostName"),
    Get<&IDnsClient::get_HostProtocol>("HostProtocol", VT_I4, "protocol of HostServices: 6 TCP, 17 UDP"),
    Put<&IDnsClient::put_HostProtocol>("HostProtocol", VT_I4),
    Get<&IDnsClient::get_HostServices>("HostServices", VT_BSTR, "services of HostName for HostProtocol"),
    Get<&IDnsClient::get_LocalDomain>("LocalDomain", VT_BSTR, "the domain names without a dot are searched in"),
    Put<&IDnsClient::put_LocalDomain>("LocalDomain", VT_BSTR),
    Get<&IDnsClient::get_MailExchange>("MailExchange", VT_BSTR, "entry Index of the mail exchangers of HostName",
                                       {In("Index", VT_I4)}),
    Get<&IDnsClient::get_MailExchanges>("MailExchanges", VT_I4, "number of mail exchangers of HostName"),
    Get<&IDnsClient::get_NameServer>("NameServer", VT_BSTR, "name-server slot Index (0-3); empty when unset",
                                     {In("Index", VT_I4)}),
    Put<&IDnsClient::put_NameServer>("NameServer", VT_BSTR, "", {In("Index", VT_I4)}),
    control::Stored<&DnsClient::options>("Options", "kept for the caller; no effect"),
    Get<&IDnsClient::get_Retry>("Retry", VT_I4, "passes over the name servers, 1-8"),
    Put<&IDnsClient::put_Retry>("Retry", VT_I4),
    Get<&IDnsClient::get_ServerAddress>("ServerAddress", VT_BSTR, "the name server that gave the last answer"),
    Method<&IDnsClient::MatchHost>("MatchHost",
                                   {In("HostName", VT_VARIANT), In("HostMask", VT_VARIANT), Optional("Resolve")},
                                   VT_VARIANT, "whether the host matches one of the ';'-separated masks"),
    Method<&IDnsClient::Query>(
        "Query", {In("RecordName", VT_VARIANT), Optional("RecordType"), InOut("RecordData"), Optional("Reserved")},
        VT_VARIANT, "the first record of a type as text, in RecordData; the error"),
    Method<&IDnsClient::Resolve>("Resolve", {In("HostName", VT_VARIANT), InOut("HostAddress"), Optional("Reserved")},
                                 VT_VARIANT, "the address of a host, in HostAddress; the error"),
};
// Combines the members shared by every network control with kOwnMembers. The pairs give this
// control's descriptions by member name, for example that RemotePort only affects name servers set
// through NameServer and that 0 means port 53.
constexpr auto kMembers = control::MemberTable<control::kNetworkControlMembers, kOwnMembers>({
    {"Handle", "the resolver session, -1 when none"},
    {"HostAddress", "the host's address; writing looks up its name"},
    {"HostName", "the host's name; writing looks up its address"},
    {"IsBlocked", "whether an exchange is waiting"},
    {"LocalAddress", "the host's own address"},
    {"RemotePort", "port of the name servers set through NameServer; 0: 53"},
    {"Timeout", "seconds per name-server attempt"},
    {"Cancel", "cancels the exchange in progress; the error"},
    {"Initialize", "starts the socket library and the resolver session; the error"},
    {"Reset", "returns the control to its defaults with a new session"},
});

// The shared events come from kProfile, whose onCancel, onError and onTimeout fields carry the
// DnsEvent ids 1, 2 and 3. The pairs describe those three events for this control.
constexpr auto kEvents =
    control::EventTable(control::NetworkControlEvents(DnsClient::kProfile), {{"OnCancel", "an exchange was cancelled"},
                                                                             {"OnError", "a method failed"},
                                                                             {"OnTimeout", "an exchange timed out"}});

using Names = control::ControlNames<"DnsClient", "dns", "Domain Name Service">;
// dnsTimeout and dnsRetries take the same constants that DnsClient starts with (15 seconds, 4
// passes), so scripts can read the defaults by name.
constexpr EnumConstant kConnection[] = {
    {"dnsPortDefault", kDnsDefaultPort}, {"dnsTimeout", kDnsClientTimeout}, {"dnsRetries", kDnsClientRetries}};
// dnsProtocolDefault has the TCP value, which matches the initial hostProtocol_ of DnsClient, so
// resetting to the default and choosing TCP give the same result.
constexpr EnumConstant kProtocol[] = {
    {"dnsProtocolTCP", kDnsProtocolTcp}, {"dnsProtocolUDP", kDnsProtocolUdp}, {"dnsProtocolDefault", kDnsProtocolTcp}};
// Maps each record name to its type code from dns_message.h. These are the values a script passes
// as RecordType to Query.
constexpr EnumConstant kRecords[] = {
    {"dnsRecordNone", kDnsTypeNone},   {"dnsRecordAddress", kDnsTypeA},   {"dnsRecordNS", kDnsTypeNS},
    {"dnsRecordCNAME", kDnsTypeCNAME}, {"dnsRecordSOA", kDnsTypeSOA},     {"dnsRecordWKS", kDnsTypeWKS},
    {"dnsRecordPTR", kDnsTypePTR},     {"dnsRecordHINFO", kDnsTypeHINFO}, {"dnsRecordMINFO", kDnsTypeMINFO},
    {"dnsRecordMX", kDnsTypeMX},       {"dnsRecordTXT", kDnsTypeTXT},     {"dnsRecordRP", kDnsTypeRP},
    {"dnsRecordX25", kDnsTypeX25},     {"dnsRecordISDN", kDnsTypeISDN},   {"dnsRecordRT", kDnsTypeRT},
    {"dnsRecordAAAA", kDnsTypeAAAA},   {"dnsRecordLOC", kDnsTypeLOC},     {"dnsRecordUINFO", kDnsTypeUINFO},
    {"dnsRecordUID", kDnsTypeUID},     {"dnsRecordGID", kDnsTypeGID},
};
// The type library's enumerations in this order. The trace and error constants are the shared
// sets, named under this control's prefix through Names.
constexpr EnumInfo kEnums[] = {
    Names::Enum<"Connection">(kConnection), Names::Enum<"Protocol">(kProtocol), control::kTraceConstants<Names>,
    Names::Enum<"Record">(kRecords),        control::kErrorConstants<Names>,
};

extern const InterfaceInfo kInterface;
extern const InterfaceInfo kEventInterface;
// Refers to kDnsClientLib, which is defined further down. Only its address is taken here, so
// defining it later is allowed.
const InterfaceInfo kInterface{Names::kInterface, IDnsClient::kIid, kMembers, "the domain name control",
                               &kDnsClientLib};
// The event interface carries two identifiers: kDnsClientEventsIid and the trailing
// IDnsClientEvents::kIid used by C++ sinks. Both identify the same event members.
const InterfaceInfo kEventInterface{Names::kEvents, kDnsClientEventsIid,   kEvents, "the domain name control's events",
                                    &kDnsClientLib, IDnsClientEvents::kIid};
// The interfaces and classes that kDnsClientLib lists. kDnsClientClass points back to the library,
// so the two objects refer to each other only by address.
const InterfaceInfo *const kInterfaces[] = {&kInterface, &kEventInterface};
const ClassInfo *const kClasses[] = {&kDnsClientClass};

}  // namespace

// Built by the shared network-control helper from the CLSID, the two interfaces and the library.
const ClassInfo kDnsClientClass =
    control::NetworkControlClass<Names>(kDnsClientClsid, &kInterface, &kEventInterface, &kDnsClientLib);
// Type library version 1.0. It holds every table defined above: enumerations, interfaces and
// classes.
const TypeLibInfo kDnsClientLib{Names::kTypeLib, kDnsClientLibId, 1, 0, Names::kTitle, kEnums, kInterfaces, kClasses};

}  // namespace qs::dns

// The static Info accessors declared in the header return the interface tables of this file.
const qs::automation::InterfaceInfo &IDnsClient::Info() { return qs::dns::kInterface; }
const qs::automation::InterfaceInfo &IDnsClientEvents::Info() { return qs::dns::kEventInterface; }
