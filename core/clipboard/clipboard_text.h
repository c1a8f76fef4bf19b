// Puts text on the clipboard, as the transfers of the protocol libraries do when no file is named.
#pragma once
#include <string_view>

namespace qs {

// The text as CF_TEXT: true, or false with qsErrorOutOfMemory or qsErrorClipboardUnavailable stored.
bool PutOnClipboard(std::string_view text);

}  // namespace qs
