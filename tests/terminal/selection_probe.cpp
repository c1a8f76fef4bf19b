/*
 * Keeps its own Xlib connection to the display named by DISPLAY, with the atom of the PRIMARY or
 * CLIPBOARD selection. Owned asks the server whether that selection has any owner. HoldSilently
 * makes a 1x1 window that is never mapped into the owner, and no events are ever read for it. If
 * the display cannot be opened, Owned is false and HoldSilently does nothing.
 */
#include "tests/terminal/selection_probe.h"

#include <X11/Xlib.h>

namespace qs::term::testing {

struct SelectionProbe::Connection {
    Display *display = nullptr;
    Atom selection = None;
    Window silent = 0;
};

SelectionProbe::SelectionProbe(const std::string &selection) : connection_(new Connection)
{
    connection_->display = XOpenDisplay(nullptr);
    // Any name other than "primary" selects CLIPBOARD, including a misspelt one.
    if (connection_->display)
        connection_->selection =
            XInternAtom(connection_->display, selection == "primary" ? "PRIMARY" : "CLIPBOARD", False);
}

SelectionProbe::~SelectionProbe()
{
    if (connection_->display) {
        if (connection_->silent)
            XDestroyWindow(connection_->display, connection_->silent);
        XCloseDisplay(connection_->display);
    }
    delete connection_;
}

bool SelectionProbe::Owned() const
{
    return connection_->display && XGetSelectionOwner(connection_->display, connection_->selection) != None;
}

void SelectionProbe::HoldSilently()
{
    Display *display = connection_->display;
    if (display == nullptr || connection_->silent)
        return;
    connection_->silent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, connection_->selection, connection_->silent, CurrentTime);
    // Waits for the server so that an Owned call made right after this sees the new owner.
    XSync(display, False);
}

}  // namespace qs::term::testing
