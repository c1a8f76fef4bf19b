// A display window: a client area of pixels kept in an image, shown in a real X11 window when a
// display is reachable (DISPLAY) and kept off-screen otherwise (saved as PNG on request). Input arrives
// as the platform's window messages (messages.h) sent to the window's procedure on the creating
// thread: the X11 connection joins that thread's message-queue wait. A display window also keeps the
// caret, the two scroll bars and the mouse capture.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/window.h"
#include "platform/display/drawing_context.h"

namespace qs::display {

inline constexpr int kMaxClientSize = 8192;  // pixels in each direction
inline constexpr int kScrollBarSize = 12;    // pixels of a visible scroll bar's strip

inline constexpr std::size_t kMaxPasteBytes = 8u << 20;  // text one selection request takes in

// The X11 selections a user pastes from: PRIMARY (the text last selected anywhere) and CLIPBOARD.
enum class Selection { Primary, Clipboard };
// How a selection request ended: with text; with none to be had (no owner, or the owner offers no text);
// with more than kMaxPasteBytes; with the owner falling silent; replaced by a newer request; or, off-screen,
// with the platform clipboard held by another thread.
enum class SelectionStatus { Ok, NoText, TooLarge, TimedOut, Replaced, Unavailable };
using SelectionReceiver = std::function<void(SelectionStatus status, const std::string &text)>;

struct ScrollBar {
    bool visible = false;
    int low = 0, high = 0, position = 0;
};

class DisplayWindow {
  public:
    enum class Kind { Automatic, OffScreen };
    // Null (with a reason in `error`) when the size is outside 1..kMaxClientSize or the X11 window
    // cannot be made. `proc` gets the messages through Handle(), whose user data is `userData`.
    static std::unique_ptr<DisplayWindow> Create(int width, int height, const std::string &title, WNDPROC proc,
                                                 LONG_PTR userData, Kind kind = Kind::Automatic,
                                                 std::string *error = nullptr);
    ~DisplayWindow();

    HWND Handle() const { return hwnd_; }
    bool OnScreen() const;
    unsigned long XWindowId() const;  // 0 off-screen
    int ClientWidth() const { return width_; }
    int ClientHeight() const { return height_; }
    bool HasFocus() const { return focus_; }
    // Takes or loses the keyboard focus, sending WM_SETFOCUS or WM_KILLFOCUS.
    void SetFocus(bool focus);

    // Asks for one WM_PAINT (posted once however often this is called before it is handled).
    void Invalidate();
    // Drawing between the two; EndPaint shows the result.
    DrawingContext &BeginPaint();
    void EndPaint();

    // The caret: a rectangle of inverted pixels over the client area, drawn only while shown.
    void SetCaret(int x, int y, int width, int height);
    void ShowCaret(bool show);

    ScrollBar GetScrollBar(int bar) const { return bars_[bar]; }
    void SetScrollBar(int bar, const ScrollBar &info);
    // A visible bar with somewhere to go is drawn as a strip along the right (vertical) or bottom
    // (horizontal) edge of the client area. A press there sends WM_VSCROLL or WM_HSCROLL instead of a
    // mouse message: page up or down beside the thumb, thumb tracking while the thumb is dragged and the
    // end of the drag on release. True when the press was the bar's.
    bool ScrollBarPress(int x, int y);
    bool ScrollBarDrag(int x, int y);
    bool ScrollBarRelease();

    void SetCapture();
    void ReleaseCapture();
    bool HasCapture() const { return capture_; }
    void Beep();
    void SetTitle(const std::string &title);
    // Resizes the client area (the window manager may do the same); sends WM_SIZE.
    bool Resize(int width, int height);

    // The client area as shown, caret included, as PNG. False when the file cannot be written.
    bool SavePng(const std::string &path) const;
    // One pixel of the client area as shown (0x00BBGGRR), caret included; 0 outside.
    DWORD Pixel(int x, int y) const;

    // Takes text for the X11 selections CLIPBOARD and PRIMARY (nothing off-screen). Text put on the
    // platform clipboard is offered this way by the most recent window on a display.
    void OfferSelection(const std::string &text);
    // Asks for the text of a selection, whoever holds it (another client or this window, also in
    // pieces); `done` is called once with it, or why not, while the thread's messages are pumped.
    // Off-screen both are the platform clipboard's text, answered at once. A request still under way
    // when the next is made is answered Replaced.
    void RequestSelection(Selection which, SelectionReceiver done);

    struct Impl;

  private:
    DisplayWindow() = default;
    void Present();
    std::unique_ptr<Impl> impl_;
    HWND hwnd_ = nullptr;
    int width_ = 0, height_ = 0;
    bool focus_ = false, capture_ = false, paintPending_ = false;
    bool caretShown_ = false;
    int caretX_ = 0, caretY_ = 0, caretW_ = 0, caretH_ = 0;
    ScrollBar bars_[2];
    int dragBar_ = -1;       // the bar whose thumb is dragged
    int dragOffset_ = 0;     // pixels from the thumb's start to the pointer
    struct Strip {
        int x, y, length, thumbStart, thumbLength;  // along the bar's direction
    };
    bool StripOf(int bar, Strip *strip) const;
    void DrawScrollBars(DrawingContext &dc);
    std::unique_ptr<DrawingContext> painting_;
    friend struct Impl;
};

// Whether a modifier key (VK_SHIFT, VK_CONTROL, VK_MENU) is down, as of the key or mouse message being
// handled: the high bit (0x8000) set when it is.
short GetKeyState(int virtualKey);
// Sets what GetKeyState reports until the next input event: for input made without a display.
void SetModifierState(bool shift, bool ctrl, bool alt);

}  // namespace qs::display
