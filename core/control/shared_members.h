// The member-table rows of the members the network controls share (shared_interfaces.h), with their
// shared help texts; a control's table takes the level it has in (member_table.h).
#pragma once
#include <array>

#include "core/control/frame.h"
#include "core/control/member_table.h"
#include "core/control/shared_interfaces.h"
#include "platform/automation/members.h"

namespace qs::control {

namespace detail {

// Concatenates two member tables in a constant expression: every row of `a` in order, then every
// row of `b`. It does not check for repeated names, so a row present in both tables appears twice.
// The result has A + B rows; for example, the 37 network rows joined with the 4 client rows give
// the 41-row client table.
template <std::size_t A, std::size_t B>
constexpr std::array<automation::Member, A + B> Joined(const std::array<automation::Member, A> &a,
                                                       const std::array<automation::Member, B> &b)
{
    // Value-initialised so that the array is fully formed in a constant expression; the loops
    // below overwrite every slot, so no default Member value survives.
    std::array<automation::Member, A + B> rows{};
    for (std::size_t i = 0; i < A; ++i)
        rows[i] = a[i];
    // The second table's rows start at offset A: joining 37 rows with 4 places the new rows at
    // indices 37 to 40.
    for (std::size_t i = 0; i < B; ++i)
        rows[A + i] = b[i];
    return rows;
}

}  // namespace detail

using automation::Get;
using automation::Method;
using automation::Optional;
using automation::Put;

// The base table, with 37 rows. Each Put row sits right after its Get under the same property name
// and carries no help text of its own. Every Initialize argument is optional. Cancel and
// Initialize return a variant holding the error, while About, Reset and Uninitialize return
// nothing. The later tables extend this one, so these rows lead every control's table.
inline constexpr std::array kNetworkControlMembers{
    Method<&INetworkControl::About>("About", {}, VT_EMPTY, "shows the About box"),
    Get<&INetworkControl::get_Enabled>("Enabled", VT_BOOL, "the stock Enabled property"),
    Put<&INetworkControl::put_Enabled>("Enabled", VT_BOOL),
    Get<&INetworkControl::get_Handle>("Handle", VT_I4, "the session handle, -1 without a session"),
    Get<&INetworkControl::get_HostAddress>("HostAddress", VT_BSTR, "the server's address"),
    Put<&INetworkControl::put_HostAddress>("HostAddress", VT_BSTR),
    Get<&INetworkControl::get_HostName>("HostName", VT_BSTR, "the server's name"),
    Put<&INetworkControl::put_HostName>("HostName", VT_BSTR),
    Get<&INetworkControl::get_IsBlocked>("IsBlocked", VT_BOOL, "whether an operation of the session waits"),
    Get<&INetworkControl::get_LastError>("LastError", VT_I4, "error number of the last reported error"),
    Put<&INetworkControl::put_LastError>("LastError", VT_I4),
    Get<&INetworkControl::get_LastErrorString>("LastErrorString", VT_BSTR, "message of LastError"),
    Get<&INetworkControl::get_Library>("Library", VT_BSTR, "path of the socket library in use"),
    Put<&INetworkControl::put_Library>("Library", VT_BSTR),
    Get<&INetworkControl::get_LocalAddress>("LocalAddress", VT_BSTR, "the local address of the connection"),
    Get<&INetworkControl::get_LocalName>("LocalName", VT_BSTR, "the host's own name"),
    Get<&INetworkControl::get_RemotePort>("RemotePort", VT_I4, "the server's port; 0: the service default"),
    Put<&INetworkControl::put_RemotePort>("RemotePort", VT_I4),
    Get<&INetworkControl::get_RemoteService>("RemoteService", VT_BSTR, "the service name of RemotePort"),
    Put<&INetworkControl::put_RemoteService>("RemoteService", VT_BSTR),
    Get<&INetworkControl::get_ThrowError>("ThrowError", VT_BOOL, "raise method failures as errors"),
    Put<&INetworkControl::put_ThrowError>("ThrowError", VT_BOOL),
    Get<&INetworkControl::get_Timeout>("Timeout", VT_I4, "seconds a blocking operation waits"),
    Put<&INetworkControl::put_Timeout>("Timeout", VT_I4),
    Get<&INetworkControl::get_Trace>("Trace", VT_BOOL, "whether tracing is on"),
    Put<&INetworkControl::put_Trace>("Trace", VT_BOOL),
    Get<&INetworkControl::get_TraceFile>("TraceFile", VT_BSTR, "file given to the trace library"),
    Put<&INetworkControl::put_TraceFile>("TraceFile", VT_BSTR),
    Get<&INetworkControl::get_TraceFlags>("TraceFlags", VT_I4, "flags given to the trace library"),
    Put<&INetworkControl::put_TraceFlags>("TraceFlags", VT_I4),
    Get<&INetworkControl::get_Version>("Version", VT_BSTR, "file version of the module"),
    Get<&INetworkControl::get_WinsockVendor>("WinsockVendor", VT_BSTR, "description of the socket library"),
    Get<&INetworkControl::get_WinsockVersion>("WinsockVersion", VT_BSTR, "version of the socket library"),
    Method<&INetworkControl::Cancel>("Cancel", {}, VT_VARIANT, "cancels the session's blocking operation; the error"),
    Method<&INetworkControl::Initialize>("Initialize",
                                         {Optional("ModuleName"), Optional("Options"), Optional("Reserved")},
                                         VT_VARIANT, "starts the socket library; the error"),
    Method<&INetworkControl::Reset>("Reset", {}, VT_EMPTY, "returns the control to its defaults"),
    Method<&INetworkControl::Uninitialize>("Uninitialize", {}, VT_EMPTY, "resets and stops the socket library"),
};

// The network table's 37 rows followed by 4 more, 41 in all. AutoResolve is the only writable
// property added; LocalPort and State are read-only.
inline constexpr std::array kClientControlMembers =
    detail::Joined(kNetworkControlMembers,
                   std::array{
                       Get<&IClientControl::get_AutoResolve>("AutoResolve", VT_BOOL,
                                                             "resolve HostName and HostAddress into each other"),
                       Put<&IClientControl::put_AutoResolve>("AutoResolve", VT_BOOL),
                       Get<&IClientControl::get_LocalPort>("LocalPort", VT_I4, "the local port of the connection"),
                       Get<&IClientControl::get_State>("State", VT_I4, "the session's state, 0 without a session"),
                   });

// The client table's 41 rows followed by 6 more, 47 in all. Read's Buffer is in-out, so the
// caller's variable receives the data, and its Length may be left out. Disconnect's help promises
// an error of 0, which SessionFrame::Disconnect keeps by setting 0 before it ends the session.
inline constexpr std::array kSessionControlMembers = detail::Joined(
    kClientControlMembers,
    std::array{
        Get<&ISessionControl::get_Blocking>("Blocking", VT_BOOL, "wait in each call (true) or work through events"),
        Put<&ISessionControl::put_Blocking>("Blocking", VT_BOOL),
        Get<&ISessionControl::get_Connected>("Connected", VT_BOOL, "whether the connection is established"),
        Get<&ISessionControl::get_IsReadable>("IsReadable", VT_BOOL, "whether data can be read at once"),
        Method<&ISessionControl::Disconnect>("Disconnect", {}, VT_VARIANT, "ends the session; the error (always 0)"),
        Method<&ISessionControl::Read>("Read", {automation::InOut("Buffer"), Optional("Length")}, VT_VARIANT,
                                       "reads what the server sent; the count, 0 at the end, -1 on failure"),
    });

// The session table's 47 rows followed by 10 read-only properties, 57 in all. The "empty" and "0
// without TLS" texts rest on SecureSessionFrame, which zeroes the record when there is no session
// or when the library reports no TLS.
inline constexpr std::array kSecureSessionControlMembers = detail::Joined(
    kSessionControlMembers,
    std::array{
        Get<&ISecureSessionControl::get_CertificateExpires>(
            "CertificateExpires", VT_BSTR, "end of the server certificate's validity; empty without TLS"),
        Get<&ISecureSessionControl::get_CertificateIssued>(
            "CertificateIssued", VT_BSTR, "start of the server certificate's validity; empty without TLS"),
        Get<&ISecureSessionControl::get_CertificateIssuer>("CertificateIssuer", VT_BSTR,
                                                           "issuer of the server certificate"),
        Get<&ISecureSessionControl::get_CertificateStatus>("CertificateStatus", VT_I4,
                                                           "status of the server certificate; 0 without TLS"),
        Get<&ISecureSessionControl::get_CertificateSubject>("CertificateSubject", VT_BSTR,
                                                            "subject of the server certificate"),
        Get<&ISecureSessionControl::get_CipherStrength>("CipherStrength", VT_I4, "bits of the cipher; 0 without TLS"),
        Get<&ISecureSessionControl::get_HashStrength>("HashStrength", VT_I4, "bits of the hash; 0 without TLS"),
        Get<&ISecureSessionControl::get_SecureCipher>("SecureCipher", VT_I4, "cipher of the session; 0 without TLS"),
        Get<&ISecureSessionControl::get_SecureHash>("SecureHash", VT_I4, "hash of the session; 0 without TLS"),
        Get<&ISecureSessionControl::get_SecureKeyExchange>("SecureKeyExchange", VT_I4,
                                                           "key exchange of the session; 0 without TLS"),
    });

// The events, numbered as the control's profile says (the event interfaces keep no common order).
constexpr std::array<automation::Member, 3> NetworkControlEvents(const ControlProfile &profile)
{
    using automation::In;
    // The identifiers come from the profile rather than from a fixed order, so two controls may
    // number OnError differently. OnError's two arguments match INetworkControlEvents::OnError.
    return {
        Method<&INetworkControlEvents::OnCancel>(profile.onCancel, "OnCancel", {}, VT_EMPTY,
                                                 "a blocking wait was cancelled"),
        Method<&INetworkControlEvents::OnError>(profile.onError, "OnError",
                                                {In("ErrorCode", VT_I4), In("Description", VT_BSTR)}, VT_EMPTY,
                                                "an operation failed"),
        Method<&INetworkControlEvents::OnTimeout>(profile.onTimeout, "OnTimeout", {}, VT_EMPTY,
                                                  "a blocking wait timed out"),
    };
}

// The three network events followed by OnConnect, OnDisconnect and OnRead, numbered from `ids`.
// The declared size of 6 compiles only because Joined returns 3 + 3 rows.
constexpr std::array<automation::Member, 6> SessionControlEvents(const ControlProfile &profile,
                                                                 const SessionEventIds &ids)
{
    return detail::Joined(
        NetworkControlEvents(profile),
        std::array{
            Method<&ISessionControlEvents::OnConnect>(ids.onConnect, "OnConnect", {}, VT_EMPTY,
                                                      "the connection is established"),
            Method<&ISessionControlEvents::OnDisconnect>(ids.onDisconnect, "OnDisconnect", {}, VT_EMPTY,
                                                         "the server closed the connection"),
            Method<&ISessionControlEvents::OnRead>(ids.onRead, "OnRead", {}, VT_EMPTY, "data can be read"),
        });
}

// A control's event table: the shared events and its own, in identifier order, with the shared help
// texts it words its own way.
template <std::size_t S, std::size_t O = 0>
constexpr std::array<automation::Member, S + O> EventTable(const std::array<automation::Member, S> &shared,
                                                           std::initializer_list<HelpText> help = {},
                                                           const std::array<automation::Member, O> &own = {})
{
    // The control's own events follow the shared ones. With O at its default of 0, a control
    // passes only the shared table and, optionally, help texts.
    auto rows = detail::Joined(shared, own);
    // Rewording happens before the sort, and the sort moves whole rows, so each changed help text
    // stays with its event.
    detail::Reword(rows, help);
    // Orders the rows by ascending dispid. std::sort is not stable, so two rows with the same
    // identifier would come out in no set order. For example, with onConnect 2, onDisconnect 3 and
    // onRead 5, and a profile giving onCancel 1, onError 4 and onTimeout 6, the rows read
    // OnCancel, OnConnect, OnDisconnect, OnError, OnRead, OnTimeout.
    std::sort(rows.begin(), rows.end(),
              [](const automation::Member &a, const automation::Member &b) { return a.dispid < b.dispid; });
    return rows;
}

}  // namespace qs::control
