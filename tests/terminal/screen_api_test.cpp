// Screen operations whose results are errors, colours, damage or the clipboard rather than cells.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/error/last_error.h"
#include "platform/base/clipboard.h"
#include "terminal/lib/clipboard.h"
#include "terminal/lib/screen.h"
#include "terminal/lib/screen_table.h"
#include "tests/terminal/event_log.h"

namespace qs::term {
namespace {

// Builds a small ANSI 10x5 screen by default; a failed Create is recorded as a test failure, and
// the returned pointer is passed back unchanged.
std::unique_ptr<TerminalScreen> NewScreen(int emulation = nvtANSI, int columns = 10, int rows = 5)
{
    auto screen = TerminalScreen::Create(emulation, columns, rows);
    EXPECT_NE(screen, nullptr);
    return screen;
}

// The cases bound columns to 5..256 and rows to 5..128, and reject emulation values outside the
// four named ones (4 and -1); every rejection leaves the invalid-parameter error code.
TEST(TerminalScreenCreate, AcceptsOnlyTheSizeAndEmulationLimits)
{
    struct Case {
        int emulation, columns, rows;
        bool ok;
    } cases[] = {
        {nvtANSI, 5, 5, true},   {nvtVT220, 256, 128, true}, {nvtNone, 80, 24, true},
        {nvtANSI, 4, 24, false}, {nvtANSI, 80, 129, false},  {nvtANSI, 257, 24, false},
        {nvtANSI, 80, 4, false}, {4, 80, 24, false},         {-1, 80, 24, false},
    };
    for (const Case &c : cases) {
        // Cleared first so a code left by an earlier case cannot satisfy the check below.
        SetErrorCode(0);
        auto screen = TerminalScreen::Create(c.emulation, c.columns, c.rows);
        EXPECT_EQ(screen != nullptr, c.ok) << c.emulation << " " << c.columns << "x" << c.rows;
        if (!c.ok)
            EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidParameter));
    }
}

// Starting modes depend on the emulation: ANSI adds colour, VT100 does not, and VT220 built with
// DisplayTraits {false, false} has no colour but starts in the application keypad mode. The
// default pairs are black on light grey, bold is blue, and reverse bold puts the bold colour
// behind. The region ends on the last row, 4 for five rows.
TEST(TerminalScreenCreate, StartsInTheLibraryState)
{
    auto ansi = NewScreen(nvtANSI);
    EXPECT_EQ(ansi->Modes(), kModeHorizontalBar | kModeVerticalBar | kModeColour);
    auto vt100 = NewScreen(nvtVT100);
    EXPECT_EQ(vt100->Modes(), kModeHorizontalBar | kModeVerticalBar);
    DisplayTraits fewColoursNumLockOff{false, false};
    auto plain = TerminalScreen::Create(nvtVT220, 10, 5, fewColoursNumLockOff);
    EXPECT_EQ(plain->Modes(), kModeHorizontalBar | kModeVerticalBar | kModeAppKeypad);
    EXPECT_EQ(ansi->Pair(kPairNormal).foreground, Rgb(0, 0, 0));
    EXPECT_EQ(ansi->Pair(kPairNormal).background, Rgb(224, 224, 224));
    EXPECT_EQ(ansi->Pair(kPairBold).foreground, Rgb(0, 0, 160));
    EXPECT_EQ(ansi->Pair(kPairReverseBold).background, Rgb(0, 0, 160));
    EXPECT_EQ(ansi->GetCell(0, 0), ' ');
    EXPECT_EQ(ansi->RegionBottom(), 4);
}

// Resize(4, 0) fails because 4 columns is below the minimum of 5, and Resize(0, 129) fails because
// 129 rows is above the maximum of 128. After either failure the size and the written text are
// unchanged.
TEST(TerminalScreenResize, RejectsBadSizesAndKeepsTheScreen)
{
    auto screen = NewScreen();
    screen->Write("kept");
    SetErrorCode(0);
    EXPECT_FALSE(screen->Resize(4, 0));
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidParameter));
    EXPECT_FALSE(screen->Resize(0, 129));
    EXPECT_EQ(screen->Columns(), 10);
    EXPECT_EQ(screen->GetCell(0, 0), 'k');
}

