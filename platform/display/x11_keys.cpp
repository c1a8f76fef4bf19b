/*
 * Translates an X11 keysym into a platform virtual key and its extended flag. Named keys are
 * looked up in a table first. Keypad digits, F1 to F12, letters, digits and space are then mapped
 * by their offset from the first keysym of their range. Anything else gives code 0, which callers
 * take to mean no virtual key.
 */
#include "platform/display/x11_keys.h"

#include <X11/keysym.h>

#include "platform/display/keys.h"

namespace qs::display {

VirtualKey VirtualKeyOf(unsigned long keysym)
{
    struct Entry {
        unsigned long keysym;
        UINT code;
        bool extended;
    };
    // The editing block and the arrows are extended keys; the keypad's own keys are not, except Enter.
    static constexpr Entry kTable[] = {
        {XK_BackSpace, VK_BACK, false},  {XK_Tab, VK_TAB, false},         {XK_Return, VK_RETURN, false},
        {XK_Escape, VK_ESCAPE, false},   {XK_Prior, VK_PRIOR, true},      {XK_Next, VK_NEXT, true},
        {XK_End, VK_END, true},          {XK_Home, VK_HOME, true},        {XK_Left, VK_LEFT, true},
        {XK_Up, VK_UP, true},            {XK_Right, VK_RIGHT, true},      {XK_Down, VK_DOWN, true},
        {XK_Insert, VK_INSERT, true},    {XK_Delete, VK_DELETE, true},    {XK_KP_Enter, VK_RETURN, true},
        {XK_KP_Prior, VK_PRIOR, false},  {XK_KP_Next, VK_NEXT, false},    {XK_KP_End, VK_END, false},
        {XK_KP_Home, VK_HOME, false},    {XK_KP_Left, VK_LEFT, false},    {XK_KP_Up, VK_UP, false},
        {XK_KP_Right, VK_RIGHT, false},  {XK_KP_Down, VK_DOWN, false},    {XK_KP_Insert, VK_INSERT, false},
        {XK_KP_Delete, VK_DELETE, false}, {XK_KP_Begin, VK_CLEAR, false}, {XK_Shift_L, VK_SHIFT, false},
        {XK_Shift_R, VK_SHIFT, false},   {XK_Control_L, VK_CONTROL, false}, {XK_Control_R, VK_CONTROL, true},
        {XK_Alt_L, VK_MENU, false},      {XK_Alt_R, VK_MENU, true},       {XK_Num_Lock, VK_NUMLOCK, true},
    };
    // A linear search that returns the first match; each keysym appears in the table once.
    for (const Entry &e : kTable)
        if (e.keysym == keysym)
            return {e.code, e.extended};
    // Example: XK_KP_7 is 7 past XK_KP_0, so it gives VK_NUMPAD0 + 7 = 0x67.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return {static_cast<UINT>(VK_NUMPAD0 + (keysym - XK_KP_0)), false};
    if (keysym >= XK_F1 && keysym <= XK_F12)
        return {static_cast<UINT>(VK_F1 + (keysym - XK_F1)), false};
    // Lowercase letters give the uppercase code, as letter virtual keys do: XK_q is 16 past XK_a,
    // giving 'A' + 16 = 'Q'.
    if (keysym >= XK_a && keysym <= XK_z)
        return {static_cast<UINT>('A' + (keysym - XK_a)), false};
    // These Latin-1 keysyms equal their ASCII codes, so the keysym is itself the code: XK_5 gives
    // 0x35.
    if ((keysym >= XK_A && keysym <= XK_Z) || (keysym >= XK_0 && keysym <= XK_9) || keysym == XK_space)
        return {static_cast<UINT>(keysym), false};
    // A default VirtualKey: code 0, not extended.
    return {};
}

}  // namespace qs::display
