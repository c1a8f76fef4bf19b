// The Terminal control through its dispatch interface: sizes, text, cells, selection, the key map,
// Reset, persistence and the events its window reports.
#include <gtest/gtest.h>

#include <optional>

#include "platform/automation/invoke.h"
#include "platform/automation/site.h"
#include "platform/display/messages.h"
#include "terminal/control/terminal_control.h"
#include "tests/control/dispatch_driver.h"

namespace qs::term {
namespace {

using automation::ComPtr;
using automation::Variant;

// The result the control returns for a refused property value, as the size, selection, NewLine,
// ScrollBars and font-size cases expect.
constexpr HRESULT kInvalidValue = MakeHresult(0x800A017C);
// The result for an index outside the grid or the key map, as the Cell and KeyMap cases expect.
constexpr HRESULT kInvalidIndex = MakeHresult(0x800A017D);

// Each test gets a fresh Terminal, driven through its dispatch interface.
class TerminalControl : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Off-screen: the tests read what the control holds, not a display.
        ::unsetenv("DISPLAY");
        control_ = new Terminal;
        driver_.emplace(static_cast<ITerminal *>(control_));
        // The creation reference is given up only after the driver is built from the pointer, so
        // the control is still alive while the driver takes it.
        control_->Release();
    }
    // With `run` false the control has no screen, as WithoutAScreenWriteSaysSo shows.
    void SetRunMode(bool run)
    {
        ComPtr<IControlSite> site;
        ASSERT_EQ(automation::CreateDefaultSite(site.Out()), S_OK);
        // The cast assumes the default site is an AmbientSite, so that the user-mode ambient is
        // set before the control sees the site.
        static_cast<automation::AmbientSite *>(site.get())->SetAmbient(DISPID_AMBIENT_USERMODE, Variant(run));
        // An ASSERT in a helper returns only from the helper; the test itself goes on.
        ASSERT_EQ(static_cast<IControl *>(control_)->SetSite(site.get()), S_OK);
    }
    // A failing call records a failure tagged with the method's name and still returns whatever
    // text `result` holds.
    std::string Call(const char *name, std::vector<Variant> args = {})
    {
        Variant result;
        EXPECT_EQ(driver_->Call(name, std::move(args), &result), S_OK) << name;
        return result.text();
    }
    // An indexed property as text, or the failure's code.
    std::string Indexed(HRESULT (ITerminal::*get)(LONG, BSTR *), LONG index)
    {
        // Starts null so that freeing after a failed get has nothing to release.
        BSTR value = nullptr;
        const HRESULT hr = (static_cast<ITerminal *>(control_)->*get)(index, &value);
        // A refused index gives "error " followed by the HRESULT in decimal, which the key-map
        // test builds the same way.
        std::string text = SUCCEEDED(hr) ? automation::Utf8FromBstr(value) : "error " + std::to_string(hr);
        SysFreeString(value);
        return text;
    }

    // Used for Terminal-only calls (Screen, View, the typed ITerminal methods); it holds no
    // reference of its own.
    Terminal *control_ = nullptr;
    // An optional, so the driver can be built in SetUp once the control exists.
    std::optional<test::DispatchDriver> driver_;
};

