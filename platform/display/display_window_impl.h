// Internal to qsdisplay: what a display window holds besides its plain state, and the X11 half's
// entry points (x11_window.cpp).
#pragma once
#include <X11/Xlib.h>
#include <cairo.h>

#include <string>

#include "platform/base/message_queue.h"
#include "platform/display/display_window.h"

namespace qs::display {

// A selection request under way (x11_paste.cpp).
struct PasteRequest {
    SelectionReceiver done;  // null when none is under way
    Atom selection = 0, target = 0;
    bool incremental = false;  // the owner sends the text in pieces (INCR)
    std::string text;
};

struct DisplayWindow::Impl {
    DisplayWindow *owner = nullptr;
    cairo_surface_t *backing = nullptr;  // the client area's pixels
    Display *display = nullptr;
    Window window = 0;
    cairo_surface_t *shown = nullptr;  // the X11 window's surface
    QsFdWatch *watch = nullptr;
    Atom deleteWindow = 0, clipboard = 0, utf8 = 0, targets = 0, incr = 0, pasteProperty = 0;
    std::string selection;
    PasteRequest paste;
    HWND notifier = nullptr;  // told when the platform clipboard gets new text, or events wait in Xlib
    Time lastClick = 0;
    int lastClickX = -1000, lastClickY = -1000;
};

// Opens the display and maps a window of the client size; false with a reason when it cannot.
bool OpenX11Window(DisplayWindow *window, DisplayWindow::Impl *impl, int width, int height, const std::string &title,
                   std::string *error);
void CloseX11Window(DisplayWindow::Impl *impl);
// Copies the backing image (and the caret) onto the X11 window.
void PresentX11(DisplayWindow::Impl *impl, int width, int height, bool caret, int cx, int cy, int cw, int ch);
void ResizeX11Surface(DisplayWindow::Impl *impl, int width, int height);
// Sends what is buffered for the server. Any Xlib call may read events off the connection into Xlib's
// own queue, where no readiness of the socket announces them: when some are left there outside the
// event handler, a message is posted so they are handled without waiting for the next event.
void FlushX11(DisplayWindow::Impl *impl);

// Reading a selection another client (or this window) holds, x11_paste.cpp. The handlers take the
// window's events and the notifier's time-out.
void RequestX11Selection(DisplayWindow::Impl *impl, Atom selection);
void SelectionNotified(DisplayWindow::Impl *impl, const XSelectionEvent &event);
void PastePropertyChanged(DisplayWindow::Impl *impl, const XPropertyEvent &event);
void PasteTimedOut(DisplayWindow::Impl *impl);
inline constexpr UINT_PTR kPasteTimer = 1;  // on the notifier window

// The platform clipboard's text (before its first zero), up to `cap` bytes: Ok, NoText when it holds
// none, Unavailable when another thread has it open, TooLarge (with the first `cap` bytes) when there
// is more.
SelectionStatus PlatformClipboardText(std::size_t cap, std::string *text);

}  // namespace qs::display
