/*
 * Turns the variants a caller passes to Write and SendKey into the byte strings a stream control
 * sends. BytesToWrite takes a text or a one-dimensional byte array, directly or by reference, then
 * shortens it to an optional Length; KeyBytes takes a short text or one byte value. Both clear the
 * output before looking at the argument.
 */
#include "core/control/outgoing_bytes.h"

#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"

namespace qs::control {
namespace {

using automation::Variant;

// Copies every element of a one-dimensional VT_UI1 array, bracketed by access and unaccess; the
// caller gets the unaccess result.
HRESULT ArrayBytes(SAFEARRAY *array, std::string *out)
{
    VARTYPE type = VT_EMPTY;
    if (array == nullptr || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &type)) ||
        type != VT_UI1)
        return E_INVALIDARG;
    void *data = nullptr;
    if (HRESULT hr = SafeArrayAccessData(array, &data); FAILED(hr))
        return hr;
    out->assign(static_cast<const char *>(data), automation::ArrayElementCount(array));
    return SafeArrayUnaccessData(array);
}

}  // namespace

HRESULT BytesToWrite(const VARIANT &buffer, const VARIANT &length, std::string *out)
{
    out->clear();
    const VARIANT &value = automation::Deref(buffer);
    HRESULT hr = E_INVALIDARG;
    if (value.vt == VT_BSTR)
        hr = (*out = automation::Utf8FromBstr(value.bstrVal), S_OK);
    else if (value.vt == (VT_ARRAY | VT_UI1))
        hr = ArrayBytes(value.parray, out);
    else if (value.vt == (VT_BYREF | VT_ARRAY | VT_UI1))
        hr = ArrayBytes(value.pparray != nullptr ? *value.pparray : nullptr, out);
    // A missing Length keeps every byte; a rejected buffer returns its error here.
    if (FAILED(hr) || automation::IsMissing(length))
        return hr;
    Variant limit;
    if (hr = VariantChangeType(&limit, &length, 0, VT_I4); FAILED(hr))
        return hr;
    if (limit.lVal < 0)
        return E_INVALIDARG;
    // Length only shortens: for 5 bytes, Length 3 keeps 3 and Length 10 keeps all 5.
    if (static_cast<std::size_t>(limit.lVal) < out->size())
        out->resize(static_cast<std::size_t>(limit.lVal));
    return S_OK;
}

HRESULT KeyBytes(const VARIANT &key, std::size_t maxChars, std::string *out)
{
    out->clear();
    const VARIANT &value = automation::Deref(key);
    if (value.vt == VT_BSTR) {
        // The limit counts the text's characters before conversion, so the UTF-8 result can be
        // longer than maxChars bytes.
        if (SysStringLen(value.bstrVal) > maxChars)
            return E_INVALIDARG;
        *out = automation::Utf8FromBstr(value.bstrVal);
        return S_OK;
    }
    if (value.vt == VT_UI1 || value.vt == VT_I2 || value.vt == VT_I4) {
        Variant number;
        if (FAILED(VariantChangeType(&number, &value, 0, VT_I4)) || number.lVal < 0 || number.lVal > 255)
            return E_INVALIDARG;
        // Zero is accepted but leaves the output empty; 200 becomes the single byte 200.
        if (number.lVal != 0)
            out->push_back(static_cast<char>(number.lVal));
        return S_OK;
    }
    return E_INVALIDARG;
}

}  // namespace qs::control
