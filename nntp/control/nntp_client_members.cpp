// The news control's member table, events, enumerations, type library and registration data.
#include "core/control/published.h"
#include "core/control/security_constants.h"
#include "core/control/shared_members.h"
#include "core/control/stored_property.h"
#include "nntp/control/nntp_client.h"

namespace qs::nntp {
namespace {

using namespace automation;

// The fields of GetFirstArticle and GetNextArticle.
#define QS_ARTICLE_FIELDS                                                                                       \
    {InOut("Article"), OptionalInOut("Subject"), OptionalInOut("Author"), OptionalInOut("Posted"),            \
     OptionalInOut("MessageId"), OptionalInOut("References"), OptionalInOut("ByteCount"),                      \
     OptionalInOut("LineCount")}

// The control's own properties and methods. Each row binds a script-visible name to an INntpClient
// getter or setter, or to a field stored on the NntpClient object, with its variant type and help
// text. A braced pair of Get and Put makes a read-write property; a lone Get is read-only. For
// methods, the text after the semicolon in the help names what the call gives back: "the error",
// "whether found", or the count. QS_ARTICLE_FIELDS gives GetFirstArticle and GetNextArticle the
// same parameter list.
constexpr control::Row kOwnMembers[] = {
    {Get<&INntpClient::get_Article>("Article", VT_I4, "the current article; writing moves to it (STAT)"),
     Put<&INntpClient::put_Article>("Article", VT_I4)},
    Get<&INntpClient::get_ArticleCount>("ArticleCount", VT_I4, "articles of the selected group"),
    control::Stored<&NntpClient::certificateName>("CertificateName", "name of the client certificate"),
    control::Stored<&NntpClient::certificateStore>(
        "CertificateStore", "store of the client certificate; a PEM file also names the trusted roots"),
    Get<&INntpClient::get_CurrentDate>("CurrentDate", VT_BSTR, "the server's date and time (DATE)"),
    {Get<&INntpClient::get_FirstArticle>("FirstArticle", VT_I4, "lower bound of article listings"),
     Put<&INntpClient::put_FirstArticle>("FirstArticle", VT_I4)},
    Get<&INntpClient::get_GroupCount>("GroupCount", VT_I4, "groups delivered by the last group listing"),
    {Get<&INntpClient::get_GroupName>("GroupName", VT_BSTR, "the selected group; writing selects it"),
     Put<&INntpClient::put_GroupName>("GroupName", VT_BSTR)},
    Get<&INntpClient::get_GroupTitle>("GroupTitle", VT_BSTR, "title of the selected group"),
    Get<&INntpClient::get_IsWritable>("IsWritable", VT_BOOL, "whether data can be sent at once"),
    {Get<&INntpClient::get_LastArticle>("LastArticle", VT_I4, "upper bound of article listings"),
     Put<&INntpClient::put_LastArticle>("LastArticle", VT_I4)},
    control::Stored<&NntpClient::lastUpdate>("LastUpdate", "date of new-group listings; empty: every group"),
    control::Stored<&NntpClient::localize>("Localize", "kept for the caller; no effect"),
    {Get<&INntpClient::get_MessageId>("MessageId", VT_BSTR, "identifier of the current article; writing finds it"),
     Put<&INntpClient::put_MessageId>("MessageId", VT_BSTR)},
    {Get<&INntpClient::get_Options>("Options", VT_I4, "option bits for Connect; 4096 also sets Secure"),
     Put<&INntpClient::put_Options>("Options", VT_I4)},
    control::Stored<&NntpClient::password>("Password", "password for Connect and Authenticate"),
    Get<&INntpClient::get_ResultCode>("ResultCode", VT_I4, "code of the server's last reply"),
    Get<&INntpClient::get_ResultString>("ResultString", VT_BSTR, "text of the server's last reply"),
    {Get<&INntpClient::get_Secure>("Secure", VT_BOOL, "speak TLS from the first byte"),
     Put<&INntpClient::put_Secure>("Secure", VT_BOOL)},
    {Get<&INntpClient::get_SecureProtocol>("SecureProtocol", VT_I4,
                                           "the protocol in use; else the set asked for with TLS on, else 0"),
     Put<&INntpClient::put_SecureProtocol>("SecureProtocol", VT_I4)},
    control::Stored<&NntpClient::timeZone>("TimeZone", "kept for the caller; no effect"),
    control::Stored<&NntpClient::userName>("UserName", "user name for Connect and Authenticate"),

    Method<&INntpClient::Authenticate>("Authenticate", {Optional("UserName"), Optional("Password")}, VT_VARIANT,
                                       "logs in with AUTHINFO; the error"),
    Method<&INntpClient::CloseArticle>("CloseArticle", {}, VT_VARIANT,
                                       "ends the open article or the post under way; the error"),
    Method<&INntpClient::Command>("Command", {In("Command", VT_VARIANT), Optional("Parameters"), Optional("Options")},
                                  VT_VARIANT, "sends a command and reads its reply; the error"),
    Method<&INntpClient::Connect>("Connect",
                                  {Optional("RemoteHost"), Optional("RemotePort"), Optional("UserName"),
                                   Optional("Password"), Optional("Timeout"), Optional("Options")},
                                  VT_VARIANT, "connects and, with a user name, logs in; the error"),
    Method<&INntpClient::CreateArticle>("CreateArticle", {}, VT_VARIANT,
                                        "starts a post written with Write and ended with CloseArticle; the error"),
    Method<&INntpClient::GetArticle>("GetArticle", {In("Article", VT_VARIANT), InOut("Message"), Optional("Options")},
                                     VT_VARIANT, "an article into Message (text or byte array); the error"),
    Method<&INntpClient::GetFirstArticle>("GetFirstArticle", QS_ARTICLE_FIELDS, VT_VARIANT,
                                          "lists FirstArticle to LastArticle and gives the first; whether found"),
    Method<&INntpClient::GetFirstGroup>("GetFirstGroup",
                                        {InOut("GroupName"), OptionalInOut("FirstArticle"),
                                         OptionalInOut("LastArticle"), OptionalInOut("Access")},
                                        VT_VARIANT, "lists the groups and gives the first; whether found"),
    Method<&INntpClient::GetHeaders>("GetHeaders", {In("Article", VT_VARIANT), InOut("Headers")}, VT_VARIANT,
                                     "an article's header into Headers; the error"),
    Method<&INntpClient::GetNextArticle>("GetNextArticle", QS_ARTICLE_FIELDS, VT_VARIANT,
                                         "the next article of the listing; whether found"),
    Method<&INntpClient::GetNextGroup>("GetNextGroup",
                                       {InOut("GroupName"), OptionalInOut("FirstArticle"),
                                        OptionalInOut("LastArticle"), OptionalInOut("Access")},
                                       VT_VARIANT, "the next group of the listing; whether found"),
    Method<&INntpClient::ListArticles>("ListArticles", {Optional("FirstArticle"), Optional("LastArticle")},
                                       VT_VARIANT, "lists overviews as OnNewsArticle, then OnLastArticle; the error"),
    Method<&INntpClient::ListGroups>("ListGroups", {Optional("LastUpdate")}, VT_VARIANT,
                                     "lists groups as OnNewsGroup, then OnLastGroup; the error"),
    Method<&INntpClient::OpenArticle>("OpenArticle", {Optional("Article"), Optional("Options")}, VT_VARIANT,
                                      "opens an article for Read; the error"),
    Method<&INntpClient::PostArticle>("PostArticle", {In("Message", VT_VARIANT), Optional("Options")}, VT_VARIANT,
                                      "posts an article (dot-stuffed on the way); the error"),
    Method<&INntpClient::SelectGroup>("SelectGroup", {In("GroupName", VT_VARIANT)}, VT_VARIANT,
                                      "selects a group; the error"),
    Method<&INntpClient::StoreArticle>("StoreArticle", {In("Article", VT_VARIANT), In("FileName", VT_VARIANT)},
                                       VT_VARIANT, "stores an article in a file or, without a name, on the clipboard"),
    Method<&INntpClient::Write>("Write", {In("Buffer", VT_VARIANT), Optional("Length")}, VT_VARIANT,
                                "sends data (a post is dot-stuffed); the count or -1"),
};
#undef QS_ARTICLE_FIELDS
// Merges the members shared by secure session controls with kOwnMembers. RemotePort, Read and
// Timeout are not rows of kOwnMembers, so they come from the shared set. The name and text pairs
// here give those three the help text this control shows.
constexpr auto kMembers = control::MemberTable<control::kSecureSessionControlMembers, kOwnMembers>({
    {"RemotePort", "the server's port; 0: 119, or 563 with TLS from the first byte"},
    {"Read", "reads a line of the open article or multi-line reply; the count, 0 at the end, -1 on failure"},
    {"Timeout", "seconds a blocking operation waits (at most 600 in the session)"},
});

// The control's own events. Each one has its dispatch id constant, name, by-value parameters and
// no return value (VT_EMPTY). OnNewsArticle's eight parameters are the same fields, in the same
// order, as the article fields of GetFirstArticle and GetNextArticle. OnNewsGroup's four match the
// group fields of GetFirstGroup and GetNextGroup, so a listing reads the same whether it arrives
// as events or through the First/Next calls.
constexpr std::array kOwnEvents{
    Method<&INntpClientEvents::OnCommand>(kOnCommand, "OnCommand",
                                          {In("ResultCode", VT_I4), In("ResultString", VT_BSTR)}, VT_EMPTY,
                                          "a command's reply arrived"),
    Method<&INntpClientEvents::OnLastArticle>(kOnLastArticle, "OnLastArticle", {}, VT_EMPTY,
                                              "an article listing ended"),
    Method<&INntpClientEvents::OnLastGroup>(kOnLastGroup, "OnLastGroup", {}, VT_EMPTY, "a group listing ended"),
    Method<&INntpClientEvents::OnNewsArticle>(kOnNewsArticle, "OnNewsArticle",
                                              {In("Article", VT_I4), In("Subject", VT_BSTR), In("Author", VT_BSTR),
                                               In("Posted", VT_DATE), In("MessageId", VT_BSTR),
                                               In("References", VT_BSTR), In("ByteCount", VT_I4),
                                               In("LineCount", VT_I4)},
                                              VT_EMPTY, "an overview record of an article listing"),
    Method<&INntpClientEvents::OnNewsGroup>(kOnNewsGroup, "OnNewsGroup",
                                            {In("GroupName", VT_BSTR), In("FirstArticle", VT_I4),
                                             In("LastArticle", VT_I4), In("Access", VT_I4)},
                                            VT_EMPTY, "a group record of a group listing"),
    Method<&INntpClientEvents::OnProgress>(
        kOnProgress, "OnProgress",
        {In("Article", VT_I4), In("ArticleSize", VT_I4), In("ArticleCopied", VT_I4), In("Percent", VT_I4)},
        VT_EMPTY, "an article transfer goes on"),
    Method<&INntpClientEvents::OnWrite>(kOnWrite, "OnWrite", {}, VT_EMPTY, "data can be written"),
};
// The final event table. It puts the session events that NntpClient::kProfile and kSessionEvents
// select ahead of kOwnEvents. The empty braces add nothing in the middle slot.
constexpr auto kEvents = control::EventTable(
    control::SessionControlEvents(NntpClient::kProfile, NntpClient::kSessionEvents), {}, kOwnEvents);

using Names = control::ControlNames<"NntpClient", "nntp", "Network News Transfer Protocol">;
// Constants for the port and timeout values, published as the Connection enumeration.
constexpr EnumConstant kConnection[] = {
    {"nntpPortDefault", kNntpPortDefault}, {"nntpPortSecure", kNntpPortSecure}, {"nntpTimeout", kNntpEnumTimeout}};
// Reply codes as the number a server puts at the start of its reply line. A script can compare
// them with ResultCode or the ResultCode parameter of OnCommand.
constexpr EnumConstant kReplies[] = {
    {"nntpReplyReady", 200},          {"nntpReplySelected", 211},         {"nntpReplyGroupList", 215},
    {"nntpReplyArticle", 220},        {"nntpReplyHeader", 221},           {"nntpReplyBody", 222},
    {"nntpReplyStatus", 223},         {"nntpReplyNewsArticles", 230},     {"nntpReplyNewsGroups", 231},
    {"nntpReplyTransferred", 235},    {"nntpReplyPosted", 240},           {"nntpReplyGroupTitle", 282},
    {"nntpReplyTransferArticle", 335}, {"nntpReplyAuthCont", 350},         {"nntpReplyAuthPass", 381},
    {"nntpReplyPostArticle", 340},    {"nntpReplyAuthSimple", 450},       {"nntpReplyAuthOrigin", 480},
};
// The bits accepted by the Options property and Connect. nntpOptionNone (0) sets no bit.
constexpr EnumConstant kOptions[] = {{"nntpOptionNone", 0},
                                     {"nntpOptionSecure", kOptionSecure},
                                     {"nntpOptionStartTls", kOptionStartTls}};
// The values published as the Group enumeration.
constexpr EnumConstant kGroups[] = {{"nntpGroupReadOnly", kNntpGroupReadOnly},
                                    {"nntpGroupReadWrite", kNntpGroupReadWrite},
                                    {"nntpGroupModerated", kNntpGroupModerated}};
// The only constant of the Command enumeration.
constexpr EnumConstant kCommands[] = {{"nntpCommandMultiLine", kCommandMultiLine}};
// The enumerations the type library lists, in this order. The control's own sets are mixed with
// the shared trace, status and error constants. The Security set is built with kProtocolDefaultTls
// as its default protocol.
constexpr EnumInfo kEnums[] = {
    Names::Enum<"Connection">(kConnection),
    control::kTraceConstants<Names>,
    Names::Enum<"Reply">(kReplies),
    Names::Enum<"Option">(kOptions),
    Names::Enum<"Group">(kGroups),
    Names::Enum<"Command">(kCommands),
    control::kStatusConstants<Names>,
    Names::Enum<"Security">(control::kSecurityValues<kProtocolDefaultTls>),
    control::kErrorConstants<Names>,
};

extern const InterfaceInfo kInterface;
extern const InterfaceInfo kEventInterface;
// Ties the dispatch interface's name and IID to the merged member table and to kNntpClientLib.
// INntpClient::Info below hands out this object.
const InterfaceInfo kInterface{Names::kInterface, INntpClient::kIid, kMembers, "the network news control",
                               &kNntpClientLib};
// Describes the event interface from kEvents. It carries both kNntpClientEventsIid and
// INntpClientEvents::kIid, and INntpClientEvents::Info hands it out.
const InterfaceInfo kEventInterface{Names::kEvents,  kNntpClientEventsIid, kEvents, "the network news control's events",
                                    &kNntpClientLib, INntpClientEvents::kIid};
// The two interfaces, then the single class, that the type library lists.
const InterfaceInfo *const kInterfaces[] = {&kInterface, &kEventInterface};
const ClassInfo *const kClasses[] = {&kNntpClientClass};

}  // namespace

// Builds the control's class from its CLSID, both interface descriptions and the library. The
// library in turn lists this class through kClasses, so these objects refer to one another only by
// address.
const ClassInfo kNntpClientClass =
    control::NetworkControlClass<Names>(kNntpClientClsid, &kInterface, &kEventInterface, &kNntpClientLib);
// Gathers the enumerations, interfaces and class into the control's type library under the names
// from Names. kInterface, kEventInterface and kNntpClientClass all point back to it.
const TypeLibInfo kNntpClientLib{Names::kTypeLib, kNntpClientLibId, 1,       0, Names::kTitle,
                                 kEnums,          kInterfaces,      kClasses};

}  // namespace qs::nntp

// Both Info functions return the static descriptions above, so every lookup of a member or event
// name for these interfaces goes through kMembers or kEvents.
const qs::automation::InterfaceInfo &INntpClient::Info() { return qs::nntp::kInterface; }
const qs::automation::InterfaceInfo &INntpClientEvents::Info() { return qs::nntp::kEventInterface; }
