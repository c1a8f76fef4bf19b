/*
 * Shows a TerminalScreen in a window and turns window messages into terminal events. As the
 * screen's observer, the view records damaged rows, caret changes and layout changes, and
 * invalidates the window. Paint then draws either the whole grid or only the dirty rows through
 * PaintRows, resets the dirty state and places the caret. Handle dispatches window messages to
 * Paint, OnKeyDown, OnMouse and ScrollCommand. These report keys, mouse actions, pastes and clicks
 * to the TerminalEvents sink when one is set. Messages are ignored until the view holds its
 * window.
 */
#include "terminal/display/terminal_view.h"

#include <algorithm>

#include "platform/display/messages.h"
#include "platform/display/system_colours.h"
#include "terminal/lib/key_map.h"

namespace qs::term {
namespace {

constexpr int kCaretUnderlineHeight = 2;

// Modifier bits as passed to the events: 1 for Shift, 2 for Ctrl, 4 for Alt. Each bit is set when
// the key's high bit reports it held.
int ShiftState()
{
    return ((display::GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0) | ((display::GetKeyState(VK_CONTROL) & 0x8000) ? 2 : 0) |
           ((display::GetKeyState(VK_MENU) & 0x8000) ? 4 : 0);
}

// Uses the same bit values as ButtonsHeld: 1 left, 2 right, 4 middle, and 0 for any other message.
int ButtonOf(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return 1;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return 2;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return 4;
    default:
        return 0;
    }
}

// Pasted text as typed: a line ends with CR, as the Enter key sends it.
std::string TypedText(const std::string &text)
{
    // A CR before an LF is dropped and every LF becomes CR, so "a\r\nb\n" types as "a\rb\r". A
    // lone CR stays as it is.
    std::string typed;
    typed.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        typed.push_back(text[i] == '\n' ? '\r' : text[i]);
    }
    return typed;
}

ErrorCode PasteError(display::SelectionStatus status)
{
    switch (status) {
    case display::SelectionStatus::Ok:
        return 0;
    case display::SelectionStatus::TooLarge:
        return MakeErrorCode(qsErrorBufferTooSmall);
    case display::SelectionStatus::TimedOut:
        return MakeErrorCode(qsErrorOperationTimeout);
    case display::SelectionStatus::Replaced:
        return MakeErrorCode(qsErrorOperationCanceled);
    case display::SelectionStatus::Unavailable:
        return MakeErrorCode(qsErrorClipboardUnavailable);
    case display::SelectionStatus::NoText:
        break;
    }
    // NoText, and any status not listed above, reports an empty clipboard.
    return MakeErrorCode(qsErrorClipboardEmpty);
}

int ButtonsHeld(WPARAM flags)
{
    return ((flags & MK_LBUTTON) ? 1 : 0) | ((flags & MK_RBUTTON) ? 2 : 0) | ((flags & MK_MBUTTON) ? 4 : 0);
}

}  // namespace

std::unique_ptr<TerminalView> TerminalView::Create(TerminalScreen *screen, const display::FontRequest &font,
                                                   int clientWidth, int clientHeight, TerminalEvents *events,
                                                   display::DisplayWindow::Kind kind, std::string *error)
{
    std::unique_ptr<TerminalView> view(new TerminalView);
    view->events_ = events;
    // The font is opened first, since a default window size is measured in its cells.
    view->font_ = display::CellFont::Open(font);
    if (!view->font_) {
        if (error)
            *error = "no fixed-pitch font is installed";
        return nullptr;
    }
    // A missing size becomes the whole grid: 80 columns of 8-pixel cells give 640 pixels.
    if (clientWidth <= 0 || clientHeight <= 0) {
        clientWidth = screen->Columns() * view->font_->CellWidth();
        clientHeight = screen->Rows() * view->font_->CellHeight();
    }
    // The view pointer is handed to the window. Proc ignores messages while window_ is still
    // unset.
    view->window_ = display::DisplayWindow::Create(clientWidth, clientHeight, "Quillstream Terminal", &Proc,
                                                   reinterpret_cast<LONG_PTR>(view.get()), kind, error);
    if (!view->window_)
        return nullptr;
    view->view_.clientWidth = clientWidth;
    view->view_.clientHeight = clientHeight;
    view->SetScreen(screen);
    return view;
}

TerminalView::~TerminalView()
{
    // Detaches from the screen so it stops calling back into a destroyed view.
    if (screen_)
        screen_->SetObserver(nullptr);
}

