/*
 * Turns a key press into the key-map index and the byte string the terminal sends for it,
 * according to the screen's modes. MapKey first tries the keypad, either digits in the application
 * keypad mode or, through KeypadIndex, navigation keys without the extended flag. It then tries
 * the editing block, arrows and function keys through EditingIndex. KeyString prefers the screen's
 * override for the index over the emulation's row in kDefaults, and an empty result leaves the key
 * unmapped.
 */
#include "terminal/lib/key_map.h"

#include "platform/display/keys.h"

namespace qs::term {
namespace {

// Adjacent string literals join at compile time, so each entry is a single literal; the macro is
// undefined after the table.
#define ESC "\x1b"

// One row of kDefaults: the string of one index under each emulation, chosen by DefaultKeyString.
struct KeyStrings {
    const char *ansi, *vt100, *vt220;
};

// nullptr: the emulation does not map the key.
constexpr KeyStrings kDefaults[kKeyMapSize] = {
    {ESC "[M", ESC "OP", ESC "OP"},
    {ESC "[N", ESC "OQ", ESC "OQ"},
    {ESC "[O", ESC "OR", ESC "OR"},
    {ESC "[P", ESC "OS", ESC "OS"},
    {ESC "[Q", nullptr, nullptr},
    {ESC "[R", nullptr, ESC "[17~"},
    {ESC "[S", nullptr, ESC "[18~"},
    {ESC "[T", nullptr, ESC "[19~"},
    {ESC "[U", nullptr, ESC "[20~"},
    {ESC "[V", nullptr, ESC "[21~"},
    {ESC "[W", nullptr, ESC "[23~"},
    {ESC "[X", nullptr, ESC "[24~"},
    {ESC "[Y", nullptr, nullptr},
    {ESC "[Z", nullptr, nullptr},
    {ESC "[a", nullptr, nullptr},
    {ESC "[b", nullptr, nullptr},
    {ESC "[c", nullptr, nullptr},
    {ESC "[d", nullptr, nullptr},
    {ESC "[e", nullptr, nullptr},
    {ESC "[f", nullptr, nullptr},
    {ESC "[g", nullptr, nullptr},
    {ESC "[h", nullptr, nullptr},
    {ESC "[i", nullptr, nullptr},
    {ESC "[j", nullptr, nullptr},
    {"\r", "\r", "\r"},
    {"\b", "\b", "\b"},
    {ESC "[A", ESC "[A", ESC "[A"},
    {ESC "[B", ESC "[B", ESC "[B"},
    {ESC "[D", ESC "[D", ESC "[D"},
    {ESC "[C", ESC "[C", ESC "[C"},
    {ESC "[L", nullptr, ESC "[1~"},
    // DEL, what hosts take Delete for under the ansi terminal description.
    {"\x7f", nullptr, ESC "[4~"},
    {ESC "[H", nullptr, ESC "[2~"},
    {ESC "[F", nullptr, ESC "[5~"},
    {ESC "[G", nullptr, ESC "[3~"},
    {ESC "[I", nullptr, ESC "[6~"},
    {ESC "[A", ESC "OA", ESC "OA"},
    {ESC "[B", ESC "OB", ESC "OB"},
    {ESC "[D", ESC "OD", ESC "OD"},
    {ESC "[C", ESC "OC", ESC "OC"},
    {"\r", ESC "OM", ESC "OM"},
    {ESC "[L", ESC "Op", ESC "Op"},
    {ESC "[F", ESC "Oq", ESC "Oq"},
    {ESC "[B", ESC "Or", ESC "Or"},
    {ESC "[I", ESC "Os", ESC "Os"},
    {ESC "[D", ESC "Ot", ESC "Ot"},
    {nullptr, ESC "Ou", ESC "Ou"},
    {ESC "[C", ESC "Ov", ESC "Ov"},
    {ESC "[H", ESC "Ow", ESC "Ow"},
    {ESC "[A", ESC "Ox", ESC "Ox"},
    {ESC "[G", ESC "Oy", ESC "Oy"},
};

#undef ESC

// Keypad keys with Num Lock off, by virtual key: the keypad index in the application keypad mode.
int KeypadIndex(unsigned vk)
{
    // With Num Lock off the keypad reports navigation keys, each standing for the digit it shares
    // a key with: Insert is 0, End 1, Down 2, up to Prior 9. VK_DOWN gives nvtKeypad0 + 2 = 43,
    // nvtKeypad2; any other key gives -1, so MapKey falls back to EditingIndex.
    switch (vk) {
    case VK_INSERT:
        return nvtKeypad0;
    case VK_END:
        return nvtKeypad0 + 1;
    case VK_DOWN:
        return nvtKeypad0 + 2;
    case VK_NEXT:
        return nvtKeypad0 + 3;
    case VK_LEFT:
        return nvtKeypad0 + 4;
    case VK_CLEAR:
        return nvtKeypad0 + 5;
    case VK_RIGHT:
        return nvtKeypad0 + 6;
    case VK_HOME:
        return nvtKeypad0 + 7;
    case VK_UP:
        return nvtKeypad0 + 8;
    case VK_PRIOR:
        return nvtKeypad0 + 9;
    default:
        return -1;
    }
}

// The index of a key of the editing block, the arrows or the function keys; -1 for any other.
int EditingIndex(const TerminalScreen &screen, const KeyInput &key)
{
    // Ctrl picks the arrow indices 36-39 even while the application cursor-keys mode is off;
    // otherwise that mode chooses between them and the cursor indices 26-29.
    const bool arrowsApp = key.ctrl || (screen.Modes() & kModeAppCursorKeys);
    switch (key.virtualKey) {
    case VK_BACK:
        return nvtErase;
    case VK_RETURN:
        // The extended flag marks the keypad's Enter, which gets its own index only in the
        // application keypad mode; otherwise both Enters are nvtEnter.
        return key.extended && (screen.Modes() & kModeAppKeypad) ? nvtKeypadEnter : nvtEnter;
    case VK_PRIOR:
        return nvtPageUp;
    case VK_NEXT:
        return nvtPageDown;
    case VK_END:
        return nvtEnd;
    case VK_HOME:
        return nvtHome;
    case VK_LEFT:
        return arrowsApp ? nvtArrowLeft : nvtLeft;
    case VK_UP:
        return arrowsApp ? nvtArrowUp : nvtUp;
    case VK_RIGHT:
        return arrowsApp ? nvtArrowRight : nvtRight;
    case VK_DOWN:
        return arrowsApp ? nvtArrowDown : nvtDown;
    case VK_INSERT:
        return nvtInsert;
    case VK_DELETE:
        return nvtDelete;
    default:
        break;
    }
    // F1-F12 are consecutive virtual keys: Shift+F5 gives 4 + nvtShiftF1 (12) = 16, nvtShiftF5.
    if (key.virtualKey >= VK_F1 && key.virtualKey <= VK_F12)
        return static_cast<int>(key.virtualKey - VK_F1) + (key.shift ? nvtShiftF1 : nvtF1);
    return -1;
}

}  // namespace

// In the order of the KeyIndex values and of the rows of kDefaults.
const char *const kKeyNames[kKeyMapSize] = {
    "nvtF1",         "nvtF2",          "nvtF3",          "nvtF4",           "nvtF5",          "nvtF6",
    "nvtF7",         "nvtF8",          "nvtF9",          "nvtF10",          "nvtF11",         "nvtF12",
    "nvtShiftF1",    "nvtShiftF2",     "nvtShiftF3",     "nvtShiftF4",      "nvtShiftF5",     "nvtShiftF6",
    "nvtShiftF7",    "nvtShiftF8",     "nvtShiftF9",     "nvtShiftF10",     "nvtShiftF11",    "nvtShiftF12",
    "nvtEnter",      "nvtErase",       "nvtUp",          "nvtDown",         "nvtLeft",        "nvtRight",
    "nvtInsert",     "nvtDelete",      "nvtHome",        "nvtEnd",          "nvtPageUp",      "nvtPageDown",
    "nvtArrowUp",    "nvtArrowDown",   "nvtArrowLeft",   "nvtArrowRight",   "nvtKeypadEnter", "nvtKeypad0",
    "nvtKeypad1",    "nvtKeypad2",     "nvtKeypad3",     "nvtKeypad4",      "nvtKeypad5",     "nvtKeypad6",
    "nvtKeypad7",    "nvtKeypad8",     "nvtKeypad9",
};

std::string_view DefaultKeyString(int emulation, int index)
{
    if (index < 0 || index >= kKeyMapSize)
        return {};
    const KeyStrings &row = kDefaults[index];
    const char *text = emulation == nvtANSI    ? row.ansi
                       : emulation == nvtVT100 ? row.vt100
                       : emulation == nvtVT220 ? row.vt220
                                               : nullptr;
    // A string_view may not be built from a null pointer, so an unmapped entry becomes an empty
    // view.
    return text != nullptr ? std::string_view(text) : std::string_view();
}

std::string KeyString(const TerminalScreen &screen, int index)
{
    // KeyOverride indexes its array unchecked, so the range is checked here first.
    if (index < 0 || index >= kKeyMapSize)
        return {};
    const std::string &override = screen.KeyOverride(index);
    // An empty override counts as none, since SetKeyOverride removes one by storing empty text.
    return override.empty() ? std::string(DefaultKeyString(screen.EmulationType(), index)) : override;
}

bool MapKey(const TerminalScreen &screen, const KeyInput &key, int *index, std::string *text)
{
    const bool appKeypad = screen.Modes() & kModeAppKeypad;
    int found = -1;
    // Keypad digits arrive only with Num Lock on; outside the application keypad mode they get -1,
    // EditingIndex also gives -1, and they go as characters.
    if (key.virtualKey >= VK_NUMPAD0 && key.virtualKey <= VK_NUMPAD9)
        found = appKeypad ? nvtKeypad0 + static_cast<int>(key.virtualKey - VK_NUMPAD0) : -1;
    else if (!key.extended && appKeypad)
        found = KeypadIndex(key.virtualKey);
    // VK_CLEAR has no editing-block index, so outside the application keypad mode it stays
    // unmapped.
    if (found < 0 && key.virtualKey != VK_CLEAR)
        found = EditingIndex(screen, key);
    if (found < 0)
        return false;
    // Enter and Backspace reach the application as characters unless an override says otherwise.
    if ((found == nvtEnter || found == nvtErase) && screen.KeyOverride(found).empty())
        return false;
    std::string mapped = KeyString(screen, found);
    // The emulation may lack a string: nvtF5 (index 4) under VT100 reads a null entry, so the key
    // is reported unmapped.
    if (mapped.empty())
        return false;
    *index = found;
    *text = std::move(mapped);
    return true;
}

}  // namespace qs::term
