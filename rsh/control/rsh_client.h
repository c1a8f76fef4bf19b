// RshClient: the remote command control. Execute runs a command through rexec (with a password) or
// rsh (without one), Login opens an rlogin session; the connection is then a byte stream worked with
// Read, Write, SendKey and Search, blocking or through events. The session frame gives the rest.
#pragma once
#include <string>

#include "core/control/session_frame.h"
#include "core/control/shared_interfaces.h"
#include "rsh/lib/rsh_library.h"

// The dual interface: the members of a session control and its own (rsh_client_members.cpp numbers
// them). Command, Options, Password, Terminal and UserName are stored properties, reached through
// dispatch.
struct IRshClient : ISessionControl {
    static constexpr IID kIid{0xB001AF16, 0xB05C, 0x4DA5, {0xAE, 0xCD, 0x05, 0xB7, 0xE3, 0x57, 0x69, 0x24}};
    static const qs::automation::InterfaceInfo &Info();

    virtual HRESULT get_IsWritable(VARIANT_BOOL *value) = 0;
    virtual HRESULT Execute(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userName,
                            const VARIANT &password, const VARIANT &command, const VARIANT &timeout,
                            const VARIANT &options, VARIANT *error) = 0;
    virtual HRESULT Login(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userName,
                          const VARIANT &timeout, const VARIANT &options, VARIANT *error) = 0;
    virtual HRESULT Search(const VARIANT &text, VARIANT *buffer, const VARIANT &length, const VARIANT &options,
                           VARIANT *found) = 0;
    virtual HRESULT SendKey(const VARIANT &key, VARIANT *sent) = 0;
    virtual HRESULT Write(const VARIANT &buffer, const VARIANT &length, VARIANT *result) = 0;
};

// The events, for C++ sinks; dispatch sinks see the same members as _IRshClientEvents.
struct IRshClientEvents : ISessionControlEvents {
    static constexpr IID kIid{0xC3EEF837, 0x6A53, 0x4253, {0xBB, 0x14, 0x5B, 0x0C, 0x7E, 0xAB, 0x55, 0xC7}};
    static const qs::automation::InterfaceInfo &Info();

    virtual HRESULT OnWrite() = 0;
};

namespace qs::rsh {

inline constexpr IID kRshClientEventsIid{
    0xDDDAFE20, 0xCDAD, 0x4D53, {0xB9, 0x8C, 0x51, 0x8F, 0xEC, 0x97, 0xD2, 0xD6}};
inline constexpr CLSID kRshClientClsid{0x043F8078, 0x65DD, 0x4C87, {0xB8, 0x48, 0xD7, 0xCB, 0x0D, 0xDD, 0xB6, 0x00}};
inline constexpr GUID kRshClientLibId{0xFFB23070, 0xA83C, 0x4DA9, {0x87, 0x1A, 0xDC, 0xE7, 0x8D, 0xE5, 0xAD, 0xA1}};

extern const automation::ClassInfo kRshClientClass;
extern const automation::TypeLibInfo kRshClientLib;

inline constexpr LONG kRshDefaultTimeout = 60;  // seconds; the published rshTimeout is 20
// SendKey: the longest text it sends.
inline constexpr std::size_t kMaxKeyText = 128;

class RshClient : public automation::Object<RshClient, control::SessionFrame<RshClient, IRshClient, IRshClientEvents>> {
  public:
    static constexpr control::ControlProfile kProfile =
        control::SessionControlProfile(&kRshClientClass, kRshDefaultTimeout);
    static constexpr control::SessionEventIds kSessionEvents{
        .onConnect = control::kOnConnect,
        .onDisconnect = control::kOnDisconnect,
        .onRead = control::kOnRead,
        .onWrite = control::kOnWrite,
        .connectedAtDesignTime = true,
    };
    static SessionLibrary &ProtocolLibrary() { return RshLibrary(); }

    HRESULT get_IsWritable(VARIANT_BOOL *value) override;
    HRESULT Execute(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userName,
                    const VARIANT &password, const VARIANT &command, const VARIANT &timeout, const VARIANT &options,
                    VARIANT *error) override;
    HRESULT Login(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userName,
                  const VARIANT &timeout, const VARIANT &options, VARIANT *error) override;
    HRESULT Search(const VARIANT &text, VARIANT *buffer, const VARIANT &length, const VARIANT &options,
                   VARIANT *found) override;
    HRESULT SendKey(const VARIANT &key, VARIANT *sent) override;
    HRESULT Write(const VARIANT &buffer, const VARIANT &length, VARIANT *result) override;

    // What the session frame calls: ending the session, the step after OnConnect, one receive.
    void EndSession() { CloseSession(); }
    void OnSessionConnected() {}
    int ReadSession(char *bytes, int size) { return RshRead(handle_, bytes, size); }

    // Stored properties. The password stays readable for the control's life, as the caller set it.
    std::string command;
    LONG options = 0;
    std::string password;
    std::string terminal;
    std::string userName;

  protected:
    void ResetOwnState() override;

  private:
    // The steps after the library opened a connection: the properties take what was used, the
    // connection the time-out given (0: none), and a blocking one is connected.
    void Opened(const ConnectArguments &args);
    // The result of a method returning a flag or a count, with the error reported on failure.
    HRESULT FlagResult(bool ok, VARIANT *result);
};

}  // namespace qs::rsh
