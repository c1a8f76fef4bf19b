// The time control's member table, events, enumerations, type library and registration data.
#include "core/control/member_table.h"
#include "core/control/shared_members.h"
#include "time/control/time_client.h"

namespace qs::time {
namespace {

using namespace automation;

constexpr control::Row kOwnMembers[] = {
    Get<&ITimeClient::get_Interval>("Interval", VT_I4, "timer period in milliseconds, 0-65534; 0 stops it"),
    Put<&ITimeClient::put_Interval>("Interval", VT_I4),
    Get<&ITimeClient::get_LocalDate>("LocalDate", VT_BSTR, "the last network time as a local date"),
    Get<&ITimeClient::get_LocalTime>("LocalTime", VT_BSTR, "the last network time as a local time of day"),
    Get<&ITimeClient::get_SystemDate>("SystemDate", VT_BSTR, "the last network time as a UTC date"),
    Get<&ITimeClient::get_SystemTime>("SystemTime", VT_BSTR, "the last network time as a UTC time of day"),
    Method<&ITimeClient::GetTime>("GetTime",
                                  {Optional("RemoteHost"), Optional("RemotePort"), Optional("Timeout"),
                                   Optional("Localize")},
                                  VT_VARIANT, "asks the server for the time; the date and time as text"),
    Method<&ITimeClient::SetTime>("SetTime", {Optional("NetworkTime")}, VT_VARIANT,
                                  "sets the computer's clock; whether it was set"),
};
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

constexpr Member kEvents[] = {
    Method<&ITimeClientEvents::OnCancel>(kOnCancel, "OnCancel", {}, VT_EMPTY, "a wait was cancelled"),
    Method<&ITimeClientEvents::OnError>(kOnError, "OnError", {In("ErrorCode", VT_I4), In("Description", VT_BSTR)},
                                        VT_EMPTY, "a method failed"),
    Method<&ITimeClientEvents::OnTimer>(kOnTimer, "OnTimer", {}, VT_EMPTY, "the interval timer fired"),
    Method<&ITimeClientEvents::OnTimeout>(kOnTimeout, "OnTimeout", {}, VT_EMPTY, "a wait timed out"),
};

constexpr EnumConstant kConnection[] = {{"timePortDefault", kTimePortDefault}, {"timeTimeout", 10}};
constexpr EnumConstant kTrace[] = {{"timeTraceDefault", 0},  {"timeTraceInfo", 0},    {"timeTraceError", 1},
                                   {"timeTraceWarning", 2},  {"timeTraceHexDump", 4}, {"timeTraceProcess", 4096}};
constexpr EnumConstant kErrors[] = {
    {"timeError", -1},
#include "core/control/error_constants.inc"
};
constexpr EnumInfo kEnums[] = {
    {"_timeConnectionConstants", "ConnectionConstants", kConnection},
    {"_timeTraceConstants", "TraceConstants", kTrace},
    {"_timeErrorConstants", "ErrorConstants", kErrors},
};

extern const InterfaceInfo kInterface;
extern const InterfaceInfo kEventInterface;
const InterfaceInfo kInterface{"ITimeClient", ITimeClient::kIid, kMembers, "the time control", &kTimeClientLib};
const InterfaceInfo kEventInterface{"_ITimeClientEvents", kTimeClientEventsIid, kEvents, "the time control's events",
                                    &kTimeClientLib, ITimeClientEvents::kIid};
const InterfaceInfo *const kInterfaces[] = {&kInterface, &kEventInterface};
const ClassInfo *const kClasses[] = {&kTimeClientClass};

constexpr const char *kTitle = "Quillstream Time Protocol Control 6.0";

}  // namespace

const ClassInfo kTimeClientClass{"TimeClient",
                                 kTimeClientClsid,
                                 "Quillstream.TimeClient.6",
                                 "Quillstream.TimeClient",
                                 kTitle,
                                 control::kControlThreadingModel,
                                 true,
                                 control::kNetworkControlMiscStatus,
                                 control::kToolboxBitmap,
                                 &kInterface,
                                 &kEventInterface,
                                 &kTimeClientLib};
const TypeLibInfo kTimeClientLib{"TimeClientCtl", kTimeClientLibId, 1, 0, kTitle, kEnums, kInterfaces, kClasses};

}  // namespace qs::time

const qs::automation::InterfaceInfo &ITimeClient::Info() { return qs::time::kInterface; }
const qs::automation::InterfaceInfo &ITimeClientEvents::Info() { return qs::time::kEventInterface; }