TEST_F(TerminalControl, SizesOutsideTheLimitsLeaveTheScreenAlone)
{
    Call("Write", {Variant("keep")});
    // Cases run in order, and each starts from the size the previous one left. 4 and 257 columns
    // and 4 and 129 rows are refused. 5 rows and 256 columns are the accepted extremes. A value of
    // 0 restores the default, so Columns 0 gives 80 and Rows 0 gives 24.
    const struct {
        const char *name;
        int value;
        HRESULT result;
        LONG columns, rows;
    } cases[] = {
        {"Columns", 4, kInvalidValue, 80, 24},  {"Rows", 129, kInvalidValue, 80, 24},
        {"Columns", 257, kInvalidValue, 80, 24}, {"Rows", 4, kInvalidValue, 80, 24},
        {"Columns", 0, S_OK, 80, 24},            {"Rows", 5, S_OK, 80, 5},
        {"Columns", 256, S_OK, 256, 5},          {"Rows", 0, S_OK, 256, 24},
    };
    // Only the first case comes before any accepted size, so only there must "keep" still be on
    // the screen.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + std::to_string(c.value));
        EXPECT_EQ(driver_->Put(c.name, Variant(c.value)), c.result);
        EXPECT_EQ(driver_->Long("Columns"), c.columns);
        EXPECT_EQ(driver_->Long("Rows"), c.rows);
        EXPECT_EQ(control_->Screen()->Columns(), c.columns);
        EXPECT_EQ(control_->Screen()->Rows(), c.rows);
        // A refused size keeps the screen's contents; an accepted one clears it.
        if (&c == &cases[0])
            EXPECT_EQ(driver_->Text("Text"), "keep\r\n");
    }
    // By now the accepted sizes have cleared "keep".
    EXPECT_EQ(driver_->Text("Text"), "");
}

TEST_F(TerminalControl, TextCellsAndClearing)
{
    // Trailing blanks on a line and trailing empty lines are dropped: "first  " reads back as
    // "first", and the closing pair of CRLFs becomes one.
    ASSERT_EQ(driver_->Put("Text", Variant("first  \r\nsecond\r\n\r\n")), S_OK);
    EXPECT_EQ(driver_->Text("Text"), "first\r\nsecond\r\n");
    // ESC [ 2 J clears and homes like Clear.
    Call("Write", {Variant("\x1b[2J")});
    EXPECT_EQ(driver_->Text("Text"), "");
    EXPECT_EQ(driver_->Long("CursorX"), 0);
    EXPECT_EQ(driver_->Long("CursorY"), 0);
    // Cells: get inside the grid only; put also at the far edges, where it is ignored.
    ITerminal *t = control_;
    LONG value = 0;
    // The character sits in the low 16 bits and the attributes above them; the read back must
    // return the same packed value.
    EXPECT_EQ(t->put_Cell(0, 0, 'A' | (kAttrBold << 16)), S_OK);
    EXPECT_EQ(t->get_Cell(0, 0, &value), S_OK);
    EXPECT_EQ(value, 'A' | (kAttrBold << 16));
    // The grid is 80 by 24, so for get, column 80 and row 24 are each one past the end.
    EXPECT_EQ(t->get_Cell(80, 0, &value), kInvalidIndex);
    EXPECT_EQ(t->get_Cell(0, 24, &value), kInvalidIndex);
    // Put accepts exactly one past each edge and drops the write, while column 81 is refused; Text
    // shows only "A", so no 'Z' landed.
    EXPECT_EQ(t->put_Cell(80, 24, 'Z'), S_OK);
    EXPECT_EQ(t->put_Cell(81, 0, 'Z'), kInvalidIndex);
    EXPECT_EQ(driver_->Text("Text"), "A\r\n");
    // Write takes byte arrays and a length too; other types are refused.
    Call("Write", {Variant("xyz"), Variant(2)});
    EXPECT_EQ(driver_->Text("Text"), "xy\r\n");
    Variant result;
    // A double is neither text nor a byte array, so Write refuses it.
    EXPECT_NE(driver_->Call("Write", {Variant(2.5)}, &result), S_OK);
}

