#include "core/clipboard/clipboard_text.h"

#include <cstring>

#include "core/error/last_error.h"
#include "platform/base/clipboard.h"
#include "platform/base/memory.h"

namespace qs {

bool PutOnClipboard(std::string_view text)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    void *bytes = block != nullptr ? GlobalLock(block) : nullptr;
    if (bytes == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        SetErrorCode(qsErrorOutOfMemory);
        return false;
    }
    std::memcpy(bytes, text.data(), text.size());
    static_cast<char *>(bytes)[text.size()] = '\0';
    GlobalUnlock(block);
    const bool placed = OpenClipboard(nullptr) && EmptyClipboard() && SetClipboardData(CF_TEXT, block) != nullptr;
    CloseClipboard();
    if (!placed) {
        GlobalFree(block);
        SetErrorCode(qsErrorClipboardUnavailable);
    }
    return placed;
}

}  // namespace qs
