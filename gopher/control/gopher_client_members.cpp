// The gopher control's member table, events, enumerations, type library and registration data.
#include "core/control/published.h"
#include "core/control/shared_members.h"
#include "core/control/stored_property.h"
#include "gopher/control/gopher_client.h"

namespace qs::gopher {
namespace {

using namespace automation;

// These are the control's own rows: the two stored properties, with ItemType starting at
// kGopherItemFile as the field does, and the four methods. Buffer is in/out and Length is an
// optional in/out, matching what GetItem reads and writes.
constexpr control::Row kOwnMembers[] = {
    control::Stored<&GopherClient::itemSelector>("ItemSelector", "the selector of the default request"),
    control::Stored<&GopherClient::itemType, control::Bounds{.initial = kGopherItemFile}>(
        "ItemType", "the item type of the default request"),
    Method<&IGopherClient::Connect>(
        "Connect", {Optional("RemoteHost"), Optional("RemotePort"), Optional("Timeout"), Optional("Options")},
        VT_VARIANT, "connects to the server; the error"),
    Method<&IGopherClient::GetItem>("GetItem",
                                    {Optional("ItemType"), Optional("Selector"), InOut("Buffer"),
                                     OptionalInOut("Length"), Optional("Options")},
                                    VT_VARIANT, "requests a document into Buffer; the error"),
    Method<&IGopherClient::Select>("Select", {Optional("ItemType"), Optional("Selector")}, VT_VARIANT,
                                   "requests an item; a menu's items arrive as OnItemList; the error"),
    Method<&IGopherClient::StoreItem>("StoreItem",
                                      {Optional("ItemType"), Optional("Selector"), Optional("FileName"),
                                       Optional("Options")},
                                      VT_VARIANT, "requests a document into a file or onto the clipboard; the error"),
};
// The shared session-control rows are joined with the control's own ones, and each pair gives a
// shared member its text for this control, here the port default and Read's results.
constexpr auto kMembers = control::MemberTable<control::kSessionControlMembers, kOwnMembers>({
    {"RemotePort", "the server's port; 0: the service default (70)"},
    {"Read", "reads the answer of Select; the count, 0 at the end, -1 on failure"},
});

// The control's own events sit at ids 5 and 6, with their arguments in the same order as the
// Variant arrays that RaiseItemList and RaiseProgress fire.
constexpr std::array kOwnEvents{
    Method<&IGopherClientEvents::OnItemList>(kOnItemList, "OnItemList",
                                             {In("ItemType", VT_I4), In("Description", VT_BSTR),
                                              In("Selector", VT_BSTR), In("HostName", VT_BSTR),
                                              In("RemotePort", VT_I4)},
                                             VT_EMPTY, "a menu item arrived"),
    Method<&IGopherClientEvents::OnProgress>(
        kOnProgress, "OnProgress", {In("BytesTotal", VT_I4), In("BytesCopied", VT_I4), In("Percent", VT_I4)},
        VT_EMPTY, "a document transfer goes on"),
};
// The session events follow GopherClient's profile and ids; OnCancel and OnTimeout stay published
// but are described as never raised.
constexpr auto kEvents =
    control::EventTable(control::SessionControlEvents(GopherClient::kProfile, GopherClient::kSessionEvents),
                        {{"OnCancel", "never raised"}, {"OnTimeout", "never raised"}}, kOwnEvents);

using Names = control::ControlNames<"GopherClient", "gopher", "Gopher Protocol">;
// Each EnumConstant binds a published name to a library constant.
constexpr EnumConstant kHandle[] = {{"gopherInvalidHandle", kNoHandle}};
constexpr EnumConstant kPort[] = {{"gopherPortDefault", kGopherPortDefault}};
constexpr EnumConstant kItems[] = {
    {"gopherItemFile", kGopherItemFile},         {"gopherItemDirectory", kGopherItemDirectory},
    {"gopherItemPhonebook", kGopherItemPhonebook}, {"gopherItemError", kGopherItemError},
    {"gopherItemBinHex", kGopherItemBinHex},     {"gopherItemDosFile", kGopherItemDosFile},
    {"gopherItemUuencode", kGopherItemUuencode}, {"gopherItemIndex", kGopherItemIndex},
    {"gopherItemTelnet", kGopherItemTelnet},     {"gopherItemBinary", kGopherItemBinary},
    {"gopherItemGIF", kGopherItemGif},           {"gopherItemImage", kGopherItemImage},
    {"gopherItemTn3270", kGopherItemTn3270},     {"gopherItemCalendar", kGopherItemCalendar},
    {"gopherItemSound", kGopherItemSound},       {"gopherItemMime", kGopherItemMime},
    {"gopherItemPDF", kGopherItemPdf},           {"gopherItemHTML", kGopherItemHtml},
    {"gopherItemMailbox", kGopherItemMailbox},   {"gopherItemUnknown", kGopherItemUnknown},
};
// The default transfer is 0; the convert value is among those GetItem and StoreItem pass to the
// library as Options.
constexpr EnumConstant kTransfer[] = {{"gopherTransferDefault", 0}, {"gopherTransferConvert", kGopherTransferConvert}};
// The shared session states plus the gopher GetItem state.
constexpr EnumConstant kStatus[] = {
    {"gopherStatusUnused", kStateUnused},   {"gopherStatusIdle", kStateIdle},
    {"gopherStatusConnect", kStateConnecting}, {"gopherStatusRead", kStateReading},
    {"gopherStatusWrite", kStateWriting},   {"gopherStatusDisconnect", kStateDisconnecting},
    {"gopherStatusGetItem", kGopherStatusGetItem},
};
// The control's enumerations together with the shared trace and error constants, all named through
// Names.
constexpr EnumInfo kEnums[] = {
    Names::Enum<"Handle">(kHandle),     control::kTraceConstants<Names>, Names::Enum<"Port">(kPort),
    Names::Enum<"Item">(kItems),        Names::Enum<"Transfer">(kTransfer), Names::Enum<"Status">(kStatus),
    control::kErrorConstants<Names>,
};

extern const InterfaceInfo kInterface;
extern const InterfaceInfo kEventInterface;
// The dual interface joins its name, IID, the merged member table and the library it belongs to.
const InterfaceInfo kInterface{Names::kInterface, IGopherClient::kIid, kMembers, "the gopher control", &kGopherClientLib};
// The event interface carries two identifiers: the dispatch events' IID and, last, the IID of the
// C++ sink interface.
const InterfaceInfo kEventInterface{Names::kEvents,    kGopherClientEventsIid,   kEvents, "the gopher control's events",
                                    &kGopherClientLib, IGopherClientEvents::kIid};
// Both interfaces and the one class, as the type library takes them.
const InterfaceInfo *const kInterfaces[] = {&kInterface, &kEventInterface};
const ClassInfo *const kClasses[] = {&kGopherClientClass};

}  // namespace

// The registered class joins the CLSID with the two interfaces and the library.
const ClassInfo kGopherClientClass =
    control::NetworkControlClass<Names>(kGopherClientClsid, &kInterface, &kEventInterface, &kGopherClientLib);
// The type library gathers the enumerations, interfaces and class under its name, identifier and
// title.
const TypeLibInfo kGopherClientLib{Names::kTypeLib, kGopherClientLibId, 1,       0, Names::kTitle,
                                   kEnums,          kInterfaces,        kClasses};

}  // namespace qs::gopher

// The interface structs reach their descriptions here, through the tables defined in the anonymous
// namespace above.
const qs::automation::InterfaceInfo &IGopherClient::Info() { return qs::gopher::kInterface; }
const qs::automation::InterfaceInfo &IGopherClientEvents::Info() { return qs::gopher::kEventInterface; }
