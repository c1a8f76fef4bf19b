// quill term --render FILE: interprets a byte stream into a terminal screen and prints the screen, or
// with --png draws it off-screen as the Terminal control shows it and saves the picture.
// quill term --ssh|--rlogin USER@HOST: a terminal window working a remote shell.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error/last_error.h"
#include "platform/display/messages.h"
#include "rsh/lib/rsh_library.h"
#include "ssh/session/ssh_config.h"
#include "terminal/display/terminal_view.h"
#include "terminal/lib/screen.h"
#include "terminal/lib/screen_dump.h"
#include "terminal/lib/screen_table.h"
#include "tools/quill/command.h"
#include "tools/quill/term_window.h"
#include "tools/quill/user_terminal.h"

namespace {

// The input is fed to the screen this many bytes per fread, so a stream of any length is never
// held in memory whole.
constexpr std::size_t kReadChunk = 64 * 1024;
// Sizes the screen refuses with its own error are still read as numbers.
constexpr int kMaxSize = 100000;

// Prints "quill term: WHAT: TEXT" on standard error, with the error table's text for code. It
// returns exit status 1 so callers can return its result directly.
int Fail(const std::string &what, qs::ErrorCode code)
{
    char text[256];
    qs::GetErrorText(code, text, sizeof text);
    std::fprintf(stderr, "quill term: %s: %s\n", what.c_str(), text);
    return 1;
}

// Maps an --emulation name to its screen emulation value by exact, case-sensitive match. Any other
// name returns false and leaves *emulation unchanged, which RunTerm turns into a usage error.
bool ParseEmulation(const std::string &name, int *emulation)
{
    static const struct {
        const char *name;
        int value;
    } kNames[] = {{"none", qs::term::nvtNone},
                  {"ansi", qs::term::nvtANSI},
                  {"vt100", qs::term::nvtVT100},
                  {"vt220", qs::term::nvtVT220}};
    for (const auto &entry : kNames) {
        if (name == entry.name) {
            *emulation = entry.value;
            return true;
        }
    }
    return false;
}

constexpr const char kUsage[] =
    "term --render FILE|- [--emulation none|ansi|vt100|vt220] [--cols C] [--rows R] [--attrs | --png OUT.png "
    "[--font NAME] [--points N]]\n"
    "term --ssh USER@HOST [--port N] [--password PW] [--cols C] [--rows R] [--font NAME] [--points N]\n"
    "term --rlogin USER@HOST [--port N] [--cols C] [--rows R] [--font NAME] [--points N]";
constexpr const char kHelp[] =
    "With --render, interprets a byte stream (FILE, or - for standard input) and prints the screen as\n"
    "text, or with --png draws it off-screen, caret included, as the Terminal control shows it. With --ssh\n"
    "or --rlogin, opens a terminal window on the X display (DISPLAY) working a remote shell: keys go to\n"
    "the shell, its output is drawn as it arrives, the window's size becomes the remote terminal's and a\n"
    "mouse drag selects text onto the clipboard. --ssh takes the password from --password, else\n"
    "QUILL_SSH_PASSWORD, else the terminal; --rlogin takes none (and needs root for its reserved port).\n"
    "\n"
    "  --emulation E  none, ansi (the default), vt100 or vt220\n"
    "  --cols C       the screen's columns (80)\n"
    "  --rows R       the screen's rows (24)\n"
    "  --attrs        print each cell's attributes too\n"
    "  --png OUT.png  draw the screen into this picture\n"
    "  --font NAME    the fixed-pitch font to draw with\n"
    "  --points N     its size in points\n"
    "  --port N       the server's port\n"
    "  --password PW  the password of --ssh\n";

// The remote links a window can work, by option.
struct Link {
    // The option that selects this link; its value is USER@HOST.
    const char *option;
    // The port used when --port is not given.
    int defaultPort;
    // Handed to RunTerminalWindow to open the connection.
    quill::LinkOpener open;
    bool password;  // whether the link logs in with a password of the user's
};
// RunTerm tries these in order, and the first option found decides the mode. A second link option
// is left in args, so RunWindow refuses it as a usage error.
const Link kLinks[] = {
    {"--ssh", qs::ssh::kSshPortDefault, &quill::OpenSshLink, true},
    {"--rlogin", qs::kRshPortLogin, &quill::OpenRloginLink, false},
};

// Takes --port, and --password for a link that uses one, from what RunTerm left. It splits the
// target at its last '@' and runs the window. Returns -1 for a usage error, otherwise the window's
// status. Example: "a@b@host" gives user "a@b" and host "host", while "@host" and "user@" are
// refused.
int RunWindow(const Link &link, const std::string &target, quill::Args &args, const quill::WindowOptions &options)
{
    std::string portText = std::to_string(link.defaultPort), password;
    quill::TakeOption(args, "--port", &portText);
    // --password is only taken for a link that uses it. For --rlogin it stays in args and so makes
    // a usage error.
    const bool passwordGiven = link.password && quill::TakeOption(args, "--password", &password);
    int port = 0;
    const std::size_t at = target.rfind('@');
    // Every option must be consumed by now. Anything left over, an empty user or host, or a port
    // outside 1 to 65535 returns -1.
    if (!args.empty() || at == std::string::npos || at == 0 || at + 1 == target.size() ||
        !quill::ParseNumber(portText, 1, 65535, &port))
        return -1;
    const std::string user = target.substr(0, at), host = target.substr(at + 1);
    // The order is --password, then QUILL_SSH_PASSWORD, then a prompt. The variable is used even
    // when it is set but empty, since only a null pointer falls through to the prompt.
    if (link.password && !passwordGiven) {
        if (const char *fromEnvironment = std::getenv("QUILL_SSH_PASSWORD"))
            password = fromEnvironment;
        else
            // One character more than a password may have, so a longer one is refused, not cut.
            quill::PromptPassword(target + "'s password: ", qs::ssh::kMaxPasswordText + 1, password);
    }
    // The link's open function is passed on, and columns, rows, font and points come from options
    // as RunTerm parsed them.
    return quill::RunTerminalWindow(link.open, user, host, port, password, options);
}

// Draws the screen off-screen, caret included, into a PNG file.
int SavePicture(qs::term::TerminalScreen *screen, const std::string &png, const std::string &fontName, int points)
{
    // Without --font, the request keeps the face it was constructed with.
    qs::display::FontRequest font;
    if (!fontName.empty())
        font.face = fontName;
    font.points = points;
    std::string error;
    // The view draws the given screen into an off-screen window in the requested font. On failure
    // it leaves its reason in error, which is printed below.
    auto view = qs::term::TerminalView::Create(screen, font, 0, 0, nullptr, qs::display::DisplayWindow::Kind::OffScreen,
                                               &error);
    if (!view) {
        std::fprintf(stderr, "quill term: %s\n", error.c_str());
        return 1;
    }
    // Focused before the full refresh, so the picture shows the control as it looks with focus,
    // caret included.
    view->Window().SetFocus(true);
    view->Refresh(true);
    if (!view->Window().SavePng(png))
        return Fail(png, qs::MakeErrorCode(qs::qsErrorFileWriteFailed));
    // Reports the picture's size as columns x rows cells, the pixel size of one cell, and the font
    // family the view actually chose.
    std::printf("%s: %dx%d cells of %dx%d pixels (%s)\n", png.c_str(), screen->Columns(), screen->Rows(),
                view->CellWidth(), view->CellHeight(), view->Font().Family().c_str());
    return 0;
}

// Handles both forms. A link option selects window mode and returns at once; otherwise only
// --render is accepted. Options are removed from a copy of the arguments as they are taken, so
// anything left at the end is an unknown word and a usage error.
int RunTerm(const quill::Args &argsIn)
{
    quill::Args args = argsIn;
    std::string file, emulationName = "ansi", cols = "80", rows = "24";
    for (const Link &link : kLinks) {
        std::string target;
        if (!quill::TakeOption(args, link.option, &target))
            continue;
        quill::WindowOptions options;
        // A window draws at 10 points unless --points says otherwise. A --render picture defaults
        // to 9.
        std::string pointsText = "10";
        quill::TakeOption(args, "--cols", &cols);
        quill::TakeOption(args, "--rows", &rows);
        quill::TakeOption(args, "--font", &options.font);
        quill::TakeOption(args, "--points", &pointsText);
        int status = -1;
        // Zero columns or rows pass as numbers here. Points must be from 1 to the display's
        // maximum.
        if (quill::ParseNumber(cols, 0, kMaxSize, &options.columns) &&
            quill::ParseNumber(rows, 0, kMaxSize, &options.rows) &&
            quill::ParseNumber(pointsText, 1, static_cast<int>(qs::display::kMaxPoints), &options.points))
            status = RunWindow(link, target, args, options);
        // A bad number and RunWindow's -1 both print the usage. Any other status is the window's
        // own.
        return status >= 0 ? status : quill::Usage({"term", kUsage, RunTerm});
    }
    // When no value is taken with --render, the bare flag still selects render mode and leaves
    // file empty. An empty file reads standard input, just as "-" does.
    const bool render = quill::TakeOption(args, "--render", &file) || quill::TakeFlag(args, "--render");
    quill::TakeOption(args, "--emulation", &emulationName);
    quill::TakeOption(args, "--cols", &cols);
    quill::TakeOption(args, "--rows", &rows);
    const bool attrs = quill::TakeFlag(args, "--attrs");
    std::string png, fontName, pointsText = "9";
    const bool picture = quill::TakeOption(args, "--png", &png);
    quill::TakeOption(args, "--font", &fontName);
    quill::TakeOption(args, "--points", &pointsText);
    int emulation = 0, columns = 0, lines = 0, points = 0;
    // --render is required, and --png needs a file name and cannot be combined with --attrs.
    if (!render || !args.empty() || !ParseEmulation(emulationName, &emulation) ||
        !quill::ParseNumber(cols, 0, kMaxSize, &columns) || !quill::ParseNumber(rows, 0, kMaxSize, &lines) ||
        !quill::ParseNumber(pointsText, 1, static_cast<int>(qs::display::kMaxPoints), &points) ||
        (picture && (png.empty() || attrs)))
        return quill::Usage({"term", kUsage, RunTerm});

    // Returns -1 on failure with the reason in the last error, for example a size the screen
    // refuses. The message repeats the sizes as they were typed.
    const int handle = qs::term::NvtCreateScreen(emulation, columns, lines);
    if (handle == -1)
        return Fail("--cols " + cols + " --rows " + rows, qs::GetErrorCode());
    // The screen belongs to the handle. Every return from here on frees the handle first, so
    // screen must not be used after NvtFreeScreen.
    qs::term::TerminalScreen *screen = qs::term::NvtGetScreen(handle);
    // As the Terminal control sets a new screen up.
    screen->SetModes(qs::term::kModeAutoWrap | qs::term::kModeCursorVisible | qs::term::kModeBell, true);

    // "-" and an empty name both read standard input, which is never closed below.
    std::FILE *in = stdin;
    if (!file.empty() && file != "-") {
        in = std::fopen(file.c_str(), "rb");
        if (in == nullptr) {
            qs::term::NvtFreeScreen(handle);
            return Fail(file, qs::MakeErrorCode(qs::qsErrorFileNotFound));
        }
    }
    // Static, so the 64 KiB buffer does not sit on the stack.
    static unsigned char chunk[kReadChunk];
    std::size_t n;
    // fread returns 0 both at end of file and on a read error. ferror below tells the two apart.
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        qs::term::NvtWrite(handle, chunk, n);
    // Checked before fclose, because the stream and its error flag are gone after closing.
    const bool readFailed = std::ferror(in);
    if (in != stdin)
        std::fclose(in);
    if (readFailed) {
        qs::term::NvtFreeScreen(handle);
        // Names "standard input" only for an empty file name. An explicit "-" is reported as "-".
        return Fail(file.empty() ? "standard input" : file, qs::MakeErrorCode(qs::qsErrorFileReadFailed));
    }
    if (picture) {
        // SavePicture needs the live screen, so the handle is freed only after it returns,
        // whatever its status.
        const int status = SavePicture(screen, png, fontName, points);
        qs::term::NvtFreeScreen(handle);
        return status;
    }
    // The dump is made before the handle is freed, since the screen is released with it.
    const std::string out = qs::term::DumpScreen(*screen, attrs);
    qs::term::NvtFreeScreen(handle);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace

QUILL_COMMAND(term, kUsage, RunTerm, kHelp);
