// ImapClient: the mail access control over the mail library. Connect opens the session (plain, STARTTLS
// with Secure, TLS from the first byte with option 8192 or port 993) and logs in; the mailbox and message
// members then work on MailboxName and Message.
//
// With Blocking = false Connect returns at once and OnConnect follows once the session is open and
// logged in; the other methods still run to their end inside the call, while OnRead (an open message
// has octets left), OnProgress (a message arriving or being appended), OnTimeout, OnCancel and
// OnDisconnect arrive as events. OnProgress, OnTimeout and OnCancel are raised in blocking mode too, so
// a handler can Cancel a long fetch or APPEND; the connection is then closed. Where the older design had side effects this control keeps to the
// caller's intent: no getter changes server state (MailboxSize asks STATUS, MessagePart fetches with
// PEEK), writing an empty MailboxName leaves the mailbox without expunging (UnselectMailbox(True) is the
// way to CLOSE), and LOGIN is never sent to a server whose certificate failed validation unless
// validation was turned off (option 0x0800).
#pragma once
#include <string>
#include <vector>

#include "core/control/secure_session_frame.h"
#include "core/control/shared_interfaces.h"
#include "core/security/security_records.h"
#include "imap/lib/imap_library.h"

struct IImapClient : ISecureSessionControl {
    static constexpr IID kIid{0x6B2E41D7, 0x93A5, 0x4C1E, {0x8F, 0x36, 0x2D, 0x70, 0xB9, 0x14, 0xE5, 0x8A}};
    static const qs::automation::InterfaceInfo &Info();

    virtual HRESULT get_Delimiter(BSTR *value) = 0;
    virtual HRESULT get_HeaderValue(BSTR *value) = 0;
    virtual HRESULT get_IsWritable(VARIANT_BOOL *value) = 0;
    virtual HRESULT get_Mailbox(LONG index, BSTR *value) = 0;
    virtual HRESULT get_Mailboxes(LONG *value) = 0;
    virtual HRESULT get_MailboxFlags(LONG *value) = 0;
    virtual HRESULT get_MailboxMask(BSTR *value) = 0;
    virtual HRESULT put_MailboxMask(BSTR value) = 0;
    virtual HRESULT get_MailboxName(BSTR *value) = 0;
    virtual HRESULT put_MailboxName(BSTR value) = 0;
    virtual HRESULT get_MailboxPath(BSTR *value) = 0;
    virtual HRESULT put_MailboxPath(BSTR value) = 0;
    virtual HRESULT get_MailboxSize(LONG *value) = 0;
    virtual HRESULT get_MailboxUID(LONG *value) = 0;
    virtual HRESULT get_Message(LONG *value) = 0;
    virtual HRESULT put_Message(LONG value) = 0;
    virtual HRESULT get_MessageCount(LONG *value) = 0;
    virtual HRESULT get_MessageFlags(LONG *value) = 0;
    virtual HRESULT put_MessageFlags(LONG value) = 0;
    virtual HRESULT get_MessagePart(LONG index, BSTR *value) = 0;
    virtual HRESULT get_MessageParts(LONG *value) = 0;
    virtual HRESULT get_MessageSize(LONG *value) = 0;
    virtual HRESULT get_MessageUID(LONG *value) = 0;
    virtual HRESULT get_NewMessages(LONG *value) = 0;
    virtual HRESULT get_Options(LONG *value) = 0;
    virtual HRESULT put_Options(LONG value) = 0;
    virtual HRESULT get_ReadOnly(VARIANT_BOOL *value) = 0;
    virtual HRESULT get_RecentMessages(LONG *value) = 0;
    virtual HRESULT get_ResultCode(LONG *value) = 0;
    virtual HRESULT get_ResultString(BSTR *value) = 0;
    virtual HRESULT get_Subscribed(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_Subscribed(VARIANT_BOOL value) = 0;

    virtual HRESULT CheckMailbox(VARIANT *error) = 0;
    virtual HRESULT CloseMessage(VARIANT *error) = 0;
    virtual HRESULT Command(const VARIANT &command, const VARIANT &parameters, const VARIANT &options,
                            VARIANT *error) = 0;
    virtual HRESULT Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userName,
                            const VARIANT &password, const VARIANT &timeout, const VARIANT &options,
                            VARIANT *error) = 0;
    virtual HRESULT CopyMessage(const VARIANT &message, const VARIANT &mailbox, const VARIANT &options,
                                VARIANT *error) = 0;
    virtual HRESULT CreateMailbox(const VARIANT &mailbox, VARIANT *error) = 0;
    virtual HRESULT CreateMessage(const VARIANT &data, const VARIANT &flags, const VARIANT &mailbox,
                                  VARIANT *error) = 0;
    virtual HRESULT DeleteMailbox(const VARIANT &mailbox, VARIANT *error) = 0;
    virtual HRESULT DeleteMessage(const VARIANT &message, VARIANT *error) = 0;
    virtual HRESULT ExamineMailbox(const VARIANT &mailbox, VARIANT *error) = 0;
    virtual HRESULT GetHeader(const VARIANT &message, const VARIANT &part, const VARIANT &field, VARIANT *value,
                              VARIANT *result) = 0;
    virtual HRESULT GetHeaders(const VARIANT &message, VARIANT *headers, VARIANT *error) = 0;
    virtual HRESULT GetMessage(const VARIANT &message, const VARIANT &part, VARIANT *data, const VARIANT &options,
                               VARIANT *error) = 0;
    virtual HRESULT Idle(VARIANT *error) = 0;
    virtual HRESULT OpenMessage(const VARIANT &message, const VARIANT &part, const VARIANT &offset,
                                const VARIANT &length, const VARIANT &options, VARIANT *error) = 0;
    virtual HRESULT Refresh(VARIANT *error) = 0;
    virtual HRESULT RenameMailbox(const VARIANT &oldName, const VARIANT &newName, VARIANT *error) = 0;
    virtual HRESULT ReselectMailbox(VARIANT *error) = 0;
    virtual HRESULT SearchMailbox(const VARIANT &criteria, VARIANT *messages, const VARIANT &charset,
                                  VARIANT *result) = 0;
    virtual HRESULT SelectMailbox(const VARIANT &mailbox, VARIANT *error) = 0;
    virtual HRESULT StoreMessage(const VARIANT &message, const VARIANT &fileName, VARIANT *error) = 0;
    virtual HRESULT SubscribeMailbox(const VARIANT &mailbox, VARIANT *error) = 0;
    virtual HRESULT UndeleteMessage(const VARIANT &message, VARIANT *error) = 0;
    virtual HRESULT UnselectMailbox(const VARIANT &expunge, VARIANT *error) = 0;
    virtual HRESULT UnsubscribeMailbox(const VARIANT &mailbox, VARIANT *error) = 0;
    virtual HRESULT Write(const VARIANT &buffer, const VARIANT &length, VARIANT *result) = 0;
};