TEST_F(TerminalControl, SelectionIsCheckedAgainstTheScreen)
{
    Call("Write", {Variant("hello world")});
    // Selecting columns 0 to 4 of row 0 returns "hello" plus a CRLF, which makes SelLength 7.
    EXPECT_EQ(Call("Select", {Variant(0), Variant(0), Variant(4), Variant(0)}), "hello\r\n");
    EXPECT_EQ(driver_->Long("SelLength"), 7);
    EXPECT_EQ(driver_->Long("SelStart"), 0);
    EXPECT_EQ(driver_->Text("SelText"), "hello\r\n");
    // SelStart and SelLength read the screen's text from a linear position.
    ASSERT_EQ(driver_->Put("SelStart", Variant(6)), S_OK);
    ASSERT_EQ(driver_->Put("SelLength", Variant(5)), S_OK);
    EXPECT_EQ(driver_->Text("SelText"), "world");
    // Nothing outside the screen can be asked for.
    EXPECT_EQ(driver_->Put("SelStart", Variant(80 * 24)), kInvalidValue);
    EXPECT_EQ(driver_->Put("SelStart", Variant(-1)), kInvalidValue);
    EXPECT_EQ(driver_->Put("SelLength", Variant(80 * 24 + 1)), kInvalidValue);
    // A start at 1917 with length 1920 is accepted; SelText stops at the grid's end, which leaves
    // 3 characters.
    ASSERT_EQ(driver_->Put("SelStart", Variant(80 * 24 - 3)), S_OK);
    ASSERT_EQ(driver_->Put("SelLength", Variant(80 * 24)), S_OK);
    EXPECT_EQ(driver_->Text("SelText").size(), 3u);
    // A smaller screen afterwards: SelText is empty rather than read past the grid.
    ASSERT_EQ(driver_->Put("Rows", Variant(5)), S_OK);
    EXPECT_EQ(driver_->Text("SelText"), "");
    Call("Deselect");
    EXPECT_EQ(driver_->Long("SelLength"), 0);
}

TEST_F(TerminalControl, KeyMapFollowsTheEmulationAndOverrides)
{
    Call("Initialize");
    // After Initialize, the default emulation maps key 0 to ESC [ M and key 31 to DEL.
    EXPECT_EQ(Indexed(&ITerminal::get_KeyMap, 0), "\x1b[M");
    EXPECT_EQ(Indexed(&ITerminal::get_KeyMap, 31), "\x7f");
    // Emulation 2 brings another table: key 0 becomes ESC O P, key 4 has no string, and index 51
    // is outside the map.
    ASSERT_EQ(driver_->Put("Emulation", Variant(2)), S_OK);
    EXPECT_EQ(Indexed(&ITerminal::get_KeyMap, 0), "\x1bOP");
    EXPECT_EQ(Indexed(&ITerminal::get_KeyMap, 4), "");
    EXPECT_EQ(Indexed(&ITerminal::get_KeyMap, 51), "error " + std::to_string(kInvalidIndex));
    BSTR text = automation::BstrFromUtf8("five");
    // The BSTR is freed straight after put, so the read back shows that the control kept its own
    // copy.
    EXPECT_EQ(static_cast<ITerminal *>(control_)->put_KeyMap(4, text), S_OK);
    SysFreeString(text);
    EXPECT_EQ(Indexed(&ITerminal::get_KeyMap, 4), "five");
}

TEST_F(TerminalControl, ResetRestoresTheValuesOnAScreenThatShowsThem)
{
    // Four properties are moved off their defaults, so Reset has something to restore on both the
    // control and its screen.
    ASSERT_EQ(driver_->Put("Columns", Variant(40)), S_OK);
    ASSERT_EQ(driver_->Put("BackColor", Variant(0x123456)), S_OK);
    ASSERT_EQ(driver_->Put("AutoWrap", Variant(false)), S_OK);
    ASSERT_EQ(driver_->Put("NewLine", Variant(2)), S_OK);
    // BackColor reaches the screen as the background of the normal pair.
    EXPECT_EQ(control_->Screen()->Pair(kPairNormal).background, 0x123456u);
    Call("Reset");
    EXPECT_EQ(driver_->Long("Columns"), 80);
    EXPECT_EQ(driver_->Long("BackColor"), 0xFFFFFF);
    const TerminalScreen &screen = *control_->Screen();
    EXPECT_EQ(screen.Columns(), 80);
    EXPECT_EQ(screen.Pair(kPairNormal).background, 0xFFFFFFu);
    // The screen modes after Reset: wrap and bell are on, and line feed no longer returns.
    EXPECT_TRUE(screen.Modes() & kModeAutoWrap);
    EXPECT_TRUE(screen.Modes() & kModeBell);
    EXPECT_FALSE(screen.Modes() & kModeLineFeedReturns);
    // NewLine 3 and ScrollBars 4 lie past the values these properties accept.
    EXPECT_EQ(driver_->Put("NewLine", Variant(3)), kInvalidValue);
    EXPECT_EQ(driver_->Put("ScrollBars", Variant(4)), kInvalidValue);
}

