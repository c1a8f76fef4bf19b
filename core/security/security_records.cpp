/*
 * Prepares a caller's SecurityInfo record for a library to fill, after checking its declared size.
 */
#include "core/security/security_records.h"

#include <cstring>

#include "core/error/last_error.h"

namespace qs {

bool StartSecurityInfo(SecurityInfo *info)
{
    if (info == nullptr || info->size < sizeof(SecurityInfo)) {
        SetErrorCode(qsErrorInvalidParameter);
        return false;
    }
    // The size is saved before zeroing so the caller's value survives. A larger size is accepted,
    // but only our fields are cleared.
    const std::uint32_t size = info->size;
    std::memset(static_cast<void *>(info), 0, sizeof(SecurityInfo));
    info->size = size;
    return true;
}

}  // namespace qs
