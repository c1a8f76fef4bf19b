/*
 * Parses an EXT_INFO body: a count capped at kMaxExtensions, then that many name and value pairs,
 * with no bytes left over; only server-sig-algs is checked and kept.
 */
#include "ssh/engine/ext_info.h"

#include "core/error/last_error.h"
#include "ssh/wire/name_list.h"

namespace qs::ssh {

bool ParseExtInfo(ByteView fields, ExtInfo &info)
{
    WireReader r(fields);
    std::uint32_t count = 0;
    bool ok = r.U32(count) && count <= kMaxExtensions;
    std::string_view sigAlgs;
    bool seen = false;
    for (std::uint32_t i = 0; ok && i < count; ++i) {
        std::string_view name;
        ByteView value;
        ok = r.Text(name) && r.String(value);
        // A repeated server-sig-algs replaces the earlier value, and each one must be a valid
        // name-list within kMaxNameListBytes.
        if (ok && name == "server-sig-algs") {
            sigAlgs = std::string_view(reinterpret_cast<const char *>(value.data()), value.size());
            ok = sigAlgs.size() <= kMaxNameListBytes && IsValidNameList(sigAlgs);
            seen = true;
        }
    }
    if (!ok || !r.Finish()) {
        SetErrorCode(qsErrorInvalidServerResponse);
        return false;
    }
    // Assigned only after the whole message parsed, so a failure leaves info as it was.
    if (seen)
        info.serverSigAlgs.assign(sigAlgs);
    return true;
}

}  // namespace qs::ssh
