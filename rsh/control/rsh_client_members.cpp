// The remote command control's member table, events, enumerations, type library and registration data.
#include "core/control/published.h"
#include "core/control/shared_members.h"
#include "core/control/stored_property.h"
#include "rsh/control/rsh_client.h"

namespace qs::rsh {
namespace {

using namespace automation;
using control::Stored;

// Members of this control beyond the shared session ones. Each Stored row reads and writes the
// named RshClient field directly, while Get and Method rows call the interface's virtual members.
// Every Execute and Login argument is optional, and Search's Buffer is in-out so it can hand back
// what was read.
constexpr control::Row kOwnMembers[] = {
    Stored<&RshClient::command>("Command", "the default command of Execute"),
    Get<&IRshClient::get_IsWritable>("IsWritable", VT_BOOL, "whether data can be written at once"),
    Stored<&RshClient::options>("Options", "kept for the application; the methods take their own Options"),
    Stored<&RshClient::password>("Password", "the default password of Execute; empty runs rsh instead of rexec"),
    Stored<&RshClient::terminal>("Terminal", "the terminal type of Login; empty sends unknown"),
    Stored<&RshClient::userName>("UserName", "the default user of Execute and Login"),
    Method<&IRshClient::Execute>("Execute",
                                 {Optional("RemoteHost"), Optional("RemotePort"), Optional("UserName"),
                                  Optional("Password"), Optional("Command"), Optional("Timeout"), Optional("Options")},
                                 VT_VARIANT, "runs a command through rexec or rsh; the error"),
    Method<&IRshClient::Login>("Login",
                               {Optional("RemoteHost"), Optional("RemotePort"), Optional("UserName"),
                                Optional("Timeout"), Optional("Options")},
                               VT_VARIANT, "logs in through rlogin; the error"),
    Method<&IRshClient::Search>("Search",
                                {In("String", VT_VARIANT), OptionalInOut("Buffer"), Optional("Length"),
                                 Optional("Options")},
                                VT_VARIANT, "reads until the text arrives or the stream ends; whether that went well"),
    Method<&IRshClient::SendKey>("SendKey", {In("Key", VT_VARIANT)}, VT_VARIANT,
                                 "sends a key or a short text; whether bytes were written"),
    Method<&IRshClient::Write>("Write", {In("Buffer", VT_VARIANT), Optional("Length")}, VT_VARIANT,
                               "writes text or bytes; the count, -1 on failure"),
};
// The complete dispatch table: the shared session control members followed by kOwnMembers, with
// protocol-specific descriptions for Connected and RemotePort, because here a port of 0 picks a
// different default for each service.
constexpr auto kMembers = control::MemberTable<control::kSessionControlMembers, kOwnMembers>({
    {"Connected", "whether the start-up exchange succeeded"},
    {"RemotePort", "the server's port; 0: the service's own (512 rexec, 514 rsh, 513 rlogin)"},
});

// OnWrite is the one event beyond the shared session events. It uses the same kOnWrite id that
// kSessionEvents gives the session frame for onWrite, so the frame's write notification reaches
// this member.
constexpr std::array kOwnEvents{
    Method<&IRshClientEvents::OnWrite>(control::kOnWrite, "OnWrite", {}, VT_EMPTY, "data can be written"),
};
// Builds the event table from the shared session events for this profile and event id set,
// followed by OnWrite.
constexpr auto kEvents = control::EventTable(
    control::SessionControlEvents(RshClient::kProfile, RshClient::kSessionEvents), {}, kOwnEvents);

using Names = control::ControlNames<"RshClient", "rsh", "Remote Command Protocol">;
// Constants published to scripts. The three port constants take the library's own values, so they
// stay in step with the ports RshExecute and RshLogin check and default to.
constexpr EnumConstant kConnection[] = {
    {"rshInvalidHandle", -1},        {"rshPortDefault", 0},
    {"rshPortExec", kRshPortExec},   {"rshPortLogin", kRshPortLogin},
    {"rshPortShell", kRshPortShell}, {"rshTimeout", 20},
};
// Three enumerations go into the type library: the connection constants above, plus the shared
// trace and error constants under this control's names.
constexpr EnumInfo kEnums[] = {
    Names::Enum<"Connection">(kConnection),
    control::kTraceConstants<Names>,
    control::kErrorConstants<Names>,
};

extern const InterfaceInfo kInterface;
extern const InterfaceInfo kEventInterface;
const InterfaceInfo kInterface{Names::kInterface, IRshClient::kIid, kMembers, "the remote command control",
                               &kRshClientLib};
// The event interface carries two ids: kRshClientEventsIid for dispatch sinks and
// IRshClientEvents::kIid for C++ sinks, so either kind of sink can be matched.
const InterfaceInfo kEventInterface{Names::kEvents, kRshClientEventsIid, kEvents, "the remote command control's events",
                                    &kRshClientLib, IRshClientEvents::kIid};
const InterfaceInfo *const kInterfaces[] = {&kInterface, &kEventInterface};
const ClassInfo *const kClasses[] = {&kRshClientClass};

}  // namespace

// The creatable class, tying the CLSID to the member and event interfaces and to the type library
// that describes them.
const ClassInfo kRshClientClass =
    control::NetworkControlClass<Names>(kRshClientClsid, &kInterface, &kEventInterface, &kRshClientLib);
const TypeLibInfo kRshClientLib{Names::kTypeLib, kRshClientLibId, 1, 0, Names::kTitle, kEnums, kInterfaces, kClasses};

}  // namespace qs::rsh

// Both Info functions return the tables defined above, so code holding only the C++ interface type
// can reach its member or event description.
const qs::automation::InterfaceInfo &IRshClient::Info() { return qs::rsh::kInterface; }
const qs::automation::InterfaceInfo &IRshClientEvents::Info() { return qs::rsh::kEventInterface; }