void TerminalView::SetScreen(TerminalScreen *screen)
{
    // Detaches the previous screen and resets any drag state. Then it registers as observer of the
    // new screen and flushes it with this view attached.
    if (screen_ && screen_ != screen)
        screen_->SetObserver(nullptr);
    screen_ = screen;
    dragging_ = dragSelected_ = false;
    if (screen_) {
        screen_->SetObserver(this);
        screen_->Flush();
    }
    UpdateScrollBars();
    Refresh(false);
}

bool TerminalView::SetFont(const display::FontRequest &request)
{
    // The new font is opened before the old one is replaced, so on failure the current font and
    // layout stay as they were.
    std::unique_ptr<display::CellFont> font = display::CellFont::Open(request);
    if (!font)
        return false;
    font_ = std::move(font);
    UpdateScrollBars();
    Refresh(false);
    return true;
}

bool TerminalView::FitToScreen()
{
    if (!screen_)
        return false;
    return window_->Resize(screen_->Columns() * CellWidth(), screen_->Rows() * CellHeight());
}

void TerminalView::Refresh(bool now)
{
    // Paints at once when now is set; otherwise it only invalidates the window and waits for
    // WM_PAINT.
    fullRepaint_ = true;
    if (now)
        Paint();
    else
        window_->Invalidate();
}

void TerminalView::Damaged(const CellRect &cells)
{
    // Widens the dirty row range; dirtyFirst_ > dirtyLast_ marks it empty. After Paint sets 1 and
    // 0, damage to rows 3..5 gives 3..5, and damage to rows 1..2 then widens it to 1..5.
    dirtyFirst_ = dirtyFirst_ > dirtyLast_ ? cells.top : std::min(dirtyFirst_, cells.top);
    dirtyLast_ = std::max(dirtyLast_, cells.bottom);
    // The window is invalidated only when Repaints() holds; the rows stay recorded for later
    // either way.
    if (Repaints())
        window_->Invalidate();
}

void TerminalView::CursorMoved(int, int, int, int)
{
    if (Repaints())
        PlaceCaret();
}

void TerminalView::ModesChanged(std::uint32_t, std::uint32_t changed)
{
    if (changed & (kModeHorizontalBar | kModeVerticalBar))
        UpdateScrollBars();
    if (changed & (kModeCursorVisible | kModeBlockCursor))
        PlaceCaret();
    // Turning automatic repaint back on shows what happened meanwhile.
    if ((changed & kModeNoRepaint) && Repaints())
        Refresh(false);
}

void TerminalView::LayoutChanged()
{
    UpdateScrollBars();
    // Only marks the next paint as full; no invalidation is requested here.
    fullRepaint_ = true;
}

void TerminalView::Bell() { window_->Beep(); }

void TerminalView::Answer(std::string_view reply)
{
    if (events_)
        events_->Answer(std::string(reply));
}

void TerminalView::Paste(display::Selection which)
{
    window_->RequestSelection(which, [this](display::SelectionStatus status, const std::string &text) {
        if (events_)
            events_->Pasted(PasteError(status), TypedText(text));
    });
}

bool TerminalView::PasteKey(WPARAM key)
{
    const bool shift = display::GetKeyState(VK_SHIFT) & 0x8000, ctrl = display::GetKeyState(VK_CONTROL) & 0x8000;
    if (key == VK_INSERT && shift && !ctrl)
        Paste(display::Selection::Primary);
    else if (key == 'V' && shift && ctrl)
        Paste(display::Selection::Clipboard);
    else
        return false;
    return true;
}

void TerminalView::Paint()
{
    display::DrawingContext &dc = window_->BeginPaint();
    if (screen_) {
        // A full repaint covers all rows, clipped by PaintRows; otherwise only the dirty range is
        // drawn. An empty range draws no rows but still clears the margins.
        const bool full = fullRepaint_;
        PaintRows(dc, *screen_, *font_, view_, full ? 0 : dirtyFirst_, full ? screen_->Rows() - 1 : dirtyLast_, full);
    } else {
        dc.FillRect(0, 0, view_.clientWidth, view_.clientHeight, GetSysColor(COLOR_WINDOW));
    }
    fullRepaint_ = false;
    // 1 and 0 mark the dirty range empty for Damaged.
    dirtyFirst_ = 1;
    dirtyLast_ = 0;
    window_->EndPaint();
    PlaceCaret();
}

