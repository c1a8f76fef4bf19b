// The Terminal control's member table, events, enumerations, type library and registration data.
#include "core/control/published.h"
#include "platform/automation/members.h"
#include "terminal/control/terminal_control.h"
#include "terminal/lib/key_map.h"

namespace qs::term {
namespace {

using namespace automation;
using I = ITerminal;

// The column and row parameters that Cell takes for both its get and its put.
constexpr Param kXY[] = {In("X", VT_I4), In("Y", VT_I4)};

// Maps each dispatch id and name to an ITerminal method along with its description. A Get and a
// Put with the same id form one property. A Get with no Put makes a read-only property, as with
// SelText, hWnd, CellHeight, CellWidth, Handle, MouseX, MouseY and Version. The negative ids are
// the stock dispatch ids of standard members, such as -501 for BackColor and -552 for About. The
// control's own members take the ids 1 to 40, each used once.
constexpr Member kMembers[] = {
    Method<&I::About>(-552, "About", {}, VT_EMPTY, "shows the About box"),
    Get<&I::get_SelLength>(-548, "SelLength", VT_I4, "length of the selection text"),
    Put<&I::put_SelLength>(-548, "SelLength", VT_I4),
    Get<&I::get_SelStart>(-547, "SelStart", VT_I4, "linear position of the selection"),
    Put<&I::put_SelStart>(-547, "SelStart", VT_I4),
    Get<&I::get_SelText>(-546, "SelText", VT_BSTR, "the selected text"),
    Get<&I::get_ScrollBars>(-535, "ScrollBars", VT_I4, "0 none, 1 horizontal, 2 vertical, 3 both"),
    Put<&I::put_ScrollBars>(-535, "ScrollBars", VT_I4),
    Get<&I::get_MouseIcon>(-522, "MouseIcon", VT_DISPATCH, "kept; the pointer stays the arrow"),
    Put<&I::put_MouseIcon>(-522, "MouseIcon", VT_DISPATCH),
    Get<&I::get_MousePointer>(-521, "MousePointer", VT_I4, "kept and persisted; the pointer stays the arrow"),
    Put<&I::put_MousePointer>(-521, "MousePointer", VT_I4),
    Get<&I::get_Text>(-517, "Text", VT_BSTR, "every row's text with CR LF; put writes the text to a cleared screen"),
    Put<&I::put_Text>(-517, "Text", VT_BSTR),
    Get<&I::get_hWnd>(-515, "hWnd", VT_I4, "the control's window"),
    Get<&I::get_Enabled>(-514, "Enabled", VT_BOOL, "the stock Enabled property"),
    Put<&I::put_Enabled>(-514, "Enabled", VT_BOOL),
    Get<&I::get_ForeColor>(-513, "ForeColor", VT_I4, "the normal text colour"),
    Put<&I::put_ForeColor>(-513, "ForeColor", VT_I4),
    Get<&I::get_Font>(-512, "Font", VT_DISPATCH, "the font object; its changes apply at once"),
    Put<&I::put_Font>(-512, "Font", VT_DISPATCH),
    Get<&I::get_BackColor>(-501, "BackColor", VT_I4, "the normal background colour"),
    Put<&I::put_BackColor>(-501, "BackColor", VT_I4),
    Get<&I::get_Attributes>(1, "Attributes", VT_I4, "the current attribute word"),
    Put<&I::put_Attributes>(1, "Attributes", VT_I4),
    Get<&I::get_AutoRefresh>(2, "AutoRefresh", VT_BOOL, "repaint after every change"),
    Put<&I::put_AutoRefresh>(2, "AutoRefresh", VT_BOOL),
    Get<&I::get_AutoSelect>(3, "AutoSelect", VT_BOOL, "select by dragging the mouse"),
    Put<&I::put_AutoSelect>(3, "AutoSelect", VT_BOOL),
    Get<&I::get_AutoWrap>(4, "AutoWrap", VT_BOOL, "wrap at the last column"),
    Put<&I::put_AutoWrap>(4, "AutoWrap", VT_BOOL),
    Get<&I::get_Bell>(5, "Bell", VT_BOOL, "sound the bell on BEL"),
    Put<&I::put_Bell>(5, "Bell", VT_BOOL),
    Get<&I::get_BoldColor>(6, "BoldColor", VT_I4, "the text colour of bold cells"),
    Put<&I::put_BoldColor>(6, "BoldColor", VT_I4),
    Get<&I::get_Cell>(7, "Cell", VT_I4, "character + attributes * 65536", {kXY[0], kXY[1]}),
    Put<&I::put_Cell>(7, "Cell", VT_I4, "", {kXY[0], kXY[1]}),
    Get<&I::get_CellHeight>(8, "CellHeight", VT_I4, "cell height in pixels"),
    Get<&I::get_CellWidth>(9, "CellWidth", VT_I4, "cell width in pixels"),
    Get<&I::get_ColorMap>(10, "ColorMap", VT_I4, "the colours of the colour sequences, 0 to 15", {In("Index", VT_I4)}),
    Put<&I::put_ColorMap>(10, "ColorMap", VT_I4, "", {In("Index", VT_I4)}),
    Get<&I::get_Columns>(11, "Columns", VT_I4, "columns of the screen, 5 to 256 (0: 80)"),
    Put<&I::put_Columns>(11, "Columns", VT_I4),
    Get<&I::get_Cursor>(12, "Cursor", VT_BOOL, "show the cursor"),
    Put<&I::put_Cursor>(12, "Cursor", VT_BOOL),
    Get<&I::get_CursorStyle>(13, "CursorStyle", VT_I4, "0 underline, 1 block"),
    Put<&I::put_CursorStyle>(13, "CursorStyle", VT_I4),
    Get<&I::get_CursorX>(14, "CursorX", VT_I4, "the cursor's column"),
    Put<&I::put_CursorX>(14, "CursorX", VT_I4),
    Get<&I::get_CursorY>(15, "CursorY", VT_I4, "the cursor's row"),
    Put<&I::put_CursorY>(15, "CursorY", VT_I4),
    Get<&I::get_Emulation>(16, "Emulation", VT_I4, "0 none, 1 ANSI, 2 VT100, 3 VT220"),
    Put<&I::put_Emulation>(16, "Emulation", VT_I4),
    Get<&I::get_FontBold>(17, "FontBold", VT_BOOL, "the font's bold attribute"),
    Put<&I::put_FontBold>(17, "FontBold", VT_BOOL),
    Get<&I::get_FontName>(18, "FontName", VT_BSTR, "the font's face name"),
    Put<&I::put_FontName>(18, "FontName", VT_BSTR),
    Get<&I::get_FontSize>(19, "FontSize", VT_R4, "the font's size in points"),
    Put<&I::put_FontSize>(19, "FontSize", VT_R4),
    Get<&I::get_Handle>(20, "Handle", VT_I4, "the screen handle"),
    Get<&I::get_KeyMap>(21, "KeyMap", VT_BSTR, "what a special key sends, 0 to 50", {In("Index", VT_I4)}),
    Put<&I::put_KeyMap>(21, "KeyMap", VT_BSTR, "", {In("Index", VT_I4)}),
    Get<&I::get_MouseX>(22, "MouseX", VT_I4, "the column under the pointer"),
    Get<&I::get_MouseY>(23, "MouseY", VT_I4, "the row under the pointer"),
    Get<&I::get_NewLine>(24, "NewLine", VT_I4, "0 as received, 1 CR also feeds a line, 2 LF also returns"),
    Put<&I::put_NewLine>(24, "NewLine", VT_I4),
    Get<&I::get_Printer>(25, "Printer", VT_BSTR, "kept and returned only"),
    Put<&I::put_Printer>(25, "Printer", VT_BSTR),
    Get<&I::get_Rows>(26, "Rows", VT_I4, "rows of the screen, 5 to 128 (0: 24)"),
    Put<&I::put_Rows>(26, "Rows", VT_I4),
    Get<&I::get_Version>(27, "Version", VT_BSTR, "file version of the module"),
    Method<&I::Clear>(28, "Clear", {}, VT_EMPTY, "erases the screen and homes the cursor"),
    Method<&I::ClearEol>(29, "ClearEol", {}, VT_EMPTY, "erases to the end of the line"),
    Method<&I::DelLine>(30, "DelLine", {}, VT_EMPTY, "deletes the cursor's line"),
    Method<&I::Deselect>(31, "Deselect", {}, VT_EMPTY, "clears the selection"),
    Method<&I::Initialize>(32, "Initialize", {Optional("Options"), Optional("Reserved")}, VT_VARIANT,
                           "creates the screen; the error"),
    Method<&I::InsLine>(33, "InsLine", {}, VT_EMPTY, "inserts a line at the cursor"),
    Method<&I::Refresh>(34, "Refresh", {}, VT_EMPTY, "repaints everything now"),
    Method<&I::Reset>(35, "Reset", {}, VT_EMPTY, "a new screen with the initial values"),
    Method<&I::ScrollDown>(36, "ScrollDown", {}, VT_EMPTY, "scrolls the region down one line"),
    Method<&I::ScrollUp>(37, "ScrollUp", {}, VT_EMPTY, "scrolls the region up one line"),
    Method<&I::Select>(38, "Select",
                       {Optional("Column1"), Optional("Row1"), Optional("Column2"), Optional("Row2"),
                        Optional("Options")},
                       VT_VARIANT, "selects a rectangle of cells; its text"),
    Method<&I::Uninitialize>(39, "Uninitialize", {}, VT_EMPTY, "as Reset"),
    Method<&I::Write>(40, "Write", {Optional("Buffer"), Optional("Length")}, VT_VARIANT,
                      "interprets what a host sent; whether it was shown"),
};

using E = ITerminalEvents;
// The event table behind kEventInterface, with ids from TerminalEvent. Each parameter list gives
// sinks the same arguments, in the same order, as the matching ITerminalEvents method.
constexpr Member kEvents[] = {
    Method<&E::MouseUp>(kEventMouseUp, "MouseUp",
                        {In("Button", VT_I4), In("Shift", VT_I4), In("X", VT_I4), In("Y", VT_I4)}),
    Method<&E::MouseMove>(kEventMouseMove, "MouseMove",
                          {In("Button", VT_I4), In("Shift", VT_I4), In("X", VT_I4), In("Y", VT_I4)}),
    Method<&E::MouseDown>(kEventMouseDown, "MouseDown",
                          {In("Button", VT_I4), In("Shift", VT_I4), In("X", VT_I4), In("Y", VT_I4)}),
    Method<&E::KeyUp>(kEventKeyUp, "KeyUp", {In("KeyCode", VT_I4), In("Shift", VT_I4)}),
    Method<&E::KeyPress>(kEventKeyPress, "KeyPress", {In("KeyAscii", VT_I4)}),
    Method<&E::KeyDown>(kEventKeyDown, "KeyDown", {In("KeyCode", VT_I4), In("Shift", VT_I4)}),
    Method<&E::DblClick>(kEventDblClick, "DblClick"),
    Method<&E::Click>(kEventClick, "Click"),
    Method<&E::Change>(kEventChange, "Change", {}, VT_EMPTY, "never raised"),
    Method<&E::KeyMapped>(kEventKeyMapped, "KeyMapped",
                          {In("KeyIndex", VT_I4), In("Shift", VT_I4), In("KeyString", VT_BSTR)}, VT_EMPTY,
                          "a special key was pressed: send KeyString to the host"),
    Method<&E::Resize>(kEventResize, "Resize", {}, VT_EMPTY, "the window changed size"),
};

// Builds one enumeration constant per key-map entry, named from kKeyNames and valued at the
// entry's index, so KeyMap constants and KeyMap indices always match. It is a lambda rather than a
// value, and it is called once below.
constexpr auto kKeyMapConstants = [] {
    std::array<EnumConstant, kKeyMapSize> constants{};
    for (int i = 0; i < kKeyMapSize; ++i)
        constants[i] = {kKeyNames[i], i};
    return constants;
};
// Filled during static initialisation. It has to stay above kEnums, because variables in one file
// are initialised in the order they are defined.
const auto kKeyConstants = kKeyMapConstants();

// The values are ColorMap indices, so ColorMap(nvtLtRed) reads index 8.
constexpr EnumConstant kColorMap[] = {
    {"nvtBlack", 0}, {"nvtRed", 1},     {"nvtGreen", 2},    {"nvtYellow", 3},    {"nvtBlue", 4},      {"nvtMagenta", 5},
    {"nvtCyan", 6},  {"nvtWhite", 7},   {"nvtLtRed", 8},    {"nvtLtGreen", 9},   {"nvtLtYellow", 10}, {"nvtLtBlue", 11},
    {"nvtLtMagenta", 12}, {"nvtLtCyan", 13}, {"nvtGray", 14}, {"nvtHiWhite", 15},
};
// The Select options; 4096, 8192 and 16384 are single bits, distinct from each other and from 0
// and 1.
constexpr EnumConstant kSelect[] = {{"nvtSelectDefault", 0},
                                    {"nvtSelectClipboard", 1},
                                    {"nvtSelectNoRefresh", 4096},
                                    {"nvtSelectNoBuffer", 8192},
                                    {"nvtSelectCombine", 16384}};
// MousePointer accepts and persists these values, but by its description the pointer stays the
// arrow.
constexpr EnumConstant kMousePointer[] = {
    {"nvtDefault", 0},       {"nvtArrow", 1},     {"nvtCrosshair", 2},       {"nvtIBeam", 3},
    {"nvtIcon", 4},          {"nvtSize", 5},      {"nvtSizeNESW", 6},        {"nvtSizeNS", 7},
    {"nvtSizeNWSE", 8},      {"nvtSizeWE", 9},    {"nvtUpArrow", 10},        {"nvtHourglass", 11},
    {"nvtNoDrop", 12},       {"nvtArrowHourglass", 13}, {"nvtArrowQuestion", 14}, {"nvtArrowSizeAll", 15},
};
// CursorStyle's values.
constexpr EnumConstant kCursor[] = {{"nvtUnderline", 0}, {"nvtBlock", 1}};
// Emulation's values; TerminalSettings starts a new control at 1, ANSI.
constexpr EnumConstant kEmulation[] = {{"nvtNone", 0}, {"nvtANSI", 1}, {"nvtVT100", 2}, {"nvtVT220", 3}};
// NewLine's values: by its description, 1 also feeds a line on CR and 2 also returns on LF.
constexpr EnumConstant kNewLine[] = {{"nvtCRLF", 0}, {"nvtCR", 1}, {"nvtLF", 2}};
// ScrollBars' values; a new control starts at 3, both.
constexpr EnumConstant kScrollBars[] = {{"nvtSBNone", 0}, {"nvtHorizontal", 1}, {"nvtVertical", 2}, {"nvtBoth", 3}};

using Names = control::ControlNames<"Terminal", "nvt", "Virtual Terminal">;
// The enumerations published in the type library, each named through Names with the nvt prefix
// that its constants carry.
const EnumInfo kEnums[] = {
    Names::Enum<"KeyMap">(kKeyConstants),     Names::Enum<"ColorMap">(kColorMap),
    Names::Enum<"Select">(kSelect),           Names::Enum<"MousePointer">(kMousePointer),
    Names::Enum<"Cursor">(kCursor),           Names::Enum<"Emulation">(kEmulation),
    Names::Enum<"NewLine">(kNewLine),         Names::Enum<"ScrollBar">(kScrollBars),
};

extern const InterfaceInfo kInterface;
extern const InterfaceInfo kEventInterface;
// kTerminalLib is defined further down, but terminal_control.h already declares it, so its address
// can be taken here.
const InterfaceInfo kInterface{Names::kInterface, ITerminal::kIid, kMembers, "the terminal control", &kTerminalLib};
// Registered under kTerminalEventsIid for dispatch sinks, with ITerminalEvents::kIid as the
// identity C++ sinks use.
const InterfaceInfo kEventInterface{Names::kEvents, kTerminalEventsIid, kEvents, "the terminal control's events",
                                    &kTerminalLib, ITerminalEvents::kIid};
// The type library's lists of interfaces and classes.
const InterfaceInfo *const kInterfaces[] = {&kInterface, &kEventInterface};
const ClassInfo *const kClasses[] = {&kTerminalClass};

// Visible at run time, unlike the network controls.
constexpr DWORD kTerminalMiscStatus = 0x20191;

}  // namespace

// Ties the CLSID, the program ids, the title, the threading model, kTerminalMiscStatus and the
// toolbox bitmap to the two interfaces and the type library.
const ClassInfo kTerminalClass{Names::kCoclass,
                               kTerminalClsid,
                               Names::kProgId,
                               Names::kIndependentProgId,
                               Names::kTitle,
                               control::kControlThreadingModel,
                               true,
                               kTerminalMiscStatus,
                               control::kToolboxBitmap,
                               &kInterface,
                               &kEventInterface,
                               &kTerminalLib};
// The type library, carrying every enumeration in kEnums, both interfaces and the one class.
const TypeLibInfo kTerminalLib{Names::kTypeLib, kTerminalLibId, 1, 0, Names::kTitle, kEnums, kInterfaces, kClasses};

}  // namespace qs::term

// Defined outside the unnamed namespace so the interfaces can reach the tables that stay inside
// it.
const qs::automation::InterfaceInfo &ITerminal::Info() { return qs::term::kInterface; }
const qs::automation::InterfaceInfo &ITerminalEvents::Info() { return qs::term::kEventInterface; }
