// The typed members the network controls share, declared once. A control's dual interface derives from
// the level it has and declares only its own members:
//
//   INetworkControl   every network control (the DNS control has no more)
//   IClientControl    ... talking to one server: AutoResolve, LocalPort, State (the time control)
//   ISessionControl   ... keeping a connection to it: Blocking, Connected, IsReadable, Disconnect, Read
//   ISecureSessionControl ... over the secure channel: the TLS session's certificate, cipher, hash and
//                     key exchange (secure_session_frame.h)
//
// The frame implements them (control_frame.h, session_frame.h); shared_members.h binds them in the
// member tables. The event interfaces below follow the same levels.
#pragma once
#include "platform/automation/dispatch.h"

struct INetworkControl : IDispatch {
    virtual HRESULT About() = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Handle(LONG *value) = 0;
    virtual HRESULT get_HostAddress(BSTR *value) = 0;
    virtual HRESULT put_HostAddress(BSTR value) = 0;
    virtual HRESULT get_HostName(BSTR *value) = 0;
    virtual HRESULT put_HostName(BSTR value) = 0;
    virtual HRESULT get_IsBlocked(VARIANT_BOOL *value) = 0;
    virtual HRESULT get_LastError(LONG *value) = 0;
    virtual HRESULT put_LastError(LONG value) = 0;
    virtual HRESULT get_LastErrorString(BSTR *value) = 0;
    virtual HRESULT get_Library(BSTR *value) = 0;
    virtual HRESULT put_Library(BSTR value) = 0;
    virtual HRESULT get_LocalAddress(BSTR *value) = 0;
    virtual HRESULT get_LocalName(BSTR *value) = 0;
    virtual HRESULT get_RemotePort(LONG *value) = 0;
    virtual HRESULT put_RemotePort(LONG value) = 0;
    virtual HRESULT get_RemoteService(BSTR *value) = 0;
    virtual HRESULT put_RemoteService(BSTR value) = 0;
    virtual HRESULT get_ThrowError(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_ThrowError(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Timeout(LONG *value) = 0;
    virtual HRESULT put_Timeout(LONG value) = 0;
    virtual HRESULT get_Trace(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_Trace(VARIANT_BOOL value) = 0;
    virtual HRESULT get_TraceFile(BSTR *value) = 0;
    virtual HRESULT put_TraceFile(BSTR value) = 0;
    virtual HRESULT get_TraceFlags(LONG *value) = 0;
    virtual HRESULT put_TraceFlags(LONG value) = 0;
    virtual HRESULT get_Version(BSTR *value) = 0;
    virtual HRESULT get_WinsockVendor(BSTR *value) = 0;
    virtual HRESULT get_WinsockVersion(BSTR *value) = 0;
    virtual HRESULT Cancel(VARIANT *error) = 0;
    virtual HRESULT Initialize(const VARIANT &moduleName, const VARIANT &options, const VARIANT &reserved,
                               VARIANT *error) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Uninitialize() = 0;
};

struct IClientControl : INetworkControl {
    virtual HRESULT get_AutoResolve(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_AutoResolve(VARIANT_BOOL value) = 0;
    virtual HRESULT get_LocalPort(LONG *value) = 0;
    virtual HRESULT get_State(LONG *value) = 0;
};

struct ISessionControl : IClientControl {
    virtual HRESULT get_Blocking(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_Blocking(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Connected(VARIANT_BOOL *value) = 0;
    virtual HRESULT get_IsReadable(VARIANT_BOOL *value) = 0;
    virtual HRESULT Disconnect(VARIANT *error) = 0;
    virtual HRESULT Read(VARIANT *buffer, const VARIANT &length, VARIANT *result) = 0;
};

struct ISecureSessionControl : ISessionControl {
    virtual HRESULT get_CertificateExpires(BSTR *value) = 0;
    virtual HRESULT get_CertificateIssued(BSTR *value) = 0;
    virtual HRESULT get_CertificateIssuer(BSTR *value) = 0;
    virtual HRESULT get_CertificateStatus(LONG *value) = 0;
    virtual HRESULT get_CertificateSubject(BSTR *value) = 0;
    virtual HRESULT get_CipherStrength(LONG *value) = 0;
    virtual HRESULT get_HashStrength(LONG *value) = 0;
    virtual HRESULT get_SecureCipher(LONG *value) = 0;
    virtual HRESULT get_SecureHash(LONG *value) = 0;
    virtual HRESULT get_SecureKeyExchange(LONG *value) = 0;
};

// The events every network control raises, and those of the controls that keep a connection.
struct INetworkControlEvents : IUnknown {
    virtual HRESULT OnCancel() = 0;
    virtual HRESULT OnError(LONG errorCode, BSTR description) = 0;
    virtual HRESULT OnTimeout() = 0;
};

struct ISessionControlEvents : INetworkControlEvents {
    virtual HRESULT OnConnect() = 0;
    virtual HRESULT OnDisconnect() = 0;
    virtual HRESULT OnRead() = 0;
};
