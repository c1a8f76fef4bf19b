/*
 * Writes results back through a method's arguments. An in/out argument holding a variant by
 * reference is followed one level, and the argument gets a copied variant, or retrieved data.
 * StoreData keeps the argument's shape: a byte array, whether by value or by reference, receives a
 * new array of the data's octets, and any other target becomes text converted by
 * Frame::TextResult.
 */
#include "core/control/data_argument.h"

#include <cstring>

#include "core/control/frame.h"
#include "platform/automation/safearray.h"

namespace qs::control {

VARIANT *ArgumentTarget(VARIANT *argument)
{
    // Only one level of VT_BYREF|VT_VARIANT is unwrapped; a reference to any other type is
    // returned as the argument itself.
    return argument->vt == (VT_BYREF | VT_VARIANT) ? argument->pvarVal : argument;
}

void SetArgument(VARIANT *argument, const VARIANT &value)
{
    // VT_ERROR marks an omitted optional argument, so it is left untouched.
    if (argument == nullptr || argument->vt == VT_ERROR)
        return;
    VARIANT *target = ArgumentTarget(argument);
    VariantClear(target);
    VariantCopy(target, &value);
}

void SetLongResult(VARIANT *result, LONG value)
{
    if (result == nullptr)
        return;
    VariantClear(result);
    result->vt = VT_I4;
    result->lVal = value;
}

HRESULT StoreData(VARIANT *argument, const std::string &data)
{
    VARIANT *target = ArgumentTarget(argument);
    // Masking off VT_BYREF lets a byte array and a reference to one share this branch.
    if ((target->vt & ~VT_BYREF) == (VT_ARRAY | VT_UI1)) {
        SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(data.size()));
        if (array == nullptr)
            return E_OUTOFMEMORY;
        void *bytes = nullptr;
        SafeArrayAccessData(array, &bytes);
        if (!data.empty())
            std::memcpy(bytes, data.data(), data.size());
        SafeArrayUnaccessData(array);
        if ((target->vt & VT_BYREF) != 0) {
            // By reference, the caller's array is swapped in place, so the variant keeps the type
            // the caller gave it.
            SafeArrayDestroy(*target->pparray);
            *target->pparray = array;
        } else {
            VariantClear(target);
            target->vt = VT_ARRAY | VT_UI1;
            target->parray = array;
        }
        return S_OK;
    }
    // Any other target, empty or numeric included, is replaced by a BSTR.
    VariantClear(target);
    target->vt = VT_BSTR;
    return Frame::TextResult(data, &target->bstrVal);
}

}  // namespace qs::control
