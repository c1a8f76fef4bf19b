// The finger control's member table, events, enumerations, type library and registration data.
#include "core/control/published.h"
#include "core/control/shared_members.h"
#include "core/control/stored_property.h"
#include "finger/control/finger_client.h"

namespace qs::finger {
namespace {

using namespace automation;

// These are the control's own rows. UserName is bound to FingerClient::userName and is saved and
// loaded with the control. Connect takes five optional arguments and returns a VARIANT that
// carries the error.
constexpr control::Row kOwnMembers[] = {
    control::Stored<&FingerClient::userName>("UserName", "the user to query; empty asks for the users on"),
    Method<&IFingerClient::Connect>("Connect",
                                    {Optional("RemoteHost"), Optional("RemotePort"), Optional("UserName"),
                                     Optional("Timeout"), Optional("Options")},
                                    VT_VARIANT, "connects and sends the query; the error"),
};
// The shared session control members come first, followed by the own rows. Each pair matches a
// shared member name with a description worded for finger, such as port 79.
constexpr auto kMembers = control::MemberTable<control::kSessionControlMembers, kOwnMembers>({
    {"Connected", "whether the connection was established"},
    {"RemotePort", "the server's port; 0: the service default (79)"},
});

// The event ids come from kSessionEvents, so OnConnect, OnDisconnect and OnRead use the shared
// session numbering.
constexpr auto kEvents =
    control::EventTable(control::SessionControlEvents(FingerClient::kProfile, FingerClient::kSessionEvents));

using Names = control::ControlNames<"FingerClient", "finger", "Finger Protocol">;
// fingerTimeout is published as 20, but the control's own default, kFingerDefaultTimeout, is 60.
constexpr EnumConstant kConnection[] = {{"fingerPortDefault", kFingerPortDefault}, {"fingerTimeout", 20}};
constexpr EnumInfo kEnums[] = {
    Names::Enum<"Connection">(kConnection),
    control::kTraceConstants<Names>,
    control::kStatusConstants<Names>,
    control::kErrorConstants<Names>,
};

extern const InterfaceInfo kInterface;
extern const InterfaceInfo kEventInterface;
const InterfaceInfo kInterface{Names::kInterface, IFingerClient::kIid, kMembers, "the finger control",
                               &kFingerClientLib};
// The event table is given both the events IID and IFingerClientEvents::kIid, so dispatch sinks
// and C++ sinks see the same members.
const InterfaceInfo kEventInterface{Names::kEvents,    kFingerClientEventsIid,   kEvents, "the finger control's events",
                                    &kFingerClientLib, IFingerClientEvents::kIid};
const InterfaceInfo *const kInterfaces[] = {&kInterface, &kEventInterface};
const ClassInfo *const kClasses[] = {&kFingerClientClass};

}  // namespace

const ClassInfo kFingerClientClass =
    control::NetworkControlClass<Names>(kFingerClientClsid, &kInterface, &kEventInterface, &kFingerClientLib);
// The type library is version 1.0 and holds the enumerations, both interfaces and the one class.
const TypeLibInfo kFingerClientLib{Names::kTypeLib, kFingerClientLibId, 1,       0, Names::kTitle,
                                   kEnums,          kInterfaces,        kClasses};

}  // namespace qs::finger

// These two functions tie the interface structs from the header to the tables defined above.
const qs::automation::InterfaceInfo &IFingerClient::Info() { return qs::finger::kInterface; }
const qs::automation::InterfaceInfo &IFingerClientEvents::Info() { return qs::finger::kEventInterface; }
