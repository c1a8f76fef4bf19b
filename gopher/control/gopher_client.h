// GopherClient: the gopher control. Connect opens the connection; one request follows on it: Select
// for a menu (each item raised as OnItemList), GetItem for a document into a variable, StoreItem for a
// document into a file or onto the clipboard, or Select and then Read for the raw answer. The server
// closes after answering, so each request needs its own Connect. Asynchronously the connection and a
// request's answer must show progress within Timeout seconds (else OnError 10060 ends the session).
// Everything else is the session frame's.
#pragma once
#include <string>

#include "core/control/session_frame.h"
#include "core/control/shared_interfaces.h"
#include "gopher/control/answer_watch.h"
#include "gopher/lib/gopher_library.h"

// The dual interface: the members of a session control and its own (gopher_client_members.cpp numbers
// them). ItemSelector and ItemType are stored properties, reached through dispatch.
struct IGopherClient : ISessionControl {
    static constexpr IID kIid{0x3D1B8C52, 0x7E44, 0x4A0F, {0x9B, 0x21, 0x6C, 0x5E, 0x0D, 0x93, 0xA7, 0x14}};
    static const qs::automation::InterfaceInfo &Info();

    virtual HRESULT Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &timeout,
                            const VARIANT &options, VARIANT *error) = 0;
    virtual HRESULT GetItem(const VARIANT &itemType, const VARIANT &selector, VARIANT *buffer, VARIANT *length,
                            const VARIANT &options, VARIANT *error) = 0;
    virtual HRESULT Select(const VARIANT &itemType, const VARIANT &selector, VARIANT *error) = 0;
    virtual HRESULT StoreItem(const VARIANT &itemType, const VARIANT &selector, const VARIANT &fileName,
                              const VARIANT &options, VARIANT *error) = 0;
};

// The events, for C++ sinks; dispatch sinks see the same members as _IGopherClientEvents.
struct IGopherClientEvents : ISessionControlEvents {
    static constexpr IID kIid{0x8A0F2E67, 0x51C3, 0x4B9D, {0xA4, 0x7E, 0x12, 0xD6, 0x3B, 0x80, 0xC5, 0x59}};
    static const qs::automation::InterfaceInfo &Info();

    virtual HRESULT OnItemList(LONG itemType, BSTR description, BSTR selector, BSTR hostName, LONG remotePort) = 0;
    virtual HRESULT OnProgress(LONG bytesTotal, LONG bytesCopied, LONG percent) = 0;
};

namespace qs::gopher {

inline constexpr IID kGopherClientEventsIid{
    0x4F6E1D38, 0x2B9A, 0x4C75, {0x8E, 0x03, 0x97, 0xB1, 0x5A, 0x6C, 0x2D, 0xE0}};
inline constexpr CLSID kGopherClientClsid{0xC27A9B15, 0x64D0, 0x4E8B, {0xB3, 0x5F, 0x0A, 0x81, 0xE9, 0x4C, 0x76, 0x2B}};
inline constexpr GUID kGopherClientLibId{0x95D3F0A4, 0x1C6B, 0x47E2, {0x8D, 0x49, 0xF2, 0x07, 0x3A, 0xB8, 0x65, 0xC1}};

extern const automation::ClassInfo kGopherClientClass;
extern const automation::TypeLibInfo kGopherClientLib;

inline constexpr LONG kGopherDefaultTimeout = 60;

// The event identifiers of _IGopherClientEvents (alphabetical): the first four are those of every
// session control (control::kOnCancel ... control::kOnError), then these.
enum GopherEventId : DISPID {
    kOnItemList = 5,
    kOnProgress = 6,
    kOnRead = 7,
    kOnTimeout = 8,
};

class GopherClient
    : public automation::Object<GopherClient, control::SessionFrame<GopherClient, IGopherClient, IGopherClientEvents>> {
    using Base = control::SessionFrame<GopherClient, IGopherClient, IGopherClientEvents>;

  public:
    // OnCancel and OnTimeout are published but never raised: a time-out or a cancel is the failing
    // method's error, reported once.
    static constexpr control::ControlProfile kProfile{.classInfo = &kGopherClientClass,
                                                      .defaultTimeout = kGopherDefaultTimeout,
                                                      .sessions = true,
                                                      .onError = control::kOnError,
                                                      .onCancel = control::kOnCancel,
                                                      .onTimeout = kOnTimeout,
                                                      .errorPathRaisesWaitEvents = false};
    static constexpr control::SessionEventIds kSessionEvents{
        .onConnect = control::kOnConnect, .onDisconnect = control::kOnDisconnect, .onRead = kOnRead};
    static SessionLibrary &ProtocolLibrary() { return GopherLibrary(); }

    HRESULT Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &timeout,
                    const VARIANT &options, VARIANT *error) override;
    HRESULT GetItem(const VARIANT &itemType, const VARIANT &selector, VARIANT *buffer, VARIANT *length,
                    const VARIANT &options, VARIANT *error) override;
    HRESULT Select(const VARIANT &itemType, const VARIANT &selector, VARIANT *error) override;
    HRESULT StoreItem(const VARIANT &itemType, const VARIANT &selector, const VARIANT &fileName,
                      const VARIANT &options, VARIANT *error) override;
    // Switching an open session back to blocking keeps its request events (ItemList, Progress).
    HRESULT put_Blocking(VARIANT_BOOL value) override;
    // The answer through the gopher reader (a text's closing "." line is not part of it).
    HRESULT Read(VARIANT *buffer, const VARIANT &length, VARIANT *result) override;

    // What the session frame calls: ending the session, and the step after OnConnect.
    void EndSession();
    void OnSessionConnected() {}

    // Stored properties: the default request.
    std::string itemSelector;
    LONG itemType = kGopherItemFile;

  protected:
    void ResetOwnState() override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    // The request's type and selector, each missing one taken from its property.
    HRESULT RequestArguments(const VARIANT &typeArgument, const VARIANT &selectorArgument, LONG *type,
                             std::string *selector);
    // GetItem's failure after the transfer (the document could not be stored whole): the error path, as
    // the library's failures take.
    HRESULT FailDocument(ErrorNumberConstant number, VARIANT *error);
    void RaiseItemList();
    void RaiseProgress();
    // Asynchronously: starts bounding the wait for the server by the session's time-out.
    void WatchForAnswer();

    AnswerWatch watch_;
};

}  // namespace qs::gopher
