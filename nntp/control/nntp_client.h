// NntpClient: the news control over the news library. Connect opens the session (plain, TLS from the
// first byte with Secure, option 4096 or port 563, or STARTTLS with option 8192) and logs in when
// UserName is set; the group and article members then work on GroupName and Article.
//
// Credentials never go on their own to a server whose certificate failed validation: the automatic
// AUTHINFO is withheld and Connect fails with the certificate error, unless validation is off (option
// 2048). A listing that ends with anything but the end of its data raises that error instead of
// OnLastArticle or OnLastGroup, so a dropped connection never reads as a complete listing.
#pragma once
#include <string>

#include "core/control/secure_session_frame.h"
#include "core/control/shared_interfaces.h"
#include "core/security/security_records.h"
#include "nntp/lib/nntp_library.h"

struct INntpClient : ISecureSessionControl {
    static constexpr IID kIid{0x2D8C61F4, 0xB35A, 0x4E97, {0x9C, 0x12, 0x7A, 0xE0, 0x45, 0xD3, 0x1B, 0x86}};
    static const qs::automation::InterfaceInfo &Info();

    virtual HRESULT get_Article(LONG *value) = 0;
    virtual HRESULT put_Article(LONG value) = 0;
    virtual HRESULT get_ArticleCount(LONG *value) = 0;
    virtual HRESULT get_CurrentDate(BSTR *value) = 0;
    virtual HRESULT get_FirstArticle(LONG *value) = 0;
    virtual HRESULT put_FirstArticle(LONG value) = 0;
    virtual HRESULT get_GroupCount(LONG *value) = 0;
    virtual HRESULT get_GroupName(BSTR *value) = 0;
    virtual HRESULT put_GroupName(BSTR value) = 0;
    virtual HRESULT get_GroupTitle(BSTR *value) = 0;
    virtual HRESULT get_IsWritable(VARIANT_BOOL *value) = 0;
    virtual HRESULT get_LastArticle(LONG *value) = 0;
    virtual HRESULT put_LastArticle(LONG value) = 0;
    virtual HRESULT get_MessageId(BSTR *value) = 0;
    virtual HRESULT put_MessageId(BSTR value) = 0;
    virtual HRESULT get_Options(LONG *value) = 0;
    virtual HRESULT put_Options(LONG value) = 0;
    virtual HRESULT get_ResultCode(LONG *value) = 0;
    virtual HRESULT get_ResultString(BSTR *value) = 0;
    virtual HRESULT get_Secure(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_Secure(VARIANT_BOOL value) = 0;
    virtual HRESULT get_SecureProtocol(LONG *value) = 0;
    virtual HRESULT put_SecureProtocol(LONG value) = 0;

    virtual HRESULT Authenticate(const VARIANT &userName, const VARIANT &password, VARIANT *error) = 0;
    virtual HRESULT CloseArticle(VARIANT *error) = 0;
    virtual HRESULT Command(const VARIANT &command, const VARIANT &parameters, const VARIANT &options,
                            VARIANT *error) = 0;
    virtual HRESULT Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userName,
                            const VARIANT &password, const VARIANT &timeout, const VARIANT &options,
                            VARIANT *error) = 0;
    virtual HRESULT CreateArticle(VARIANT *error) = 0;
    virtual HRESULT GetArticle(const VARIANT &article, VARIANT *message, const VARIANT &options, VARIANT *error) = 0;
    virtual HRESULT GetFirstArticle(VARIANT *article, VARIANT *subject, VARIANT *author, VARIANT *posted,
                                    VARIANT *messageId, VARIANT *references, VARIANT *byteCount,
                                    VARIANT *lineCount, VARIANT *result) = 0;
    virtual HRESULT GetFirstGroup(VARIANT *groupName, VARIANT *firstArticle, VARIANT *lastArticle, VARIANT *access,
                                  VARIANT *result) = 0;
    virtual HRESULT GetHeaders(const VARIANT &article, VARIANT *headers, VARIANT *error) = 0;
    virtual HRESULT GetNextArticle(VARIANT *article, VARIANT *subject, VARIANT *author, VARIANT *posted,
                                   VARIANT *messageId, VARIANT *references, VARIANT *byteCount, VARIANT *lineCount,
                                   VARIANT *result) = 0;
    virtual HRESULT GetNextGroup(VARIANT *groupName, VARIANT *firstArticle, VARIANT *lastArticle, VARIANT *access,
                                 VARIANT *result) = 0;
    virtual HRESULT ListArticles(const VARIANT &firstArticle, const VARIANT &lastArticle, VARIANT *error) = 0;
    virtual HRESULT ListGroups(const VARIANT &lastUpdate, VARIANT *error) = 0;
    virtual HRESULT OpenArticle(const VARIANT &article, const VARIANT &options, VARIANT *error) = 0;
    virtual HRESULT PostArticle(const VARIANT &message, const VARIANT &options, VARIANT *error) = 0;
    virtual HRESULT SelectGroup(const VARIANT &groupName, VARIANT *error) = 0;
    virtual HRESULT StoreArticle(const VARIANT &article, const VARIANT &fileName, VARIANT *error) = 0;
    virtual HRESULT Write(const VARIANT &buffer, const VARIANT &length, VARIANT *result) = 0;
};

