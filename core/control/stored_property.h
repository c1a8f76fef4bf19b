// Member-table rows for a property that only keeps a value: text, a 32-bit number or a flag held in a
// public field of the control. The row gives the name, the help text, the default (which Reset restores)
// and, for numbers, the range a write must fall in (else 0x800A017C). Reading it in design mode fails
// like every other getter.
//
//   control::Stored<&WhoisClient::searchType, control::Bounds{.low = 0, .high = 3}>("SearchType", "0 any ...")
//   control::Stored<&SshClient::terminal, control::Bounds{.text = kDefaultTerminal}>("Terminal", "...")
//
// The field's own initialiser must give the same default; the reference test checks it against Reset.
#pragma once
#include <limits>
#include <string>
#include <type_traits>

#include "core/control/frame.h"
#include "core/control/member_table.h"

namespace qs::control {

// The default and the accepted range of a number or a flag (0 or 1) kept by a stored property, or the
// default of a text (a constant array of static storage; null: empty).
struct Bounds {
    const char *text = nullptr;
    LONG initial = 0;
    LONG low = std::numeric_limits<LONG>::min();
    LONG high = std::numeric_limits<LONG>::max();
};

namespace detail {

template <auto Field>
struct FieldOf;
template <class C, class V, V C::*Field>
struct FieldOf<Field> {
    using Control = C;
    using Value = V;
};

template <auto Field>
typename FieldOf<Field>::Control &Owner(IUnknown *self)
{
    using Control = typename FieldOf<Field>::Control;
    return static_cast<Control &>(*static_cast<typename Control::DispatchInterface *>(self));
}

template <auto Field>
HRESULT GetStored(IUnknown *self, VARIANT *slots)
{
    auto &control = Owner<Field>(self);
    if (HRESULT hr = control.CheckGet(); FAILED(hr))
        return hr;
    const auto &value = control.*Field;
    using Value = typename FieldOf<Field>::Value;
    if constexpr (std::is_same_v<Value, std::string>)
        return Frame::TextResult(value, &slots[0].bstrVal);
    else if constexpr (std::is_same_v<Value, bool>)
        return Frame::BoolResult(value, &slots[0].boolVal);
    else {
        slots[0].lVal = value;
        return S_OK;
    }
}

template <auto Field, Bounds Range>
HRESULT PutStored(IUnknown *self, VARIANT *slots)
{
    auto &value = Owner<Field>(self).*Field;
    using Value = typename FieldOf<Field>::Value;
    if constexpr (std::is_same_v<Value, std::string>)
        value = automation::Utf8FromBstr(slots[0].bstrVal);
    else if constexpr (std::is_same_v<Value, bool>)
        value = slots[0].boolVal != VARIANT_FALSE;
    else {
        if (slots[0].lVal < Range.low || slots[0].lVal > Range.high)
            return CTL_E_INVALIDPROPERTYVALUE;
        value = slots[0].lVal;
    }
    return S_OK;
}

template <auto Field, Bounds Range>
HRESULT ResetStored(IUnknown *self)
{
    auto &value = Owner<Field>(self).*Field;
    using Value = typename FieldOf<Field>::Value;
    if constexpr (std::is_same_v<Value, std::string>)
        value = Range.text != nullptr ? Range.text : "";
    else
        value = static_cast<Value>(Range.initial);
    return S_OK;
}

}  // namespace detail

template <auto Field, Bounds Range = Bounds{}>
constexpr Row Stored(const char *name, const char *doc)
{
    using Value = typename detail::FieldOf<Field>::Value;
    static_assert(std::is_same_v<Value, std::string> || std::is_same_v<Value, LONG> || std::is_same_v<Value, bool>,
                  "a stored property keeps text, a 32-bit number or a flag");
    constexpr VARTYPE type = std::is_same_v<Value, std::string> ? VT_BSTR
                             : std::is_same_v<Value, bool>      ? VT_BOOL
                                                                : VT_I4;
    automation::Member get;
    get.name = name;
    get.kind = automation::MemberKind::Get;
    get.type = type;
    get.doc = doc;
    get.call = &detail::GetStored<Field>;
    automation::Member put;
    put.name = name;
    put.kind = automation::MemberKind::Put;
    put.type = type;
    put.paramCount = 1;
    put.params[0] = automation::In("Value", type);
    put.call = &detail::PutStored<Field, Range>;
    put.reset = &detail::ResetStored<Field, Range>;
    return Row(get, put);
}

}  // namespace qs::control