void TerminalView::PlaceCaret()
{
    const bool visible = screen_ && window_->HasFocus() && (screen_->Modes() & kModeCursorVisible);
    if (!visible) {
        window_->ShowCaret(false);
        return;
    }
    const int cw = CellWidth(), ch = CellHeight();
    // Clamped so a cursor column at or past Columns() still shows in the last cell.
    const int column = std::min(screen_->CursorColumn(), screen_->Columns() - 1);
    const int x = (column - view_.firstColumn) * cw;
    const int y = (screen_->CursorRow() - view_.firstRow) * ch;
    if (screen_->Modes() & kModeBlockCursor)
        window_->SetCaret(x, y, cw, ch);
    else  // kept inside the cell, so it shows on the last row too
        window_->SetCaret(x, y + ch - kCaretUnderlineHeight, cw, kCaretUnderlineHeight);
    window_->ShowCaret(true);
}

void TerminalView::UpdateScrollBars()
{
    if (!screen_)
        return;
    const int cw = CellWidth(), ch = CellHeight();
    display::ScrollBar horizontal, vertical;
    horizontal.visible = screen_->Modes() & kModeHorizontalBar;
    vertical.visible = screen_->Modes() & kModeVerticalBar;
    // How far each bar can scroll, in whole cells. With 80 columns of 8 pixels in a 500-pixel
    // client, high is (640-500)/8 = 17. With 24 rows of 16 pixels in 300 pixels, high is 24-18 =
    // 6.
    horizontal.high = std::max(0, (cw * screen_->Columns() - view_.clientWidth) / cw);
    vertical.high = std::max(0, screen_->Rows() - view_.clientHeight / ch);
    // A hidden bar forces its origin back to 0, and a shrinking range pulls the origin back to
    // high. Either change triggers a full refresh below.
    horizontal.position = horizontal.visible ? std::min(view_.firstColumn, horizontal.high) : 0;
    vertical.position = vertical.visible ? std::min(view_.firstRow, vertical.high) : 0;
    window_->SetScrollBar(SB_HORZ, horizontal);
    window_->SetScrollBar(SB_VERT, vertical);
    if (horizontal.position != view_.firstColumn || vertical.position != view_.firstRow) {
        view_.firstColumn = horizontal.position;
        view_.firstRow = vertical.position;
        Refresh(false);
    }
}

void TerminalView::ScrollCommand(int bar, int command, int position)
{
    display::ScrollBar info = window_->GetScrollBar(bar);
    if (!info.visible)
        return;
    // A page is the number of whole cells visible, at least 1 so paging always moves.
    const int page = std::max(1, bar == SB_VERT ? view_.clientHeight / CellHeight() : view_.clientWidth / CellWidth());
    int target = info.position;
    switch (command) {
    case SB_LINEUP:
        --target;
        break;
    case SB_LINEDOWN:
        ++target;
        break;
    case SB_PAGEUP:
        target -= page;
        break;
    case SB_PAGEDOWN:
        target += page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        target = position;
        break;
    case SB_TOP:
        target = info.low;
        break;
    case SB_BOTTOM:
        target = info.high;
        break;
    default:
        return;
    }
    // Clamped to the bar's range, then stored as the view's first row or column and painted at
    // once.
    info.position = std::clamp(target, info.low, info.high);
    window_->SetScrollBar(bar, info);
    (bar == SB_VERT ? view_.firstRow : view_.firstColumn) = info.position;
    Refresh(true);
}

bool TerminalView::OnKeyDown(UINT message, WPARAM key, LPARAM flags)
{
    // Cleared on every key down, so the WM_CHAR that follows is dropped only when this key was
    // handled here.
    swallowCharacters_ = false;
    if (!screen_)
        return false;
    // Paste gestures are checked only on WM_KEYDOWN, not on WM_SYSKEYDOWN.
    if (pasteGestures_ && message == WM_KEYDOWN && PasteKey(key)) {
        swallowCharacters_ = true;  // Ctrl+Shift+V would type ^V
        return true;
    }
    KeyInput input{static_cast<unsigned>(key), (flags & kKeyExtendedFlag) != 0,
                   (display::GetKeyState(VK_SHIFT) & 0x8000) != 0, (display::GetKeyState(VK_CONTROL) & 0x8000) != 0};
    int index = -1;
    std::string text;
    if (!MapKey(*screen_, input, &index, &text))
        return false;
    // The characters the same key types would send it twice.
    swallowCharacters_ = true;
    // The low word of lParam is the key's auto-repeat count; KeyMapped is sent once per repeat.
    const int repeat = std::max(1, static_cast<int>(LOWORD(static_cast<std::uintptr_t>(flags))));
    for (int i = 0; i < repeat && events_; ++i)
        events_->KeyMapped(index, ShiftState(), text);
    return true;
}

