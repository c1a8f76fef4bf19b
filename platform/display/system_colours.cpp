/*
 * Maps the few system colour indices the display uses to fixed 0x00BBGGRR values; any other index
 * gives black.
 */
#include "platform/display/system_colours.h"

DWORD GetSysColor(int index)
{
    switch (index) {
    case COLOR_WINDOW:
    case COLOR_HIGHLIGHTTEXT:
        return 0x00FFFFFF;
    case COLOR_HIGHLIGHT:
        return 0x00D77800;  // the platform's selection blue
    default:
        return 0;
    }
}
