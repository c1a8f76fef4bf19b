// WhoisClient: the whois control. Connect opens the connection to the server (there is no default one)
// and, once it is established, searches for Keyword with SearchType when Keyword is set and the session
// has not searched yet; Search sends a query of its own. The answer is read with Read until it returns 0
// (blocking mode) or from OnRead handlers until OnDisconnect (asynchronous mode). Everything else is the
// session frame's.
#pragma once
#include <string>

#include "core/control/session_frame.h"
#include "core/control/shared_interfaces.h"
#include "whois/lib/whois_library.h"

// The dual interface: the members of a session control and its own (whois_client_members.cpp numbers
// them). Keyword and SearchType are stored properties, reached through dispatch.
struct IWhoisClient : ISessionControl {
    static constexpr IID kIid{0xCEB3F43A, 0x1851, 0x4DA1, {0xA6, 0x01, 0x5B, 0xEC, 0x68, 0xAD, 0x28, 0x28}};
    static const qs::automation::InterfaceInfo &Info();

    virtual HRESULT Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &timeout,
                            const VARIANT &options, VARIANT *error) = 0;
    virtual HRESULT Search(const VARIANT &keyword, const VARIANT &searchType, VARIANT *error) = 0;
};

// The events, for C++ sinks; dispatch sinks see the same members as _IWhoisClientEvents.
struct IWhoisClientEvents : ISessionControlEvents {
    static constexpr IID kIid{0xBE706F14, 0xAEF9, 0x4BE1, {0x99, 0x39, 0x36, 0x30, 0x20, 0x33, 0xE8, 0x74}};
    static const qs::automation::InterfaceInfo &Info();
};

namespace qs::whois {

inline constexpr IID kWhoisClientEventsIid{
    0x6EB9CBAE, 0x44C7, 0x4CE1, {0xA8, 0x64, 0x24, 0x15, 0xE3, 0x87, 0x35, 0xAC}};
inline constexpr CLSID kWhoisClientClsid{0xB4753FAD, 0xD171, 0x4E85, {0xA3, 0xB7, 0xA3, 0x5B, 0x7A, 0xAA, 0xA9, 0x66}};
inline constexpr GUID kWhoisClientLibId{0x271A3F25, 0x17E4, 0x43B3, {0xBB, 0x1E, 0x6F, 0x48, 0x7B, 0x7F, 0xCF, 0xF3}};

extern const automation::ClassInfo kWhoisClientClass;
extern const automation::TypeLibInfo kWhoisClientLib;

inline constexpr LONG kWhoisDefaultTimeout = 60;  // seconds; the published whoisTimeout is 20

class WhoisClient
    : public automation::Object<WhoisClient, control::SessionFrame<WhoisClient, IWhoisClient, IWhoisClientEvents>> {
  public:
    // OnCancel and OnTimeout are published but never raised: the library sends no such events and the
    // error path raises none.
    static constexpr control::ControlProfile kProfile =
        control::SessionControlProfile(&kWhoisClientClass, kWhoisDefaultTimeout);
    static constexpr control::SessionEventIds kSessionEvents = control::kSessionControlEvents;
    static SessionLibrary &ProtocolLibrary() { return WhoisLibrary(); }

    HRESULT Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &timeout,
                    const VARIANT &options, VARIANT *error) override;
    HRESULT Search(const VARIANT &keyword, const VARIANT &searchType, VARIANT *error) override;
    HRESULT Uninitialize() override;

    // What the session frame calls: ending the session, and the step after OnConnect.
    void EndSession();
    void OnSessionConnected();

    // Stored properties: what to search for, and how.
    std::string keyword;
    LONG searchType = kWhoisSearchAny;

  protected:
    void ResetOwnState() override;

  private:
    // The search a new session makes by itself: once, and only for a keyword.
    bool WantsSearch() const { return !searched_ && !keyword.empty(); }

    bool searched_ = false;
};

}  // namespace qs::whois