// Before the resize, the text, a region of rows 2-3 (1-based), bold red attributes, override 24
// and a whole-grid selection are all set. A 0 argument keeps that dimension, so Resize(20, 0)
// keeps 5 rows.
TEST(TerminalScreenResize, ClearsGridRegionAttributesOverridesAndSelection)
{
    auto screen = NewScreen();
    screen->Write("text\x1b[2;3r\x1b[1;31m");
    ASSERT_TRUE(screen->SetKeyOverride(24, "\r\n"));
    const CellRect all{0, 0, 9, 4};
    ASSERT_TRUE(screen->Select(&all, nvtSelectDefault));
    ASSERT_TRUE(screen->Resize(20, 0));
    EXPECT_EQ(screen->Columns(), 20);
    EXPECT_EQ(screen->Rows(), 5);
    EXPECT_EQ(screen->GetCell(0, 0), ' ');
    EXPECT_EQ(screen->RegionTop(), 0);
    EXPECT_EQ(screen->RegionBottom(), 4);
    EXPECT_EQ(screen->Attributes(), 0);
    EXPECT_EQ(screen->KeyOverride(24), "");
    EXPECT_FALSE(screen->HasSelection());
    // Modes and the parser survive: a sequence begun before the resize completes after it.
    screen->Write("\x1b[");
    // This resize lands between the CSI introducer and its parameters. "3;4H" then positions at
    // 1-based row 3, column 4, which is zero-based column 3, row 2.
    ASSERT_TRUE(screen->Resize(0, 6));
    screen->Write("3;4H");
    EXPECT_EQ(screen->CursorColumn(), 3);
    EXPECT_EQ(screen->CursorRow(), 2);
    EXPECT_TRUE(screen->Modes() & kModeColour);
}

// An unknown type here gives the invalid-emulation-type code, unlike Create's invalid-parameter
// code, and the emulation stays ANSI. Under None, the ESC bytes leave no character in the line
// text, the rest is stored literally, and no attribute is set.
TEST(TerminalScreen, SetEmulationRejectsUnknownTypes)
{
    auto screen = NewScreen();
    SetErrorCode(0);
    EXPECT_FALSE(screen->SetEmulation(4));
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidEmulationType));
    EXPECT_EQ(screen->EmulationType(), nvtANSI);
    // A sequence begun before the switch to None does not go on after it.
    screen->Write("\x1b[");
    EXPECT_TRUE(screen->SetEmulation(nvtNone));
    screen->Write("1m\x1b[2mA");
    std::string text;
    ASSERT_TRUE(screen->LineText(0, &text));
    EXPECT_EQ(text, "1m[2mA");
    EXPECT_EQ(screen->Attributes(), 0);
}

// ScreenText starts are cell offsets into the 10x5 grid, 0..49. Start 49 is the last cell, so a
// limit of 10 still yields only its single blank. Starts at -2, 50 and 2^30 are rejected, as is a
// null output pointer.
TEST(TerminalScreen, TextReadersRejectPositionsOutsideTheGrid)
{
    auto screen = NewScreen();
    std::string text;
    for (int start : {-2, 50, 1 << 30}) {
        SetErrorCode(0);
        EXPECT_FALSE(screen->ScreenText(start, 10, &text)) << start;
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidParameter));
    }
    EXPECT_TRUE(screen->ScreenText(49, 10, &text));
    EXPECT_EQ(text, " ");
    EXPECT_FALSE(screen->ScreenText(0, 1, nullptr));
    EXPECT_FALSE(screen->LineText(5, &text));
    EXPECT_FALSE(screen->LineText(-2, &text));
    // An out-of-grid SetCell returns -1 rather than false.
    EXPECT_EQ(screen->SetCell(10, 0, 'x'), -1);
    EXPECT_EQ(screen->SetCell(0, -2, 'x'), -1);
    EXPECT_FALSE(screen->EraseDisplay(3));
    EXPECT_FALSE(screen->EraseLine(-1));
}

// SetCursor clamps 99,99 to the last cell 9,4. Ten characters on a 10-column row leave column 10,
// which is the pending wrap. A column of -1 keeps that 10. With region rows 2-4 and origin mode
// (?6h), row 0 is the region top, which is grid row 1.
TEST(TerminalScreen, CursorSetterClampsAndKeepsAPendingWrap)
{
    auto screen = NewScreen();
    screen->SetCursor(99, 99);
    EXPECT_EQ(screen->CursorColumn(), 9);
    EXPECT_EQ(screen->CursorRow(), 4);
    screen->Write("\x1b[1;1H0123456789");
    screen->SetCursor(-1, 2);
    EXPECT_EQ(screen->CursorColumn(), 10);
    EXPECT_EQ(screen->CursorRow(), 2);
    screen->Write("\x1b[2;4r\x1b[?6h");
    screen->SetCursor(0, 0);
    EXPECT_EQ(screen->CursorRow(), 1);
}

