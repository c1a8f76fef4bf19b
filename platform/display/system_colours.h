// System colours (0x00BBGGRR) and the system beep of a display.
#pragma once
#include "platform/base/types.h"

inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;

// The colour of a system element; 0 (black) for an unknown index.
DWORD GetSysColor(int index);
