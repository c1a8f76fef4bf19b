// The socket library's errors as the thread's ErrorCode.
#pragma once
#include <cstdint>

#include "core/error/error_codes.h"

namespace qs {

// Stores the socket library's last error, or `fallback` (an error number or an ErrorCode) when it
// reports none. Returns the ErrorCode stored.
ErrorCode StoreNetworkError(std::uint32_t fallback);

}  // namespace qs