TEST_F(TerminalControl, WithoutAScreenWriteSaysSo)
{
    // In design mode Write still succeeds as a call but reports False, and getting Text fails with
    // a code of its own.
    SetRunMode(false);
    Variant result;
    ASSERT_EQ(driver_->Call("Write", {Variant("x")}, &result), S_OK);
    EXPECT_EQ(result.text(), "False");
    EXPECT_EQ(control_->Screen(), nullptr);
    EXPECT_EQ(driver_->Get("Text"), MakeHresult(0x800A018A));
    // Run mode gives the control a screen, so the same Write now reports True.
    SetRunMode(true);
    ASSERT_EQ(driver_->Call("Write", {Variant("x")}, &result), S_OK);
    EXPECT_EQ(result.text(), "True");
}

TEST_F(TerminalControl, DisplayPropertiesPersist)
{
    // Besides these six, Columns and BackColor are compared at their defaults to show they survive
    // the round trip too.
    ASSERT_EQ(driver_->Put("Rows", Variant(30)), S_OK);
    ASSERT_EQ(driver_->Put("Emulation", Variant(3)), S_OK);
    ASSERT_EQ(driver_->Put("BoldColor", Variant(0x00FF00)), S_OK);
    ASSERT_EQ(driver_->Put("FontName", Variant("DejaVu Sans Mono")), S_OK);
    ASSERT_EQ(driver_->Put("FontSize", Variant(12.0f)), S_OK);
    ASSERT_EQ(driver_->Put("CursorStyle", Variant(1)), S_OK);
    auto stream = ComPtr<automation::MemoryStream>::Attach(new automation::MemoryStream);
    ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(driver_->control()->QueryInterface(IPersistStreamInit::kIid, reinterpret_cast<void **>(persist.Out())),
              S_OK);
    // TRUE is the clear-dirty flag of IPersistStreamInit::Save.
    ASSERT_EQ(persist->Save(stream.get(), TRUE), S_OK);

    Terminal *loaded = new Terminal;
    test::DispatchDriver other(static_cast<ITerminal *>(loaded));
    loaded->Release();
    ComPtr<IPersistStreamInit> into;
    ASSERT_EQ(other.control()->QueryInterface(IPersistStreamInit::kIid, reinterpret_cast<void **>(into.Out())), S_OK);
    // Save leaves the stream at its end, so it is rewound before Load.
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(into->Load(stream.get()), S_OK);
    for (const char *name : {"Rows", "Emulation", "BoldColor", "CursorStyle", "Columns", "BackColor"})
        EXPECT_EQ(other.Long(name), driver_->Long(name)) << name;
    EXPECT_EQ(other.Text("FontName"), "DejaVu Sans Mono");
    // Size 12.0 reads back as the text "12", with no fractional part.
    EXPECT_EQ(other.Text("FontSize"), "12");
}

