// The terminal drawn off-screen and driven by window messages: pixels at known cells, the caret, the
// view's scroll ranges, keys turned into key-map strings and mouse drags into selections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/clipboard/clipboard_text.h"
#include "platform/base/clipboard.h"
#include "platform/display/messages.h"
#include "terminal/display/terminal_view.h"
#include "terminal/lib/colours.h"
#include "tests/terminal/event_log.h"

namespace qs::term {
namespace {

using display::DisplayWindow;

class EventLog : public TerminalEvents, public testing::EventLog {
  public:
    void KeyMapped(int index, int shift, const std::string &text) override
    {
        Add("mapped " + std::to_string(index) + " " + std::to_string(shift) + " " + Printable(text));
    }
    void KeyDown(int key, int shift) override { Add("down " + std::to_string(key)); }
    void KeyUp(int key, int shift) override { Add("up " + std::to_string(key)); }
    void KeyPress(int character) override { Add("press " + std::to_string(character)); }
    void MouseDown(int button, int, int, int) override { Add("mousedown " + std::to_string(button)); }
    void MouseUp(int button, int, int, int) override { Add("mouseup " + std::to_string(button)); }
    void Click() override { Add("click"); }
    void DblClick() override { Add("dblclick"); }
    void Resize() override { Add("resize"); }
    void Answer(const std::string &reply) override { Add("answer " + Printable(reply)); }
    void Pasted(ErrorCode error, const std::string &text) override
    {
        Add("pasted " + std::to_string(ErrorNumber(error)) + " " + Printable(text));
    }
    static std::string Printable(const std::string &text)
    {
        std::string out;
        for (char c : text)
            out += c == '\x1b' ? std::string("ESC") : c == '\r' ? std::string("CR") : c == '\n' ? std::string("LF") : std::string(1, c);
        return out;
    }
};

class TerminalDisplay : public ::testing::Test {
  protected:
    void Open(int emulation = nvtANSI, int columns = 20, int rows = 5, int clientWidth = 0)
    {
        // Off-screen whatever the environment says: these pixels are read from the image.
        screen_ = TerminalScreen::Create(emulation, columns, rows);
        ASSERT_NE(screen_, nullptr);
        screen_->SetModes(kModeAutoWrap | kModeCursorVisible | kModeBell, true);
        std::string error;
        view_ = TerminalView::Create(screen_.get(), display::FontRequest{}, clientWidth, clientWidth ? 100 : 0,
                                     &events_, DisplayWindow::Kind::OffScreen, &error);
        ASSERT_NE(view_, nullptr) << error;
    }
    void Draw(const std::string &bytes)
    {
        screen_->Write(bytes);
        view_->Refresh(true);
    }
    DWORD Pixel(int x, int y) { return view_->Window().Pixel(x, y); }
    // The cell's pixel at (dx, dy) inside it.
    DWORD CellPixel(int column, int row, int dx, int dy)
    {
        return Pixel(column * view_->CellWidth() + dx, row * view_->CellHeight() + dy);
    }
    // Whether some pixel of the cell is within `tolerance` of the colour in every channel.
    bool CellHas(int column, int row, Colour colour, int tolerance = 48)
    {
        for (int y = 0; y < view_->CellHeight(); ++y)
            for (int x = 0; x < view_->CellWidth(); ++x) {
                const DWORD p = CellPixel(column, row, x, y);
                if (std::abs(int(Red(p)) - int(Red(colour))) <= tolerance &&
                    std::abs(int(Green(p)) - int(Green(colour))) <= tolerance &&
                    std::abs(int(Blue(p)) - int(Blue(colour))) <= tolerance)
                    return true;
            }
        return false;
    }
    // The cell's pixels. A glyph's pixels hang on the font, so a test compares them with the same
    // glyph drawn by a second view made like this one (same grid and font) from `bytes`.
    std::vector<DWORD> Cell(int column, int row) { return CellOf(*view_, column, row); }
    std::vector<DWORD> CellDrawnFrom(const std::string &bytes, Colour text, Colour background, int column, int row)
    {
        auto screen = TerminalScreen::Create(screen_->EmulationType(), screen_->Columns(), screen_->Rows());
        screen->SetForegroundColour(text);
        screen->SetBackgroundColour(background);
        auto view = TerminalView::Create(screen.get(), display::FontRequest{}, 0, 0, nullptr,
                                         DisplayWindow::Kind::OffScreen, nullptr);
        if (!view)
            return {};
        screen->Write(bytes);
        view->Refresh(true);
        return CellOf(*view, column, row);
    }
    static std::vector<DWORD> CellOf(TerminalView &view, int column, int row)
    {
        std::vector<DWORD> pixels;
        for (int y = 0; y < view.CellHeight(); ++y)
            for (int x = 0; x < view.CellWidth(); ++x)
                pixels.push_back(view.Window().Pixel(column * view.CellWidth() + x, row * view.CellHeight() + y));
        return pixels;
    }
    LRESULT Send(UINT message, WPARAM w, LPARAM l) { return SendMessage(view_->Window().Handle(), message, w, l); }
    LPARAM CellPoint(int column, int row)
    {
        return MAKELONG(static_cast<WORD>(column * view_->CellWidth() + 1), static_cast<WORD>(row * view_->CellHeight() + 1));
    }

