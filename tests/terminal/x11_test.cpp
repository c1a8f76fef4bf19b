// The terminal in a real X11 window on the test display (QS_PEER_DISPLAY, started by
// tests/peers/start-xvfb.sh): keys typed with xdotool arrive as the key map's strings, a selection
// made with the mouse is served as the CLIPBOARD and PRIMARY selections (read back with xclip), and
// the window's pixels, read back from the X server, are the picture the off-screen drawing made of the
// same stream (pictures/, made by make-pictures.sh).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/window.h"
#include "terminal/display/terminal_view.h"
#include "tests/terminal/escaped_text.h"
#include "tests/terminal/selection_probe.h"
#include "tests/terminal/window_pixels.h"

extern char **environ;

namespace qs::term {
namespace {

constexpr int kToolSeconds = 10;  // the most one xdotool or xclip run may take

class Collected : public TerminalEvents {
  public:
    void KeyMapped(int, int, const std::string &text) override { keys += text; }
    void KeyPress(int character) override { keys.push_back(static_cast<char>(character)); }
    void Pasted(ErrorCode error, const std::string &text) override
    {
        ++pastes;
        pasteError = error;
        pasted = text;
    }
    std::string keys;
    int pastes = 0;
    ErrorCode pasteError = 0;
    std::string pasted;
};

// Pumps this thread's messages (the window's X11 events among them) for `ms`.
void Pump(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QsWaitForMessages(nullptr, 0, 10);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
}

// Starts a tool with its standard input, output and error on the given descriptors (-1: as the
// test's); its pid, or -1.
pid_t Spawn(std::vector<std::string> argv, int in, int out, int err = -1)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int fds[] = {in, out, err};
    for (int target = 0; target < 3; ++target)
        if (fds[target] >= 0)
            posix_spawn_file_actions_adddup2(&actions, fds[target], target);
    std::vector<char *> args;
    for (std::string &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Runs a tool while pumping messages, so the window answers it; its standard output, or "(failed)".
std::string RunPumping(std::vector<std::string> argv)
{
    char outName[] = "/tmp/qs-x11-test-XXXXXX";
    const int out = mkstemp(outName);
    const pid_t pid = Spawn(std::move(argv), -1, out);
    int status = -1;
    bool done = pid < 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kToolSeconds);
    while (!done && std::chrono::steady_clock::now() < end) {
        Pump(20);
        done = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!done) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ::close(out);
    std::ifstream in(outName);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(outName);
    return pid >= 0 && done && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text.str() : "(failed)";
}

// Another X11 client holding a selection: xclip serving a text until it is stopped, or a window of the
// test's own that owns the selection and never answers.
class SelectionHolder {
  public:
    enum Kind { kNone, kXclip, kSilent };
    SelectionHolder(Kind kind, const std::string &selection, const std::string &text) : probe_(selection)
    {
        if (kind == kSilent) {
            probe_.HoldSilently();
        } else if (kind == kXclip) {
            char name[] = "/tmp/qs-x11-paste-XXXXXX";
            const int in = mkstemp(name);
            ::unlink(name);
            for (std::size_t at = 0; at < text.size();) {
                const ssize_t n = ::write(in, text.data() + at, text.size() - at);
                at += n > 0 ? static_cast<std::size_t>(n) : text.size();
            }
            ::lseek(in, 0, SEEK_SET);
            const int quiet = ::open("/dev/null", O_WRONLY);
            pid_ = Spawn({"xclip", "-quiet", "-i", "-selection", selection}, in, quiet, quiet);
            ::close(in);
            ::close(quiet);
        }
    }
    // Stops xclip and waits until the server has seen the owner go, so the next case starts clean.
    ~SelectionHolder()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            Owned(false);
        }
    }
    // Whether the selection has an owner (or none) within a few seconds, pumping meanwhile.
    bool Owned(bool owned)
    {
        for (int waited = 0; waited < 5000; waited += 20) {
            if (probe_.Owned() == owned)
                return true;
            Pump(20);
        }
        return false;
    }

  private:
    testing::SelectionProbe probe_;
    pid_t pid_ = -1;
};

class TerminalWindow : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const char *display = std::getenv("QS_PEER_DISPLAY");
        if (display == nullptr || std::system("command -v xdotool >/dev/null && command -v xclip >/dev/null") != 0)
            GTEST_SKIP() << "no test display (QS_PEER_DISPLAY) or no xdotool and xclip";
        ::setenv("DISPLAY", display, 1);
        const std::string socket = std::string("/tmp/.X11-unix/X") + (display + 1);
        if (::access(socket.c_str(), F_OK) != 0)
            GTEST_SKIP() << "the test display " << display << " is not running";
    }
    void Open(int emulation, int columns = 40, int rows = 10)
    {
        screen_ = TerminalScreen::Create(emulation, columns, rows);
        screen_->SetModes(kModeAutoWrap | kModeCursorVisible, true);
        std::string error;
        view_ = TerminalView::Create(screen_.get(), display::FontRequest{}, 0, 0, &events_,
                                     display::DisplayWindow::Kind::Automatic, &error);
        ASSERT_NE(view_, nullptr) << error;
        ASSERT_TRUE(view_->Window().OnScreen());
        window_ = std::to_string(view_->Window().XWindowId());
        // Mapped before any pointer or key is aimed at it.
        ASSERT_NE(RunPumping({"xdotool", "windowmap", "--sync", window_}), "(failed)");
        ASSERT_NE(RunPumping({"xdotool", "windowraise", window_}), "(failed)");
        Pump(100);
    }
    std::string Type(const std::vector<std::string> &keys)
    {
        events_.keys.clear();
        std::vector<std::string> argv = {"xdotool", "windowfocus", "--sync", window_, "key", "--delay", "5"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        EXPECT_NE(RunPumping(argv), "(failed)");
        Pump(100);
        return events_.keys;
    }

    std::unique_ptr<TerminalScreen> screen_;
    Collected events_;
    std::unique_ptr<TerminalView> view_;
    std::string window_;
};

