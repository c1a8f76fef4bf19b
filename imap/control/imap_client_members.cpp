// The mail control's member table, events, enumerations, type library and registration data.
#include "core/control/published.h"
#include "core/control/security_constants.h"
#include "core/control/shared_members.h"
#include "core/control/stored_property.h"
#include "imap/control/imap_client.h"

namespace qs::imap {
namespace {

using namespace automation;

// Rows for the control's own properties and methods. Stored rows are properties held in an
// ImapClient field. Get and Put rows of one name form a single property, which is read-only where
// only Get appears. Method rows list parameters as In (required and typed), Optional or InOut,
// then the return type and a description. InOut parameters are filled by the call, as
// SearchMailbox fills Messages.
constexpr control::Row kOwnMembers[] = {
    control::Stored<&ImapClient::certificateName>("CertificateName", "name of the client certificate"),
    control::Stored<&ImapClient::certificateStore>(
        "CertificateStore", "store of the client certificate; a PEM file also names the trusted roots"),
    Get<&IImapClient::get_Delimiter>("Delimiter", VT_BSTR, "the hierarchy delimiter under MailboxName"),
    control::Stored<&ImapClient::headerField>("HeaderField", "the field HeaderValue reads"),
    Get<&IImapClient::get_HeaderValue>("HeaderValue", VT_BSTR, "HeaderField of Message's current part"),
    Get<&IImapClient::get_IsWritable>("IsWritable", VT_BOOL, "whether data can be sent at once"),
    control::Stored<&ImapClient::localize>("Localize", "kept for the caller; no effect"),
    Get<&IImapClient::get_Mailbox>("Mailbox", VT_BSTR, "name Index (0-based) of the mailbox list",
                                   {In("Index", VT_I4)}),
    Get<&IImapClient::get_Mailboxes>("Mailboxes", VT_I4, "number of names in the mailbox list"),
    Get<&IImapClient::get_MailboxFlags>("MailboxFlags", VT_I4, "flags of the last selected mailbox"),
    Get<&IImapClient::get_MailboxMask>("MailboxMask", VT_BSTR, "list pattern (empty: %); writing reloads the list"),
    Put<&IImapClient::put_MailboxMask>("MailboxMask", VT_BSTR),
    Get<&IImapClient::get_MailboxName>("MailboxName", VT_BSTR,
                                       "the selected mailbox; writing selects it, an empty name leaves it"),
    Put<&IImapClient::put_MailboxName>("MailboxName", VT_BSTR),
    Get<&IImapClient::get_MailboxPath>("MailboxPath", VT_BSTR, "list reference; writing reloads the list"),
    Put<&IImapClient::put_MailboxPath>("MailboxPath", VT_BSTR),
    Get<&IImapClient::get_MailboxSize>("MailboxSize", VT_I4, "octets of MailboxName's messages; 0 not connected"),
    Get<&IImapClient::get_MailboxUID>("MailboxUID", VT_I4, "UIDVALIDITY of the last selection"),
    Get<&IImapClient::get_Message>("Message", VT_I4, "the current message number"),
    Put<&IImapClient::put_Message>("Message", VT_I4),
    Get<&IImapClient::get_MessageCount>("MessageCount", VT_I4, "messages in the selected mailbox"),
    Get<&IImapClient::get_MessageFlags>("MessageFlags", VT_I4, "flags of Message; writing replaces them"),
    Put<&IImapClient::put_MessageFlags>("MessageFlags", VT_I4),
    Get<&IImapClient::get_MessagePart>("MessagePart", VT_BSTR, "text of part Index (from 1) of Message",
                                       {In("Index", VT_I4)}),
    Get<&IImapClient::get_MessageParts>("MessageParts", VT_I4, "top-level parts of Message"),
    Get<&IImapClient::get_MessageSize>("MessageSize", VT_I4, "octets of Message"),
    Get<&IImapClient::get_MessageUID>("MessageUID", VT_I4, "UID of Message"),
    Get<&IImapClient::get_NewMessages>("NewMessages", VT_I4, "recent messages of the selected mailbox"),
    Get<&IImapClient::get_Options>("Options", VT_I4, "option bits for Connect; 4096 also sets Secure"),
    Put<&IImapClient::put_Options>("Options", VT_I4),
    control::Stored<&ImapClient::password>("Password", "password for Connect"),
    Get<&IImapClient::get_ReadOnly>("ReadOnly", VT_BOOL, "whether the selected mailbox is read-only"),
    Get<&IImapClient::get_RecentMessages>("RecentMessages", VT_I4, "recent count of the last selection"),
    Get<&IImapClient::get_ResultCode>("ResultCode", VT_I4, "type of the last completion"),
    Get<&IImapClient::get_ResultString>("ResultString", VT_BSTR, "text of the last completion"),
    control::Stored<&ImapClient::secure>("Secure", "upgrade the session with STARTTLS"),
    control::Stored<&ImapClient::secureProtocol, control::Bounds{.initial = static_cast<LONG>(kProtocolDefaultTls)}>(
        "SecureProtocol", "the protocol set asked for"),
    Get<&IImapClient::get_Subscribed>("Subscribed", VT_BOOL, "whether MailboxName is subscribed; writing changes it"),
    Put<&IImapClient::put_Subscribed>("Subscribed", VT_BOOL),
    control::Stored<&ImapClient::timeZone>("TimeZone", "kept for the caller; no effect"),
    control::Stored<&ImapClient::userName>("UserName", "user name for Connect"),

    Method<&IImapClient::CheckMailbox>("CheckMailbox", {}, VT_VARIANT, "asks for new messages; the error"),
    Method<&IImapClient::CloseMessage>("CloseMessage", {}, VT_VARIANT, "closes the open message; the error"),
    Method<&IImapClient::Command>("Command", {In("Command", VT_VARIANT), Optional("Parameters"), Optional("Options")},
                                  VT_VARIANT, "sends a command and reads its completion; the error"),
    Method<&IImapClient::Connect>("Connect",
                                  {Optional("RemoteHost"), Optional("RemotePort"), Optional("UserName"),
                                   Optional("Password"), Optional("Timeout"), Optional("Options")},
                                  VT_VARIANT, "connects and logs in; the error"),
    Method<&IImapClient::CopyMessage>("CopyMessage",
                                      {In("MessageNumber", VT_VARIANT), In("MailboxName", VT_VARIANT),
                                       Optional("Options")},
                                      VT_VARIANT, "copies a message into a mailbox; the error"),
    Method<&IImapClient::CreateMailbox>("CreateMailbox", {In("MailboxName", VT_VARIANT)}, VT_VARIANT,
                                        "creates a mailbox; the error"),
    Method<&IImapClient::CreateMessage>("CreateMessage",
                                        {In("MessageData", VT_VARIANT), Optional("MessageFlags"),
                                         Optional("MailboxName")},
                                        VT_VARIANT, "appends a message to a mailbox; the error"),
    Method<&IImapClient::DeleteMailbox>("DeleteMailbox", {Optional("MailboxName")}, VT_VARIANT,
                                        "deletes a mailbox; the error"),
    Method<&IImapClient::DeleteMessage>("DeleteMessage", {Optional("MessageNumber")}, VT_VARIANT,
                                        "marks a message \\Deleted; the error"),
    Method<&IImapClient::ExamineMailbox>("ExamineMailbox", {In("MailboxName", VT_VARIANT)}, VT_VARIANT,
                                         "selects a mailbox read-only; the error"),
    Method<&IImapClient::GetHeader>("GetHeader",
                                    {In("MessageNumber", VT_VARIANT), In("MessagePart", VT_VARIANT),
                                     In("HeaderField", VT_VARIANT), InOut("HeaderValue")},
                                    VT_VARIANT, "a header field's value into HeaderValue; whether it was found"),
    Method<&IImapClient::GetHeaders>("GetHeaders", {In("MessageNumber", VT_VARIANT), InOut("Headers")}, VT_VARIANT,
                                     "a message's header into Headers; the error"),
    Method<&IImapClient::GetMessage>("GetMessage",
                                     {In("MessageNumber", VT_VARIANT), In("MessagePart", VT_VARIANT),
                                      InOut("MessageData"), Optional("Options")},
                                     VT_VARIANT, "a message or part into MessageData (text or byte array); the error"),
    Method<&IImapClient::Idle>("Idle", {}, VT_VARIANT, "not supported: always fails"),
    Method<&IImapClient::OpenMessage>("OpenMessage",
                                      {Optional("MessageNumber"), Optional("MessagePart"), Optional("Offset"),
                                       Optional("Length"), Optional("Options")},
                                      VT_VARIANT, "opens a message or part for Read from Offset; the error"),
    Method<&IImapClient::Refresh>("Refresh", {}, VT_VARIANT, "reloads the mailbox list; the error"),
    Method<&IImapClient::RenameMailbox>("RenameMailbox", {In("OldName", VT_VARIANT), In("NewName", VT_VARIANT)},
                                        VT_VARIANT, "renames a mailbox; the error"),
    Method<&IImapClient::ReselectMailbox>("ReselectMailbox", {}, VT_VARIANT,
                                          "selects the mailbox again; the error"),
    Method<&IImapClient::SearchMailbox>("SearchMailbox",
                                        {In("Criteria", VT_VARIANT), InOut("Messages"), Optional("CharSet")},
                                        VT_VARIANT, "searches the selected mailbox into Messages; the count"),
    Method<&IImapClient::SelectMailbox>("SelectMailbox", {In("MailboxName", VT_VARIANT)}, VT_VARIANT,
                                        "selects a mailbox; the error"),
    Method<&IImapClient::StoreMessage>("StoreMessage", {In("MessageNumber", VT_VARIANT), In("FileName", VT_VARIANT)},
                                       VT_VARIANT, "stores a message in a file or, without a name, on the clipboard"),
    Method<&IImapClient::SubscribeMailbox>("SubscribeMailbox", {In("MailboxName", VT_VARIANT)}, VT_VARIANT,
                                           "subscribes a mailbox; the error"),
    Method<&IImapClient::UndeleteMessage>("UndeleteMessage", {Optional("MessageNumber")}, VT_VARIANT,
                                          "removes a message's \\Deleted mark; the error"),
    Method<&IImapClient::UnselectMailbox>("UnselectMailbox", {Optional("Expunge")}, VT_VARIANT,
                                          "leaves the mailbox, expunging when Expunge (default true); the error"),
    Method<&IImapClient::UnsubscribeMailbox>("UnsubscribeMailbox", {In("MailboxName", VT_VARIANT)}, VT_VARIANT,
                                             "unsubscribes a mailbox; the error"),
    Method<&IImapClient::Write>("Write", {In("Buffer", VT_VARIANT), Optional("Length")}, VT_VARIANT,
                                "not supported on a mail session (use Command); -1"),
};
// Joins the shared secure-session members with kOwnMembers. It also gives this control's
// description text, by name, for Blocking, Connected, RemotePort and Read, none of which
// kOwnMembers lists.
constexpr auto kMembers = control::MemberTable<control::kSecureSessionControlMembers, kOwnMembers>({
    {"Blocking", "wait in each call (true), or connect in the background and raise the session events (false)"},
    {"Connected", "whether the session is connected and logged in"},
    {"RemotePort", "the server's port; 0: 143, or 993 with TLS from the first byte"},
    {"Read", "reads the message opened with OpenMessage; the count, 0 at the end, -1 on failure"},
});

// Events of this control alone. Each row gives the IImapClientEvents method, a constant, the event
// name, its parameters, VT_EMPTY as return type and a description.
constexpr std::array kOwnEvents{
    Method<&IImapClientEvents::OnProgress>(
        kOnProgress, "OnProgress",
        {In("MessageNumber", VT_I4), In("MessageSize", VT_I4), In("MessageCopied", VT_I4), In("Percent", VT_I4)},
        VT_EMPTY, "a part of a message arrived or went out with an APPEND"),
    Method<&IImapClientEvents::OnWrite>(kOnWrite, "OnWrite", {}, VT_EMPTY, "never raised"),
};
// Starts from the session events picked by kProfile and kSessionEvents. It then gives this
// control's wording for five of them by name and appends kOwnEvents.
constexpr auto kEvents =
    control::EventTable(control::SessionControlEvents(ImapClient::kProfile, ImapClient::kSessionEvents),
                        {{"OnCancel", "a fetch or an APPEND was cancelled; the connection is closed"},
                         {"OnConnect", "asynchronous mode: the session is open and logged in"},
                         {"OnDisconnect", "asynchronous mode: the server closed the connection"},
                         {"OnRead", "asynchronous mode: the open message has octets to Read"},
                         {"OnTimeout", "the server kept a call waiting past Timeout; the connection is closed"}},
                        kOwnEvents);

using Names = control::ControlNames<"ImapClient", "imap", "Internet Message Access Protocol">;
// Port and timeout constants exposed to scripts under imap-prefixed names.
constexpr EnumConstant kConnection[] = {
    {"imapPortDefault", kImapPortDefault}, {"imapPortSecure", kImapPortSecure}, {"imapTimeout", kImapDefaultTimeout}};
// imapOptionSecure and imapOptionSecureExplicit are two names for one bit, while the implicit form
// has its own constant.
constexpr EnumConstant kOptions[] = {{"imapOptionNone", 0},
                                     {"imapOptionSecure", kImapOptionSecure},
                                     {"imapOptionSecureExplicit", kImapOptionSecure},
                                     {"imapOptionSecureImplicit", kImapOptionImplicit}};
// Both authentication names stand for the same value, 0.
constexpr EnumConstant kAuthentication[] = {{"imapAuthLogin", 0}, {"imapAuthDefault", 0}};
// Completion kinds under script names, from unknown through continue.
constexpr EnumConstant kResults[] = {{"imapResultUnknown", kImapUnknown},
                                     {"imapResultOk", kImapOk},
                                     {"imapResultNo", kImapNo},
                                     {"imapResultBad", kImapBad},
                                     {"imapResultContinue", kImapContinue}};
// 0 is read-only and 1 read-write, in line with Selected, which sets ReadOnly when the reply's
// readWrite is 0.
constexpr EnumConstant kAccess[] = {{"imapAccessReadOnly", 0}, {"imapAccessReadWrite", 1}};
// imapFlagUrgent and imapFlagFlagged share one value. The set mixes message flags such as Seen and
// Deleted with mailbox attributes such as NoSelect, which the list loader checks to drop
// unselectable mailboxes.
constexpr EnumConstant kFlags[] = {
    {"imapFlagNone", 0},
    {"imapFlagAnswered", kImapFlagAnswered},
    {"imapFlagDraft", kImapFlagDraft},
    {"imapFlagUrgent", kImapFlagFlagged},
    {"imapFlagFlagged", kImapFlagFlagged},
    {"imapFlagSeen", kImapFlagSeen},
    {"imapFlagRecent", kImapFlagRecent},
    {"imapFlagDeleted", kImapFlagDeleted},
    {"imapFlagNoInferiors", kImapFlagNoInferiors},
    {"imapFlagNoSelect", kImapFlagNoSelect},
    {"imapFlagMarked", kImapFlagMarked},
    {"imapFlagUnmarked", kImapFlagUnmarked},
};
// imapListSubscribed carries the same bit that get_Subscribed passes when listing subscribed
// mailboxes.
constexpr EnumConstant kLists[] = {{"imapListDefault", 0},
                                   {"imapListSubscribed", kImapListSubscribed},
                                   {"imapListFolders", kImapListFolders},
                                   {"imapListHidden", kImapListHidden}};
// Section choices under script names, with 0 as the default.
constexpr EnumConstant kSections[] = {{"imapSectionDefault", 0},
                                      {"imapSectionHeader", kImapSectionHeader},
                                      {"imapSectionMimeHeader", kImapSectionMimeHeader},
                                      {"imapSectionBody", kImapSectionBody},
                                      {"imapSectionPreview", kImapSectionPreview}};
// Every enumeration the type library publishes. The control's own lists are interleaved with
// shared trace, status, security and error constants built for the same names. The security values
// use kProtocolDefaultTls, which is also SecureProtocol's initial value.
constexpr EnumInfo kEnums[] = {
    Names::Enum<"Connection">(kConnection),
    control::kTraceConstants<Names>,
    Names::Enum<"Option">(kOptions),
    Names::Enum<"Authentication">(kAuthentication),
    Names::Enum<"Result">(kResults),
    Names::Enum<"Access">(kAccess),
    Names::Enum<"Flag">(kFlags),
    Names::Enum<"List">(kLists),
    Names::Enum<"Section">(kSections),
    control::kStatusConstants<Names>,
    Names::Enum<"Security">(control::kSecurityValues<kProtocolDefaultTls>),
    control::kErrorConstants<Names>,
};

extern const InterfaceInfo kInterface;
extern const InterfaceInfo kEventInterface;
// The control's dispatch interface: its name, IID, member table and description, tied to the type
// library by address.
const InterfaceInfo kInterface{Names::kInterface, IImapClient::kIid, kMembers, "the mail access control",
                               &kImapClientLib};
// The event interface, which names the event table and carries both kImapClientEventsIid and
// IImapClientEvents::kIid.
const InterfaceInfo kEventInterface{Names::kEvents,  kImapClientEventsIid, kEvents, "the mail access control's events",
                                    &kImapClientLib, IImapClientEvents::kIid};
// Pointer lists handed to the type library: both interfaces, and below, the single class.
const InterfaceInfo *const kInterfaces[] = {&kInterface, &kEventInterface};
const ClassInfo *const kClasses[] = {&kImapClientClass};

}  // namespace

// Defined outside the unnamed namespace so other code can name the class. It reaches the
// interfaces and the type library only through their addresses.
const ClassInfo kImapClientClass =
    control::NetworkControlClass<Names>(kImapClientClsid, &kInterface, &kEventInterface, &kImapClientLib);
// Gathers the enumerations, both interfaces and the class into one type library under the
// control's title.
const TypeLibInfo kImapClientLib{Names::kTypeLib, kImapClientLibId, 1,       0, Names::kTitle,
                                 kEnums,          kInterfaces,      kClasses};

}  // namespace qs::imap

// Hands out the interface descriptor, which is otherwise hidden in the unnamed namespace.
const qs::automation::InterfaceInfo &IImapClient::Info() { return qs::imap::kInterface; }
// Hands out the event interface descriptor in the same way.
const qs::automation::InterfaceInfo &IImapClientEvents::Info() { return qs::imap::kEventInterface; }
