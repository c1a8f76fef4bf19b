/*
 * Runs quill term. It creates a terminal screen and its view, opens a remote link through the
 * given opener, then pumps the thread's messages until the link ends or the window asks to close.
 * Session joins the two sides: terminal events become bytes sent on the link, while the link's
 * bytes are written into the screen and its end is recorded in Session. Teardown destroys the
 * link, then the view, and frees the screen last.
 */
#include "tools/quill/term_window.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/window.h"
#include "platform/display/messages.h"
#include "terminal/display/terminal_view.h"
#include "terminal/lib/screen_table.h"
#include "tools/quill/term_link.h"

namespace quill {
namespace {

using namespace qs::term;

// Keys go to the link: key-map strings for special keys, characters for the rest; a new window size
// becomes a new grid and the remote terminal's size.
class Session : public TerminalEvents {
  public:
    RemoteLink *link = nullptr;
    TerminalView *view = nullptr;
    bool ended = false;
    std::string error;

    void KeyMapped(int, int, const std::string &text) override { Send(text); }
    void KeyPress(int character) override { Send(std::string(1, static_cast<char>(character))); }
    void CloseRequested() override { PostQuitMessage(0); }
    // Programs such as vttest wait for the terminal's answers to their requests.
    void Answer(const std::string &reply) override { Send(reply); }
    // A cancelled paste is silent; any other failure is printed and the session goes on.
    void Pasted(qs::ErrorCode error, const std::string &text) override
    {
        if (error == 0)
            Send(text);
        else if (qs::ErrorNumber(error) != qs::qsErrorOperationCanceled)
            std::fprintf(stderr, "quill term: paste: %s\n", LinkErrorText(error).c_str());
    }
    void Resize() override
    {
        if (!view || !view->Screen())
            return;
        // The grid follows the client area in whole cells, kept within the terminal's limits; e.g.
        // a client 645 pixels wide with 8-pixel cells gives 80 columns.
        const int columns = std::clamp(view->View().clientWidth / view->CellWidth(), kMinColumns, kMaxColumns);
        const int rows = std::clamp(view->View().clientHeight / view->CellHeight(), kMinRows, kMaxRows);
        TerminalScreen *screen = view->Screen();
        // An unchanged size does not redraw the screen or send a size to the remote terminal.
        if (columns == screen->Columns() && rows == screen->Rows())
            return;
        screen->Resize(columns, rows);  // the host redraws for the new size
        screen->Flush();
        if (link)
            link->Resize(columns, rows);
    }

  private:
    void Send(const std::string &bytes)
    {
        // After a failed write the session sends nothing more, and setting `ended` makes the
        // message loop stop with this error.
        if (link && !ended && !link->Send(bytes)) {
            ended = true;
            error = "the connection no longer takes input";
        }
    }
};

}  // namespace

int RunTerminalWindow(LinkOpener open, const std::string &user, const std::string &host, int port,
                      const std::string &password, const WindowOptions &options)
{
    const int handle = NvtCreateScreen(options.emulation, options.columns, options.rows);
    if (handle == -1) {
        std::fprintf(stderr, "quill term: the terminal size is outside the limits\n");
        return 1;
    }
    TerminalScreen *screen = NvtGetScreen(handle);
    screen->SetModes(kModeAutoWrap | kModeCursorVisible | kModeBell, true);
    Session session;
    qs::display::FontRequest font;
    if (!options.font.empty())
        font.face = options.font;
    font.points = options.points;
    std::string error;
    auto view = TerminalView::Create(screen, font, 0, 0, &session, qs::display::DisplayWindow::Kind::Automatic, &error);
    // A view that exists but is not on screen means there is no display; in both cases the screen
    // is freed before returning 1.
    if (!view || !view->Window().OnScreen()) {
        std::fprintf(stderr, "quill term: %s\n", view ? "no display (DISPLAY is not set)" : error.c_str());
        NvtFreeScreen(handle);
        return 1;
    }
    view->SetAutoSelect(true);
    view->SetPasteGestures(true);
    view->Window().SetTitle(user + "@" + host);
    session.view = view.get();
    LinkEvents events;
    // The callbacks capture screen and session by reference, so the link must be destroyed while
    // both still exist.
    events.received = [&](const char *bytes, std::size_t count) { screen->Write(reinterpret_cast<const std::uint8_t *>(bytes), count); };
    events.ended = [&](const std::string &why) {
        session.ended = true;
        session.error = why;
    };
    // The link is opened for options.columns and options.rows, the size the screen was created
    // with.
    std::unique_ptr<RemoteLink> link = open(user, host, port, password, options.columns, options.rows, events, &error);
    if (!link) {
        std::fprintf(stderr, "quill term: %s\n", error.c_str());
        view.reset();
        NvtFreeScreen(handle);
        return 1;
    }
    session.link = link.get();
    MSG msg;
    // Ends when the link has ended, on the PostQuitMessage of a close request (GetMessage returns
    // 0), or on a GetMessage error.
    while (!session.ended && GetMessage(&msg, nullptr, 0, 0) > 0)
        DispatchMessage(&msg);
    // The link goes first, while the view, the screen and the session its callbacks reach still
    // exist.
    link.reset();
    view.reset();
    NvtFreeScreen(handle);
    if (!session.error.empty())
        std::fprintf(stderr, "quill term: %s\n", session.error.c_str());
    // A window the user closed leaves the error empty and gives 0.
    return session.error.empty() ? 0 : 1;
}

}  // namespace quill
