// The whois control's member table, events, enumerations, type library and registration data.
#include "core/control/shared_members.h"
#include "core/control/stored_property.h"
#include "whois/control/whois_client.h"

namespace qs::whois {
namespace {

using namespace automation;

constexpr control::Row kOwnMembers[] = {
    control::Stored<&WhoisClient::keyword>("Keyword", "what to search for"),
    control::Stored<&WhoisClient::searchType, control::Bounds{.initial = kWhoisSearchAny, .low = kWhoisSearchAny,
                                                              .high = kWhoisSearchMailbox}>(
        "SearchType", "0 any, 1 handle, 2 name, 3 mailbox"),
    Method<&IWhoisClient::Connect>("Connect",
                                   {Optional("RemoteHost"), Optional("RemotePort"), Optional("Timeout"),
                                    Optional("Options")},
                                   VT_VARIANT, "connects and searches for Keyword once; the error"),
    Method<&IWhoisClient::Search>("Search", {Optional("Keyword"), Optional("SearchType")}, VT_VARIANT,
                                  "sends a query; the error"),
};
constexpr auto kMembers = control::MemberTable<control::kSessionControlMembers, kOwnMembers>({
    {"RemotePort", "the server's port; 0: the service default (43)"},
});

constexpr Member kEvents[] = {
    Method<&IWhoisClientEvents::OnCancel>(kOnCancel, "OnCancel", {}, VT_EMPTY, "never raised"),
    Method<&IWhoisClientEvents::OnConnect>(kOnConnect, "OnConnect", {}, VT_EMPTY, "the connection is established"),
    Method<&IWhoisClientEvents::OnDisconnect>(kOnDisconnect, "OnDisconnect", {}, VT_EMPTY,
                                              "the server closed the connection"),
    Method<&IWhoisClientEvents::OnError>(kOnError, "OnError", {In("ErrorCode", VT_I4), In("Description", VT_BSTR)},
                                         VT_EMPTY, "an operation failed"),
    Method<&IWhoisClientEvents::OnRead>(kOnRead, "OnRead", {}, VT_EMPTY, "data can be read"),
    Method<&IWhoisClientEvents::OnTimeout>(kOnTimeout, "OnTimeout", {}, VT_EMPTY, "never raised"),
};

constexpr EnumConstant kConnection[] = {{"whoisPortDefault", kWhoisPortDefault}, {"whoisTimeout", 20}};
constexpr EnumConstant kTrace[] = {{"whoisTraceDefault", 0}, {"whoisTraceInfo", 0},    {"whoisTraceError", 1},
                                   {"whoisTraceWarning", 2}, {"whoisTraceHexDump", 4}, {"whoisTraceProcess", 4096}};
constexpr EnumConstant kSearch[] = {{"whoisSearchAny", kWhoisSearchAny},
                                    {"whoisSearchHandle", kWhoisSearchHandle},
                                    {"whoisSearchName", kWhoisSearchName},
                                    {"whoisSearchMailbox", kWhoisSearchMailbox}};
constexpr EnumConstant kErrors[] = {
    {"whoisError", -1},
#include "core/control/error_constants.inc"
};
constexpr EnumInfo kEnums[] = {
    {"_whoisConnectionConstants", "ConnectionConstants", kConnection},
    {"_whoisTraceConstants", "TraceConstants", kTrace},
    {"_whoisSearchConstants", "SearchConstants", kSearch},
    {"_whoisErrorConstants", "ErrorConstants", kErrors},
};

extern const InterfaceInfo kInterface;
extern const InterfaceInfo kEventInterface;
const InterfaceInfo kInterface{"IWhoisClient", IWhoisClient::kIid, kMembers, "the whois control", &kWhoisClientLib};
const InterfaceInfo kEventInterface{"_IWhoisClientEvents", kWhoisClientEventsIid, kEvents,
                                    "the whois control's events", &kWhoisClientLib, IWhoisClientEvents::kIid};
const InterfaceInfo *const kInterfaces[] = {&kInterface, &kEventInterface};
const ClassInfo *const kClasses[] = {&kWhoisClientClass};

constexpr const char *kTitle = "Quillstream Whois Protocol Control 6.0";

}  // namespace

const ClassInfo kWhoisClientClass{"WhoisClient",
                                  kWhoisClientClsid,
                                  "Quillstream.WhoisClient.6",
                                  "Quillstream.WhoisClient",
                                  kTitle,
                                  control::kControlThreadingModel,
                                  true,
                                  control::kNetworkControlMiscStatus,
                                  control::kToolboxBitmap,
                                  &kInterface,
                                  &kEventInterface,
                                  &kWhoisClientLib};
const TypeLibInfo kWhoisClientLib{"WhoisClientCtl", kWhoisClientLibId, 1, 0, kTitle, kEnums, kInterfaces, kClasses};

}  // namespace qs::whois

const qs::automation::InterfaceInfo &IWhoisClient::Info() { return qs::whois::kInterface; }
const qs::automation::InterfaceInfo &IWhoisClientEvents::Info() { return qs::whois::kEventInterface; }