// SGR 1;4 sets bold and underline, and those come back as the previous word. The next character is
// stored with the new attributes from bit 16 up and the character in the low bits.
TEST(TerminalScreen, AttributesSetterReturnsThePreviousWord)
{
    auto screen = NewScreen();
    screen->Write("\x1b[1;4m");
    EXPECT_EQ(screen->SetAttributes(kAttrReverse), kAttrBold | kAttrUnderline);
    screen->Write("r");
    EXPECT_EQ(screen->GetCell(0, 0), 'r' | (kAttrReverse << 16));
}

// Each pair is derived from the three setters. Reverse swaps foreground and background, bold puts
// the bold colour on the background, reverse bold swaps that, and graphics matches normal.
TEST(TerminalScreenColours, SettersFillThePairsTheyBelongTo)
{
    auto screen = NewScreen();
    const Colour fg = Rgb(1, 2, 3), bg = Rgb(4, 5, 6), bold = Rgb(7, 8, 9);
    screen->SetForegroundColour(fg);
    screen->SetBackgroundColour(bg);
    screen->SetBoldColour(bold);
    EXPECT_EQ(screen->CurrentForeground(), fg);
    EXPECT_EQ(screen->CurrentBackground(), bg);
    struct Expect {
        PairIndex pair;
        Colour foreground, background;
    } expected[] = {{kPairNormal, fg, bg},
                    {kPairReverse, bg, fg},
                    {kPairBold, bold, bg},
                    {kPairReverseBold, bg, bold},
                    {kPairGraphics, fg, bg}};
    for (const Expect &e : expected) {
        EXPECT_EQ(screen->Pair(e.pair).foreground, e.foreground) << e.pair;
        EXPECT_EQ(screen->Pair(e.pair).background, e.background) << e.pair;
    }
    // SGR 0 goes back to the colours set here.
    screen->Write("\x1b[31m\x1b[0mx");
    // After SGR 31 then SGR 0, the cell's foreground is the colour set above, and its stored
    // background field reads 0.
    EXPECT_EQ(screen->RowCells(0)[0].foreground, fg);
    EXPECT_EQ(screen->RowCells(0)[0].background, 0u);
}

// Counts must be 1..16. A count of 2 replaces entries 0 and 1 only, so entry 2 keeps its default
// while SGR 31, which picks entry 1, gives Rgb(1, 100, 200). A null map with count 0 restores
// every default.
TEST(TerminalScreenColours, ColourMapTakesOneToSixteenEntriesAndFeedsSgr)
{
    auto screen = NewScreen();
    const Colour mine[2] = {Rgb(9, 9, 9), Rgb(1, 100, 200)};
    EXPECT_FALSE(screen->SetColourMap(mine, 0));
    EXPECT_FALSE(screen->SetColourMap(mine, 17));
    ASSERT_TRUE(screen->SetColourMap(mine, 2));
    EXPECT_EQ(screen->ColourMap()[2], kDefaultColourMap[2]);
    screen->Write("\x1b[31mx");
    EXPECT_EQ(screen->RowCells(0)[0].foreground, Rgb(1, 100, 200));
    ASSERT_TRUE(screen->SetColourMap(nullptr, 0));
    EXPECT_EQ(screen->ColourMap()[1], kDefaultColourMap[1]);
}