TEST_F(TerminalControl, WindowKeysAndMouseBecomeEvents)
{
    Call("Initialize");
    ASSERT_EQ(driver_->Put("AutoSelect", Variant(true)), S_OK);
    Call("Write", {Variant("abc")});
    // Messages go to the control's real window, so they pass through its window procedure as user
    // input would.
    HWND window = control_->View()->Window().Handle();
    // Shift, Ctrl and Alt are all off, so the unmodified key map entries apply.
    display::SetModifierState(false, false, false);
    // The character a mapped key would type is not sent as well.
    SendMessage(window, WM_KEYDOWN, VK_F1 + 1, 1);
    SendMessage(window, WM_CHAR, 'q', 1);
    SendMessage(window, WM_KEYDOWN, 'Q', 1);
    SendMessage(window, WM_CHAR, 'q', 1);
    const int cw = control_->View()->CellWidth(), ch = control_->View()->CellHeight();
    // Press in cell (0,0), drag to the middle of column 2 on row 0, and release. With AutoSelect
    // on this selects "abc", and the release ends in Click().
    SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(1, 1));
    SendMessage(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(2 * cw + 1, ch / 2));
    SendMessage(window, WM_LBUTTONUP, 0, MAKELONG(2 * cw + 1, ch / 2));
    const std::vector<std::string> expected = {
        "KeyMapped(1, 0, \x1b[N)", "KeyDown(113, 0)", "KeyDown(81, 0)", "KeyPress(113)", "MouseDown(1, 0, 1, 1)",
        "MouseMove(1, 0, " + std::to_string(2 * cw + 1) + ", " + std::to_string(ch / 2) + ")",
        "MouseUp(1, 0, " + std::to_string(2 * cw + 1) + ", " + std::to_string(ch / 2) + ")", "Click()",
    };
    EXPECT_EQ(driver_->TakeEvents(), expected);
    EXPECT_EQ(driver_->Text("SelText"), "abc\r\n");
    // MouseX counts in cells: pixel 2*cw+1 lies in column 2.
    EXPECT_EQ(driver_->Long("MouseX"), 2);
}

TEST_F(TerminalControl, FontObjectChangesApplyAtOnce)
{
    Call("Initialize");
    Variant font;
    // The Font object is what an application holds; changes made through it reach the control at
    // once.
    ASSERT_EQ(driver_->Get("Font", &font), S_OK);
    ASSERT_EQ(font.vt, VT_DISPATCH);
    EXPECT_EQ(driver_->Text("FontName"), "Courier New");
    const LONG height = driver_->Long("CellHeight");
    // Through the object the application holds.
    ASSERT_EQ(automation::PutProperty(font.pdispVal, "Size", Variant(18.0f)), S_OK);
    EXPECT_EQ(driver_->Text("FontSize"), "18");
    // A larger size makes taller cells.
    EXPECT_GT(driver_->Long("CellHeight"), height);
    // The object refuses a size of 0.5 just as the property would.
    EXPECT_EQ(automation::PutProperty(font.pdispVal, "Size", Variant(0.5f)), kInvalidValue);
    // Weight 700 turns FontBold on.
    ASSERT_EQ(automation::PutProperty(font.pdispVal, "Weight", Variant(700)), S_OK);
    EXPECT_EQ(driver_->Text("FontBold"), "True");
    // Another control's font object is copied into this one's; Reset keeps the font.
    Terminal *other = new Terminal;
    test::DispatchDriver second(static_cast<ITerminal *>(other));
    other->Release();
    ASSERT_EQ(second.Put("FontName", Variant("DejaVu Sans Mono")), S_OK);
    Variant otherFont;
    ASSERT_EQ(second.Get("Font", &otherFont), S_OK);
    // The name follows the other font, and FontBold goes back to False because that font is not
    // bold.
    ASSERT_EQ(driver_->Put("Font", otherFont), S_OK);
    EXPECT_EQ(driver_->Text("FontName"), "DejaVu Sans Mono");
    EXPECT_EQ(driver_->Text("FontBold"), "False");
    Call("Reset");
    EXPECT_EQ(driver_->Text("FontName"), "DejaVu Sans Mono");
    // A non-object value is a type mismatch, not kInvalidValue.
    EXPECT_EQ(driver_->Put("Font", Variant(3)), DISP_E_TYPEMISMATCH);
}

}  // namespace
}  // namespace qs::term
