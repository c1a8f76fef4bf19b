/*
 * Keeps the last error code in three places at once: a platform thread-local slot while one is
 * allocated, a process-wide atomic copy that GetErrorCode reads when no slot exists, and the
 * platform's own last error. Each thread also keeps one detail text tied to the code that was
 * current when it was set. GetErrorText looks up the message for a code in the library's range and
 * appends that detail only when the codes still match.
 */
#include "core/error/last_error.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/base/thread.h"

namespace qs {
namespace {

DWORD g_slot = TLS_OUT_OF_INDEXES;
std::atomic<ErrorCode> g_processCopy{0};

constexpr int kScratchSize = 512;
// Room for a detail: both sides' algorithm lists of one category, cut beyond this.
constexpr std::size_t kMaxDetail = 2048;

// The detail and the code it explains, per thread.
struct ErrorDetail {
    ErrorCode code = 0;
    std::string text;
};
thread_local ErrorDetail t_detail;

}  // namespace

bool AllocateErrorSlot()
{
    if (g_slot == TLS_OUT_OF_INDEXES)
        g_slot = TlsAlloc();
    return g_slot != TLS_OUT_OF_INDEXES;
}

void FreeErrorSlot()
{
    DWORD slot = g_slot;
    g_slot = TLS_OUT_OF_INDEXES;
    if (slot != TLS_OUT_OF_INDEXES)
        TlsFree(slot);
}

void SetErrorCode(std::uint32_t code)
{
    // Bare numbers below 0x10000 are moved into the library's range, so a socket error 10014 is
    // stored as kErrorCodeBase | 10014.
    if (code != 0 && (code >> 16) == 0)
        code |= kErrorCodeBase;
    // A detail belongs to one code, so storing a different code drops it and a stale detail is
    // never appended.
    if (code != t_detail.code && !t_detail.text.empty())
        t_detail = {};
    if (g_slot != TLS_OUT_OF_INDEXES)
        TlsSetValue(g_slot, reinterpret_cast<void *>(static_cast<std::uintptr_t>(code)));
    g_processCopy.exchange(code);
    SetLastError(code);
}

void SetErrorDetail(std::string_view detail)
{
    // The detail is tied to whatever code is current, so the code must be stored before the
    // detail.
    t_detail.code = GetErrorCode();
    t_detail.text.assign(detail.substr(0, kMaxDetail));
}

ErrorCode GetErrorCode()
{
    if (g_slot == TLS_OUT_OF_INDEXES)
        return g_processCopy.load(std::memory_order_relaxed);
    return static_cast<ErrorCode>(reinterpret_cast<std::uintptr_t>(TlsGetValue(g_slot)));
}

int GetErrorText(ErrorCode code, char *buffer, int size)
{
    char scratch[kScratchSize];
    if (buffer == nullptr) {
        buffer = scratch;
        size = kScratchSize;
    }
    if (size <= 0)
        return 0;
    buffer[0] = '\0';
    if (code == 0)
        code = GetErrorCode();
    // Only codes in the library's range have messages; any other code, such as a raw platform
    // error, gives 0.
    if (code == 0 || (code & 0xFFFF0000u) != kErrorCodeBase)
        return 0;
    const char *text = FindMessage(ErrorNumber(code));
    if (text == nullptr)
        return 0;
    // The platform's formatter finds nothing when the text does not fit; callers substitute their own.
    std::size_t length = std::strlen(text);
    if (length + 1 > static_cast<std::size_t>(size))
        return 0;
    std::memcpy(buffer, text, length + 1);
    while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == ' '))
        buffer[--length] = '\0';
    if (code == t_detail.code && !t_detail.text.empty()) {
        const std::string_view separator = ": ";
        // room is what remains after the message and the terminator. The detail is added only if
        // more than the separator fits, and it is cut to the rest: with size 64 and a 40-character
        // message, room is 23 and the detail is cut to 21.
        const std::size_t room = static_cast<std::size_t>(size) - 1 - length;
        if (room > separator.size()) {
            const std::size_t take = std::min(t_detail.text.size(), room - separator.size());
            std::memcpy(buffer + length, separator.data(), separator.size());
            std::memcpy(buffer + length + separator.size(), t_detail.text.data(), take);
            length += separator.size() + take;
            buffer[length] = '\0';
        }
    }
    return static_cast<int>(length);
}

}  // namespace qs