// Each colour is scaled so its largest component is 255, with truncation. For example, 192,96,0
// becomes 255,127,0 because 96*255/192 is 127.5. A colour already at 255 is unchanged. Greys of
// 128 and above become white; 127 and black become black.
TEST(BoldColorOf, KeepsHueAndSaturationAtFullValue)
{
    struct Case {
        Colour in, out;
    } cases[] = {
        {Rgb(0, 0, 160), Rgb(0, 0, 255)},         {Rgb(160, 160, 0), Rgb(255, 255, 0)},
        {Rgb(192, 96, 0), Rgb(255, 127, 0)},      {Rgb(255, 128, 128), Rgb(255, 128, 128)},
        {Rgb(224, 224, 224), Rgb(255, 255, 255)}, {Rgb(128, 128, 128), Rgb(255, 255, 255)},
        {Rgb(127, 127, 127), Rgb(0, 0, 0)},       {Rgb(0, 0, 0), Rgb(0, 0, 0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BoldColorOf(c.in), c.out) << std::hex << c.in;
}

// Valid override indexes are 0..50 and strings may hold up to kMaxKeyString bytes; one byte more
// is refused. A full reset (ESC c) clears the overrides.
TEST(TerminalScreenKeys, OverridesAreBoundedAndResetByEscC)
{
    auto screen = NewScreen();
    EXPECT_FALSE(screen->SetKeyOverride(51, "x"));
    EXPECT_FALSE(screen->SetKeyOverride(-1, "x"));
    EXPECT_FALSE(screen->SetKeyOverride(0, std::string(kMaxKeyString + 1, 'x')));
    ASSERT_TRUE(screen->SetKeyOverride(50, std::string(kMaxKeyString, 'x')));
    // Split into two literals so the compiler does not read "\x1bc" as a single hex escape.
    screen->Write("\x1b"
                  "c");
    EXPECT_EQ(screen->KeyOverride(50), "");
}

// More screens than kScreenTableGrowth are created so the handle table must grow past its first
// allocation. NvtWrite returns 1 on success and 0 on failure.
TEST(ScreenTable, HandlesNameLiveScreensOnly)
{
    std::vector<int> handles;
    for (std::size_t i = 0; i < kScreenTableGrowth + 10; ++i) {
        handles.push_back(NvtCreateScreen(nvtVT100, 5, 5));
        ASSERT_NE(handles.back(), -1);
    }
    ASSERT_EQ(NvtWrite(handles.back(), "hi", 2), 1);
    EXPECT_EQ(NvtGetScreen(handles.back())->GetCell(1, 0), 'i');

    const int freed = handles[3];
    ASSERT_EQ(NvtFreeScreen(freed), 1);
    // Zero, -1, a value below kScreenHandleBase, a freed handle and one far beyond the last all
    // fail in every entry point with the invalid-handle code.
    for (int bad : {-1, 0, kScreenHandleBase - 1, freed, handles.back() + 1000}) {
        SetErrorCode(0);
        EXPECT_EQ(NvtWrite(bad, "x", 1), 0) << bad;
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidHandle));
        EXPECT_EQ(NvtGetScreen(bad), nullptr);
        EXPECT_EQ(NvtFreeScreen(bad), 0);
    }
    // A null buffer is refused only when its length is nonzero.
    EXPECT_EQ(NvtWrite(handles[0], nullptr, 1), 0);
    EXPECT_EQ(NvtWrite(handles[0], nullptr, 0), 1);
    EXPECT_EQ(NvtCreateScreen(nvtVT100, 4, 5), -1);
    // A freed slot is used again.
    EXPECT_EQ(NvtCreateScreen(nvtANSI, 5, 5), freed);
    // The new screen took the freed slot, so the loop below frees every live screen exactly once.
    handles[3] = freed;
    for (int handle : handles)
        EXPECT_EQ(NvtFreeScreen(handle), 1);
}

// The clipboard's text as a reader elsewhere in the program sees it.
std::string ClipboardText()
{
    // Reads the clipboard through the Win32 API, independently of the terminal library; an empty
    // string means the clipboard could not be opened or held no CF_TEXT.
    std::string text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HGLOBAL block = GetClipboardData(CF_TEXT)) {
        // Copies the NUL-terminated text into the string while the block is locked, before
        // unlocking it.
        text = static_cast<const char *>(GlobalLock(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
}

// The rectangle covers columns 0-4 of rows 0-1, and each copied row ends in CR LF. A second
// CopySelection succeeds from the kept selection.
TEST(TerminalClipboard, SelectionGoesToThePlatformClipboardAndABusyOneIsReported)
{
    auto screen = NewScreen();
    screen->Write("hello\r\nworld");
    const CellRect rect{0, 0, 4, 1};
    ASSERT_TRUE(screen->Select(&rect, nvtSelectClipboard | nvtSelectNoRefresh));
    EXPECT_EQ(ClipboardText(), "hello\r\nworld\r\n");
    EXPECT_TRUE(screen->CopySelection());

    // Another thread holds the clipboard open: the copy fails with the clipboard error, the selection stays.
    std::promise<void> opened, release;
    // The holder opens the clipboard and keeps it open until released; the promises order the open
    // before the failing calls and the close after them.
    std::thread holder([&] {
        OpenClipboard(nullptr);
        opened.set_value();
        release.get_future().wait();
        CloseClipboard();
    });
    opened.get_future().wait();
    SetErrorCode(0);
    EXPECT_FALSE(screen->Select(&rect, nvtSelectClipboard));
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorClipboardUnavailable));
    EXPECT_TRUE(screen->HasSelection());
    EXPECT_FALSE(screen->CopySelection());
    release.set_value();
    holder.join();

    // Nothing to copy without a selection text.
    screen->ClearSelection();
    // Once the selection is cleared, CopySelection fails with the invalid-parameter code.
    SetErrorCode(0);
    EXPECT_FALSE(screen->CopySelection());
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidParameter));
}