struct IImapClientEvents : ISessionControlEvents {
    static constexpr IID kIid{0x1C7F5A92, 0x4E08, 0x4B6D, {0xA1, 0x53, 0x9E, 0x2B, 0x47, 0xC0, 0x86, 0xD3}};
    static const qs::automation::InterfaceInfo &Info();

    virtual HRESULT OnProgress(LONG message, LONG size, LONG copied, LONG percent) = 0;
    virtual HRESULT OnWrite() = 0;
};

namespace qs::imap {

inline constexpr IID kImapClientEventsIid{
    0x58D2C3E1, 0x7A94, 0x4F0B, {0xB6, 0x2D, 0x13, 0x8E, 0x5F, 0xA7, 0x40, 0xC9}};
inline constexpr CLSID kImapClientClsid{0xA4E9170B, 0x2C5F, 0x4D83, {0x97, 0x6A, 0xE1, 0x0C, 0x3B, 0xD4, 0x58, 0x72}};
inline constexpr GUID kImapClientLibId{0x3F61B8D5, 0x0E27, 0x4A9C, {0x84, 0xF1, 0x6D, 0x95, 0x2A, 0xC3, 0x1E, 0x07}};

extern const automation::ClassInfo kImapClientClass;
extern const automation::TypeLibInfo kImapClientLib;

inline constexpr LONG kImapDefaultTimeout = 20;
// Names the mailbox and subscribed lists keep.
inline constexpr std::size_t kImapListNames = 256;
// Texts of HeaderValue, GetHeader and Delimiter.
inline constexpr std::size_t kHeaderValueChars = 1023;
inline constexpr std::size_t kGetHeaderChars = 2047;
inline constexpr std::size_t kDelimiterChars = 127;
// Text of ResultString.
inline constexpr std::size_t kResultStringChars = 1024;

// The events of _IImapClientEvents in alphabetical order; the first four are every session control's.
enum ImapEventId : DISPID {
    kOnProgress = 5,
    kOnRead = 6,
    kOnTimeout = 7,
    kOnWrite = 8,
};

class ImapClient : public automation::Object<ImapClient,
                                             control::SecureSessionFrame<ImapClient, IImapClient, IImapClientEvents>> {
    using Base = control::SecureSessionFrame<ImapClient, IImapClient, IImapClientEvents>;

  public:
    static constexpr control::ControlProfile kProfile{.classInfo = &kImapClientClass,
                                                      .defaultTimeout = kImapDefaultTimeout,
                                                      .sessions = true,
                                                      .onError = control::kOnError,
                                                      .onCancel = control::kOnCancel,
                                                      .onTimeout = kOnTimeout,
                                                      .errorPathRaisesWaitEvents = false};
    static constexpr control::SessionEventIds kSessionEvents{.onConnect = control::kOnConnect,
                                                             .onDisconnect = control::kOnDisconnect,
                                                             .onRead = kOnRead,
                                                             .onWrite = kOnWrite};
    static SessionLibrary &ProtocolLibrary() { return ImapLibrary(); }
    static int SecurityRecord(ClientHandle handle, SecurityInfo *info) { return ImapGetSecurityInfo(handle, info); }

    // --- Session (imap_client.cpp); the security members are the secure session frame's ---
    HRESULT put_Blocking(VARIANT_BOOL value) override;
    HRESULT get_IsWritable(VARIANT_BOOL *value) override;
    HRESULT get_Options(LONG *value) override;
    HRESULT put_Options(LONG value) override;
    HRESULT get_ResultCode(LONG *value) override;
    HRESULT get_ResultString(BSTR *value) override;
    HRESULT get_LastErrorString(BSTR *value) override;
    HRESULT Command(const VARIANT &command, const VARIANT &parameters, const VARIANT &options,
                    VARIANT *error) override;
    HRESULT Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userName,
                    const VARIANT &password, const VARIANT &timeout, const VARIANT &options, VARIANT *error) override;
    HRESULT Idle(VARIANT *error) override;
    HRESULT Write(const VARIANT &buffer, const VARIANT &length, VARIANT *result) override;

