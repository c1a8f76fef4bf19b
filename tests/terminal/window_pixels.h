// The pixels an X window shows, read back from the server, against a PNG picture.
#pragma once
#include <string>

namespace qs::term::testing {

// Pixels of the window that differ from the PNG by more than `slack` in a colour channel; -1 when the
// sizes differ or the picture or the window cannot be read (DISPLAY names the server).
long DifferingPixels(unsigned long window, const std::string &png, int slack);

}  // namespace qs::term::testing
