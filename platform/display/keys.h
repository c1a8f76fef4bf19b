// The platform's virtual-key codes and the key-message flags the display layer delivers with
// WM_KEYDOWN, WM_SYSKEYDOWN and WM_KEYUP: wParam is the virtual key, lParam's low word the repeat
// count and bit 24 the extended-key flag (the editing block, the arrows and keypad Enter).
#pragma once
#include "platform/base/types.h"

inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr LPARAM kKeyExtendedFlag = 1 << 24;

inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_CLEAR = 0x0C;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_NUMPAD0 = 0x60;  // to VK_NUMPAD9 = 0x69
inline constexpr UINT VK_NUMPAD9 = 0x69;
inline constexpr UINT VK_F1 = 0x70;  // to VK_F12 = 0x7B
inline constexpr UINT VK_F12 = 0x7B;
inline constexpr UINT VK_NUMLOCK = 0x90;