struct INntpClientEvents : ISessionControlEvents {
    static constexpr IID kIid{0x7E3A90C2, 0x1F64, 0x4B58, {0xA7, 0x0D, 0xC8, 0x2B, 0x93, 0x5E, 0x14, 0xF1}};
    static const qs::automation::InterfaceInfo &Info();

    virtual HRESULT OnCommand(LONG resultCode, BSTR resultString) = 0;
    virtual HRESULT OnLastArticle() = 0;
    virtual HRESULT OnLastGroup() = 0;
    virtual HRESULT OnNewsArticle(LONG article, BSTR subject, BSTR author, DATE posted, BSTR messageId,
                                  BSTR references, LONG byteCount, LONG lineCount) = 0;
    virtual HRESULT OnNewsGroup(BSTR groupName, LONG firstArticle, LONG lastArticle, LONG access) = 0;
    virtual HRESULT OnProgress(LONG article, LONG articleSize, LONG articleCopied, LONG percent) = 0;
    virtual HRESULT OnWrite() = 0;
};

namespace qs::nntp {

inline constexpr IID kNntpClientEventsIid{
    0x4B71E2A9, 0xD60C, 0x4385, {0x8E, 0x5F, 0x21, 0xB7, 0x0A, 0x94, 0xC3, 0x6D}};
inline constexpr CLSID kNntpClientClsid{0xC15F83D0, 0x6A2E, 0x47B1, {0xB4, 0x98, 0x3E, 0x0D, 0x57, 0xA1, 0xF2, 0x6C}};
inline constexpr GUID kNntpClientLibId{0x90A4D6E7, 0x3C1B, 0x4F25, {0x86, 0xE3, 0x5D, 0x28, 0xC9, 0x71, 0x0B, 0xA4}};

extern const automation::ClassInfo kNntpClientClass;
extern const automation::TypeLibInfo kNntpClientLib;

inline constexpr LONG kNntpDefaultTimeout = 60;
inline constexpr LONG kNntpEnumTimeout = 20;  // the published nntpTimeout constant
// The option bits of Options (and of Connect's Options).
inline constexpr LONG kOptionSecure = 4096;     // TLS from the first byte
inline constexpr LONG kOptionStartTls = 8192;   // a plain greeting, then STARTTLS
inline constexpr LONG kCommandMultiLine = 1;    // Command's option: Read returns the reply's data lines
// Text of ResultString, and of the reply OnCommand carries.
inline constexpr std::size_t kResultStringChars = 256;

// The events of _INntpClientEvents in alphabetical order.
enum NntpEventId : DISPID {
    kOnCancel = 1,
    kOnCommand = 2,
    kOnConnect = 3,
    kOnDisconnect = 4,
    kOnError = 5,
    kOnLastArticle = 6,
    kOnLastGroup = 7,
    kOnNewsArticle = 8,
    kOnNewsGroup = 9,
    kOnProgress = 10,
    kOnRead = 11,
    kOnTimeout = 12,
    kOnWrite = 13,
};

class NntpClient
    : public automation::Object<NntpClient,
                                control::SecureSessionFrame<NntpClient, INntpClient, INntpClientEvents>> {
    using Base = control::SecureSessionFrame<NntpClient, INntpClient, INntpClientEvents>;

  public:
    static constexpr control::ControlProfile kProfile{.classInfo = &kNntpClientClass,
                                                      .defaultTimeout = kNntpDefaultTimeout,
                                                      .sessions = true,
                                                      .onError = kOnError,
                                                      .onCancel = kOnCancel,
                                                      .onTimeout = kOnTimeout,
                                                      .errorPathRaisesWaitEvents = false};
    static constexpr control::SessionEventIds kSessionEvents{
        .onConnect = kOnConnect, .onDisconnect = kOnDisconnect, .onRead = kOnRead, .onWrite = kOnWrite};
    static SessionLibrary &ProtocolLibrary() { return NntpLibrary(); }
    static int SecurityRecord(ClientHandle handle, SecurityInfo *info) { return NntpGetSecurityInfo(handle, info); }

    // --- Session and security (nntp_client.cpp) ---
    HRESULT get_Secure(VARIANT_BOOL *value) override;
    HRESULT put_Secure(VARIANT_BOOL value) override;
    HRESULT get_SecureProtocol(LONG *value) override;
    HRESULT put_SecureProtocol(LONG value) override;
    HRESULT get_Options(LONG *value) override;
    HRESULT put_Options(LONG value) override;
    HRESULT get_CurrentDate(BSTR *value) override;
    HRESULT get_IsWritable(VARIANT_BOOL *value) override;
    HRESULT get_ResultCode(LONG *value) override;
    HRESULT get_ResultString(BSTR *value) override;
    HRESULT Authenticate(const VARIANT &userName, const VARIANT &password, VARIANT *error) override;
    HRESULT Command(const VARIANT &command, const VARIANT &parameters, const VARIANT &options,
                    VARIANT *error) override;
    HRESULT Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userName,
                    const VARIANT &password, const VARIANT &timeout, const VARIANT &options, VARIANT *error) override;
    HRESULT Write(const VARIANT &buffer, const VARIANT &length, VARIANT *result) override;

