// The Percent of a control's OnProgress event.
#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/base/types.h"

namespace qs::control {

// The share of `total` copied, in whole percent; 100 when the total is not known (0).
inline LONG ProgressPercent(std::uint32_t copied, std::uint32_t total)
{
    constexpr std::uint64_t kFull = 100;
    return static_cast<LONG>(total == 0 ? kFull : std::min<std::uint64_t>(std::uint64_t{copied} * kFull / total, kFull));
}

}  // namespace qs::control