    // --- Mailboxes (imap_client_mailboxes.cpp) ---
    HRESULT get_Delimiter(BSTR *value) override;
    HRESULT get_Mailbox(LONG index, BSTR *value) override;
    HRESULT get_Mailboxes(LONG *value) override;
    HRESULT get_MailboxFlags(LONG *value) override;
    HRESULT get_MailboxMask(BSTR *value) override;
    HRESULT put_MailboxMask(BSTR value) override;
    HRESULT get_MailboxName(BSTR *value) override;
    HRESULT put_MailboxName(BSTR value) override;
    HRESULT get_MailboxPath(BSTR *value) override;
    HRESULT put_MailboxPath(BSTR value) override;
    HRESULT get_MailboxSize(LONG *value) override;
    HRESULT get_MailboxUID(LONG *value) override;
    HRESULT get_MessageCount(LONG *value) override;
    HRESULT get_NewMessages(LONG *value) override;
    HRESULT get_ReadOnly(VARIANT_BOOL *value) override;
    HRESULT get_RecentMessages(LONG *value) override;
    HRESULT get_Subscribed(VARIANT_BOOL *value) override;
    HRESULT put_Subscribed(VARIANT_BOOL value) override;
    HRESULT CheckMailbox(VARIANT *error) override;
    HRESULT CreateMailbox(const VARIANT &mailbox, VARIANT *error) override;
    HRESULT DeleteMailbox(const VARIANT &mailbox, VARIANT *error) override;
    HRESULT ExamineMailbox(const VARIANT &mailbox, VARIANT *error) override;
    HRESULT Refresh(VARIANT *error) override;
    HRESULT RenameMailbox(const VARIANT &oldName, const VARIANT &newName, VARIANT *error) override;
    HRESULT ReselectMailbox(VARIANT *error) override;
    HRESULT SearchMailbox(const VARIANT &criteria, VARIANT *messages, const VARIANT &charset,
                          VARIANT *result) override;
    HRESULT SelectMailbox(const VARIANT &mailbox, VARIANT *error) override;
    HRESULT SubscribeMailbox(const VARIANT &mailbox, VARIANT *error) override;
    HRESULT UnselectMailbox(const VARIANT &expunge, VARIANT *error) override;
    HRESULT UnsubscribeMailbox(const VARIANT &mailbox, VARIANT *error) override;

