/*
 * Returns the store text as the roots file only when it names an existing regular file; otherwise
 * null.
 */
#include "core/control/trust_file.h"

#include <sys/stat.h>

namespace qs::control {

const char *TrustFile(const std::string &store)
{
    struct stat status {};
    return !store.empty() && ::stat(store.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? store.c_str() : nullptr;
}

}  // namespace qs::control
