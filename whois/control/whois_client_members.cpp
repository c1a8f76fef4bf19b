// The whois control's member table, events, enumerations, type library and registration data.
#include "core/control/published.h"
#include "core/control/shared_members.h"
#include "core/control/stored_property.h"
#include "whois/control/whois_client.h"

namespace qs::whois {
namespace {

using namespace automation;

// SearchType is bounded to 0 through 3 and starts at 0, matching WhoisSearchType. Connect and
// Search take only optional arguments and report their error as a VARIANT.
constexpr control::Row kOwnMembers[] = {
    control::Stored<&WhoisClient::keyword>("Keyword", "what to search for"),
    control::Stored<&WhoisClient::searchType,
                    control::Bounds{.initial = kWhoisSearchAny, .low = kWhoisSearchAny, .high = kWhoisSearchMailbox}>(
        "SearchType", "0 any, 1 handle, 2 name, 3 mailbox"),
    Method<&IWhoisClient::Connect>(
        "Connect", {Optional("RemoteHost"), Optional("RemotePort"), Optional("Timeout"), Optional("Options")},
        VT_VARIANT, "connects and searches for Keyword once; the error"),
    Method<&IWhoisClient::Search>("Search", {Optional("Keyword"), Optional("SearchType")}, VT_VARIANT,
                                  "sends a query; the error"),
};
// The shared session members come first and the control's own rows follow; the pair gives the
// shared RemotePort member whois-specific text.
constexpr auto kMembers = control::MemberTable<control::kSessionControlMembers, kOwnMembers>({
    {"RemotePort", "the server's port; 0: the service default (43)"},
});

// The shared session events are built from the profile and the session event set. OnCancel and
// OnTimeout are listed with the note that the control never raises them.
constexpr auto kEvents =
    control::EventTable(control::SessionControlEvents(WhoisClient::kProfile, WhoisClient::kSessionEvents),
                        {{"OnCancel", "never raised"}, {"OnTimeout", "never raised"}});

using Names = control::ControlNames<"WhoisClient", "whois", "Whois Protocol">;
// whoisPortDefault publishes the same 43 the library uses as its default port.
constexpr EnumConstant kConnection[] = {{"whoisPortDefault", kWhoisPortDefault}, {"whoisTimeout", 20}};
// These constants mirror WhoisSearchType, so scripts can pass them as SearchType or to Search.
constexpr EnumConstant kSearch[] = {{"whoisSearchAny", kWhoisSearchAny},
                                    {"whoisSearchHandle", kWhoisSearchHandle},
                                    {"whoisSearchName", kWhoisSearchName},
                                    {"whoisSearchMailbox", kWhoisSearchMailbox}};
constexpr EnumInfo kEnums[] = {
    Names::Enum<"Connection">(kConnection),
    control::kTraceConstants<Names>,
    Names::Enum<"Search">(kSearch),
    control::kErrorConstants<Names>,
};

extern const InterfaceInfo kInterface;
extern const InterfaceInfo kEventInterface;
const InterfaceInfo kInterface{Names::kInterface, IWhoisClient::kIid, kMembers, "the whois control", &kWhoisClientLib};
// The event interface records both its own IID and IWhoisClientEvents::kIid.
const InterfaceInfo kEventInterface{Names::kEvents,   kWhoisClientEventsIid,   kEvents, "the whois control's events",
                                    &kWhoisClientLib, IWhoisClientEvents::kIid};
const InterfaceInfo *const kInterfaces[] = {&kInterface, &kEventInterface};
const ClassInfo *const kClasses[] = {&kWhoisClientClass};

}  // namespace

// The class ties the CLSID to the member and event interfaces defined above and to the type
// library.
const ClassInfo kWhoisClientClass =
    control::NetworkControlClass<Names>(kWhoisClientClsid, &kInterface, &kEventInterface, &kWhoisClientLib);
const TypeLibInfo kWhoisClientLib{Names::kTypeLib, kWhoisClientLibId, 1,       0, Names::kTitle,
                                  kEnums,          kInterfaces,       kClasses};

}  // namespace qs::whois

// These accessors sit outside the unnamed namespace so the interface types can reach tables that
// are otherwise visible only in this file.
const qs::automation::InterfaceInfo &IWhoisClient::Info() { return qs::whois::kInterface; }
const qs::automation::InterfaceInfo &IWhoisClientEvents::Info() { return qs::whois::kEventInterface; }
