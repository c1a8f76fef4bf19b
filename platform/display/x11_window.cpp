// The X11 half of a display window: the connection, the window, its events as window messages, and
// the CLIPBOARD and PRIMARY selections it serves.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/base/clipboard.h"
#include "platform/base/thread.h"
#include "platform/display/display_window_impl.h"
#include "platform/display/messages.h"
#include "platform/display/x11_keys.h"

namespace qs::display {
namespace {

// A second left press counts as a double click if it comes within this many server milliseconds of
// the first.
constexpr Time kDoubleClickMs = 500;
// Both the x and the y distance must be at most this.
constexpr int kDoubleClickSlop = 4;  // pixels the second click may be off
// XLookupString truncates the typed text to this buffer.
constexpr int kMaxKeyText = 32;      // bytes one key press may type

// The modifiers of the event being handled, for GetKeyState.
thread_local unsigned g_modifiers = 0;

// X's state mask is taken before the event, so a press's own button is not in it yet; ButtonEvent
// adjusts for that.
WPARAM MouseFlags(unsigned state)
{
    WPARAM flags = 0;
    if (state & Button1Mask)
        flags |= MK_LBUTTON;
    if (state & Button2Mask)
        flags |= MK_MBUTTON;
    if (state & Button3Mask)
        flags |= MK_RBUTTON;
    if (state & ShiftMask)
        flags |= MK_SHIFT;
    if (state & ControlMask)
        flags |= MK_CONTROL;
    return flags;
}

// Each coordinate is cast to WORD, which keeps its low 16 bits: x = -3 becomes 0xFFFD, and MouseX
// reads it back as -3 through its short cast.
LPARAM Point(int x, int y) { return MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Serves TARGETS, UTF8_STRING and STRING from impl->selection. Any other target gets a reply with
// property None, which tells the requestor the conversion was refused.
void AnswerSelection(DisplayWindow::Impl *impl, const XSelectionRequestEvent &request)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // A requestor that names no property gets the data in a property named after the target.
    const Atom property = request.property != None ? request.property : request.target;
    if (request.target == impl->targets) {
        const Atom offered[] = {impl->targets, impl->utf8, XA_STRING};
        XChangeProperty(impl->display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(offered), 3);
        reply.property = property;
    } else if (request.target == impl->utf8 || request.target == XA_STRING) {
        // Both text targets receive the same bytes in one property change, with no incremental
        // transfer; text offered through the clipboard path is capped at kMaxSelectionBytes.
        XChangeProperty(impl->display, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(impl->selection.data()),
                        static_cast<int>(impl->selection.size()));
        reply.property = property;
    }
    // An event mask of 0 delivers the reply to the client that created the requestor window.
    XSendEvent(impl->display, request.requestor, False, 0, reinterpret_cast<XEvent *>(&reply));
}

void KeyEvent(DisplayWindow *window, XKeyEvent &key, bool down)
{
    HWND hwnd = window->Handle();
    char text[kMaxKeyText];
    KeySym keysym = NoSymbol;
    const int length = XLookupString(&key, text, sizeof text, &keysym, nullptr);
    const VirtualKey vk = VirtualKeyOf(keysym);
    // The low word is a repeat count of 1; bit 24 carries the extended flag.
    const LPARAM flags = 1 | (vk.extended ? kKeyExtendedFlag : 0);
    // With Alt held, key messages become their SYS variants and no characters are typed.
    const bool alt = key.state & Mod1Mask;
    if (!down) {
        // Key-up is sent even when the code is 0.
        SendMessage(hwnd, alt ? WM_SYSKEYUP : WM_KEYUP, vk.code, flags);
        return;
    }
    if (vk.code != 0)
        SendMessage(hwnd, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk.code, flags);
    // Keys that type text type it as character messages, but keys of the editing block send none.
    if (!alt && (vk.code == 0 || !vk.extended || vk.code == VK_RETURN))
        for (int i = 0; i < length; ++i)
            SendMessage(hwnd, WM_CHAR, static_cast<unsigned char>(text[i]), flags);
}

void ButtonEvent(DisplayWindow *window, DisplayWindow::Impl *impl, const XButtonEvent &button, bool down)
{
    // Indexed by X button number 1 to 3 (left, middle, right); index 0 is unused.
    static constexpr UINT kDown[] = {0, WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
    static constexpr UINT kUp[] = {0, WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
    constexpr unsigned kWheelUp = 4, kWheelDown = 5;
    constexpr int kWheelLines = 3;
    // Buttons 4 and 5 are the wheel: each press scrolls three lines and the release sends nothing.
    if (button.button == kWheelUp || button.button == kWheelDown) {
        for (int i = 0; down && i < kWheelLines; ++i)
            SendMessage(window->Handle(), WM_VSCROLL, button.button == kWheelUp ? SB_LINEUP : SB_LINEDOWN, 0);
        return;
    }
    // Buttons past 5 are ignored.
    if (button.button < 1 || button.button > 3)
        return;
    // The left button goes to the scroll bar first; when the scroll bar takes the press or
    // release, no mouse message is sent.
    if (button.button == 1 && (down ? window->ScrollBarPress(button.x, button.y) : window->ScrollBarRelease()))
        return;
    UINT message = down ? kDown[button.button] : kUp[button.button];
    if (down && button.button == 1) {
        const bool near = std::abs(button.x - impl->lastClickX) <= kDoubleClickSlop &&
                          std::abs(button.y - impl->lastClickY) <= kDoubleClickSlop;
        // Example: a press at t=1000 at (10,10), then one at t=1300 at (12,9): dx 2 and dy 1 are
        // within 4 and 300 ≤ 500, so the second press is WM_LBUTTONDBLCLK. The starting position
        // of -1000 keeps the very first click from matching.
        if (near && button.time - impl->lastClick <= kDoubleClickMs) {
            message = WM_LBUTTONDBLCLK;
            // Clearing the time makes a third quick click start a new pair rather than give a
            // second double click.
            impl->lastClick = 0;
        } else {
            impl->lastClick = button.time;
            impl->lastClickX = button.x;
            impl->lastClickY = button.y;
        }
    }
    // The flags after the change, as the platform reports them.
    static constexpr WPARAM kButton[] = {0, MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
    WPARAM flags = MouseFlags(button.state);
    // A press adds its own button to the flags and a release removes it.
    flags = down ? (flags | kButton[button.button]) : (flags & ~kButton[button.button]);
    SendMessage(window->Handle(), message, flags, Point(button.x, button.y));
}

// g_modifiers is set before each dispatch so that GetKeyState, called while the sent messages are
// handled, sees this event's modifiers.
void HandleEvent(DisplayWindow *window, DisplayWindow::Impl *impl, XEvent &event)
{
    switch (event.type) {
    case KeyPress:
    case KeyRelease:
        g_modifiers = event.xkey.state;
        KeyEvent(window, event.xkey, event.type == KeyPress);
        break;
    case ButtonPress:
    case ButtonRelease:
        g_modifiers = event.xbutton.state;
        ButtonEvent(window, impl, event.xbutton, event.type == ButtonPress);
        break;
    case MotionNotify:
        g_modifiers = event.xmotion.state;
        if (window->ScrollBarDrag(event.xmotion.x, event.xmotion.y))
            break;
        SendMessage(window->Handle(), WM_MOUSEMOVE, MouseFlags(event.xmotion.state),
                    Point(event.xmotion.x, event.xmotion.y));
        break;
    case Expose:
        // A count of 0 marks the last Expose of a series, so a series invalidates the window once.
        if (event.xexpose.count == 0)
            window->Invalidate();
        break;
    case ConfigureNotify:
        // This event also arrives when the window only moves; Resize gets the size each time.
        window->Resize(event.xconfigure.width, event.xconfigure.height);
        break;
    case FocusIn:
    case FocusOut:
        window->SetFocus(event.type == FocusIn);
        break;
    case ClientMessage:
        // The window manager's close request becomes WM_CLOSE instead of ending the connection.
        if (static_cast<Atom>(event.xclient.data.l[0]) == impl->deleteWindow)
            SendMessage(window->Handle(), WM_CLOSE, 0, 0);
        break;
    case SelectionRequest:
        AnswerSelection(impl, event.xselectionrequest);
        break;
    case SelectionNotify:
        SelectionNotified(impl, event.xselection);
        break;
    case PropertyNotify:
        PastePropertyChanged(impl, event.xproperty);
        break;
    // Losing ownership keeps impl->selection as it is.
    case SelectionClear:
        break;
    default:
        break;
    }
}

void OnReadable(void *context, int, short)
{
    auto *impl = static_cast<DisplayWindow::Impl *>(context);
    Display *display = impl->display;
    // XPending also reads the socket, so events that arrive while handlers run are drained in the
    // same loop.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        HandleEvent(impl->owner, impl, event);
    }
}

constexpr UINT kClipboardChanged = WM_USER + 1;
constexpr UINT kEventsQueued = WM_USER + 2;
// 16 << 20 = 16,777,216 bytes.
constexpr std::size_t kMaxSelectionBytes = 16u << 20;  // text offered to other X11 clients

// Runs on whichever thread closed the clipboard: only posts, so the X11 work stays on the window's thread.
void ClipboardChanged(void *notifier) { PostMessage(static_cast<HWND>(notifier), kClipboardChanged, 0, 0); }

// Events left in Xlib's queue are handled; the platform clipboard's text becomes the CLIPBOARD and
// PRIMARY selections; a selection request that waited too long ends.
LRESULT Notified(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
    // impl is stored as the window's user data at creation; a null display means the X11 window is
    // already closed.
    auto *impl = reinterpret_cast<DisplayWindow::Impl *>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (impl == nullptr || impl->display == nullptr)
        return 0;
    if (message == kEventsQueued) {
        // Handles the events FlushX11 found left in Xlib's queue, just as if the socket had become
        // readable.
        OnReadable(impl, ConnectionNumber(impl->display), POLLIN);
    } else if (message == WM_TIMER && wParam == kPasteTimer) {
        PasteTimedOut(impl);
    } else if (message == kClipboardChanged) {
        std::string text;
        // While another thread holds the clipboard open, the current selection stays. NoText
        // offers empty text, and TooLarge offers the first 16 MiB.
        if (PlatformClipboardText(kMaxSelectionBytes, &text) != SelectionStatus::Unavailable)
            impl->owner->OfferSelection(text);
    }
    return 0;
}

}  // namespace

// Answers from the modifiers of the event being handled: 0x8000 (down) or 0. Keys other than
// Shift, Control and Alt always give 0.
short GetKeyState(int virtualKey)
{
    const unsigned mask = virtualKey == VK_SHIFT     ? ShiftMask
                          : virtualKey == VK_CONTROL ? ControlMask
                          : virtualKey == VK_MENU    ? Mod1Mask
                                                     : 0;
    return (g_modifiers & mask) ? static_cast<short>(0x8000) : 0;
}

void SetModifierState(bool shift, bool ctrl, bool alt)
{
    // Replaces the recorded modifiers until the next event sets them again.
    g_modifiers = (shift ? ShiftMask : 0) | (ctrl ? ControlMask : 0) | (alt ? Mod1Mask : 0);
}

bool OpenX11Window(DisplayWindow *window, DisplayWindow::Impl *impl, int width, int height, const std::string &title,
                   std::string *error)
{
    // A null name makes Xlib take the display from the DISPLAY environment variable.
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        *error = "cannot open the X11 display";
        return false;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    // PropertyChangeMask brings the PropertyNotify events that carry the pieces of an incremental
    // paste.
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            ExposureMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
    attributes.background_pixel = WhitePixel(display, screen);
    Window xwindow = XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, CopyFromParent,
                                   InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    XStoreName(display, xwindow, title.c_str());
    impl->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, xwindow, &impl->deleteWindow, 1);
    impl->clipboard = XInternAtom(display, "CLIPBOARD", False);
    impl->utf8 = XInternAtom(display, "UTF8_STRING", False);
    impl->targets = XInternAtom(display, "TARGETS", False);
    impl->incr = XInternAtom(display, "INCR", False);
    // The property on this window where a selection owner writes the converted text.
    impl->pasteProperty = XInternAtom(display, "QS_PASTE", False);
    XMapWindow(display, xwindow);
    impl->display = display;
    impl->window = xwindow;
    // The surface is created at the client size; ResizeX11Surface keeps the two in step.
    impl->shown = cairo_xlib_surface_create(display, xwindow, DefaultVisual(display, screen), width, height);
    XFlush(display);
    impl->owner = window;
    // Without a notifier there is no clipboard listener, no paste timer, and FlushX11 posts
    // nothing.
    impl->notifier = CreateMessageWindow(&Notified, reinterpret_cast<LONG_PTR>(impl));
    if (impl->notifier)
        QsSetClipboardListener(&ClipboardChanged, impl->notifier);
    // OnReadable then runs on this thread whenever the connection's socket is readable.
    impl->watch = QsWatchFd(GetCurrentThreadId(), ConnectionNumber(display), POLLIN, &OnReadable, impl);
    if (impl->watch == nullptr) {
        // impl->display is already set, so the close releases everything created so far.
        CloseX11Window(impl);
        *error = "cannot watch the X11 connection";
        return false;
    }
    return true;
}

void CloseX11Window(DisplayWindow::Impl *impl)
{
    if (impl->display == nullptr)
        return;
    // A pending paste's receiver is dropped without being called.
    impl->paste = PasteRequest{};  // its receiver goes with the window
    if (impl->notifier)
        DestroyWindow(impl->notifier);  // a later notice posts to a handle that is gone
    impl->notifier = nullptr;
    if (impl->watch)
        QsUnwatchFd(impl->watch);
    impl->watch = nullptr;
    if (impl->shown)
        cairo_surface_destroy(impl->shown);
    impl->shown = nullptr;
    // The window is destroyed before the connection that owns it is closed.
    XDestroyWindow(impl->display, impl->window);
    XCloseDisplay(impl->display);
    impl->display = nullptr;
    impl->window = 0;
}

void PresentX11(DisplayWindow::Impl *impl, int width, int height, bool caret, int cx, int cy, int cw, int ch)
{
    // Repaints the whole client area from the backing image. The caret is inverted only on the
    // shown copy, so the backing image never contains it.
    cairo_t *cr = cairo_create(impl->shown);
    cairo_set_source_surface(cr, impl->backing, 0, 0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    if (caret) {
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, cx, cy, cw, ch);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // cairo's pending drawing is flushed first, then Xlib's buffer.
    cairo_surface_flush(impl->shown);
    FlushX11(impl);
}

void ResizeX11Surface(DisplayWindow::Impl *impl, int width, int height)
{
    XResizeWindow(impl->display, impl->window, width, height);
    cairo_xlib_surface_set_size(impl->shown, width, height);
    FlushX11(impl);
}

// XEventsQueued with QueuedAlready counts Xlib's queue without reading the socket.
void FlushX11(DisplayWindow::Impl *impl)
{
    XFlush(impl->display);
    if (impl->notifier && XEventsQueued(impl->display, QueuedAlready) > 0)
        PostMessage(impl->notifier, kEventsQueued, 0, 0);
}

void DisplayWindow::RequestSelection(Selection which, SelectionReceiver done)
{
    // The exchange empties impl->paste before the old receiver runs, so that receiver may start a
    // new request.
    if (impl_->paste.done)
        std::exchange(impl_->paste, PasteRequest{}).done(SelectionStatus::Replaced, {});
    if (impl_->display == nullptr) {
        std::string text;
        // Without a display, the platform clipboard answers at once, capped at kMaxPasteBytes; any
        // status other than Ok passes empty text.
        const SelectionStatus status = PlatformClipboardText(kMaxPasteBytes, &text);
        done(status, status == SelectionStatus::Ok ? text : std::string());
        return;
    }
    impl_->paste.done = std::move(done);
    // Selection::Primary reads PRIMARY; any other value reads CLIPBOARD.
    RequestX11Selection(impl_.get(), which == Selection::Primary ? XA_PRIMARY : impl_->clipboard);
}

void DisplayWindow::OfferSelection(const std::string &text)
{
    if (impl_->display == nullptr)
        return;
    // The text is kept so AnswerSelection can serve later requests for both selections.
    impl_->selection = text;
    XSetSelectionOwner(impl_->display, impl_->clipboard, impl_->window, CurrentTime);
    XSetSelectionOwner(impl_->display, XA_PRIMARY, impl_->window, CurrentTime);
    FlushX11(impl_.get());
}

}  // namespace qs::display
