// The key map: which special keys a terminal sends as byte strings, and the strings (KeyMapConstants
// 0-50). Each emulation has its default strings; an override set on the screen replaces the default
// under every emulation.
//
// The application keypad mode is the terminal's own: it never touches the desktop's Num Lock. While it
// is on, the keypad digits (with Num Lock on) and the keypad's navigation keys (with Num Lock off) map
// to nvtKeypad0-nvtKeypad9 and keypad Enter to nvtKeypadEnter; while it is off the keypad's navigation
// keys send what the editing block sends and the digits stay characters.
#pragma once
#include <string>
#include <string_view>

#include "terminal/lib/screen.h"

namespace qs::term {

enum KeyIndex : int {
    nvtF1 = 0,
    nvtShiftF1 = 12,
    nvtEnter = 24,
    nvtErase = 25,
    nvtUp = 26,
    nvtDown = 27,
    nvtLeft = 28,
    nvtRight = 29,
    nvtInsert = 30,
    nvtDelete = 31,
    nvtHome = 32,
    nvtEnd = 33,
    nvtPageUp = 34,
    nvtPageDown = 35,
    nvtArrowUp = 36,
    nvtArrowDown = 37,
    nvtArrowLeft = 38,
    nvtArrowRight = 39,
    nvtKeypadEnter = 40,
    nvtKeypad0 = 41,
};

// The published names of the indices (nvtF1 ... nvtKeypad9), by index.
extern const char *const kKeyNames[kKeyMapSize];

struct KeyInput {
    unsigned virtualKey;
    bool extended;  // the key message's extended-key flag
    bool shift;
    bool ctrl;
};

// The emulation's own string for an index (empty: not mapped; also for an index outside 0-50).
std::string_view DefaultKeyString(int emulation, int index);
// What the key sends on this screen: its override, else the emulation's default (empty: nothing).
std::string KeyString(const TerminalScreen &screen, int index);
// NvtMapKey: true with the index and the string when the key is mapped.
bool MapKey(const TerminalScreen &screen, const KeyInput &key, int *index, std::string *text);

}  // namespace qs::term
