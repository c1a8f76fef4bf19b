// A TerminalScreen shown in a display window: repaints what the screen reports as changed, keeps the
// caret on the cursor, moves a view over the grid with the scroll bars, turns keys into key-map strings
// and mouse drags into selections, and tells its owner through TerminalEvents.
#pragma once
#include <memory>
#include <string>

#include "core/error/error_codes.h"
#include "platform/display/cell_font.h"
#include "platform/display/display_window.h"
#include "terminal/display/screen_painter.h"
#include "terminal/lib/screen.h"

namespace qs::term {

// What the view reports. Shift states add 1 for Shift, 2 for Ctrl and 4 for Alt; mouse positions are
// client pixels; buttons are 1 left, 2 right, 4 middle.
class TerminalEvents {
  public:
    virtual ~TerminalEvents() = default;
    virtual void KeyMapped(int index, int shift, const std::string &text) {}
    virtual void KeyDown(int keyCode, int shift) {}
    virtual void KeyUp(int keyCode, int shift) {}
    virtual void KeyPress(int character) {}
    virtual void MouseDown(int button, int shift, int x, int y) {}
    virtual void MouseMove(int button, int shift, int x, int y) {}
    virtual void MouseUp(int button, int shift, int x, int y) {}
    virtual void Click() {}
    virtual void DblClick() {}
    virtual void Resize() {}
    // The user closed the window.
    virtual void CloseRequested() {}
    // The screen's answer to a request of the host (ScreenObserver::Answer), for the host.
    virtual void Answer(const std::string &reply) {}
    // The text of a paste, as the keyboard would type it (line ends as CR), or why there is none
    // (qsErrorClipboardEmpty, qsErrorBufferTooSmall, qsErrorOperationTimeout, qsErrorClipboardUnavailable;
    // a paste replaced by the next gets qsErrorOperationCanceled).
    virtual void Pasted(ErrorCode error, const std::string &text) {}
};

class TerminalView : public ScreenObserver {
  public:
    // Null with a reason when the font or the window cannot be made. The client area starts at the
    // given size, or fits the screen's grid when a size is 0.
    static std::unique_ptr<TerminalView> Create(TerminalScreen *screen, const display::FontRequest &font,
                                                int clientWidth, int clientHeight, TerminalEvents *events,
                                                display::DisplayWindow::Kind kind, std::string *error);
    ~TerminalView() override;

    display::DisplayWindow &Window() { return *window_; }
    TerminalScreen *Screen() const { return screen_; }
    // A new screen (after a reset or a new size); the old one must not be used by the view afterwards.
    void SetScreen(TerminalScreen *screen);
    bool SetFont(const display::FontRequest &font);
    const display::CellFont &Font() const { return *font_; }
    int CellWidth() const { return font_->CellWidth(); }
    int CellHeight() const { return font_->CellHeight(); }
    // Makes the client area exactly the grid's size.
    bool FitToScreen();
    // A full repaint: now, or at the next WM_PAINT.
    void Refresh(bool now);
    void SetAutoSelect(bool on) { autoSelect_ = on; }
    // The paste gestures of X terminals (off until asked for): the middle button and Shift+Insert paste
    // the PRIMARY selection, Ctrl+Shift+V the CLIPBOARD; those keys then send no key-map string or
    // character.
    void SetPasteGestures(bool on) { pasteGestures_ = on; }
    // Asks for a selection's text; it arrives through TerminalEvents::Pasted.
    void Paste(display::Selection which);
    int MouseColumn() const { return mouseColumn_; }
    int MouseRow() const { return mouseRow_; }
    const ScreenView &View() const { return view_; }
    // The selection a mouse drag made: its text is the screen's selection text.
    bool DragSelected() const { return dragSelected_; }

    // ScreenObserver.
    void Damaged(const CellRect &cells) override;
    void CursorMoved(int column, int row, int oldColumn, int oldRow) override;
    void ModesChanged(std::uint32_t modes, std::uint32_t changed) override;
    void LayoutChanged() override;
    void Bell() override;
    void Answer(std::string_view reply) override;

  private:
    TerminalView() = default;
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void PlaceCaret();
    void UpdateScrollBars();
    void ScrollCommand(int bar, int command, int position);
    bool OnKeyDown(UINT message, WPARAM key, LPARAM flags);
    bool PasteKey(WPARAM key);
    void OnMouse(UINT message, WPARAM flags, LPARAM point);
    CellRect DragRect() const;
    bool Repaints() const { return screen_ && !(screen_->Modes() & kModeNoRepaint); }

    TerminalScreen *screen_ = nullptr;
    TerminalEvents *events_ = nullptr;
    std::unique_ptr<display::CellFont> font_;
    std::unique_ptr<display::DisplayWindow> window_;
    ScreenView view_;
    int dirtyFirst_ = 1, dirtyLast_ = 0;  // screen rows to repaint; empty when first > last
    bool fullRepaint_ = true;
    bool autoSelect_ = false;
    bool pasteGestures_ = false;
    bool swallowCharacters_ = false;  // the key that just went down was sent as a key-map string
    int anchorColumn_ = 0, anchorRow_ = 0;
    int mouseColumn_ = 0, mouseRow_ = 0;
    bool dragging_ = false, dragSelected_ = false;
};

}  // namespace qs::term
