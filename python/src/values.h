// Values between Python and variants: the conversions every property, argument, result and event uses.
//
// Python to variant: None is a missing argument, bool VT_BOOL, int VT_I4 (VT_R8 beyond 32 bits), float
// VT_R8, str VT_BSTR, bytes and bytearray VT_UI1 arrays, lists and tuples VT_VARIANT arrays, datetime
// VT_DATE, a control VT_DISPATCH. Variant to Python: the reverse, with VT_EMPTY and VT_NULL as None and
// one-dimensional arrays as bytes (of VT_UI1) or lists.
#pragma once
#include <pybind11/pybind11.h>

#include "platform/automation/variant.h"

namespace quillstream {

namespace py = pybind11;

// Arrays handed to a control: larger ones are refused rather than copied.
inline constexpr std::size_t kMaxArrayElements = std::size_t{1} << 26;

// Raises TypeError or ValueError for what has no variant form.
qs::automation::Variant ToVariant(py::handle value);
py::object FromVariant(const VARIANT &value);

}  // namespace quillstream