TEST_F(TerminalWindow, TypedKeysSendTheKeyMapStrings)
{
    const std::vector<std::string> keys = {"Up",       "Left",     "Home", "Delete", "F1",       "F6",
                                           "shift+F5", "KP_Enter", "a",    "Return", "BackSpace"};
    struct Case {
        int emulation;
        const char *setup;
        const char *expected;
    } cases[] = {
        {nvtANSI, "", "\x1b[A\x1b[D\x1b[H\x7f\x1b[M\x1b[R\x1b[c\ra\r\b"},
        {nvtVT100, "", "\x1b[A\x1b[D\x1bOP\ra\r\b"},
        {nvtVT100, "\x1b[?1h\x1b=", "\x1bOA\x1bOD\x1bOP\x1bOMa\r\b"},
        {nvtVT220, "", "\x1b[A\x1b[D\x1b[2~\x1b[4~\x1bOP\x1b[17~\ra\r\b"},
        {nvtVT220, "\x1b[?1h", "\x1bOA\x1bOD\x1b[2~\x1b[4~\x1bOP\x1b[17~\ra\r\b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "emulation " << c.emulation << " " << ::testing::PrintToString(c.setup));
        Open(c.emulation);
        screen_->Write(c.setup);
        EXPECT_EQ(Type(keys), c.expected);
        view_.reset();
    }
}

TEST_F(TerminalWindow, MouseSelectionReachesTheClipboard)
{
    Open(nvtANSI);
    screen_->Write("hello world\r\nsecond line");
    view_->SetAutoSelect(true);
    const int cw = view_->CellWidth(), ch = view_->CellHeight();
    auto at = [&](int column, int row) {
        return std::vector<std::string>{"mousemove", "--window", window_, std::to_string(column * cw + cw / 2),
                                        std::to_string(row * ch + ch / 2)};
    };
    std::vector<std::string> argv = {"xdotool"};
    for (auto part : {at(0, 0), {"mousedown", "1"}, at(2, 1), at(4, 1), {"mouseup", "1"}})
        argv.insert(argv.end(), part.begin(), part.end());
    ASSERT_NE(RunPumping(argv), "(failed)");
    // The last events may still be on their way from the server.
    for (int waited = 0; screen_->SelectionText().empty() && waited < 3000; waited += 50)
        Pump(50);
    Pump(100);
    EXPECT_EQ(screen_->SelectionText(), "hello\r\nsecon\r\n");
    EXPECT_EQ(RunPumping({"xclip", "-o", "-selection", "clipboard"}), "hello\r\nsecon\r\n");
    EXPECT_EQ(RunPumping({"xclip", "-o", "-selection", "primary"}), "hello\r\nsecon\r\n");
}

TEST_F(TerminalWindow, PastesTheSelectionAnotherClientHolds)
{
    using Holder = SelectionHolder;
    std::string pieces;
    // More than one request carries: xclip sends it in pieces.
    for (unsigned i = 0; pieces.size() < (3u << 20); ++i)
        pieces.push_back(static_cast<char>('a' + i % 26));
    const std::string tooLarge(display::kMaxPasteBytes + 1, 'z');
    const std::vector<std::string> middleClick = {"mousemove", "--window", "", "5", "5", "click", "2"};
    const std::vector<std::string> shiftInsert = {"key", "shift+Insert"}, ctrlShiftV = {"key", "ctrl+shift+v"};
    const struct Case {
        const char *name;
        Holder::Kind holder;
        const char *selection;
        std::string text;
        std::vector<std::string> gesture;  // an empty word stands for the window
        std::string expected;
        ErrorCode error;
    } cases[] = {
        {"middle button", Holder::kXclip, "primary", "echo one\nline two\r\n", middleClick, "echo one\rline two\r", 0},
        {"Shift+Insert", Holder::kXclip, "primary", "ls -l", shiftInsert, "ls -l", 0},
        {"Ctrl+Shift+V", Holder::kXclip, "clipboard", "a\nb", ctrlShiftV, "a\rb", 0},
        {"in pieces", Holder::kXclip, "clipboard", pieces, ctrlShiftV, pieces, 0},
        {"too large", Holder::kXclip, "clipboard", tooLarge, ctrlShiftV, "", MakeErrorCode(qsErrorBufferTooSmall)},
        {"owner silent", Holder::kSilent, "primary", "", shiftInsert, "", MakeErrorCode(qsErrorOperationTimeout)},
        {"no owner", Holder::kNone, "clipboard", "", ctrlShiftV, "", MakeErrorCode(qsErrorClipboardEmpty)},
    };
    Open(nvtANSI);
    view_->SetPasteGestures(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Holder holder(c.holder, c.selection, c.text);
        ASSERT_TRUE(holder.Owned(c.holder != Holder::kNone));
        std::vector<std::string> argv = {"xdotool", "windowfocus", "--sync", window_};
        for (const std::string &word : c.gesture)
            argv.push_back(word.empty() ? window_ : word);
        events_ = Collected{};
        ASSERT_NE(RunPumping(argv), "(failed)");
        for (int waited = 0; events_.pastes == 0 && waited < 10000; waited += 50)
            Pump(50);
        Pump(50);
        EXPECT_EQ(events_.pastes, 1);
        EXPECT_EQ(ErrorNumber(events_.pasteError), ErrorNumber(c.error));
        EXPECT_TRUE(events_.pasted == c.expected) << events_.pasted.size() << " bytes pasted";
        EXPECT_EQ(events_.keys, "") << "a paste gesture typed too";
    }
}

// The off-screen picture of a stream as this process draws it (in the font it picks), saved as a PNG
// file; empty when it cannot be made.
std::string OffScreenPicture(int emulation, int columns, int rows, const std::string &stream)
{
    auto screen = TerminalScreen::Create(emulation, columns, rows);
    screen->SetModes(kModeAutoWrap | kModeCursorVisible, true);
    auto view = TerminalView::Create(screen.get(), display::FontRequest{}, 0, 0, nullptr,
                                     display::DisplayWindow::Kind::OffScreen, nullptr);
    if (!view)
        return "";
    screen->Write(stream);
    view->Window().SetFocus(true);
    view->Refresh(true);
    char name[] = "/tmp/qs-x11-picture-XXXXXX";
    const int fd = mkstemp(name);
    ::close(fd);
    if (fd >= 0 && view->Window().SavePng(name))
        return name;
    ::unlink(name);
    return "";
}

TEST_F(TerminalWindow, WholeScreenIsTheOffScreenPicture)
{
    // The window shows the very image the drawing made, so only a little slack: a few levels per
    // channel and a handful of pixels, fewer than a caret drawn unfocused changes.
    constexpr int kSlack = 8;
    constexpr long kMaxDiffering = 8;
    // The font make-pictures.sh draws the stored pictures with (font-set.sh's dejavu-fonts set); in
    // another font only the picture drawn here says what the window must show.
    const std::string kPicturesFont = "DejaVu Sans Mono";
    std::ifstream cases(std::string(QS_TERMINAL_TEST_DIR) + "/pictures/cases.txt");
    std::string line;
    int compared = 0;
    while (std::getline(cases, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, emulationName;
        int columns = 0, rows = 0;
        fields >> name >> columns >> rows >> emulationName;
        SCOPED_TRACE(name);
        const int emulation = emulationName == "vt100" ? nvtVT100 : emulationName == "vt220" ? nvtVT220 : nvtANSI;
        Open(emulation, columns, rows);
        std::string stream;
        std::size_t where = 0;
        ASSERT_TRUE(
            testing::LoadEscapedFile(std::string(QS_TERMINAL_TEST_DIR) + "/corpus/" + name + ".vt", &stream, &where));
        screen_->Write(stream);
        // Away from the corner where the other window tests open theirs, so nothing covers it when
        // they run beside this one.
        ASSERT_NE(RunPumping({"xdotool", "windowmove", "--sync", window_, "600", "400"}), "(failed)");
        // As drawn off-screen: focused, so the caret shows.
        view_->Window().SetFocus(true);
        view_->Refresh(true);
        Pump(100);
        const std::string drawnHere = OffScreenPicture(emulation, columns, rows, stream);
        ASSERT_NE(drawnHere, "");
        std::vector<std::string> pictures = {drawnHere};
        // The run with DejaVu alone (the default set) must compare them, or none would.
        const char *set = std::getenv("QS_TEST_VARIANT");
        if (set == nullptr || std::string(set) == "dejavu-fonts")
            EXPECT_EQ(view_->Font().Family(), kPicturesFont);
        if (view_->Font().Family() == kPicturesFont)
            pictures.push_back(std::string(QS_TERMINAL_TEST_DIR) + "/pictures/" + name + ".png");
        for (const std::string &picture : pictures) {
            SCOPED_TRACE(picture);
            const long differing = testing::DifferingPixels(view_->Window().XWindowId(), picture, kSlack);
            EXPECT_GE(differing, 0) << "the window and the picture differ in size, or one cannot be read";
            EXPECT_LE(differing, kMaxDiffering) << "pixels differ";
        }
        ::unlink(drawnHere.c_str());
        view_.reset();
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace qs::term
