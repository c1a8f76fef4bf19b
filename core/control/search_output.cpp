/*
 * Routes a Search method's output: PlanSearch keeps the caller's Buffer and a ReadPlan, and
 * StoreSearch, called after the search, copies the bytes through StoreRead and frees any non-null
 * global block.
 */
#include "core/control/search_output.h"

namespace qs::control {

HRESULT PlanSearch(VARIANT *buffer, const VARIANT &length, std::size_t maxOutput, SearchOutput *out)
{
    *out = SearchOutput{};
    // Follows one level of reference so that the caller's own variant gets the data.
    if (buffer != nullptr && buffer->vt == (VT_BYREF | VT_VARIANT))
        buffer = buffer->pvarVal;
    if (buffer == nullptr || automation::IsMissing(*buffer))
        return S_OK;
    out->buffer = buffer;
    const VARIANT &held = automation::Deref(*buffer);
    if ((held.vt == VT_BSTR || held.vt == VT_EMPTY) && automation::IsMissing(length)) {
        out->plan.size = static_cast<LONG>(maxOutput);
        return S_OK;
    }
    return PlanRead(held, length, &out->plan);
}

HRESULT StoreSearch(const SearchOutput &out, HGLOBAL block, DWORD count)
{
    if (block == nullptr)
        return S_OK;
    const auto *bytes = static_cast<const char *>(GlobalLock(block));
    // A block that cannot be locked is stored as zero bytes.
    const HRESULT hr = out.buffer == nullptr
                           ? S_OK
                           : StoreRead(out.buffer, out.plan, std::span<const char>(bytes, bytes != nullptr ? count : 0));
    GlobalUnlock(block);
    GlobalFree(block);
    return hr;
}

}  // namespace qs::control