    std::unique_ptr<TerminalScreen> screen_;
    EventLog events_;
    std::unique_ptr<TerminalView> view_;
};

constexpr Colour kGrey = Rgb(224, 224, 224), kBlack = Rgb(0, 0, 0), kWhite = Rgb(255, 255, 255);

TEST_F(TerminalDisplay, DrawsCellsInTheirColours)
{
    Open();
    const int last = -1;  // the cell's last pixel row
    struct Case {
        const char *bytes;
        int dx, dy;        // a pixel of cell (0, 0); -1 in dy: the bottom row
        Colour at;         // that pixel's colour
        Colour ink;        // a colour some pixel of the cell must have (the glyph or the line)
    } cases[] = {
        // Bold red text takes the bold colour of red on the normal background.
        {"\x1b[1;31mX", 0, 0, kGrey, BoldColorOf(kDefaultColourMap[1])},
        {"\x1b[31mX", 0, 0, kGrey, kDefaultColourMap[1]},
        // Reverse video swaps the normal pair; with colours of its own it swaps those.
        {"\x1b[7mX", 0, 0, kBlack, kGrey},
        {"\x1b[44;37;7mX", 0, 0, kDefaultColourMap[7], kDefaultColourMap[4]},
        {"\x1b[42mX", 0, 0, kDefaultColourMap[2], kBlack},
        // Underline: the bottom pixel row in the text colour.
        {"\x1b[4m_", 0, last, kBlack, kBlack},
        {"\x1b[4;32m ", 2, last, kDefaultColourMap[2], kDefaultColourMap[2]},
        // DEC line drawing reaches the cell's edges: horizontal line through the middle.
        {"\x1b(0q", 0, -2, kBlack, kBlack},
        // Hidden text is drawn as spaces.
        {"\x1b[8mX", 0, 0, kGrey, kGrey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        Draw(std::string("\x1b[H\x1b[m\x1b(B\x1b[2J") + c.bytes + "\x1b[5;20H");
        const int dy = c.dy == last ? view_->CellHeight() - 1 : c.dy == -2 ? view_->CellHeight() / 2 : c.dy;
        EXPECT_EQ(CellPixel(0, 0, c.dx, dy), c.at);
        EXPECT_TRUE(CellHas(0, 0, c.ink));
    }
    // Hidden: nothing but the background in the whole cell.
    EXPECT_FALSE(CellHas(0, 0, kBlack, 100));
    // The DEC graphics corner "l" has arms to the right and down only.
    Draw("\x1b[m\x1b[H\x1b[2J\x1b(0l\x1b(B");
    const int cw = view_->CellWidth(), ch = view_->CellHeight();
    EXPECT_EQ(CellPixel(0, 0, cw - 1, ch / 2), kBlack);
    EXPECT_EQ(CellPixel(0, 0, 0, ch / 2), kGrey);
    EXPECT_EQ(CellPixel(0, 0, cw / 2, ch - 1), kBlack);
    EXPECT_EQ(CellPixel(0, 0, cw / 2, 0), kGrey);
}

TEST_F(TerminalDisplay, SelectionSwapsTheCellsColours)
{
    Open();
    screen_->SetForegroundColour(kWhite);
    screen_->SetBackgroundColour(kBlack);
    Draw("ab");
    EXPECT_EQ(CellPixel(0, 0, 0, 0), kBlack);
    const CellRect two{0, 0, 1, 0};
    screen_->Select(&two, nvtSelectDefault);
    screen_->Flush();
    view_->Refresh(true);
    EXPECT_EQ(CellPixel(0, 0, 0, 0), kWhite);
    EXPECT_EQ(CellPixel(1, 0, 0, 0), kWhite);
    // The glyphs as reverse video draws them: black on white.
    EXPECT_EQ(Cell(0, 0), CellDrawnFrom("\x1b[7mab", kWhite, kBlack, 0, 0));
    EXPECT_EQ(Cell(1, 0), CellDrawnFrom("\x1b[7mab", kWhite, kBlack, 1, 0));
    EXPECT_EQ(CellPixel(2, 0, 0, 0), kBlack);
}

TEST_F(TerminalDisplay, CaretFollowsTheCursorWhileFocused)
{
    Open();
    Draw("\x1b[2;4H");
    const int cw = view_->CellWidth(), ch = view_->CellHeight();
    const DWORD inverted = 0x00FFFFFF & ~kGrey;
    // No focus, no caret.
    EXPECT_EQ(CellPixel(3, 1, 0, ch - 1), kGrey);
    view_->Window().SetFocus(true);
    // Underline style: the cell's two bottom rows.
    EXPECT_EQ(CellPixel(3, 1, 0, ch - 1), inverted);
    EXPECT_EQ(CellPixel(3, 1, cw - 1, ch - 2), inverted);
    EXPECT_EQ(CellPixel(3, 1, 0, ch - 3), kGrey);
    // Block style, and the caret moves with the cursor.
    screen_->SetModes(kModeBlockCursor, true);
    screen_->Write("\x1b[3;6H");
    EXPECT_EQ(CellPixel(5, 2, 0, 0), inverted);
    EXPECT_EQ(CellPixel(3, 1, 0, ch - 1), kGrey);
    // Hidden by the host.
    screen_->Write("\x1b[?25l");
    EXPECT_EQ(CellPixel(5, 2, 0, 0), kGrey);
    view_->Window().SetFocus(false);
    screen_->Write("\x1b[?25h");
    EXPECT_EQ(CellPixel(5, 2, 0, 0), kGrey);
}

TEST_F(TerminalDisplay, ScrollBarsMoveTheViewOverTheGrid)
{
    Open(nvtANSI, 80, 24, 1);
    const int cw = view_->CellWidth(), ch = view_->CellHeight();
    ASSERT_TRUE(view_->Window().Resize(40 * cw, 10 * ch));
    EXPECT_EQ(view_->Window().GetScrollBar(SB_HORZ).high, 40);
    EXPECT_EQ(view_->Window().GetScrollBar(SB_VERT).high, 14);
    EXPECT_EQ(events_.Take(), "resize");
    Draw("\x1b[12;42HQ");
    Send(WM_HSCROLL, SB_THUMBTRACK | (41 << 16), 0);
    Send(WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(view_->View().firstColumn, 40);  // clamped into the range
    EXPECT_EQ(view_->View().firstRow, 10);
    // Q at column 41, row 11, where a view at the grid's start shows the Q at column 1, row 1.
    EXPECT_EQ(Cell(1, 1), CellDrawnFrom("\x1b[2;2HQ", kBlack, kGrey, 1, 1));
    Send(WM_VSCROLL, SB_BOTTOM, 0);
    Send(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(view_->View().firstRow, 14);
    Send(WM_VSCROLL, SB_ENDSCROLL, 0);
    EXPECT_EQ(view_->View().firstRow, 14);
    // The drawn bars: a press below the thumb pages down, dragging the thumb tracks, outside is no bar's.
    display::DisplayWindow &w = view_->Window();
    Send(WM_VSCROLL, SB_TOP, 0);
    Send(WM_HSCROLL, SB_TOP, 0);
    const int right = w.ClientWidth() - 2, bottom = w.ClientHeight() - 2;
    EXPECT_NE(Pixel(right, bottom / 2 + 20), kGrey);  // the strip is drawn over the client area
    EXPECT_FALSE(w.ScrollBarPress(right - display::kScrollBarSize, 5));
    ASSERT_TRUE(w.ScrollBarPress(right, bottom - display::kScrollBarSize - 1));
    EXPECT_EQ(view_->View().firstRow, 10);
    ASSERT_TRUE(w.ScrollBarPress(5, bottom));  // the horizontal thumb sits at the left end
    EXPECT_TRUE(w.ScrollBarDrag(w.ClientWidth(), bottom));
    EXPECT_EQ(view_->View().firstColumn, 40);
    EXPECT_TRUE(w.ScrollBarRelease());
    EXPECT_FALSE(w.ScrollBarRelease());
    EXPECT_FALSE(w.ScrollBarDrag(0, 0));
    // Turning a bar off puts its view back at the start.
    screen_->SetModes(kModeVerticalBar, false);
    screen_->Flush();
    EXPECT_EQ(view_->View().firstRow, 0);
}

TEST_F(TerminalDisplay, KeysBecomeKeyMapStringsOnce)
{
    Open(nvtVT100);
    display::SetModifierState(false, false, false);
    // A mapped key raises KeyMapped (per repeat) and KeyDown; the character it types is not sent too.
    Send(WM_KEYDOWN, VK_UP, 2 | kKeyExtendedFlag);
    Send(WM_KEYUP, VK_UP, 1 | kKeyExtendedFlag);
    EXPECT_EQ(events_.Take(), "mapped 26 0 ESC[A; mapped 26 0 ESC[A; down 38; up 38");
    screen_->Write("\x1b=");
    Send(WM_KEYDOWN, VK_NUMPAD0 + 7, 1);
    Send(WM_CHAR, '7', 1);
    EXPECT_EQ(events_.Take(), "mapped 48 0 ESCOw; down 103");
    screen_->Write("\x1b>");
    Send(WM_KEYDOWN, VK_NUMPAD0 + 7, 1);
    Send(WM_CHAR, '7', 1);
    EXPECT_EQ(events_.Take(), "down 103; press 55");
    // Ctrl picks the application cursor strings; the shift state says so.
    display::SetModifierState(false, true, false);
    Send(WM_KEYDOWN, VK_LEFT, 1 | kKeyExtendedFlag);
    EXPECT_EQ(events_.Take(), "mapped 38 2 ESCOD; down 37");
    display::SetModifierState(false, false, true);
    Send(WM_SYSKEYDOWN, VK_F1, 1);
    EXPECT_EQ(events_.Take(), "mapped 0 4 ESCOP");
    display::SetModifierState(false, false, false);
}

TEST_F(TerminalDisplay, MouseDragSelectsAndCopies)
{
    Open();
    Draw("hello world\r\nsecond line");
    view_->SetAutoSelect(true);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(0, 0));
    Send(WM_MOUSEMOVE, MK_LBUTTON, CellPoint(2, 1));
    EXPECT_TRUE(screen_->HasSelection());
    EXPECT_EQ(screen_->SelectionText(), "");  // no text while dragging
    Send(WM_MOUSEMOVE, MK_LBUTTON, CellPoint(4, 1));
    Send(WM_LBUTTONUP, 0, CellPoint(4, 1));
    EXPECT_EQ(events_.Take(), "mousedown 1; mouseup 1; click");
    EXPECT_EQ(screen_->SelectionText(), "hello\r\nsecon\r\n");
    EXPECT_EQ(view_->MouseColumn(), 4);
    EXPECT_EQ(view_->MouseRow(), 1);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL block = GetClipboardData(CF_TEXT);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(static_cast<const char *>(GlobalLock(block)), "hello\r\nsecon\r\n");
    GlobalUnlock(block);
    CloseClipboard();
    // A click without a drag clears the selection; positions beyond the grid are clamped.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(30000, 30000));
    Send(WM_LBUTTONUP, 0, MAKELONG(30000, 30000));
    EXPECT_FALSE(screen_->HasSelection());
    EXPECT_EQ(view_->MouseColumn(), 19);
    EXPECT_EQ(view_->MouseRow(), 4);
    EXPECT_EQ(events_.Take(), "mousedown 1; mouseup 1");
    // Without AutoSelect a drag selects nothing.
    view_->SetAutoSelect(false);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(0, 0));
    Send(WM_MOUSEMOVE, MK_LBUTTON, CellPoint(3, 0));
    Send(WM_LBUTTONUP, 0, CellPoint(3, 0));
    EXPECT_FALSE(screen_->HasSelection());
}

TEST_F(TerminalDisplay, PasteGesturesTypeTheClipboardText)
{
    Open(nvtANSI);
    display::SetModifierState(true, false, false);
    ASSERT_TRUE(PutOnClipboard("ls\r\ncd /\nx"));
    // Off until asked for: Shift+Insert is the Insert key's string, the middle button only a click.
    Send(WM_KEYDOWN, VK_INSERT, 1 | kKeyExtendedFlag);
    Send(WM_MBUTTONDOWN, MK_MBUTTON, CellPoint(1, 1));
    Send(WM_MBUTTONUP, 0, CellPoint(1, 1));
    EXPECT_EQ(events_.Take(), "mapped 30 1 ESC[L; down 45; mousedown 4; mouseup 4; click");
    // Off-screen both selections are the platform clipboard; lines end with CR, as Enter sends them.
    view_->SetPasteGestures(true);
    Send(WM_KEYDOWN, VK_INSERT, 1 | kKeyExtendedFlag);
    Send(WM_MBUTTONDOWN, MK_MBUTTON, CellPoint(1, 1));
    Send(WM_MBUTTONUP, 0, CellPoint(1, 1));
    display::SetModifierState(true, true, false);
    Send(WM_KEYDOWN, 'V', 1);
    Send(WM_CHAR, 0x16, 1);
    EXPECT_EQ(events_.Take(), "pasted 0 lsCRcd /CRx; down 45; mousedown 4; pasted 0 lsCRcd /CRx; mouseup 4; click; "
                              "pasted 0 lsCRcd /CRx; down 86");
    // Nothing to paste, or a clipboard another thread holds, is reported.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    view_->Paste(display::Selection::Clipboard);
    ASSERT_TRUE(OpenClipboard(nullptr));
    std::thread([this] { view_->Paste(display::Selection::Primary); }).join();
    CloseClipboard();
    EXPECT_EQ(events_.Take(), "pasted " + std::to_string(qsErrorClipboardEmpty) + " ; pasted " +
                                  std::to_string(qsErrorClipboardUnavailable) + " ");
    display::SetModifierState(false, false, false);
}

TEST_F(TerminalDisplay, AnswersToTheHostAreReported)
{
    Open(nvtVT100);
    Draw("ab\x1b[6n\x1b[c");
    EXPECT_EQ(events_.Take(), "answer ESC[1;3R; answer ESC[?1;2c");
}

}  // namespace
}  // namespace qs::term
