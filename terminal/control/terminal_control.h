// Terminal: the terminal control. It owns one TerminalScreen (through the screen table) and shows it in a
// display window; the application feeds it what a host sent (Write) and sends the host what the
// keyboard events report (KeyMapped strings, KeyPress characters). Members fail by returning their
// error; there is no LastError or OnError.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "platform/automation/dispatch_engine.h"
#include "platform/automation/errorinfo.h"
#include "platform/automation/events.h"
#include "platform/automation/persist.h"
#include "platform/automation/site.h"
#include "terminal/control/terminal_font.h"
#include "terminal/display/terminal_view.h"
#include "terminal/lib/colours.h"

// The control's dispatch interface. As with any COM interface, the order of these pure virtual
// members fixes the vtable that clients compiled against it call through, so new members go at the
// end. Their dispatch ids and names come from kMembers in terminal_members.cpp.
struct ITerminal : IDispatch {
    static constexpr IID kIid{0x3D1F6A42, 0x7B0C, 0x4E55, {0x9A, 0x61, 0x2C, 0x80, 0x5E, 0x17, 0xB4, 0x93}};
    // Returns kInterface from terminal_members.cpp, the table that maps each dispatch id to one of
    // these methods.
    static const qs::automation::InterfaceInfo &Info();

    virtual HRESULT About() = 0;
    virtual HRESULT get_BackColor(LONG *value) = 0;
    virtual HRESULT put_BackColor(LONG value) = 0;
    virtual HRESULT get_ForeColor(LONG *value) = 0;
    virtual HRESULT put_ForeColor(LONG value) = 0;
    virtual HRESULT get_Font(IDispatch **value) = 0;
    virtual HRESULT put_Font(IDispatch *value) = 0;
    virtual HRESULT get_MouseIcon(IDispatch **value) = 0;
    virtual HRESULT put_MouseIcon(IDispatch *value) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL value) = 0;
    virtual HRESULT get_hWnd(LONG *value) = 0;
    virtual HRESULT get_Text(BSTR *value) = 0;
    virtual HRESULT put_Text(BSTR value) = 0;
    virtual HRESULT get_MousePointer(LONG *value) = 0;
    virtual HRESULT put_MousePointer(LONG value) = 0;
    virtual HRESULT get_ScrollBars(LONG *value) = 0;
    virtual HRESULT put_ScrollBars(LONG value) = 0;
    virtual HRESULT get_SelLength(LONG *value) = 0;
    virtual HRESULT put_SelLength(LONG value) = 0;
    virtual HRESULT get_SelStart(LONG *value) = 0;
    virtual HRESULT put_SelStart(LONG value) = 0;
    virtual HRESULT get_SelText(BSTR *value) = 0;
    virtual HRESULT get_Attributes(LONG *value) = 0;
    virtual HRESULT put_Attributes(LONG value) = 0;
    virtual HRESULT get_AutoRefresh(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_AutoRefresh(VARIANT_BOOL value) = 0;
    virtual HRESULT get_AutoSelect(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_AutoSelect(VARIANT_BOOL value) = 0;
    virtual HRESULT get_AutoWrap(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_AutoWrap(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Bell(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_Bell(VARIANT_BOOL value) = 0;
    virtual HRESULT get_BoldColor(LONG *value) = 0;
    virtual HRESULT put_BoldColor(LONG value) = 0;
    // The cell at column x, row y, packed as one number by the member table's rule, character +
    // attributes * 65536. For example, character 65 with attributes 7 gives 7 * 65536 + 65 =
    // 458817.
    virtual HRESULT get_Cell(LONG x, LONG y, LONG *value) = 0;
    virtual HRESULT put_Cell(LONG x, LONG y, LONG value) = 0;
    virtual HRESULT get_CellHeight(LONG *value) = 0;
    virtual HRESULT get_CellWidth(LONG *value) = 0;
    // Index selects one of the 16 colour-sequence colours, 0 to 15, which the ColorMap enumeration
    // names from nvtBlack to nvtHiWhite.
    virtual HRESULT get_ColorMap(LONG index, LONG *value) = 0;
    virtual HRESULT put_ColorMap(LONG index, LONG value) = 0;
    virtual HRESULT get_Columns(LONG *value) = 0;
    virtual HRESULT put_Columns(LONG value) = 0;
    virtual HRESULT get_Cursor(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_Cursor(VARIANT_BOOL value) = 0;
    virtual HRESULT get_CursorStyle(LONG *value) = 0;
    virtual HRESULT put_CursorStyle(LONG value) = 0;
    virtual HRESULT get_CursorX(LONG *value) = 0;
    virtual HRESULT put_CursorX(LONG value) = 0;
    virtual HRESULT get_CursorY(LONG *value) = 0;
    virtual HRESULT put_CursorY(LONG value) = 0;
    virtual HRESULT get_Emulation(LONG *value) = 0;
    virtual HRESULT put_Emulation(LONG value) = 0;
    virtual HRESULT get_FontBold(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_FontBold(VARIANT_BOOL value) = 0;
    virtual HRESULT get_FontName(BSTR *value) = 0;
    virtual HRESULT put_FontName(BSTR value) = 0;
    virtual HRESULT get_FontSize(FLOAT *value) = 0;
    virtual HRESULT put_FontSize(FLOAT value) = 0;
    virtual HRESULT get_Handle(LONG *value) = 0;
    // Index selects a special key; the KeyMap enumeration gives each index a name taken from
    // kKeyNames.
    virtual HRESULT get_KeyMap(LONG index, BSTR *value) = 0;
    virtual HRESULT put_KeyMap(LONG index, BSTR value) = 0;
    virtual HRESULT get_MouseX(LONG *value) = 0;
    virtual HRESULT get_MouseY(LONG *value) = 0;
    virtual HRESULT get_NewLine(LONG *value) = 0;
    virtual HRESULT put_NewLine(LONG value) = 0;
    virtual HRESULT get_Printer(BSTR *value) = 0;
    virtual HRESULT put_Printer(BSTR value) = 0;
    virtual HRESULT get_Rows(LONG *value) = 0;
    virtual HRESULT put_Rows(LONG value) = 0;
    virtual HRESULT get_Version(BSTR *value) = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT ClearEol() = 0;
    virtual HRESULT DelLine() = 0;
    virtual HRESULT Deselect() = 0;
    // Both arguments are optional, and the member table describes result as the error.
    virtual HRESULT Initialize(const VARIANT &options, const VARIANT &reserved, VARIANT *result) = 0;
    virtual HRESULT InsLine() = 0;
    virtual HRESULT Refresh() = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT ScrollDown() = 0;
    virtual HRESULT ScrollUp() = 0;
    // Every argument is optional. Options takes the Select enumeration's values, and result
    // receives the selected rectangle's text.
    virtual HRESULT Select(const VARIANT &column1, const VARIANT &row1, const VARIANT &column2, const VARIANT &row2,
                           const VARIANT &options, VARIANT *result) = 0;
    virtual HRESULT Uninitialize() = 0;
    // Buffer and Length are optional; result tells whether what was written was shown.
    virtual HRESULT Write(const VARIANT &buffer, const VARIANT &length, VARIANT *result) = 0;
};

// The events, for C++ sinks; dispatch sinks see the same members as _ITerminalEvents.
struct ITerminalEvents : IUnknown {
    // C++ sinks connect with kIid, while dispatch sinks use kTerminalEventsIid below;
    // kEventInterface in terminal_members.cpp carries both.
    static constexpr IID kIid{0x6E0B2D17, 0x58A4, 0x4C3E, {0x8F, 0x02, 0x91, 0x3B, 0x6D, 0xC4, 0x27, 0x5A}};
    static const qs::automation::InterfaceInfo &Info();
    virtual HRESULT Click() = 0;
    virtual HRESULT DblClick() = 0;
    virtual HRESULT KeyDown(LONG keyCode, LONG shift) = 0;
    virtual HRESULT KeyPress(LONG keyAscii) = 0;
    virtual HRESULT KeyUp(LONG keyCode, LONG shift) = 0;
    virtual HRESULT MouseDown(LONG button, LONG shift, LONG x, LONG y) = 0;
    virtual HRESULT MouseMove(LONG button, LONG shift, LONG x, LONG y) = 0;
    virtual HRESULT MouseUp(LONG button, LONG shift, LONG x, LONG y) = 0;
    virtual HRESULT Change() = 0;
    virtual HRESULT KeyMapped(LONG keyIndex, LONG shift, BSTR keyString) = 0;
    virtual HRESULT Resize() = 0;
};

namespace qs::term {

// These identities belong to the dispatch event interface, the coclass and the type library;
// kEventInterface, kTerminalClass and kTerminalLib use them.
inline constexpr IID kTerminalEventsIid{0x0F3C9E21, 0x4D6B, 0x4A87, {0xB5, 0x1E, 0x7A, 0x22, 0xC0, 0x9D, 0x3E, 0x48}};
inline constexpr CLSID kTerminalClsid{0x9B47E0C3, 0x1A2D, 0x4F6E, {0x83, 0x5C, 0x0D, 0x6A, 0xE9, 0x71, 0x2B, 0x14}};
inline constexpr GUID kTerminalLibId{0x57C2A8E4, 0x3F91, 0x4B0D, {0xA6, 0x7F, 0x18, 0xD5, 0x4E, 0x82, 0xC9, 0x30}};

// Both are defined in terminal_members.cpp. kTerminalClass points at kTerminalLib and kTerminalLib
// lists kTerminalClass, so each refers to the other.
extern const automation::ClassInfo kTerminalClass;
extern const automation::TypeLibInfo kTerminalLib;

// The event identifiers.
enum TerminalEvent : DISPID {
    // The negative values are the standard stock-event dispatch ids, from Click at -600 through
    // MouseUp at -607; the control's own events use 1 to 3.
    kEventClick = -600,
    kEventDblClick = -601,
    kEventKeyDown = -602,
    kEventKeyPress = -603,
    kEventKeyUp = -604,
    kEventMouseDown = -605,
    kEventMouseMove = -606,
    kEventMouseUp = -607,
    kEventChange = 1,
    kEventKeyMapped = 2,
    kEventResize = 3,
};

// The display properties a Terminal keeps; Reset restores these values (the font excepted).
struct TerminalSettings {
    Colour backColor = 0x00FFFFFF;  // the system window colour
    Colour foreColor = 0;           // the system window-text colour
    Colour boldColor = Rgb(0, 0, 160);
    // kColourMapSize colours for the colour sequences. The {} zero-fills them before the
    // constructor body runs, so any other starting colours come from TerminalSettings().
    std::array<Colour, kColourMapSize> colorMap{};
    // Defaults: repaint after every change, no selecting by dragging, wrap at the last column,
    // sound BEL, and show the cursor.
    bool autoRefresh = true, autoSelect = false, autoWrap = true, bell = true, cursor = true;
    // By the member table these mean 80 by 24 cells, an underline cursor, ANSI emulation, line
    // ends taken as received, both scroll bars and the default pointer. Columns accepts 5 to 256
    // and Rows 5 to 128, with 0 standing for 80 and 24.
    LONG columns = 80, rows = 24, cursorStyle = 0, emulation = 1, newLine = 0, scrollBars = 3, mousePointer = 0;
    // Printer's value, which by the member table is only kept and returned.
    std::string printer;
    TerminalSettings();
};

// The control object. The automation bases supply dispatch through kMembers, the connection point
// for ITerminalEvents, stream and property-bag persistence, the control site and error info. The
// two private bases let the view and the font object call back into the control without those
// callbacks joining its public interface.
class Terminal : public automation::Object<Terminal, automation::DispatchImpl<ITerminal>,
                                           automation::EventSource<ITerminalEvents>, automation::PersistImpl<Terminal>,
                                           automation::ControlImpl<Terminal>, automation::SupportErrorInfoImpl<ITerminal>>,
                 private TerminalEvents,
                 private FontOwner {
  public:
    using Interfaces = automation::InterfaceList<ITerminal, IDispatch, IConnectionPointContainer, IPersistStreamInit,
                                                 IPersistPropertyBag, IControl, ISupportErrorInfo>;
    using DispatchInterface = ITerminal;
    // Class information used by the automation bases, defined in terminal_members.cpp.
    static const automation::ClassInfo &Class() { return kTerminalClass; }

    Terminal();
    ~Terminal() override;

    HRESULT About() override;
    HRESULT get_BackColor(LONG *value) override;
    HRESULT put_BackColor(LONG value) override;
    HRESULT get_ForeColor(LONG *value) override;
    HRESULT put_ForeColor(LONG value) override;
    HRESULT get_Font(IDispatch **value) override;
    HRESULT put_Font(IDispatch *value) override;
    HRESULT get_MouseIcon(IDispatch **value) override;
    HRESULT put_MouseIcon(IDispatch *value) override;
    HRESULT get_Enabled(VARIANT_BOOL *value) override;
    HRESULT put_Enabled(VARIANT_BOOL value) override;
    HRESULT get_hWnd(LONG *value) override;
    HRESULT get_Text(BSTR *value) override;
    HRESULT put_Text(BSTR value) override;
    HRESULT get_MousePointer(LONG *value) override;
    HRESULT put_MousePointer(LONG value) override;
    HRESULT get_ScrollBars(LONG *value) override;
    HRESULT put_ScrollBars(LONG value) override;
    HRESULT get_SelLength(LONG *value) override;
    HRESULT put_SelLength(LONG value) override;
    HRESULT get_SelStart(LONG *value) override;
    HRESULT put_SelStart(LONG value) override;
    HRESULT get_SelText(BSTR *value) override;
    HRESULT get_Attributes(LONG *value) override;
    HRESULT put_Attributes(LONG value) override;
    HRESULT get_AutoRefresh(VARIANT_BOOL *value) override;
    HRESULT put_AutoRefresh(VARIANT_BOOL value) override;
    HRESULT get_AutoSelect(VARIANT_BOOL *value) override;
    HRESULT put_AutoSelect(VARIANT_BOOL value) override;
    HRESULT get_AutoWrap(VARIANT_BOOL *value) override;
    HRESULT put_AutoWrap(VARIANT_BOOL value) override;
    HRESULT get_Bell(VARIANT_BOOL *value) override;
    HRESULT put_Bell(VARIANT_BOOL value) override;
    HRESULT get_BoldColor(LONG *value) override;
    HRESULT put_BoldColor(LONG value) override;
    HRESULT get_Cell(LONG x, LONG y, LONG *value) override;
    HRESULT put_Cell(LONG x, LONG y, LONG value) override;
    HRESULT get_CellHeight(LONG *value) override;
    HRESULT get_CellWidth(LONG *value) override;
    HRESULT get_ColorMap(LONG index, LONG *value) override;
    HRESULT put_ColorMap(LONG index, LONG value) override;
    HRESULT get_Columns(LONG *value) override;
    HRESULT put_Columns(LONG value) override;
    HRESULT get_Cursor(VARIANT_BOOL *value) override;
    HRESULT put_Cursor(VARIANT_BOOL value) override;
    HRESULT get_CursorStyle(LONG *value) override;
    HRESULT put_CursorStyle(LONG value) override;
    HRESULT get_CursorX(LONG *value) override;
    HRESULT put_CursorX(LONG value) override;
    HRESULT get_CursorY(LONG *value) override;
    HRESULT put_CursorY(LONG value) override;
    HRESULT get_Emulation(LONG *value) override;
    HRESULT put_Emulation(LONG value) override;
    HRESULT get_FontBold(VARIANT_BOOL *value) override;
    HRESULT put_FontBold(VARIANT_BOOL value) override;
    HRESULT get_FontName(BSTR *value) override;
    HRESULT put_FontName(BSTR value) override;
    HRESULT get_FontSize(FLOAT *value) override;
    HRESULT put_FontSize(FLOAT value) override;
    HRESULT get_Handle(LONG *value) override;
    HRESULT get_KeyMap(LONG index, BSTR *value) override;
    HRESULT put_KeyMap(LONG index, BSTR value) override;
    HRESULT get_MouseX(LONG *value) override;
    HRESULT get_MouseY(LONG *value) override;
    HRESULT get_NewLine(LONG *value) override;
    HRESULT put_NewLine(LONG value) override;
    HRESULT get_Printer(BSTR *value) override;
    HRESULT put_Printer(BSTR value) override;
    HRESULT get_Rows(LONG *value) override;
    HRESULT put_Rows(LONG value) override;
    HRESULT get_Version(BSTR *value) override;
    HRESULT Clear() override;
    HRESULT ClearEol() override;
    HRESULT DelLine() override;
    HRESULT Deselect() override;
    HRESULT Initialize(const VARIANT &options, const VARIANT &reserved, VARIANT *result) override;
    HRESULT InsLine() override;
    HRESULT Refresh() override;
    HRESULT Reset() override;
    HRESULT ScrollDown() override;
    HRESULT ScrollUp() override;
    HRESULT Select(const VARIANT &column1, const VARIANT &row1, const VARIANT &column2, const VARIANT &row2,
                   const VARIANT &options, VARIANT *result) override;
    HRESULT Uninitialize() override;
    HRESULT Write(const VARIANT &buffer, const VARIANT &length, VARIANT *result) override;

    // Persistence of the display properties (terminal_persist.cpp).
    HRESULT SaveProperties(automation::PropertyWriter &out);
    // Reads back the display properties that SaveProperties writes.
    HRESULT LoadProperties(automation::PropertyReader &in);
    HRESULT InitProperties();
    // Both hooks are empty, so freezing and changes of ambient properties have no effect on the
    // control.
    void OnFreezeChanged(int) {}
    void OnAmbientChanged(DISPID) {}

    // The screen and its window, for the host that shows the control (null before the screen exists).
    TerminalView *View() { return view_.get(); }
    // Not owned here, and Rebuild frees the old screen when it makes a new one, so callers must
    // not keep this pointer across a rebuild.
    TerminalScreen *Screen() const { return screen_; }

  private:
    // TerminalEvents: what the view reports, raised as the control's events.
    void KeyMapped(int index, int shift, const std::string &text) override;
    void KeyDown(int keyCode, int shift) override;
    void KeyUp(int keyCode, int shift) override;
    void KeyPress(int character) override;
    void MouseDown(int button, int shift, int x, int y) override;
    void MouseMove(int button, int shift, int x, int y) override;
    void MouseUp(int button, int shift, int x, int y) override;
    void Click() override;
    void DblClick() override;
    void Resize() override;
    // FontOwner: the Font object's changes.
    display::FontRequest &FontSettings() override { return font_; }
    void FontChanged() override;

    // Getters that begin with this fail with CTL_E_GETNOTSUPPORTED unless the container is in user
    // (run) mode.
    HRESULT CheckGet() { return this->userMode() ? S_OK : CTL_E_GETNOTSUPPORTED; }
    // Creates the screen and the window when there are none (run mode only): false when it cannot.
    bool EnsureScreen();
    // A new screen of the current size and emulation with every setting applied; the old one is freed.
    bool Rebuild();
    void ApplySettings();
    void FreeScreen();
    // Runs `op` on the screen and shows the result; nothing without a screen.
    template <class Op>
    HRESULT OnScreen(Op op);
    // The request the screen's font is built from. It is kept outside settings_, which is why
    // Reset leaves the font as it is.
    display::FontRequest font_;
    // The object handed out by Font. It points back at this control as its FontOwner, so if the
    // control goes away while an application still holds it, Detach lets it keep the last values.
    automation::ComPtr<TerminalFont> fontObject_;
    automation::ComPtr<IDispatch> mouseIcon_;  // kept only: the pointer stays the arrow
    TerminalSettings settings_;
    bool enabled_ = true;
    // The values of SelStart and SelLength; by the member table, SelStart is a linear position on
    // the screen.
    LONG selStart_ = 0, selLength_ = 0;
    bool selectionFlag_ = false;  // SelText comes from the screen's selection, not SelStart
    // Handle's value, which starts at -1.
    int handle_ = -1;
    // Not owned: the screen belongs to the screen table, while view_ owns the window. Both start
    // empty, and EnsureScreen creates them.
    TerminalScreen *screen_ = nullptr;
    std::unique_ptr<TerminalView> view_;
    // Version's value, which by the member table is the module's file version.
    std::string version_;
};

}  // namespace qs::term
