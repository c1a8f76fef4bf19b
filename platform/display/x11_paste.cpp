// Reading an X11 selection for a paste: the owner is asked to convert it to text into a property of
// this window (UTF8_STRING, else STRING), and the text is taken from there, or piece by piece when the
// owner sends it incrementally (INCR). The text is capped at kMaxPasteBytes, and an owner that stops
// answering ends the request after a while.
#include <X11/Xatom.h>

#include <utility>

#include "platform/display/display_window_impl.h"

namespace qs::display {
namespace {

constexpr UINT kPasteTimeoutMs = 5000;  // the longest wait for the owner's answer or its next piece

void Ask(DisplayWindow::Impl *impl, Atom target)
{
    impl->paste.target = target;
    XConvertSelection(impl->display, impl->paste.selection, target, impl->pasteProperty, impl->window, CurrentTime);
    SetTimer(impl->notifier, kPasteTimer, kPasteTimeoutMs, nullptr);
}

// Ends the request: the receiver gets the text (Ok) or the reason. It may make the next request, so
// nothing of this one is touched after it.
void Finish(DisplayWindow::Impl *impl, SelectionStatus status)
{
    KillTimer(impl->notifier, kPasteTimer);
    XDeleteProperty(impl->display, impl->window, impl->pasteProperty);
    FlushX11(impl);
    PasteRequest request = std::exchange(impl->paste, PasteRequest{});
    request.done(status, status == SelectionStatus::Ok ? request.text : std::string());
}

// Appends the property's text and deletes the property (which asks an incremental owner for the next
// piece). `added` is the number of bytes it held.
SelectionStatus TakeText(DisplayWindow::Impl *impl, std::size_t *added)
{
    std::string &text = impl->paste.text;
    const std::size_t room = kMaxPasteBytes - text.size();
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    // One 32-bit unit more than there is room for, so a longer text shows as too large.
    if (XGetWindowProperty(impl->display, impl->window, impl->pasteProperty, 0, static_cast<long>(room / 4 + 1), True,
                           AnyPropertyType, &type, &format, &items, &after, &data) != Success)
        return SelectionStatus::NoText;
    SelectionStatus status = SelectionStatus::Ok;
    if (type != impl->paste.target || format != 8)
        status = SelectionStatus::NoText;
    else if (after > 0 || items > room)
        status = SelectionStatus::TooLarge;
    else
        text.append(reinterpret_cast<const char *>(data), items);
    *added = status == SelectionStatus::Ok ? items : 0;
    if (data)
        XFree(data);
    return status;
}

}  // namespace

void RequestX11Selection(DisplayWindow::Impl *impl, Atom selection)
{
    impl->paste.selection = selection;
    Ask(impl, impl->utf8);
    FlushX11(impl);
}

void SelectionNotified(DisplayWindow::Impl *impl, const XSelectionEvent &event)
{
    PasteRequest &paste = impl->paste;
    if (!paste.done || paste.incremental || event.requestor != impl->window || event.selection != paste.selection ||
        event.target != paste.target)
        return;  // an answer to a request that was replaced, or not ours
    if (event.property == None) {
        // The owner (if any) refused the conversion: an older one may still know plain STRING.
        if (paste.target == impl->utf8) {
            Ask(impl, XA_STRING);
            FlushX11(impl);
        } else {
            Finish(impl, SelectionStatus::NoText);
        }
        return;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    XGetWindowProperty(impl->display, impl->window, impl->pasteProperty, 0, 0, False, AnyPropertyType, &type, &format,
                       &items, &after, &data);
    if (data)
        XFree(data);
    if (type == impl->incr) {
        // Deleting the property asks for the first piece.
        paste.incremental = true;
        XDeleteProperty(impl->display, impl->window, impl->pasteProperty);
        SetTimer(impl->notifier, kPasteTimer, kPasteTimeoutMs, nullptr);
        FlushX11(impl);
        return;
    }
    std::size_t added = 0;
    const SelectionStatus status = TakeText(impl, &added);
    Finish(impl, status == SelectionStatus::Ok && added == 0 ? SelectionStatus::NoText : status);
}

void PastePropertyChanged(DisplayWindow::Impl *impl, const XPropertyEvent &event)
{
    if (!impl->paste.done || !impl->paste.incremental || event.window != impl->window ||
        event.atom != impl->pasteProperty || event.state != PropertyNewValue)
        return;
    std::size_t added = 0;
    const SelectionStatus status = TakeText(impl, &added);
    if (status != SelectionStatus::Ok) {
        Finish(impl, status);
    } else if (added == 0) {
        // An empty piece ends the text.
        Finish(impl, impl->paste.text.empty() ? SelectionStatus::NoText : SelectionStatus::Ok);
    } else {
        SetTimer(impl->notifier, kPasteTimer, kPasteTimeoutMs, nullptr);
        FlushX11(impl);
    }
}

void PasteTimedOut(DisplayWindow::Impl *impl)
{
    if (impl->paste.done)
        Finish(impl, SelectionStatus::TimedOut);
    else
        KillTimer(impl->notifier, kPasteTimer);
}

}  // namespace qs::display
