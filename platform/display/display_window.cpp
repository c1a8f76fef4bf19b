/*
 * Implements the display window around an RGB24 cairo image that holds the client area. Create
 * makes the image, then an X11 window when one is wanted, then the message window whose procedure
 * gets every message. Drawing goes into the image through one DrawingContext between BeginPaint
 * and EndPaint; EndPaint adds the scroll bars, flushes the image and presents it to X11 with the
 * caret. StripOf computes the scroll bar geometry that drawing, press and drag all share, and
 * pointer input on a bar becomes WM_VSCROLL or WM_HSCROLL sent to the procedure. Pixel and SavePng
 * read the image with the caret applied.
 */
#include "platform/display/display_window_impl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/base/beep.h"
#include "platform/base/clipboard.h"
#include "platform/display/messages.h"

namespace qs::display {
namespace {

// Cairo reports a failed creation through an error surface rather than null, so that surface is
// destroyed here and null is returned instead.
cairo_surface_t *NewBacking(int width, int height)
{
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

bool ValidSize(int width, int height)
{
    return width >= 1 && height >= 1 && width <= kMaxClientSize && height <= kMaxClientSize;
}

}  // namespace

// Reads CF_TEXT, keeping at most `cap` bytes; strnlen is bounded by the block size so an
// unterminated block is not read past its end. Example: cap 8 and a block holding "hello world"
// leave "hello wo" in `text` and return TooLarge. A clipboard without CF_TEXT, or with empty text,
// gives NoText.
SelectionStatus PlatformClipboardText(std::size_t cap, std::string *text)
{
    text->clear();
    if (!OpenClipboard(nullptr))
        return SelectionStatus::Unavailable;
    SelectionStatus status = SelectionStatus::NoText;
    if (HGLOBAL block = GetClipboardData(CF_TEXT)) {
        const char *bytes = static_cast<const char *>(GlobalLock(block));
        const std::size_t length = strnlen(bytes, GlobalSize(block));
        text->assign(bytes, std::min(length, cap));
        GlobalUnlock(block);
        status = length > cap ? SelectionStatus::TooLarge : length > 0 ? SelectionStatus::Ok : SelectionStatus::NoText;
    }
    CloseClipboard();
    return status;
}

// Each failure returns a fresh null pointer, so the partly built window is destroyed on the way
// out; its handle is still null, so no WM_DESTROY is sent for it.
std::unique_ptr<DisplayWindow> DisplayWindow::Create(int width, int height, const std::string &title, WNDPROC proc,
                                                     LONG_PTR userData, Kind kind, std::string *error)
{
    auto fail = [&](const char *why) {
        if (error)
            *error = why;
        return std::unique_ptr<DisplayWindow>();
    };
    if (!ValidSize(width, height))
        return fail("the client size is outside 1 to 8192 pixels");
    std::unique_ptr<DisplayWindow> window(new DisplayWindow);
    window->impl_ = std::make_unique<Impl>();
    window->width_ = width;
    window->height_ = height;
    window->impl_->backing = NewBacking(width, height);
    if (window->impl_->backing == nullptr)
        return fail("no memory for the client area");
    // The window stays off-screen when asked for OffScreen, or when DISPLAY is unset or empty.
    const char *display = std::getenv("DISPLAY");
    if (kind == Kind::Automatic && display != nullptr && *display != '\0') {
        std::string why;
        if (!OpenX11Window(window.get(), window->impl_.get(), width, height, title, &why))
            return fail(why.c_str());
    }
    // The handle is made last, so the procedure's WM_CREATE already finds the image and any X11
    // window; a procedure that refuses WM_CREATE also ends here.
    window->hwnd_ = CreateMessageWindow(proc, userData);
    if (window->hwnd_ == nullptr)
        return fail("no window handle left");
    return window;
}

// The drawing context goes first because it draws on the image. The handle is destroyed before the
// X11 window and the image, so WM_DESTROY is handled while both still exist.
DisplayWindow::~DisplayWindow()
{
    painting_.reset();
    if (hwnd_)
        DestroyWindow(hwnd_);
    CloseX11Window(impl_.get());
    if (impl_->backing)
        cairo_surface_destroy(impl_->backing);
}

bool DisplayWindow::OnScreen() const { return impl_->display != nullptr; }
unsigned long DisplayWindow::XWindowId() const { return impl_->window; }

void DisplayWindow::SetFocus(bool focus)
{
    focus_ = focus;
    SendMessage(hwnd_, focus ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
}

// paintPending_ is set only when the post succeeds, so after a failed post (a full queue) the next
// call tries again; BeginPaint clears it.
void DisplayWindow::Invalidate()
{
    if (paintPending_)
        return;
    paintPending_ = PostMessage(hwnd_, WM_PAINT, 0, 0) != FALSE;
}

// A second BeginPaint without EndPaint returns the same context.
DrawingContext &DisplayWindow::BeginPaint()
{
    paintPending_ = false;
    if (!painting_)
        painting_ = std::make_unique<DrawingContext>(impl_->backing);
    return *painting_;
}

// The scroll bars are drawn after the client's drawing so they lie on top, and the flush puts
// cairo's pending drawing into memory before X11 reads it.
void DisplayWindow::EndPaint()
{
    if (painting_)
        DrawScrollBars(*painting_);
    painting_.reset();
    cairo_surface_flush(impl_->backing);
    Present();
}

void DisplayWindow::Present()
{
    if (impl_->display)
        PresentX11(impl_.get(), width_, height_, caretShown_, caretX_, caretY_, caretW_, caretH_);
}

// Moving a hidden caret needs no redraw; it appears with ShowCaret.
void DisplayWindow::SetCaret(int x, int y, int width, int height)
{
    caretX_ = x;
    caretY_ = y;
    caretW_ = width;
    caretH_ = height;
    if (caretShown_)
        Present();
}

void DisplayWindow::ShowCaret(bool show)
{
    if (caretShown_ == show)
        return;
    caretShown_ = show;
    Present();
}

// Any bar other than SB_VERT is stored as the horizontal one. Example: low 0, high -5, position 3
// become high 0, position 0.
void DisplayWindow::SetScrollBar(int bar, const ScrollBar &info)
{
    ScrollBar &b = bars_[bar == SB_VERT ? SB_VERT : SB_HORZ];
    b = info;
    if (b.high < b.low)
        b.high = b.low;
    b.position = std::clamp(b.position, b.low, b.high);
}

// Example: a vertical bar 300 pixels long with low 0 and high 99 has span 100, thumb max(12, 3) =
// 12 and, at position 50, thumbStart 288 * 50 / 99 = 145. Both strips run the full edge, so they
// overlap in the corner.
bool DisplayWindow::StripOf(int bar, Strip *strip) const
{
    const ScrollBar &b = bars_[bar];
    if (!b.visible || b.high <= b.low)
        return false;
    const bool vertical = bar == SB_VERT;
    strip->length = vertical ? height_ : width_;
    strip->x = vertical ? width_ - kScrollBarSize : 0;
    strip->y = vertical ? 0 : height_ - kScrollBarSize;
    const int span = b.high - b.low + 1;
    strip->thumbLength = std::max(kScrollBarSize, strip->length / span);
    strip->thumbStart = (strip->length - strip->thumbLength) * (b.position - b.low) / std::max(1, span - 1);
    return true;
}

void DisplayWindow::DrawScrollBars(DrawingContext &dc)
{
    // Colours are 0x00BBGGRR values.
    constexpr DWORD kTrack = 0x00E8E8E8, kThumb = 0x00A0A0A0;
    // The vertical bar is drawn second, so it covers the corner.
    for (int bar : {SB_HORZ, SB_VERT}) {
        Strip s;
        if (!StripOf(bar, &s))
            continue;
        if (bar == SB_VERT) {
            dc.FillRect(s.x, 0, kScrollBarSize, s.length, kTrack);
            dc.FillRect(s.x + 2, s.thumbStart, kScrollBarSize - 4, s.thumbLength, kThumb);
        } else {
            dc.FillRect(0, s.y, s.length, kScrollBarSize, kTrack);
            dc.FillRect(s.thumbStart, s.y + 2, s.thumbLength, kScrollBarSize - 4, kThumb);
        }
    }
}

bool DisplayWindow::ScrollBarPress(int x, int y)
{
    // The vertical bar is tested first, so a press in the corner belongs to it. A press past the
    // strip's starting edge counts as the bar's: beside the thumb pages, on the thumb starts a
    // drag.
    for (int bar : {SB_VERT, SB_HORZ}) {
        Strip s;
        if (!StripOf(bar, &s))
            continue;
        const bool vertical = bar == SB_VERT;
        if (vertical ? x < s.x : y < s.y)
            continue;
        const int along = vertical ? y : x;
        const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
        if (along < s.thumbStart) {
            SendMessage(hwnd_, message, SB_PAGEUP, 0);
        } else if (along >= s.thumbStart + s.thumbLength) {
            SendMessage(hwnd_, message, SB_PAGEDOWN, 0);
        } else {
            dragBar_ = bar;
            dragOffset_ = along - s.thumbStart;
        }
        return true;
    }
    return false;
}

// Maps the thumb's start back to low..high with rounding. Example: length 300, thumb 12, room 288,
// low 0, high 99 and a thumb start of 144 give (144 * 99 + 144) / 288 = 50.
bool DisplayWindow::ScrollBarDrag(int x, int y)
{
    Strip s;
    if (dragBar_ < 0 || !StripOf(dragBar_, &s))
        return false;
    const ScrollBar &b = bars_[dragBar_];
    const int along = (dragBar_ == SB_VERT ? y : x) - dragOffset_;
    const int room = std::max(1, s.length - s.thumbLength);
    const int position = b.low + (std::clamp(along, 0, room) * (b.high - b.low) + room / 2) / room;
    SendMessage(hwnd_, dragBar_ == SB_VERT ? WM_VSCROLL : WM_HSCROLL,
                MAKELONG(static_cast<WORD>(SB_THUMBTRACK), static_cast<WORD>(position)), 0);
    return true;
}

bool DisplayWindow::ScrollBarRelease()
{
    if (dragBar_ < 0)
        return false;
    const UINT message = dragBar_ == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    // The drag ends before the message is sent, so a handler that presses or drags again starts
    // from no drag.
    dragBar_ = -1;
    SendMessage(hwnd_, message, SB_ENDSCROLL, 0);
    return true;
}

void DisplayWindow::SetCapture()
{
    // The flag is kept off-screen too; on screen the pointer grab sends button and motion events
    // to this window.
    capture_ = true;
    if (impl_->display) {
        XGrabPointer(impl_->display, impl_->window, False,
                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None,
                     None, CurrentTime);
        FlushX11(impl_.get());
    }
}

void DisplayWindow::ReleaseCapture()
{
    capture_ = false;
    if (impl_->display) {
        XUngrabPointer(impl_->display, CurrentTime);
        FlushX11(impl_.get());
    }
}

// On screen the X server rings its bell; off-screen the platform beep is used.
void DisplayWindow::Beep()
{
    if (impl_->display) {
        XBell(impl_->display, 0);
        FlushX11(impl_.get());
    } else {
        MessageBeep(MB_OK);
    }
}

void DisplayWindow::SetTitle(const std::string &title)
{
    if (impl_->display) {
        XStoreName(impl_->display, impl_->window, title.c_str());
        FlushX11(impl_.get());
    }
}

bool DisplayWindow::Resize(int width, int height)
{
    if (!ValidSize(width, height))
        return false;
    if (width == width_ && height == height_)
        return true;
    // The new image is made before the old one is freed, so a failure leaves the window as it was;
    // the drawing context is dropped because it draws on the old image.
    cairo_surface_t *backing = NewBacking(width, height);
    if (backing == nullptr)
        return false;
    painting_.reset();
    cairo_surface_destroy(impl_->backing);
    impl_->backing = backing;
    width_ = width;
    height_ = height;
    if (impl_->display)
        ResizeX11Surface(impl_.get(), width, height);
    SendMessage(hwnd_, WM_SIZE, 0, MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height)));
    Invalidate();
    return true;
}

// RGB24 keeps each pixel as a native 32-bit 0x00RRGGBB, and the result swaps red and blue.
// Example: 0x00112233 gives 0x00332211. The caret inverts all bits; the mask drops the inverted
// top byte.
DWORD DisplayWindow::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    cairo_surface_flush(impl_->backing);
    const unsigned char *data = cairo_image_surface_get_data(impl_->backing);
    const int stride = cairo_image_surface_get_stride(impl_->backing);
    std::uint32_t argb = *reinterpret_cast<const std::uint32_t *>(data + static_cast<std::size_t>(y) * stride + x * 4);
    if (caretShown_ && x >= caretX_ && x < caretX_ + caretW_ && y >= caretY_ && y < caretY_ + caretH_)
        argb = ~argb;
    return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
}

// The caret is drawn on a copy, as a DIFFERENCE with white, which inverts it the same way Pixel
// does and leaves the image itself untouched.
bool DisplayWindow::SavePng(const std::string &path) const
{
    cairo_surface_t *copy = NewBacking(width_, height_);
    if (copy == nullptr)
        return false;
    cairo_t *cr = cairo_create(copy);
    cairo_set_source_surface(cr, impl_->backing, 0, 0);
    cairo_paint(cr);
    if (caretShown_) {
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, caretX_, caretY_, caretW_, caretH_);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    const bool written = cairo_surface_write_to_png(copy, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(copy);
    return written;
}

}  // namespace qs::display
