// The finger control's member table, events, enumerations, type library and registration data.
#include "core/control/shared_members.h"
#include "core/control/stored_property.h"
#include "finger/control/finger_client.h"

namespace qs::finger {
namespace {

using namespace automation;

constexpr control::Row kOwnMembers[] = {
    control::Stored<&FingerClient::userName>("UserName", "the user to query; empty asks for the users on"),
    Method<&IFingerClient::Connect>("Connect",
                                    {Optional("RemoteHost"), Optional("RemotePort"), Optional("UserName"),
                                     Optional("Timeout"), Optional("Options")},
                                    VT_VARIANT, "connects and sends the query; the error"),
};
constexpr auto kMembers = control::MemberTable<control::kSessionControlMembers, kOwnMembers>({
    {"Connected", "whether the connection was established"},
    {"RemotePort", "the server's port; 0: the service default (79)"},
});

constexpr Member kEvents[] = {
    Method<&IFingerClientEvents::OnCancel>(kOnCancel, "OnCancel", {}, VT_EMPTY, "a blocking wait was cancelled"),
    Method<&IFingerClientEvents::OnConnect>(kOnConnect, "OnConnect", {}, VT_EMPTY, "the connection is established"),
    Method<&IFingerClientEvents::OnDisconnect>(kOnDisconnect, "OnDisconnect", {}, VT_EMPTY,
                                               "the server closed the connection"),
    Method<&IFingerClientEvents::OnError>(kOnError, "OnError", {In("ErrorCode", VT_I4), In("Description", VT_BSTR)},
                                          VT_EMPTY, "an operation failed"),
    Method<&IFingerClientEvents::OnRead>(kOnRead, "OnRead", {}, VT_EMPTY, "data can be read"),
    Method<&IFingerClientEvents::OnTimeout>(kOnTimeout, "OnTimeout", {}, VT_EMPTY, "a blocking wait timed out"),
};

constexpr EnumConstant kConnection[] = {{"fingerPortDefault", kFingerPortDefault}, {"fingerTimeout", 20}};
constexpr EnumConstant kTrace[] = {{"fingerTraceDefault", 0}, {"fingerTraceInfo", 0},    {"fingerTraceError", 1},
                                   {"fingerTraceWarning", 2}, {"fingerTraceHexDump", 4}, {"fingerTraceProcess", 4096}};
constexpr EnumConstant kStatus[] = {{"fingerStatusUnused", kStateUnused},   {"fingerStatusIdle", kStateIdle},
                                    {"fingerStatusConnect", kStateConnecting}, {"fingerStatusRead", kStateReading},
                                    {"fingerStatusWrite", kStateWriting},   {"fingerStatusDisconnect", kStateDisconnecting}};
constexpr EnumConstant kErrors[] = {
    {"fingerError", -1},
#include "core/control/error_constants.inc"
};
constexpr EnumInfo kEnums[] = {
    {"_fingerConnectionConstants", "ConnectionConstants", kConnection},
    {"_fingerTraceConstants", "TraceConstants", kTrace},
    {"_fingerStatusConstants", "StatusConstants", kStatus},
    {"_fingerErrorConstants", "ErrorConstants", kErrors},
};

extern const InterfaceInfo kInterface;
extern const InterfaceInfo kEventInterface;
const InterfaceInfo kInterface{"IFingerClient", IFingerClient::kIid, kMembers, "the finger control", &kFingerClientLib};
const InterfaceInfo kEventInterface{"_IFingerClientEvents", kFingerClientEventsIid, kEvents,
                                    "the finger control's events", &kFingerClientLib, IFingerClientEvents::kIid};
const InterfaceInfo *const kInterfaces[] = {&kInterface, &kEventInterface};
const ClassInfo *const kClasses[] = {&kFingerClientClass};

constexpr const char *kTitle = "Quillstream Finger Protocol Control 6.0";

}  // namespace

const ClassInfo kFingerClientClass{"FingerClient",
                                   kFingerClientClsid,
                                   "Quillstream.FingerClient.6",
                                   "Quillstream.FingerClient",
                                   kTitle,
                                   control::kControlThreadingModel,
                                   true,
                                   control::kNetworkControlMiscStatus,
                                   control::kToolboxBitmap,
                                   &kInterface,
                                   &kEventInterface,
                                   &kFingerClientLib};
const TypeLibInfo kFingerClientLib{"FingerClientCtl", kFingerClientLibId, 1, 0, kTitle, kEnums, kInterfaces, kClasses};

}  // namespace qs::finger

const qs::automation::InterfaceInfo &IFingerClient::Info() { return qs::finger::kInterface; }
const qs::automation::InterfaceInfo &IFingerClientEvents::Info() { return qs::finger::kEventInterface; }
