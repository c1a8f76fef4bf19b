#include "python/src/values.h"

#include <cstring>
#include <limits>

#include "platform/automation/date.h"
#include "platform/automation/safearray.h"
#include "platform/base/clock.h"
#include "python/src/control.h"

namespace quillstream {
namespace {

using qs::automation::Variant;

Variant ByteArray(const char *data, std::size_t size)
{
    if (size > kMaxArrayElements)
        throw py::value_error("byte buffer too large for a control");
    SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
    if (array == nullptr)
        throw std::bad_alloc();
    void *target = nullptr;
    SafeArrayAccessData(array, &target);
    if (size > 0)
        std::memcpy(target, data, size);
    SafeArrayUnaccessData(array);
    return Variant::Array(array, VT_UI1);
}

Variant VariantArray(py::sequence items)
{
    const std::size_t size = py::len(items);
    if (size > kMaxArrayElements)
        throw py::value_error("list too long for a control");
    SAFEARRAY *array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(size));
    if (array == nullptr)
        throw std::bad_alloc();
    Variant result = Variant::Array(array, VT_VARIANT);
    for (std::size_t i = 0; i < size; ++i) {
        const LONG index = static_cast<LONG>(i);
        Variant element = ToVariant(items[i]);
        SafeArrayPutElement(array, &index, &element);
    }
    return result;
}

Variant DateVariant(py::handle value)
{
    SYSTEMTIME time{};
    time.wYear = value.attr("year").cast<WORD>();
    time.wMonth = value.attr("month").cast<WORD>();
    time.wDay = value.attr("day").cast<WORD>();
    time.wHour = value.attr("hour").cast<WORD>();
    time.wMinute = value.attr("minute").cast<WORD>();
    time.wSecond = value.attr("second").cast<WORD>();
    time.wMilliseconds = static_cast<WORD>(value.attr("microsecond").cast<int>() / 1000);
    DATE date = 0;
    if (!SystemTimeToVariantTime(&time, &date))
        throw py::value_error("date outside the range a control takes");
    return Variant::Date(date);
}

py::object DateObject(DATE date)
{
    SYSTEMTIME time{};
    if (!VariantTimeToSystemTime(date, &time))
        return py::float_(date);
    return py::module_::import("datetime")
        .attr("datetime")(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond,
                          time.wMilliseconds * 1000);
}

py::object ArrayObject(SAFEARRAY *array, VARTYPE element)
{
    if (array == nullptr)
        return py::none();
    if (SafeArrayGetDim(array) != 1)
        throw py::value_error("only one-dimensional arrays have a Python form");
    LONG lower = 0;
    SafeArrayGetLBound(array, 1, &lower);
    const std::size_t count = qs::automation::ArrayElementCount(array);
    if (element == VT_UI1) {
        void *data = nullptr;
        SafeArrayAccessData(array, &data);
        py::bytes bytes(static_cast<const char *>(data), count);
        SafeArrayUnaccessData(array);
        return bytes;
    }
    py::list items;
    for (std::size_t i = 0; i < count; ++i) {
        const LONG index = lower + static_cast<LONG>(i);
        Variant item;
        if (element == VT_VARIANT) {
            SafeArrayGetElement(array, &index, item.Out());
        } else {
            // A typed element is read into the matching member of a variant of that type.
            void *slot = nullptr;
            SafeArrayPtrOfIndex(array, &index, &slot);
            VARIANT view{};
            view.vt = static_cast<VARTYPE>(element | VT_BYREF);
            view.byref = slot;
            VariantCopyInd(item.Out(), &view);
        }
        items.append(FromVariant(item));
    }
    return items;
}

}  // namespace

Variant ToVariant(py::handle value)
{
    if (value.is_none())
        return Variant::Missing();
    if (py::isinstance<py::bool_>(value))
        return Variant(value.cast<bool>());
    if (py::isinstance<py::int_>(value)) {
        const auto number = value.cast<long long>();
        if (number >= std::numeric_limits<LONG>::min() && number <= std::numeric_limits<LONG>::max())
            return Variant(static_cast<int>(number));
        return Variant(static_cast<double>(number));
    }
    if (py::isinstance<py::float_>(value))
        return Variant(value.cast<double>());
    if (py::isinstance<py::str>(value))
        return Variant(value.cast<std::string>());
    if (py::isinstance<py::bytes>(value)) {
        const std::string_view data = value.cast<std::string_view>();
        return ByteArray(data.data(), data.size());
    }
    if (py::isinstance<py::bytearray>(value)) {
        auto *object = value.ptr();
        return ByteArray(PyByteArray_AsString(object), static_cast<std::size_t>(PyByteArray_Size(object)));
    }
    if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value))
        return VariantArray(value.cast<py::sequence>());
    if (py::isinstance(value, py::module_::import("datetime").attr("datetime")))
        return DateVariant(value);
    if (py::isinstance<Control>(value))
        return Variant(value.cast<Control &>().dispatch());
    throw py::type_error("no control type for a Python " + std::string(py::str(value.get_type().attr("__name__"))));
}

py::object FromVariant(const VARIANT &input)
{
    const VARIANT &value = qs::automation::Deref(input);
    if (value.vt & VT_BYREF) {
        Variant copy;
        VariantCopyInd(copy.Out(), &value);
        return FromVariant(copy);
    }
    if (value.vt & VT_ARRAY)
        return ArrayObject(value.parray, value.vt & VT_TYPEMASK);
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return py::none();
    case VT_I2:
        return py::int_(value.iVal);
    case VT_I4:
        return py::int_(value.lVal);
    case VT_UI1:
        return py::int_(value.bVal);
    case VT_BOOL:
        return py::bool_(value.boolVal != VARIANT_FALSE);
    case VT_R4:
        return py::float_(value.fltVal);
    case VT_R8:
        return py::float_(value.dblVal);
    case VT_DATE:
        return DateObject(value.date);
    case VT_BSTR:
        return py::str(qs::automation::Utf8FromBstr(value.bstrVal));
    case VT_ERROR:
        return qs::automation::IsMissing(value) ? py::object(py::none()) : py::object(py::int_(value.scode));
    case VT_DISPATCH:
        return value.pdispVal != nullptr ? py::cast(Control(value.pdispVal)) : py::object(py::none());
    default:
        throw py::type_error("a control value of type " + std::to_string(value.vt) + " has no Python form");
    }
}

}  // namespace quillstream