CellRect TerminalView::DragRect() const
{
    return CellRect{anchorColumn_, anchorRow_, mouseColumn_, mouseRow_};
}

void TerminalView::OnMouse(UINT message, WPARAM flags, LPARAM point)
{
    const int x = MouseX(point), y = MouseY(point);
    if (screen_) {
        // The cell under the pointer, clamped to the grid, so a drag outside the window still maps
        // to the edge cells.
        mouseColumn_ = std::clamp(x / CellWidth() + view_.firstColumn, 0, screen_->Columns() - 1);
        mouseRow_ = std::clamp(y / CellHeight() + view_.firstRow, 0, screen_->Rows() - 1);
    }
    const int shift = ShiftState();
    // True only when the left button is the sole button held.
    const bool leftAlone = (flags & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == MK_LBUTTON;
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        window_->SetCapture();
        // A plain left press sets the anchor of a new selection; dragging only starts on the next
        // move.
        if (message == WM_LBUTTONDOWN && leftAlone) {
            anchorColumn_ = mouseColumn_;
            anchorRow_ = mouseRow_;
            dragging_ = false;
        }
        if (events_)
            events_->MouseDown(ButtonOf(message), shift, x, y);
        break;
    case WM_MOUSEMOVE:
        // Each move while capturing, with only the left button held, reselects from anchor to
        // pointer with nvtSelectNoBuffer and marks a drag.
        if (leftAlone && autoSelect_ && window_->HasCapture() && screen_) {
            const CellRect r = DragRect();
            screen_->Select(&r, nvtSelectNoBuffer);
            screen_->Flush();
            dragging_ = true;
        }
        if (events_)
            events_->MouseMove(ButtonsHeld(flags), shift, x, y);
        break;
    default: {  // a button released
        window_->ReleaseCapture();
        if (screen_) {
            // Releasing after a drag copies the rectangle with nvtSelectClipboard; releasing
            // without one clears any selection.
            dragSelected_ = dragging_;
            if (dragging_) {
                const CellRect r = DragRect();
                // The platform clipboard, and with it the display's clipboard selections.
                screen_->Select(&r, nvtSelectClipboard);
            } else {
                screen_->ClearSelection();
            }
            screen_->Flush();
        }
        dragging_ = false;
        if (pasteGestures_ && message == WM_MBUTTONUP)
            Paste(display::Selection::Primary);
        if (events_) {
            events_->MouseUp(ButtonOf(message), shift, x, y);
            // Click fires only when the release is inside the client area.
            if (x >= 0 && y >= 0 && x < view_.clientWidth && y < view_.clientHeight)
                events_->Click();
        }
        break;
    }
    }
}

LRESULT TerminalView::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *view = reinterpret_cast<TerminalView *>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (view == nullptr || !view->window_)
        return 0;  // WM_CREATE, before the view holds its window
    return view->Handle(message, wParam, lParam);
}

LRESULT TerminalView::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SIZE:
        view_.clientWidth = LOWORD(static_cast<std::uintptr_t>(lParam));
        view_.clientHeight = HIWORD(static_cast<std::uintptr_t>(lParam));
        UpdateScrollBars();
        fullRepaint_ = true;
        if (events_)
            events_->Resize();
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        PlaceCaret();
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        const bool mapped = OnKeyDown(message, wParam, lParam);
        if (message == WM_KEYDOWN && events_)
            events_->KeyDown(static_cast<int>(wParam), ShiftState());
        // Returns 0 when the key was mapped or pasted, and 1 otherwise.
        return mapped ? 0 : 1;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (message == WM_KEYUP && events_)
            events_->KeyUp(static_cast<int>(wParam), ShiftState());
        return 0;
    case WM_CHAR:
        // Dropped after a key that OnKeyDown already sent, so the character doesn't go out a
        // second time.
        if (!swallowCharacters_ && events_)
            events_->KeyPress(static_cast<int>(wParam));
        return 0;
    case WM_CLOSE:
        if (events_)
            events_->CloseRequested();
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        ScrollCommand(message == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(static_cast<std::uintptr_t>(wParam)),
                      HIWORD(static_cast<std::uintptr_t>(wParam)));
        return 0;
    case WM_LBUTTONDBLCLK:
        if (events_)
            events_->DblClick();
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        OnMouse(message, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

}  // namespace qs::term