    // --- Messages (imap_client_messages.cpp) ---
    HRESULT get_HeaderValue(BSTR *value) override;
    HRESULT get_Message(LONG *value) override;
    HRESULT put_Message(LONG value) override;
    HRESULT get_MessageFlags(LONG *value) override;
    HRESULT put_MessageFlags(LONG value) override;
    HRESULT get_MessagePart(LONG index, BSTR *value) override;
    HRESULT get_MessageParts(LONG *value) override;
    HRESULT get_MessageSize(LONG *value) override;
    HRESULT get_MessageUID(LONG *value) override;
    HRESULT CloseMessage(VARIANT *error) override;
    HRESULT CopyMessage(const VARIANT &message, const VARIANT &mailbox, const VARIANT &options,
                        VARIANT *error) override;
    HRESULT CreateMessage(const VARIANT &data, const VARIANT &flags, const VARIANT &mailbox, VARIANT *error) override;
    HRESULT DeleteMessage(const VARIANT &message, VARIANT *error) override;
    HRESULT GetHeader(const VARIANT &message, const VARIANT &part, const VARIANT &field, VARIANT *value,
                      VARIANT *result) override;
    HRESULT GetHeaders(const VARIANT &message, VARIANT *headers, VARIANT *error) override;
    HRESULT GetMessage(const VARIANT &message, const VARIANT &part, VARIANT *data, const VARIANT &options,
                       VARIANT *error) override;
    HRESULT OpenMessage(const VARIANT &message, const VARIANT &part, const VARIANT &offset, const VARIANT &length,
                        const VARIANT &options, VARIANT *error) override;
    HRESULT StoreMessage(const VARIANT &message, const VARIANT &fileName, VARIANT *error) override;
    HRESULT UndeleteMessage(const VARIANT &message, VARIANT *error) override;

    // The open message's bytes through the mail library.
    int ReadSession(char *bytes, int size) { return ImapRead(handle_, bytes, size); }
    // What the session frame calls: ending the session, and the step after OnConnect (none: the Connect
    // event is handled here, since OnConnect comes after LOGIN).
    void EndSession();
    void OnSessionConnected() {}
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Stored properties.
    std::string certificateName;
    std::string certificateStore;
    std::string headerField;
    bool localize = false;
    std::string password;
    bool secure = false;
    LONG secureProtocol = static_cast<LONG>(kProtocolDefaultTls);
    LONG timeZone = 0;
    std::string userName;

  protected:
    void ResetOwnState() override;

  private:
    // Whether a session is open; else the getters answer their "not connected" value.
    bool Open() const { return handle_ != kNoHandle; }
    // Points the open session's events at the window: socket notifications and every event
    // (asynchronous), or only the events of the calls themselves (blocking). 0 or -1.
    int Attach(HWND window, bool blocking);
    // LOGIN with UserName and Password; a refusal ends the session (error kept). False on failure.
    bool LogIn();
    void RaiseProgress();
    // The message a method names (missing: Message).
    HRESULT MessageArgument(const VARIANT &argument, LONG *message);
    // A mailbox selection's common tail: info stored, MailboxName set, NewMessages cleared.
    void Selected(const std::string &name, const MailboxInfo &info);
    // Mailbox state of a session that ended or was left.
    void ClearMailboxState();
    // Loads the mailbox list with MailboxPath and MailboxMask: 0 or -1.
    int LoadMailboxes();
    // Runs a library call that answers 0/1 on success or -1, as a method: the Error result.
    template <class Call>
    HRESULT Run(VARIANT *error, Call &&call)
    {
        AutoInitialize();
        SetErrorResult(error, 0);
        return call() < 0 ? FailMethod(error) : S_OK;
    }

    LONG options_ = 0;
    // The server's text of a refused LOGIN (a connection limit, a locked account), kept after the
    // session it ended: a bare 12230 would read as a wrong password.
    std::string refusal_;
    std::string mailboxName_;
    std::string mailboxPath_;
    std::string mailboxMask_;
    MailboxInfo info_{};
    LONG message_ = 0;
    LONG part_ = 0;
    LONG newMessages_ = 0;
    bool readOnly_ = false;
    std::vector<std::string> mailboxes_;
    std::vector<std::string> subscribed_;
    bool subscribedLoaded_ = false;
};

}  // namespace qs::imap
