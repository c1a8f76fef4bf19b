// The arguments of a control's OnProgress event.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/automation/variant.h"
#include "platform/base/types.h"

namespace qs::control {

// The share of `total` copied, in whole percent; 100 when the total is not known (0).
inline LONG ProgressPercent(std::uint32_t copied, std::uint32_t total)
{
    constexpr std::uint64_t kFull = 100;
    return static_cast<LONG>(total == 0 ? kFull
                                        : std::min<std::uint64_t>(std::uint64_t{copied} * kFull / total, kFull));
}

// OnProgress(item, size, copied, percent): the message or article, its size and the octets copied.
inline std::array<automation::Variant, 4> ProgressArguments(std::uint32_t item, std::uint32_t total,
                                                            std::uint32_t copied)
{
    return {automation::Variant(static_cast<int>(item)), automation::Variant(static_cast<int>(total)),
            automation::Variant(static_cast<int>(copied)),
            automation::Variant(static_cast<int>(ProgressPercent(copied, total)))};
}

}  // namespace qs::control
