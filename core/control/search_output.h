// Where the Search methods of the stream controls put what they read: Buffer and Length follow Read's
// convention (read_buffer.h), except that a text or empty Buffer without Length takes everything.
#pragma once
#include <cstddef>

#include "core/control/read_buffer.h"
#include "platform/base/memory.h"

namespace qs::control {

struct SearchOutput {
    VARIANT *buffer = nullptr;  // null when the caller wants no data
    ReadPlan plan;
};

// Plans the output for `buffer` (a missing one wants none; one held by reference to a variant is
// followed) and `length`, at most `maxOutput` bytes. Fails with Read's argument errors.
HRESULT PlanSearch(VARIANT *buffer, const VARIANT &length, std::size_t maxOutput, SearchOutput *out);
// Stores the first `count` bytes of `block` as planned and frees the block (which may be null).
HRESULT StoreSearch(const SearchOutput &out, HGLOBAL block, DWORD count);

}  // namespace qs::control
