// The SSH control's member table, events, enumerations, type library and registration data.
#include "core/control/published.h"
#include "core/control/security_constants.h"
#include "core/control/shared_members.h"
#include "core/control/stored_property.h"
#include "ssh/control/ssh_client.h"

namespace qs::ssh {
namespace {

using namespace automation;
using control::Bounds;
using control::Stored;

// Upper bound for the ForwardPort and ProxyPort rows.
constexpr LONG kMaxPort = 65535;
// ProxyType's upper bound, matching the last value of the Proxy enumeration (sshProxyTelnet).
constexpr LONG kMaxProxyType = 2;

// Stored rows bind a property straight to an SshClient field, with its Bounds giving the initial
// value and range; Get, Put and Method rows forward to the ISshClient methods, and a Row holding a
// Get and a Put makes one read-write property such as Protocol or Secure. Columns and Rows start
// at 80 and 24 with a lower bound of 0, which Connect checks again before casting them.
constexpr control::Row kOwnMembers[] = {
    Get<&ISshClient::get_CipherStrength>("CipherStrength", VT_I4, "key bits of the cipher in use; 0 without a session"),
    Stored<&SshClient::columns, Bounds{.initial = kDefaultColumns, .low = 0}>("Columns", "terminal width"),
    Stored<&SshClient::command>("Command", "the command run instead of a shell when not empty"),
    Get<&ISshClient::get_ExitCode>("ExitCode", VT_I4, "the remote exit code taken by Disconnect or Execute"),
    Get<&ISshClient::get_Fingerprint>("Fingerprint", VT_BSTR, "the server host key's fingerprint"),
    Stored<&SshClient::forwardHost>("ForwardHost", "kept for the application; no operation uses it"),
    Stored<&SshClient::forwardPort, Bounds{.low = 0, .high = kMaxPort}>(
        "ForwardPort", "kept for the application; no operation uses it"),
    Get<&ISshClient::get_HashStrength>("HashStrength", VT_I4, "bits of the message authentication code in use"),
    Get<&ISshClient::get_IsWritable>("IsWritable", VT_BOOL, "whether data can be written at once"),
    Stored<&SshClient::keepAlive>("KeepAlive", "kept for the application; no operation uses it"),
    Stored<&SshClient::options>("Options", "kept for the application; the methods take their own Options"),
    Stored<&SshClient::password>("Password", "the default password"),
    Stored<&SshClient::privateKey>("PrivateKey",
                                   "a private-key file tried before the password; the password is its passphrase"),
    control::Row(Get<&ISshClient::get_Protocol>("Protocol", VT_I4,
                                                "the protocol asked for; while connected, the one in use"),
                 Put<&ISshClient::put_Protocol>("Protocol", VT_I4)),
    Stored<&SshClient::proxyHost>("ProxyHost", "the proxy server"),
    Stored<&SshClient::proxyPassword>("ProxyPassword", "the proxy's password"),
    Stored<&SshClient::proxyPort, Bounds{.low = 0, .high = kMaxPort}>("ProxyPort",
                                                                      "the proxy's port; 0: 80 (HTTP), 23 (telnet)"),
    Stored<&SshClient::proxyType, Bounds{.low = 0, .high = kMaxProxyType}>("ProxyType",
                                                                           "0 no proxy, 1 HTTP, 2 telnet"),
    Stored<&SshClient::proxyUser>("ProxyUser", "the proxy's user name"),
    Stored<&SshClient::rows, Bounds{.initial = kDefaultRows, .low = 0}>("Rows", "terminal height"),
    control::Row(Get<&ISshClient::get_Secure>("Secure", VT_BOOL, "always true"),
                 Put<&ISshClient::put_Secure>("Secure", VT_BOOL)),
    Get<&ISshClient::get_SecureCipher>("SecureCipher", VT_I4, "the cipher in use (qsCipher)"),
    Get<&ISshClient::get_SecureHash>("SecureHash", VT_I4, "the message authentication code in use (qsHash)"),
    Get<&ISshClient::get_SecureKeyExchange>("SecureKeyExchange", VT_I4, "the key exchange in use (qsKeyExchange)"),
    Stored<&SshClient::terminal, Bounds{.text = kDefaultTerminal}>("Terminal", "the terminal type"),
    Stored<&SshClient::userName>("UserName", "the default user name"),
    Method<&ISshClient::Break>("Break", {}, VT_VARIANT, "sends a break; the error"),
    Method<&ISshClient::Connect>("Connect",
                                 {Optional("RemoteHost"), Optional("RemotePort"), Optional("UserName"),
                                  Optional("Password"), Optional("Timeout"), Optional("Options")},
                                 VT_VARIANT, "logs in and starts the shell or Command; the error"),
    Method<&ISshClient::Control>("Control", {In("ControlCode", VT_VARIANT)}, VT_VARIANT,
                                 "sends a control code; the error"),
    Method<&ISshClient::Execute>("Execute",
                                 {Optional("RemoteHost"), Optional("RemotePort"), Optional("UserName"),
                                  Optional("Password"), Optional("Command"), Optional("Timeout"), Optional("Options")},
                                 VT_VARIANT, "runs one command; its output"),
    Method<&ISshClient::Peek>("Peek", {InOut("Buffer"), Optional("Length")}, VT_VARIANT,
                              "copies what waits without taking it; the count, -1 on failure"),
    Method<&ISshClient::ReadLine>("ReadLine", {InOut("Buffer"), Optional("Length")}, VT_VARIANT,
                                  "reads one line without its end; whether a line came"),
    Method<&ISshClient::Search>("Search",
                                {In("String", VT_VARIANT), OptionalInOut("Buffer"), Optional("Length"),
                                 Optional("Reserved")},
                                VT_VARIANT, "reads until the text arrives; whether it was found"),
    Method<&ISshClient::SendKey>("SendKey", {In("Key", VT_VARIANT)}, VT_VARIANT,
                                 "sends a key or a short text; whether bytes were written"),
    Method<&ISshClient::Write>("Write", {In("Buffer", VT_VARIANT), Optional("Length")}, VT_VARIANT,
                               "writes text or bytes; the count, -1 on failure"),
    Method<&ISshClient::WriteLine>("WriteLine", {In("Buffer", VT_VARIANT)}, VT_VARIANT,
                                   "writes the text and CR LF; the count, -1 on failure"),
};
// Host-key trust, numbered after the published members so their numbers stay.
constexpr control::Row kAddedMembers[] = {
    Stored<&SshClient::expectedFingerprint>(
        "ExpectedFingerprint", "the server key's \"SHA256:...\" fingerprint a login requires; empty: any"),
    Get<&ISshClient::get_HostKeyFingerprint>("HostKeyFingerprint", VT_BSTR,
                                             "the last server key's fingerprint as ssh-keygen -l prints it (SHA256:...)"),
    Stored<&SshClient::knownHostsFile>("KnownHostsFile",
                                       "an OpenSSH known_hosts file: a key other than the one recorded is refused"),
    Stored<&SshClient::strictHostKeyChecking>(
        "StrictHostKeyChecking", "refuse a key neither the fingerprint nor known_hosts vouches for"),
};
// Joins the shared session members with the own and added rows; the three name-and-text pairs give
// SSH wording to shared members, RemotePort 0 for instance meaning the default port 22.
constexpr auto kMembers = control::MemberTable<control::kSessionControlMembers, kOwnMembers, kAddedMembers>({
    {"Connected", "whether the connection is established and the server has not closed it"},
    {"Disconnect", "ends the session, taking the exit code; the error (always 0)"},
    {"RemotePort", "the server's port; 0: the service default (22)"},
});

// OnWrite reuses the shared session event id, while OnHostKey has its own id 8; Accept is in-out
// so a sink can set it false and have the key refused.
constexpr std::array kOwnEvents{
    Method<&ISshClientEvents::OnWrite>(control::kOnWrite, "OnWrite", {}, VT_EMPTY, "data can be written"),
    Method<&ISshClientEvents::OnHostKey>(kOnHostKey, "OnHostKey",
                                         {In("KeyType", VT_BSTR), In("Fingerprint", VT_BSTR), InOut("Accept")},
                                         VT_EMPTY, "the server's host key, before the login: Accept false refuses it"),
};
// Built from the profile and the session event ids declared on SshClient, with the own events
// added.
constexpr auto kEvents = control::EventTable(
    control::SessionControlEvents(SshClient::kProfile, SshClient::kSessionEvents), {}, kOwnEvents);

using Names = control::ControlNames<"SshClient", "ssh", "Secure Shell Protocol">;
// The published sshTimeout is a fixed 20, not read from kSshDefaultTimeout, so changing one leaves
// the other as it is.
constexpr EnumConstant kConnection[] = {{"sshPortDefault", kSshPortDefault}, {"sshTimeout", 20}};
// These codes are literal numbers, unlike the Option and Status values, which come from the
// library's own constants.
constexpr EnumConstant kControl[] = {
    {"sshControlBreak", 1}, {"sshControlNoop", 2}, {"sshControlEof", 3}, {"sshControlPing", 4}, {"sshControlRekey", 5},
};
// Names for the library's option bits; Connect and Execute pass a caller's Options value on as
// flags, and Connect adds its proxy, command or terminal bits to it.
constexpr EnumConstant kOptions[] = {
    {"sshOptionNone", 0},
    {"sshOptionKeepAlive", sshOptionKeepAlive},
    {"sshOptionNoPTY", sshOptionNoPTY},
    {"sshOptionNoShell", sshOptionNoShell},
    {"sshOptionNoAuthRSA", sshOptionNoAuthRSA},
    {"sshOptionNoPwdNul", sshOptionNoPwdNul},
    {"sshOptionNoRekey", sshOptionNoRekey},
    {"sshOptionCompatSID", sshOptionCompatSID},
    {"sshOptionCompatHMAC", sshOptionCompatHMAC},
};
// The values ProxyType accepts, 0 to kMaxProxyType.
constexpr EnumConstant kProxies[] = {{"sshProxyNone", 0}, {"sshProxyHttp", 1}, {"sshProxyTelnet", 2}};
// The status names take the library's sshStatus values unchanged.
constexpr EnumConstant kStatus[] = {
    {"sshStatusUnused", sshStatusUnused},       {"sshStatusIdle", sshStatusIdle},
    {"sshStatusConnect", sshStatusConnect},     {"sshStatusAuthenticate", sshStatusAuthenticate},
    {"sshStatusRead", sshStatusRead},           {"sshStatusWrite", sshStatusWrite},
    {"sshStatusDisconnect", sshStatusDisconnect},
};
// The type library's enumerations, with the shared trace and error constants named through Names
// and the Security values given the SSH default protocol.
constexpr EnumInfo kEnums[] = {
    Names::Enum<"Connection">(kConnection),
    control::kTraceConstants<Names>,
    Names::Enum<"Control">(kControl),
    Names::Enum<"Option">(kOptions),
    Names::Enum<"Proxy">(kProxies),
    Names::Enum<"Status">(kStatus),
    Names::Enum<"Security">(control::kSecurityValues<kProtocolDefaultSsh>),
    control::kErrorConstants<Names>,
};

extern const InterfaceInfo kInterface;
extern const InterfaceInfo kEventInterface;
// The dispatch interface over kMembers and the event interface over kEvents, each pointing back at
// kSshClientLib; the event interface carries kSshClientEventsIid and also ISshClientEvents::kIid.
const InterfaceInfo kInterface{Names::kInterface, ISshClient::kIid, kMembers, "the secure shell control",
                               &kSshClientLib};
const InterfaceInfo kEventInterface{Names::kEvents, kSshClientEventsIid, kEvents, "the secure shell control's events",
                                    &kSshClientLib, ISshClientEvents::kIid};
// What the type library lists: both interfaces and the one class.
const InterfaceInfo *const kInterfaces[] = {&kInterface, &kEventInterface};
// kSshClientClass is defined below, outside the unnamed namespace, so its extern declaration in
// the header makes this address usable here.
const ClassInfo *const kClasses[] = {&kSshClientClass};

}  // namespace

// The class record joins the CLSID, both interfaces and the library; kProfile and kClasses point
// at it.
const ClassInfo kSshClientClass =
    control::NetworkControlClass<Names>(kSshClientClsid, &kInterface, &kEventInterface, &kSshClientLib);
// The type library, named by kSshClientLibId with Names::kTitle as its title, gathering the
// enumerations, interfaces and class above.
const TypeLibInfo kSshClientLib{Names::kTypeLib, kSshClientLibId, 1, 0, Names::kTitle, kEnums, kInterfaces, kClasses};

}  // namespace qs::ssh

// Info gives each interface struct its description from this file's unnamed namespace.
const qs::automation::InterfaceInfo &ISshClient::Info() { return qs::ssh::kInterface; }
const qs::automation::InterfaceInfo &ISshClientEvents::Info() { return qs::ssh::kEventInterface; }
