// The key map: the default strings of each emulation, the modes that choose an index, and overrides.
#include <gtest/gtest.h>

#include "platform/display/keys.h"
#include "terminal/lib/key_map.h"

namespace qs::term {
namespace {

struct KeyCase {
    int emulation;
    const char *setup;  // written to the screen first
    KeyInput key;
    int index;  // -1: not mapped
    const char *text;
};

constexpr KeyInput Key(unsigned vk, bool extended = true, bool shift = false, bool ctrl = false)
{
    return {vk, extended, shift, ctrl};
}

TEST(KeyMap, MapsKeysByEmulationAndMode)
{
    const KeyCase cases[] = {
        // Function keys, with Shift under ANSI only.
        {nvtANSI, "", Key(VK_F1), 0, "\x1b[M"},
        {nvtVT100, "", Key(VK_F1), 0, "\x1bOP"},
        {nvtVT100, "", Key(VK_F1 + 4), -1, ""},
        {nvtVT220, "", Key(VK_F12), 11, "\x1b[24~"},
        {nvtANSI, "", Key(VK_F1 + 4, true, true), 16, "\x1b[c"},
        {nvtVT220, "", Key(VK_F1 + 4, true, true), -1, ""},
        {nvtNone, "", Key(VK_F1), -1, ""},
        // Cursor keys follow the application cursor mode; Ctrl always picks the application strings.
        {nvtVT100, "", Key(VK_UP), 26, "\x1b[A"},
        {nvtVT100, "\x1b[?1h", Key(VK_UP), 36, "\x1bOA"},
        {nvtVT100, "", Key(VK_UP, true, false, true), 36, "\x1bOA"},
        {nvtVT220, "\x1b[?1h", Key(VK_LEFT), 38, "\x1bOD"},
        // The editing block.
        {nvtANSI, "", Key(VK_DELETE), 31, "\x7f"},
        {nvtVT220, "", Key(VK_DELETE), 31, "\x1b[4~"},
        {nvtVT100, "", Key(VK_DELETE), -1, ""},
        {nvtVT220, "", Key(VK_PRIOR), 34, "\x1b[3~"},
        {nvtANSI, "", Key(VK_END), 33, "\x1b[F"},
        // Enter and Backspace stay characters without an override.
        {nvtVT100, "", Key(VK_RETURN), -1, ""},
        {nvtVT100, "", Key(VK_BACK), -1, ""},
        // The numeric keypad: digits are characters until the host asks for the application keypad.
        {nvtVT100, "", Key(VK_NUMPAD0 + 7, false), -1, ""},
        {nvtVT100, "\x1b=", Key(VK_NUMPAD0, false), 41, "\x1bOp"},
        {nvtVT100, "\x1b=", Key(VK_NUMPAD9, false), 50, "\x1bOy"},
        {nvtVT220, "\x1b[?66h", Key(VK_NUMPAD0 + 5, false), 46, "\x1bOu"},
        {nvtVT100, "\x1b=\x1b>", Key(VK_NUMPAD0 + 1, false), -1, ""},
        {nvtVT100, "\x1b=", Key(VK_RETURN, true), 40, "\x1bOM"},
        // Keypad keys with Num Lock off: the editing strings, or the keypad's in the application mode.
        {nvtVT220, "", Key(VK_HOME, false), 32, "\x1b[2~"},
        {nvtVT220, "\x1b=", Key(VK_HOME, false), 48, "\x1bOw"},
        {nvtVT100, "\x1b=", Key(VK_CLEAR, false), 46, "\x1bOu"},
        {nvtVT100, "", Key(VK_CLEAR, false), -1, ""},
        {nvtANSI, "\x1b=", Key(VK_CLEAR, false), -1, ""},
        // Keys outside the map.
        {nvtVT220, "", Key('A', false), -1, ""},
        {nvtVT220, "", Key(VK_ESCAPE, false), -1, ""},
    };
    for (const KeyCase &c : cases) {
        auto screen = TerminalScreen::Create(c.emulation, 80, 24);
        screen->Write(c.setup);
        int index = -1;
        std::string text;
        const bool mapped = MapKey(*screen, c.key, &index, &text);
        SCOPED_TRACE(testing::Message() << "emulation " << c.emulation << " setup " << testing::PrintToString(c.setup)
                                        << " vk 0x" << std::hex << c.key.virtualKey);
        EXPECT_EQ(mapped, c.index >= 0);
        if (mapped) {
            EXPECT_EQ(index, c.index);
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST(KeyMap, OverridesReplaceDefaultsUnderEveryEmulation)
{
    auto screen = TerminalScreen::Create(nvtVT100, 80, 24);
    int index = -1;
    std::string text;
    ASSERT_TRUE(screen->SetKeyOverride(nvtEnter, "\r\n"));
    ASSERT_TRUE(MapKey(*screen, Key(VK_RETURN), &index, &text));
    EXPECT_EQ(index, nvtEnter);
    EXPECT_EQ(text, "\r\n");
    // An override maps a key the emulation leaves out, and survives a change of emulation.
    ASSERT_TRUE(screen->SetKeyOverride(4, "five"));
    for (int emulation : {nvtANSI, nvtVT100, nvtVT220}) {
        screen->SetEmulation(emulation);
        EXPECT_EQ(KeyString(*screen, 4), "five");
    }
    ASSERT_TRUE(screen->SetKeyOverride(4, ""));
    EXPECT_EQ(KeyString(*screen, 4), "");
    EXPECT_EQ(KeyString(*screen, kKeyMapSize), "");
    EXPECT_EQ(KeyString(*screen, -1), "");
}

}  // namespace
}  // namespace qs::term
