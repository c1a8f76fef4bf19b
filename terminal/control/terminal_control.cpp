// The Terminal control's members: the screen behind it, its properties and methods, and the events the
// view reports.
#include "terminal/control/terminal_control.h"

#include <algorithm>
#include <cmath>

#include "core/control/about_box.h"
#include "core/control/module_version.h"
#include "core/control/outgoing_bytes.h"
#include "platform/automation/bstr.h"
#include "platform/automation/invoke.h"
#include "platform/base/module.h"
#include "platform/display/system_colours.h"
#include "terminal/lib/key_map.h"
#include "terminal/lib/screen_table.h"

namespace qs::term {
namespace {

using automation::Variant;

// put_Columns and put_Rows use these when they are given 0.
constexpr LONG kDefaultColumns = 80;
constexpr LONG kDefaultRows = 24;
// Size of the module-path buffer in get_Version. A path that fills the buffer is treated as cut
// short.
constexpr DWORD kModulePathCap = 4096;

// Fills a BSTR the caller owns. A null result counts as out of memory only when the text was not
// empty.
HRESULT Text(std::string_view text, BSTR *out)
{
    *out = automation::BstrFromUtf8(text);
    return *out != nullptr || text.empty() ? S_OK : E_OUTOFMEMORY;
}

VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// This function's address lies inside this module, so get_Version can use it to find the module's
// file.
void ModuleMarker() {}

}  // namespace

// The back and fore colours start as the system window colours, and the colour map starts as the
// default table.
TerminalSettings::TerminalSettings()
    : backColor(GetSysColor(COLOR_WINDOW)), foreColor(GetSysColor(COLOR_WINDOWTEXT))
{
    std::copy(std::begin(kDefaultColourMap), std::end(kDefaultColourMap), colorMap.begin());
}

Terminal::Terminal() : fontObject_(automation::ComPtr<TerminalFont>::Attach(new TerminalFont(this))) {}

Terminal::~Terminal()
{
    // The font object was made with a pointer to this control, so it is detached before the
    // control's state goes away.
    fontObject_->Detach();
    FreeScreen();
}

void Terminal::FontChanged()
{
    if (view_)
        view_->SetFont(font_);
}

void Terminal::FreeScreen()
{
    // The view drops the screen before the screen is freed, so it never draws from a freed one.
    if (view_)
        view_->SetScreen(nullptr);
    if (handle_ != -1)
        NvtFreeScreen(handle_);
    handle_ = -1;
    screen_ = nullptr;
}

// A screen is made only on first need, and only when userMode() is true. In design mode every
// screen-backed property works without a screen.
bool Terminal::EnsureScreen() { return screen_ != nullptr || (this->userMode() && Rebuild()); }

// Makes a new screen from settings_ and swaps it in. If creating the screen or the view fails, the
// old screen is left in place. Emulation is clamped into nvtNone..nvtVT220 here, because
// put_Emulation stores any value.
bool Terminal::Rebuild()
{
    const int handle = NvtCreateScreen(static_cast<int>(std::clamp<LONG>(settings_.emulation, nvtNone, nvtVT220)),
                                       settings_.columns, settings_.rows);
    if (handle == -1)
        return false;
    TerminalScreen *screen = NvtGetScreen(handle);
    if (!view_) {
        std::string error;
        view_ = TerminalView::Create(screen, font_, 0, 0, this, display::DisplayWindow::Kind::Automatic, &error);
        // Without a usable display the control still works, drawn off-screen.
        if (!view_)
            view_ = TerminalView::Create(screen, font_, 0, 0, this, display::DisplayWindow::Kind::OffScreen, &error);
        if (!view_) {
            NvtFreeScreen(handle);
            return false;
        }
    }
    // FreeScreen detaches the old screen from the view and frees it. The new screen is attached
    // below, after the settings are applied to it.
    FreeScreen();
    handle_ = handle;
    screen_ = screen;
    // A drag selection belonged to the old screen, so SelText goes back to reading SelStart and
    // SelLength.
    selectionFlag_ = false;
    ApplySettings();
    view_->SetScreen(screen_);
    view_->SetAutoSelect(settings_.autoSelect);
    return true;
}

// Copies every stored setting onto a freshly made screen, matching what the individual put_
// methods do. NewLine 1 and 2 each pick one of two exclusive modes, and 0 picks neither. In
// ScrollBars, bit 1 is horizontal and bit 2 is vertical.
void Terminal::ApplySettings()
{
    TerminalScreen &s = *screen_;
    s.SetModes(kModeReturnFeeds, settings_.newLine == 1);
    s.SetModes(kModeLineFeedReturns, settings_.newLine == 2);
    s.SetModes(kModeHorizontalBar, settings_.scrollBars & 1);
    s.SetModes(kModeVerticalBar, settings_.scrollBars & 2);
    s.SetModes(kModeAutoWrap, settings_.autoWrap);
    s.SetModes(kModeBell, settings_.bell);
    s.SetModes(kModeBlockCursor, settings_.cursorStyle != 0);
    s.SetModes(kModeCursorVisible, settings_.cursor);
    // AutoRefresh is stored as a positive flag, but the screen mode means the opposite: no
    // repaint.
    s.SetModes(kModeNoRepaint, !settings_.autoRefresh);
    s.SetBackgroundColour(settings_.backColor);
    s.SetBoldColour(settings_.boldColor);
    s.SetForegroundColour(settings_.foreColor);
    s.SetColourMap(settings_.colorMap.data(), kColourMapSize);
    s.Flush();
}

// Runs `op` on the screen and flushes it. With no screen, the setting is only stored and S_OK is
// still returned; Rebuild applies it later through ApplySettings.
template <class Op>
HRESULT Terminal::OnScreen(Op op)
{
    if (EnsureScreen()) {
        op(*screen_);
        screen_->Flush();
    }
    return S_OK;
}

// --- Events --------------------------------------------------------------------------------------------

void Terminal::KeyMapped(int index, int shift, const std::string &text) { this->eventPoint().Fire(kEventKeyMapped, index, shift, text); }
void Terminal::KeyDown(int keyCode, int shift) { this->eventPoint().Fire(kEventKeyDown, keyCode, shift); }
void Terminal::KeyUp(int keyCode, int shift) { this->eventPoint().Fire(kEventKeyUp, keyCode, shift); }
void Terminal::KeyPress(int character) { this->eventPoint().Fire(kEventKeyPress, character); }
void Terminal::MouseDown(int button, int shift, int x, int y) { this->eventPoint().Fire(kEventMouseDown, button, shift, x, y); }
void Terminal::MouseMove(int button, int shift, int x, int y) { this->eventPoint().Fire(kEventMouseMove, button, shift, x, y); }
// After a drag selection, the selection is reported as starting at 0 with the length of the
// selected text. selectionFlag_ makes SelText read the drag text instead of screen positions. The
// event fires last, so its handlers see the new values.
void Terminal::MouseUp(int button, int shift, int x, int y)
{
    if (view_ && view_->DragSelected() && screen_) {
        selStart_ = 0;
        selLength_ = static_cast<LONG>(screen_->SelectionText().size());
        selectionFlag_ = true;
    } else {
        selStart_ = selLength_ = 0;
        selectionFlag_ = false;
    }
    this->eventPoint().Fire(kEventMouseUp, button, shift, x, y);
}
void Terminal::Click() { this->eventPoint().Fire(kEventClick); }
void Terminal::DblClick() { this->eventPoint().Fire(kEventDblClick); }
void Terminal::Resize() { this->eventPoint().Fire(kEventResize); }

// --- Properties ----------------------------------------------------------------------------------------

HRESULT Terminal::About()
{
    control::ShowAboutBox(control::MakeAboutBox(kTerminalClass.description));
    return S_OK;
}

HRESULT Terminal::get_BackColor(LONG *value)
{
    *value = static_cast<LONG>(settings_.backColor);
    return S_OK;
}
HRESULT Terminal::put_BackColor(LONG value)
{
    // The top byte is dropped, so only the 24-bit colour is kept.
    settings_.backColor = static_cast<Colour>(value) & 0x00FFFFFF;
    return OnScreen([&](TerminalScreen &s) { s.SetBackgroundColour(settings_.backColor); });
}
HRESULT Terminal::get_ForeColor(LONG *value)
{
    *value = static_cast<LONG>(settings_.foreColor);
    return S_OK;
}
HRESULT Terminal::put_ForeColor(LONG value)
{
    settings_.foreColor = static_cast<Colour>(value) & 0x00FFFFFF;
    return OnScreen([&](TerminalScreen &s) { s.SetForegroundColour(settings_.foreColor); });
}
// Hands out an added reference, which the caller releases.
HRESULT Terminal::get_Font(IDispatch **value)
{
    *value = fontObject_.get();
    (*value)->AddRef();
    return S_OK;
}
HRESULT Terminal::put_Font(IDispatch *value)
{
    if (value == nullptr)
        return CTL_E_INVALIDPROPERTYVALUE;
    // Assigning the control's own font object back to it changes nothing.
    if (value == static_cast<IDispatch *>(fontObject_.get()))
        return S_OK;
    // Another font object: its face, size and weight are taken over by the control's own.
    Variant name, size, bold;
    // Each property is read and converted in turn. Any failure rejects the whole assignment, so
    // the font is never partly changed.
    if (FAILED(automation::GetProperty(value, "Name", &name)) || FAILED(name.ChangeType(VT_BSTR)) ||
        FAILED(automation::GetProperty(value, "Size", &size)) || FAILED(size.ChangeType(VT_R4)) ||
        FAILED(automation::GetProperty(value, "Bold", &bold)) || FAILED(bold.ChangeType(VT_BOOL)))
        return CTL_E_INVALIDPROPERTYVALUE;
    display::FontRequest font = font_;
    font.face = automation::Utf8FromBstr(name.bstrVal);
    font.points = size.fltVal;
    font.bold = bold.boolVal != VARIANT_FALSE;
    // The new face and size are checked on a copy, and font_ is replaced only when both are valid.
    if (!display::ValidFace(font.face) || !display::ValidPoints(font.points))
        return CTL_E_INVALIDPROPERTYVALUE;
    font_ = font;
    FontChanged();
    return S_OK;
}
HRESULT Terminal::get_MouseIcon(IDispatch **value)
{
    *value = mouseIcon_.get();
    // With no icon set, the result is null rather than an error.
    if (*value)
        (*value)->AddRef();
    return S_OK;
}
HRESULT Terminal::put_MouseIcon(IDispatch *value)
{
    mouseIcon_ = value;
    return S_OK;
}

HRESULT Terminal::get_Enabled(VARIANT_BOOL *value)
{
    *value = Bool(enabled_);
    return S_OK;
}
HRESULT Terminal::put_Enabled(VARIANT_BOOL value)
{
    enabled_ = value != VARIANT_FALSE;
    return S_OK;
}
HRESULT Terminal::get_hWnd(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    // Reading the handle may create the screen and its view. Without a view, the handle is 0.
    EnsureScreen();
    *value = view_ ? static_cast<LONG>(reinterpret_cast<std::uintptr_t>(view_->Window().Handle())) : 0;
    return S_OK;
}

HRESULT Terminal::get_Text(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    std::string all;
    if (EnsureScreen()) {
        // kept marks the end of the last non-empty row's CRLF, so trailing blank rows are dropped.
        // On a 24-row screen with text only in rows 0 and 2, the result ends with row 2's CRLF.
        std::size_t kept = 0;
        std::string line;
        for (int row = 0; row < screen_->Rows(); ++row) {
            screen_->LineText(row, &line);
            all += line;
            all += "\r\n";
            if (!line.empty())
                kept = all.size();
        }
        all.resize(kept);
    }
    return Text(all, value);
}
HRESULT Terminal::put_Text(BSTR value)
{
    // In design mode the text is dropped. Otherwise the screen is rebuilt first, so the text
    // replaces what was shown rather than being added to it.
    if (!EnsureScreen())
        return S_OK;
    const std::string text = automation::Utf8FromBstr(value);
    if (!Rebuild())
        return CTL_E_OUTOFMEMORY;
    screen_->Write(text);
    return S_OK;
}

HRESULT Terminal::get_MousePointer(LONG *value)
{
    *value = settings_.mousePointer;
    return S_OK;
}
HRESULT Terminal::put_MousePointer(LONG value)
{
    if (value < 0 || value > 15)
        return CTL_E_INVALIDPROPERTYVALUE;
    settings_.mousePointer = value;  // kept and persisted; the pointer stays the arrow
    return S_OK;
}

HRESULT Terminal::get_ScrollBars(LONG *value)
{
    *value = settings_.scrollBars;
    return S_OK;
}
HRESULT Terminal::put_ScrollBars(LONG value)
{
    // 0 is none, 1 horizontal, 2 vertical and 3 both, matching the two mode bits below.
    if (value < 0 || value > 3)
        return CTL_E_INVALIDPROPERTYVALUE;
    settings_.scrollBars = value;
    return OnScreen([&](TerminalScreen &s) {
        s.SetModes(kModeHorizontalBar, value & 1);
        s.SetModes(kModeVerticalBar, value & 2);
    });
}

HRESULT Terminal::get_SelLength(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = selLength_;
    return S_OK;
}
HRESULT Terminal::put_SelLength(LONG value)
{
    // No more than the screen holds, so SelText never reads past it.
    if (value < 0 || (screen_ && value > screen_->Columns() * screen_->Rows()))
        return CTL_E_INVALIDPROPERTYVALUE;
    // Setting a range by hand sends SelText back to reading screen positions.
    selLength_ = value;
    selectionFlag_ = false;
    return S_OK;
}
HRESULT Terminal::get_SelStart(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = selStart_;
    return S_OK;
}
HRESULT Terminal::put_SelStart(LONG value)
{
    // SelStart must name a cell, so on 80x24 it runs from 0 to 1919. With no screen yet, any
    // non-negative value is kept.
    if (value < 0 || (screen_ && value >= screen_->Columns() * screen_->Rows()))
        return CTL_E_INVALIDPROPERTYVALUE;
    selStart_ = value;
    selectionFlag_ = false;
    return S_OK;
}
HRESULT Terminal::get_SelText(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    std::string text;
    // Drag or Select text is cut to SelLength. Otherwise SelLength characters are read from
    // position SelStart.
    if (selLength_ > 0 && EnsureScreen()) {
        if (selectionFlag_)
            text = screen_->SelectionText().substr(0, static_cast<std::size_t>(selLength_));
        else if (!screen_->ScreenText(selStart_, static_cast<std::size_t>(selLength_), &text))
            text.clear();  // the screen shrank below SelStart since it was set
    }
    return Text(text, value);
}

HRESULT Terminal::get_Attributes(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = EnsureScreen() ? screen_->Attributes() : 0;
    return S_OK;
}
HRESULT Terminal::put_Attributes(LONG value)
{
    // Only the low 16 bits fit in an attribute word.
    return OnScreen([&](TerminalScreen &s) { s.SetAttributes(static_cast<AttributeWord>(value & 0xFFFF)); });
}

// Makes a get/put pair for a boolean setting. `invert` is true where the screen mode means the
// opposite of the property, so setting AutoRefresh to true clears kModeNoRepaint.
#define QS_TERMINAL_FLAG(Name, field, mode, invert)                                                            \
    HRESULT Terminal::get_##Name(VARIANT_BOOL *value)                                                          \
    {                                                                                                          \
        *value = Bool(settings_.field);                                                                        \
        return S_OK;                                                                                           \
    }                                                                                                          \
    HRESULT Terminal::put_##Name(VARIANT_BOOL value)                                                           \
    {                                                                                                          \
        settings_.field = value != VARIANT_FALSE;                                                              \
        return OnScreen([&](TerminalScreen &s) { s.SetModes(mode, settings_.field != invert); });             \
    }
QS_TERMINAL_FLAG(AutoRefresh, autoRefresh, kModeNoRepaint, true)
QS_TERMINAL_FLAG(AutoWrap, autoWrap, kModeAutoWrap, false)
QS_TERMINAL_FLAG(Bell, bell, kModeBell, false)
QS_TERMINAL_FLAG(Cursor, cursor, kModeCursorVisible, false)
#undef QS_TERMINAL_FLAG

HRESULT Terminal::get_AutoSelect(VARIANT_BOOL *value)
{
    *value = Bool(settings_.autoSelect);
    return S_OK;
}
HRESULT Terminal::put_AutoSelect(VARIANT_BOOL value)
{
    // AutoSelect lives on the view, not the screen. It is passed to any view that exists now, and
    // Rebuild passes it on again.
    settings_.autoSelect = value != VARIANT_FALSE;
    if (view_)
        view_->SetAutoSelect(settings_.autoSelect);
    return S_OK;
}

HRESULT Terminal::get_BoldColor(LONG *value)
{
    *value = static_cast<LONG>(settings_.boldColor);
    return S_OK;
}
HRESULT Terminal::put_BoldColor(LONG value)
{
    settings_.boldColor = static_cast<Colour>(value) & 0x00FFFFFF;
    return OnScreen([&](TerminalScreen &s) { s.SetBoldColour(settings_.boldColor); });
}

HRESULT Terminal::get_Cell(LONG x, LONG y, LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    // The bounds come from settings_, which match the screen's size after each Rebuild.
    if (x < 0 || y < 0 || x >= settings_.columns || y >= settings_.rows)
        return CTL_E_INVALIDPROPERTYARRAYINDEX;
    *value = EnsureScreen() ? screen_->GetCell(x, y) : 0;
    return S_OK;
}
HRESULT Terminal::put_Cell(LONG x, LONG y, LONG value)
{
    if (x < 0 || y < 0 || x > settings_.columns || y > settings_.rows)
        return CTL_E_INVALIDPROPERTYARRAYINDEX;
    // The far edges are accepted and ignored.
    return OnScreen([&](TerminalScreen &s) {
        // An x equal to the column count, or a y equal to the row count, passed the check above
        // and is skipped here.
        if (x < s.Columns() && y < s.Rows())
            s.SetCell(x, y, value);
    });
}

HRESULT Terminal::get_CellHeight(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = EnsureScreen() ? view_->CellHeight() : 0;
    return S_OK;
}
HRESULT Terminal::get_CellWidth(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = EnsureScreen() ? view_->CellWidth() : 0;
    return S_OK;
}

HRESULT Terminal::get_ColorMap(LONG index, LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    if (index < 0 || index >= kColourMapSize)
        return CTL_E_INVALIDPROPERTYARRAYINDEX;
    *value = static_cast<LONG>(settings_.colorMap[index]);
    return S_OK;
}
HRESULT Terminal::put_ColorMap(LONG index, LONG value)
{
    if (index < 0 || index >= kColourMapSize)
        return CTL_E_INVALIDPROPERTYARRAYINDEX;
    // Map entries keep only the 24-bit colour, and the whole map is sent to the screen again.
    settings_.colorMap[index] = static_cast<Colour>(value) & 0x00FFFFFF;
    return OnScreen([&](TerminalScreen &s) { s.SetColourMap(settings_.colorMap.data(), kColourMapSize); });
}

HRESULT Terminal::get_Columns(LONG *value)
{
    *value = settings_.columns;
    return S_OK;
}
HRESULT Terminal::put_Columns(LONG value)
{
    // 0 picks the default of 80. Any other value outside kMinColumns..kMaxColumns is refused, and
    // the old value is kept.
    if (value == 0)
        value = kDefaultColumns;
    if (value < kMinColumns || value > kMaxColumns)
        return CTL_E_INVALIDPROPERTYVALUE;
    settings_.columns = value;
    // A live screen is replaced by a new one at the new size. With no screen, the size waits for
    // the first Rebuild.
    if (screen_ && !Rebuild())
        return CTL_E_OUTOFMEMORY;
    return S_OK;
}
HRESULT Terminal::get_Rows(LONG *value)
{
    *value = settings_.rows;
    return S_OK;
}
HRESULT Terminal::put_Rows(LONG value)
{
    if (value == 0)
        value = kDefaultRows;
    if (value < kMinRows || value > kMaxRows)
        return CTL_E_INVALIDPROPERTYVALUE;
    settings_.rows = value;
    if (screen_ && !Rebuild())
        return CTL_E_OUTOFMEMORY;
    return S_OK;
}

HRESULT Terminal::get_CursorStyle(LONG *value)
{
    *value = settings_.cursorStyle;
    return S_OK;
}
HRESULT Terminal::put_CursorStyle(LONG value)
{
    // Any non-zero style gives a block cursor.
    settings_.cursorStyle = value;
    return OnScreen([&](TerminalScreen &s) { s.SetModes(kModeBlockCursor, value != 0); });
}

HRESULT Terminal::get_CursorX(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = EnsureScreen() ? screen_->CursorColumn() : 0;
    return S_OK;
}
HRESULT Terminal::put_CursorX(LONG value)
{
    // A negative column is raised to 0 before it reaches SetCursor.
    return OnScreen([&](TerminalScreen &s) { s.SetCursor(std::max<LONG>(value, 0), -1); });
}
HRESULT Terminal::get_CursorY(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = EnsureScreen() ? screen_->CursorRow() : 0;
    return S_OK;
}
HRESULT Terminal::put_CursorY(LONG value)
{
    return OnScreen([&](TerminalScreen &s) { s.SetCursor(-1, std::max<LONG>(value, 0)); });
}

HRESULT Terminal::get_Emulation(LONG *value)
{
    *value = settings_.emulation;
    return S_OK;
}
HRESULT Terminal::put_Emulation(LONG value)
{
    // Stored without clamping. Rebuild clamps it when a screen is next made.
    settings_.emulation = value;
    return OnScreen([&](TerminalScreen &s) { s.SetEmulation(value); });
}

// The Font* properties are the font object's.
HRESULT Terminal::get_FontBold(VARIANT_BOOL *value) { return fontObject_->get_Bold(value); }
HRESULT Terminal::put_FontBold(VARIANT_BOOL value) { return fontObject_->put_Bold(value); }
HRESULT Terminal::get_FontName(BSTR *value) { return fontObject_->get_Name(value); }
HRESULT Terminal::put_FontName(BSTR value) { return fontObject_->put_Name(value); }
HRESULT Terminal::get_FontSize(FLOAT *value) { return fontObject_->get_Size(value); }
HRESULT Terminal::put_FontSize(FLOAT value) { return fontObject_->put_Size(value); }

HRESULT Terminal::get_Handle(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    // The screen is created on demand first, so the handle is -1 only when no screen could be
    // made.
    EnsureScreen();
    *value = handle_;
    return S_OK;
}

HRESULT Terminal::get_KeyMap(LONG index, BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    if (index < 0 || index >= kKeyMapSize)
        return CTL_E_INVALIDPROPERTYARRAYINDEX;
    // Without a screen, the key string reads as empty.
    return Text(EnsureScreen() ? KeyString(*screen_, index) : std::string(), value);
}
HRESULT Terminal::put_KeyMap(LONG index, BSTR value)
{
    if (index < 0 || index >= kKeyMapSize)
        return CTL_E_INVALIDPROPERTYARRAYINDEX;
    const std::string text = automation::Utf8FromBstr(value);
    // The limit applies to the UTF-8 bytes, not to the BSTR's characters.
    if (text.size() > kMaxKeyString)
        return CTL_E_INVALIDPROPERTYVALUE;
    return OnScreen([&](TerminalScreen &s) { s.SetKeyOverride(index, text); });
}

HRESULT Terminal::get_MouseX(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = view_ ? view_->MouseColumn() : 0;
    return S_OK;
}
HRESULT Terminal::get_MouseY(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = view_ ? view_->MouseRow() : 0;
    return S_OK;
}

HRESULT Terminal::get_NewLine(LONG *value)
{
    *value = settings_.newLine;
    return S_OK;
}
HRESULT Terminal::put_NewLine(LONG value)
{
    if (value < 0 || value > 2)
        return CTL_E_INVALIDPROPERTYVALUE;
    settings_.newLine = value;
    return OnScreen([&](TerminalScreen &s) {
        // Exactly one of the two modes is set for 1 or 2, and neither is set for 0.
        s.SetModes(kModeReturnFeeds, value == 1);
        s.SetModes(kModeLineFeedReturns, value == 2);
    });
}

HRESULT Terminal::get_Printer(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    return Text(settings_.printer, value);
}
HRESULT Terminal::put_Printer(BSTR value)
{
    // Only stored. Nothing in this file sends it to the screen.
    settings_.printer = automation::Utf8FromBstr(value);
    return S_OK;
}

HRESULT Terminal::get_Version(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    // The version is read from the module file once and cached. If reading fails it stays empty
    // and is tried again on the next call.
    if (version_.empty()) {
        char path[kModulePathCap];
        const DWORD length =
            GetModuleFileNameA(QsModuleFromAddress(reinterpret_cast<const void *>(&ModuleMarker)), path, sizeof path);
        control::FileVersion version;
        // A length equal to the buffer size means the path was cut short, so the file is not read.
        if (length > 0 && length < sizeof path && control::ReadModuleFileVersion(path, &version))
            version_ = control::FormatFileVersion(version);
    }
    return Text(version_, value);
}

// --- Methods -------------------------------------------------------------------------------------------

HRESULT Terminal::Clear()
{
    // Erase mode 2, the whole display in VT terms.
    return OnScreen([](TerminalScreen &s) { s.EraseDisplay(2); });
}
HRESULT Terminal::ClearEol()
{
    // Erase mode 0, from the cursor to the end of the line.
    return OnScreen([](TerminalScreen &s) { s.EraseLine(0); });
}
HRESULT Terminal::DelLine()
{
    return OnScreen([](TerminalScreen &s) { s.DeleteLines(1); });
}
HRESULT Terminal::InsLine()
{
    return OnScreen([](TerminalScreen &s) { s.InsertLines(1); });
}
HRESULT Terminal::ScrollDown()
{
    return OnScreen([](TerminalScreen &s) { s.ScrollDown(1); });
}
HRESULT Terminal::ScrollUp()
{
    return OnScreen([](TerminalScreen &s) { s.ScrollUp(1); });
}
HRESULT Terminal::Deselect()
{
    // Clears the stored range as well as the screen's own selection, so SelText returns empty
    // afterwards.
    selStart_ = selLength_ = 0;
    selectionFlag_ = false;
    if (screen_) {
        screen_->ClearSelection();
        screen_->Flush();
    }
    return S_OK;
}

HRESULT Terminal::Initialize(const VARIANT &, const VARIANT &, VARIANT *result)
{
    // Works only at run time. In design mode it fails instead of quietly doing nothing.
    if (!this->userMode())
        return CTL_E_ILLEGALFUNCTIONCALL;
    if (!EnsureScreen())
        return CTL_E_OUTOFMEMORY;
    *result = automation::Variant(0).Detach();
    return S_OK;
}

HRESULT Terminal::Refresh()
{
    if (view_) {
        view_->Refresh(true);
        view_->Window().Invalidate();
    }
    return S_OK;
}

HRESULT Terminal::Reset()
{
    // Remembers whether a screen existed, so a control that had none stays without one.
    const bool hadScreen = screen_ != nullptr;
    FreeScreen();
    settings_ = TerminalSettings{};
    selStart_ = selLength_ = 0;
    selectionFlag_ = false;
    // The new screen shows the restored values, so the control and its screen agree.
    if (hadScreen && !Rebuild())
        return CTL_E_OUTOFMEMORY;
    return S_OK;
}

// Uninitialize does exactly what Reset does.
HRESULT Terminal::Uninitialize() { return Reset(); }

HRESULT Terminal::Select(const VARIANT &column1, const VARIANT &row1, const VARIANT &column2, const VARIANT &row2,
                         const VARIANT &options, VARIANT *result)
{
    // Omitted arguments select the whole screen with no flags, so on 80x24 the default is 0,0 to
    // 79,23.
    LONG c1 = 0, r1 = 0, c2 = settings_.columns - 1, r2 = settings_.rows - 1, flags = 0;
    const VARIANT *args[] = {&column1, &row1, &column2, &row2, &options};
    LONG *outs[] = {&c1, &r1, &c2, &r2, &flags};
    for (int i = 0; i < 5; ++i) {
        // An omitted optional argument arrives as VT_EMPTY or VT_ERROR, so its default is kept.
        if (args[i]->vt == VT_EMPTY || args[i]->vt == VT_ERROR)
            continue;
        automation::Variant v(*args[i]);
        // A value that cannot become a 32-bit integer fails the call before anything is selected.
        if (HRESULT hr = v.ChangeType(VT_I4); FAILED(hr))
            return hr;
        *outs[i] = v.lVal;
    }
    std::string text;
    if (EnsureScreen()) {
        const CellRect rect{c1, r1, c2, r2};
        // If the select fails, the stored selection stays as it was and an empty string is
        // returned.
        if (screen_->Select(&rect, static_cast<std::uint32_t>(flags))) {
            text = screen_->SelectionText();
            selStart_ = 0;
            selLength_ = static_cast<LONG>(text.size());
            selectionFlag_ = true;
        }
        // The screen is flushed whether or not the select succeeded.
        screen_->Flush();
    }
    *result = automation::Variant(text).Detach();
    return S_OK;
}

HRESULT Terminal::Write(const VARIANT &buffer, const VARIANT &length, VARIANT *result)
{
    std::string bytes;
    // The arguments are turned into bytes before anything else, so a bad argument fails the call
    // even in design mode.
    if (HRESULT hr = control::BytesToWrite(buffer, length, &bytes); FAILED(hr))
        return hr;
    // Without a screen (design mode, or none could be made) nothing was shown: say so.
    const bool written = EnsureScreen();
    if (written)
        screen_->Write(bytes);
    *result = automation::Variant(written).Detach();
    return S_OK;
}

}  // namespace qs::term