    // --- Groups (nntp_client_groups.cpp) ---
    HRESULT get_GroupCount(LONG *value) override;
    HRESULT get_GroupName(BSTR *value) override;
    HRESULT put_GroupName(BSTR value) override;
    HRESULT get_GroupTitle(BSTR *value) override;
    HRESULT get_ArticleCount(LONG *value) override;
    HRESULT get_FirstArticle(LONG *value) override;
    HRESULT put_FirstArticle(LONG value) override;
    HRESULT get_LastArticle(LONG *value) override;
    HRESULT put_LastArticle(LONG value) override;
    HRESULT GetFirstGroup(VARIANT *groupName, VARIANT *firstArticle, VARIANT *lastArticle, VARIANT *access,
                          VARIANT *result) override;
    HRESULT GetNextGroup(VARIANT *groupName, VARIANT *firstArticle, VARIANT *lastArticle, VARIANT *access,
                         VARIANT *result) override;
    HRESULT ListGroups(const VARIANT &lastUpdate, VARIANT *error) override;
    HRESULT SelectGroup(const VARIANT &groupName, VARIANT *error) override;

    // --- Articles (nntp_client_articles.cpp) ---
    HRESULT get_Article(LONG *value) override;
    HRESULT put_Article(LONG value) override;
    HRESULT get_MessageId(BSTR *value) override;
    HRESULT put_MessageId(BSTR value) override;
    HRESULT CloseArticle(VARIANT *error) override;
    HRESULT CreateArticle(VARIANT *error) override;
    HRESULT GetArticle(const VARIANT &article, VARIANT *message, const VARIANT &options, VARIANT *error) override;
    HRESULT GetFirstArticle(VARIANT *article, VARIANT *subject, VARIANT *author, VARIANT *posted,
                            VARIANT *messageId, VARIANT *references, VARIANT *byteCount, VARIANT *lineCount,
                            VARIANT *result) override;
    HRESULT GetHeaders(const VARIANT &article, VARIANT *headers, VARIANT *error) override;
    HRESULT GetNextArticle(VARIANT *article, VARIANT *subject, VARIANT *author, VARIANT *posted, VARIANT *messageId,
                           VARIANT *references, VARIANT *byteCount, VARIANT *lineCount, VARIANT *result) override;
    HRESULT ListArticles(const VARIANT &firstArticle, const VARIANT &lastArticle, VARIANT *error) override;
    HRESULT OpenArticle(const VARIANT &article, const VARIANT &options, VARIANT *error) override;
    HRESULT PostArticle(const VARIANT &message, const VARIANT &options, VARIANT *error) override;
    HRESULT StoreArticle(const VARIANT &article, const VARIANT &fileName, VARIANT *error) override;

