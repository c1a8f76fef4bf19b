// Key-map overrides from an application (first byte: the index, the rest: the text), then keys mapped
// through them under every emulation and mode: an override is only taken within its cap, and a mapped
// key's string is its override or its default.
#include <cstdint>
#include <string>

#include "platform/display/keys.h"
#include "terminal/lib/key_map.h"

using namespace qs::term;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    auto screen = TerminalScreen::Create(data[0] % 4, kMinColumns, kMinRows);
    const int index = static_cast<std::int8_t>(data[1]);
    const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    const bool taken = screen->SetKeyOverride(index, text);
    if (taken != (index >= 0 && index < kKeyMapSize && text.size() <= kMaxKeyString))
        __builtin_trap();
    for (const char *modes : {"", "\x1b[?1h\x1b="}) {
        screen->Write(modes);
        // The keys the map knows, and one more from the input.
        for (unsigned vk : {VK_BACK, VK_CLEAR, VK_RETURN, VK_PRIOR, VK_NEXT, VK_END, VK_HOME, VK_LEFT, VK_UP, VK_RIGHT,
                            VK_DOWN, VK_INSERT, VK_DELETE, VK_NUMPAD0, VK_NUMPAD9, VK_F1, VK_F1 + 4, VK_F12,
                            static_cast<UINT>(data[0])}) {
            for (int flags = 0; flags < 8; ++flags) {
                int mapped = -1;
                std::string out;
                if (!MapKey(*screen, KeyInput{vk, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0}, &mapped, &out))
                    continue;
                if (mapped < 0 || mapped >= kKeyMapSize || out.empty() || out != KeyString(*screen, mapped))
                    __builtin_trap();
            }
        }
    }
    return 0;
}