// Records every report as one line of text.
class ObserverLog : public ScreenObserver, public testing::EventLog {
  public:
    // Rectangles are logged by their row span only, with the line count added when it is nonzero.
    void Scrolled(const CellRect &r, int lines) override { AddRect("scrolled", r, lines); }
    void Damaged(const CellRect &r) override { AddRect("damaged", r, 0); }
    // Only the new position is logged; the last two arguments are ignored.
    void CursorMoved(int column, int row, int, int) override
    {
        Add("cursor " + std::to_string(column) + " " + std::to_string(row));
    }
    void ModesChanged(std::uint32_t modes, std::uint32_t changed) override
    {
        // The change is "on" if any changed bit is set in the new modes.
        Add("modes " + std::to_string(changed) + ((modes & changed) ? " on" : " off"));
    }
    void LayoutChanged() override { Add("layout"); }
    void Bell() override { Add("bell"); }

  private:
    void AddRect(const char *what, const CellRect &r, int lines)
    {
        Add(std::string(what) + " " + std::to_string(r.top) + "-" + std::to_string(r.bottom) +
                      (lines ? " by " + std::to_string(lines) : ""));
    }
};

// The bell is enabled, then Flush and Take discard the setup reports so each case starts from an
// empty log. Reports accumulate during a write and are emitted once when it ends, joined by "; ".
TEST(TerminalScreenObserver, ReportsEachWriteOnceWhenItEnds)
{
    ObserverLog observer;
    auto screen = TerminalScreen::Create(nvtANSI, 10, 5, {}, &observer);
    screen->SetModes(kModeBell, true);
    screen->Flush();
    observer.Take();
    const struct {
        const char *bytes;
        const char *reports;
    } cases[] = {
        {"\x1b[3;1Habc", "damaged 2-2; cursor 3 2"},
        // Rows written anywhere in one write are reported as one span.
        {"\x1b[1;1Hx\x1b[4;1Hy", "damaged 0-3; cursor 1 3"},
        // Scrolls of one region add up; the uncovered rows are damage.
        {"\x1b[5;1H\n\n", "scrolled 0-4 by 2; damaged 0-4; cursor 0 4"},
        {"\x1b[2;4r\x1b[2;1H\x1bM\x1bM", "scrolled 1-3 by -2; damaged 1-3; cursor 0 1"},
        // Scrolls of two regions in one write: the whole grid.
        {"\x1b[1;5r\x1b[5;1H\n\x1b[2;3r\x1b[3;1H\n", "damaged 0-4; cursor 0 2"},
        // The bell rings at once; modes are reported with what changed.
        {"\a\x1b[?1h", "bell; modes 64 on"},
        {"\x1b=\x1b>", ""},
        {"\x1b"
         "c",
         "layout; damaged 0-4; cursor 0 0"},
    };
    // The cases share one screen, so each starts from the cursor, region and modes the one before
    // left.
    for (const auto &c : cases) {
        screen->Write(c.bytes);
        EXPECT_EQ(observer.Take(), c.reports) << ::testing::PrintToString(c.bytes);
    }
    // Screen operations report at the caller's Flush.
    screen->SetCell(2, 3, 'Z');
    EXPECT_EQ(observer.Take(), "");
    screen->Flush();
    EXPECT_EQ(observer.Take(), "damaged 3-3");
}

}  // namespace
}  // namespace qs::term
