// X11 key symbols as the platform's virtual keys.
#pragma once
#include "platform/base/types.h"

namespace qs::display {

struct VirtualKey {
    UINT code = 0;  // 0: no virtual key
    bool extended = false;
};

VirtualKey VirtualKeyOf(unsigned long keysym);

}  // namespace qs::display