    // Read goes through the news library, which unstuffs a block's lines and ends at its final ".".
    int ReadSession(char *bytes, int size) { return NntpRead(handle_, bytes, size); }
    // What the session frame calls: ending the session, and the steps after OnConnect.
    void EndSession();
    void OnSessionConnected();

    // Stored properties.
    std::string certificateName;
    std::string certificateStore;
    std::string lastUpdate;
    bool localize = false;
    std::string password;
    LONG timeZone = 0;
    std::string userName;

  protected:
    void ResetOwnState() override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    bool Open() const { return handle_ != kNoHandle; }
    // After a connection completed: the automatic login where UserName is set; false when it failed
    // (the session is then ended and the error reported).
    bool LogIn();
    // Group and article state of a session that ended.
    void ClearNewsState();
    // Takes the number a method names (missing: Article) into Article.
    HRESULT ArticleArgument(const VARIANT &argument, LONG *article);
    // The records of a listing handed out at once (blocking mode), ending in OnLastArticle or OnLastGroup.
    HRESULT DeliverArticles(VARIANT *error);
    HRESULT DeliverGroups(VARIANT *error);
    void RaiseArticle(const NewsArticleRecord &record);
    void RaiseGroup(const NewsGroupRecord &record);
    void RaiseCommand();
    void RaiseProgress();
    // The listing's end in non-blocking mode: the error it carried reported, or its last event.
    void EndListing(bool groups, std::uint32_t error);
    // Clamps FirstArticle or LastArticle to the selected group's range.
    void ClampToGroup(bool first);
    // A listing fetched record by record (GetFirst*/GetNext*): the session's events are held back
    // while it runs in non-blocking mode and given back at its end.
    void HoldEvents();
    // GetFirstGroup and GetNextGroup, GetFirstArticle and GetNextArticle: the record into the arguments.
    HRESULT TakeGroup(bool first, VARIANT *groupName, VARIANT *firstArticle, VARIANT *lastArticle, VARIANT *access,
                      VARIANT *result);
    HRESULT TakeArticle(bool first, VARIANT *const fields[8], VARIANT *result);
    void ReleaseEvents();
    // Runs a library call that answers a reply code or 0 on success, -1 on failure, as a method.
    template <class Call>
    HRESULT Run(VARIANT *error, Call &&call)
    {
        AutoInitialize();
        SetErrorResult(error, 0);
        return call() < 0 ? FailMethod(error) : S_OK;
    }

    LONG options_ = 0;
    LONG secureProtocol_ = 0;
    LONG article_ = 0;
    LONG articleCount_ = 0;
    LONG firstArticle_ = 0;
    LONG lastArticle_ = 0;
    LONG groupCount_ = 0;
    std::string groupName_;
    std::string groupTitle_;
    std::string messageId_;
    bool articleListing_ = false;
    bool groupListing_ = false;
    bool eventsHeld_ = false;
};

}  // namespace qs::nntp
