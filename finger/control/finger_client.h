// FingerClient: the finger control. Connect opens the connection and, once it is established, sends the
// query line for UserName; the answer is read with Read until it returns 0 (blocking mode) or from OnRead
// handlers until OnDisconnect (asynchronous mode). Everything else is the session frame's.
#pragma once
#include <string>

#include "core/control/session_frame.h"
#include "core/control/shared_interfaces.h"
#include "finger/lib/finger_library.h"

// The dual interface: the members of a session control and its own (finger_client_members.cpp numbers
// them). UserName is a stored property, reached through dispatch.
struct IFingerClient : ISessionControl {
    static constexpr IID kIid{0x7285436A, 0xCE37, 0x4019, {0xB1, 0x40, 0x21, 0xDC, 0x71, 0xD4, 0x0E, 0x84}};
    static const qs::automation::InterfaceInfo &Info();

    virtual HRESULT Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userName,
                            const VARIANT &timeout, const VARIANT &options, VARIANT *error) = 0;
};

// The events, for C++ sinks; dispatch sinks see the same members as _IFingerClientEvents.
struct IFingerClientEvents : ISessionControlEvents {
    static constexpr IID kIid{0x5B775B52, 0x65C5, 0x406F, {0x94, 0xDC, 0x23, 0x67, 0x24, 0x3C, 0x56, 0x36}};
    static const qs::automation::InterfaceInfo &Info();
};

namespace qs::finger {

inline constexpr IID kFingerClientEventsIid{
    0x1632F91B, 0x7D8A, 0x4DC9, {0xA2, 0x27, 0xAD, 0x8A, 0xF9, 0xE4, 0x5D, 0xDA}};
inline constexpr CLSID kFingerClientClsid{0xE95F9E66, 0x9013, 0x413C, {0xB7, 0xA7, 0xDD, 0x6E, 0xBB, 0x27, 0x7E, 0x5A}};
inline constexpr GUID kFingerClientLibId{0x01356811, 0xD8FE, 0x4584, {0x87, 0x70, 0x96, 0x42, 0x84, 0x01, 0xA0, 0xCD}};

extern const automation::ClassInfo kFingerClientClass;
extern const automation::TypeLibInfo kFingerClientLib;

inline constexpr LONG kFingerDefaultTimeout = 60;  // seconds; the published fingerTimeout is 20

class FingerClient
    : public automation::Object<FingerClient, control::SessionFrame<FingerClient, IFingerClient, IFingerClientEvents>> {
  public:
    static constexpr control::ControlProfile kProfile =
        control::SessionControlProfile(&kFingerClientClass, kFingerDefaultTimeout);
    static constexpr control::SessionEventIds kSessionEvents{
        .onConnect = control::kOnConnect,
        .onDisconnect = control::kOnDisconnect,
        .onRead = control::kOnRead,
        .connectedAtDesignTime = true,
    };
    static SessionLibrary &ProtocolLibrary() { return FingerLibrary(); }

    HRESULT Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userName,
                    const VARIANT &timeout, const VARIANT &options, VARIANT *error) override;

    // What the session frame calls: ending the session, and the step after OnConnect.
    void EndSession() { CloseSession(); }
    void OnSessionConnected();

    // Stored property: the user to query.
    std::string userName;

  protected:
    void ResetOwnState() override;
};

}  // namespace qs::finger
