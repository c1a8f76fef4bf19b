// The time control's member table, events, enumerations, type library and registration data.
#include "core/control/member_table.h"
#include "core/control/published.h"
#include "core/control/shared_members.h"
#include "time/control/time_client.h"

namespace qs::time {
namespace {

using namespace automation;

// The Interval getter and setter rows share one name, which makes a single read-write property.
constexpr control::Row kOwnMembers[] = {
    Get<&ITimeClient::get_Interval>("Interval", VT_I4, "timer period in milliseconds, 0-65534; 0 stops it"),
    Put<&ITimeClient::put_Interval>("Interval", VT_I4),
    Get<&ITimeClient::get_LocalDate>("LocalDate", VT_BSTR, "the last network time as a local date"),
    Get<&ITimeClient::get_LocalTime>("LocalTime", VT_BSTR, "the last network time as a local time of day"),
    Get<&ITimeClient::get_SystemDate>("SystemDate", VT_BSTR, "the last network time as a UTC date"),
    Get<&ITimeClient::get_SystemTime>("SystemTime", VT_BSTR, "the last network time as a UTC time of day"),
    Method<&ITimeClient::GetTime>(
        "GetTime", {Optional("RemoteHost"), Optional("RemotePort"), Optional("Timeout"), Optional("Localize")},
        VT_VARIANT, "asks the server for the time; the date and time as text"),
    Method<&ITimeClient::SetTime>("SetTime", {Optional("NetworkTime")}, VT_VARIANT,
                                  "sets the computer's clock; whether it was set"),
};
// Merges the members every client control shares with the time control's own. The texts describe
// how the shared members behave here, where the control keeps no session.
constexpr auto kMembers = control::MemberTable<control::kClientControlMembers, kOwnMembers>({
    {"Enabled", "whether writing Interval starts the timer"},
    {"Handle", "always -1: the control keeps no session"},
    {"IsBlocked", "whether the thread waits in a blocking call"},
    {"LocalAddress", "the host's own address"},
    {"LocalPort", "always 0"},
    {"State", "always 0"},
    {"Timeout", "seconds to wait for an answer"},
    {"Cancel", "cancels the blocking wait of the thread; the error"},
});

// Joins the shared network control events, set up from the profile's event identifiers, with
// OnTimer at kOnTimer.
constexpr auto kEvents = control::EventTable(
    control::NetworkControlEvents(TimeClient::kProfile),
    {{"OnCancel", "a wait was cancelled"}, {"OnError", "a method failed"}, {"OnTimeout", "a wait timed out"}},
    std::array{Method<&ITimeClientEvents::OnTimer>(kOnTimer, "OnTimer", {}, VT_EMPTY, "the interval timer fired")});

using Names = control::ControlNames<"TimeClient", "time", "Time Protocol">;
// timeTimeout gives the same 10 seconds as the profile's defaultTimeout.
constexpr EnumConstant kConnection[] = {{"timePortDefault", kTimePortDefault}, {"timeTimeout", 10}};
constexpr EnumInfo kEnums[] = {
    Names::Enum<"Connection">(kConnection),
    control::kTraceConstants<Names>,
    control::kErrorConstants<Names>,
};

// Declared before their definitions so that the tables below and ITimeClient::Info can refer to
// them.
extern const InterfaceInfo kInterface;
extern const InterfaceInfo kEventInterface;
const InterfaceInfo kInterface{Names::kInterface, ITimeClient::kIid, kMembers, "the time control", &kTimeClientLib};
// The event interface carries both the dispatch identifier and the IID of the C++ sink.
const InterfaceInfo kEventInterface{Names::kEvents,  kTimeClientEventsIid,   kEvents, "the time control's events",
                                    &kTimeClientLib, ITimeClientEvents::kIid};
const InterfaceInfo *const kInterfaces[] = {&kInterface, &kEventInterface};
const ClassInfo *const kClasses[] = {&kTimeClientClass};

}  // namespace

const ClassInfo kTimeClientClass =
    control::NetworkControlClass<Names>(kTimeClientClsid, &kInterface, &kEventInterface, &kTimeClientLib);
// The type library is numbered 1.0 and lists the enumerations, both interfaces and the class.
const TypeLibInfo kTimeClientLib{Names::kTypeLib, kTimeClientLibId, 1, 0, Names::kTitle, kEnums, kInterfaces, kClasses};

}  // namespace qs::time

const qs::automation::InterfaceInfo &ITimeClient::Info() { return qs::time::kInterface; }
const qs::automation::InterfaceInfo &ITimeClientEvents::Info() { return qs::time::kEventInterface; }
