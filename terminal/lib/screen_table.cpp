/*
 * Keeps every live screen in a mutex-guarded vector of owning pointers and hands out handles equal
 * to kScreenHandleBase plus the slot index. Creation fills the lowest empty slot and grows the
 * vector when none is free. Freeing empties the slot so it can be reused. NvtGetScreen and
 * NvtWrite look a handle up under the lock but use the screen after the lock is released.
 */
#include "terminal/lib/screen_table.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/error/last_error.h"

namespace qs::term {
namespace {

std::mutex g_lock;
std::vector<std::unique_ptr<TerminalScreen>> g_screens;

// Called with g_lock held.
TerminalScreen *Find(int handle)
{
    // Handles below the base give a negative index and are rejected. Freed slots hold null and
    // count as unknown.
    const long index = static_cast<long>(handle) - kScreenHandleBase;
    if (index < 0 || index >= static_cast<long>(g_screens.size()) || !g_screens[index])
        return nullptr;
    return g_screens[index].get();
}

}  // namespace

int NvtCreateScreen(int emulation, int columns, int rows, const DisplayTraits &traits, ScreenObserver *observer)
{
    std::unique_ptr<TerminalScreen> screen = TerminalScreen::Create(emulation, columns, rows, traits, observer);
    // A null result from TerminalScreen::Create becomes -1 without the table being touched.
    if (!screen)
        return -1;
    std::lock_guard<std::mutex> hold(g_lock);
    std::size_t index = 0;
    // Slots are reused: if 0x400 and 0x401 exist and 0x400 is freed, the next create returns 0x400
    // again.
    while (index < g_screens.size() && g_screens[index])
        ++index;
    if (index == g_screens.size()) {
        try {
            // Grows by a fixed step. If this throws, the new screen is destroyed when `screen`
            // leaves scope and no slot changes.
            g_screens.resize(g_screens.size() + kScreenTableGrowth);
        } catch (const std::bad_alloc &) {
            SetErrorCode(qsErrorOutOfMemory);
            return -1;
        }
    }
    g_screens[index] = std::move(screen);
    return kScreenHandleBase + static_cast<int>(index);
}

int NvtFreeScreen(int handle)
{
    std::unique_ptr<TerminalScreen> freed;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!Find(handle)) {
            SetErrorCode(qsErrorInvalidHandle);
            return 0;
        }
        // The pointer is moved out under the lock, and `freed` is destroyed only after the block
        // ends. The screen's destructor therefore runs without g_lock held.
        freed = std::move(g_screens[handle - kScreenHandleBase]);
    }
    return 1;
}

TerminalScreen *NvtGetScreen(int handle)
{
    std::lock_guard<std::mutex> hold(g_lock);
    TerminalScreen *screen = Find(handle);
    if (!screen)
        SetErrorCode(qsErrorInvalidHandle);
    return screen;
}

int NvtWrite(int handle, const void *bytes, std::size_t count)
{
    TerminalScreen *screen = NvtGetScreen(handle);
    if (!screen)
        return 0;
    if (bytes == nullptr && count > 0) {
        SetErrorCode(qsErrorInvalidParameter);
        return 0;
    }
    // A null buffer with a count of 0 still reaches Write; only null with a positive count is
    // refused.
    screen->Write(static_cast<const std::uint8_t *>(bytes), count);
    return 1;
}

}  // namespace qs::term
