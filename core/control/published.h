// What a control publishes besides its members, derived from its names: the registry and type-library
// names, the registration data of a network control, and the enumerations every control declares in its
// own prefix (trace flags, session states, the error numbers).
//
//   using Names = control::ControlNames<"FingerClient", "finger", "Finger Protocol">;
//   Names::kProgId       "Quillstream.FingerClient.6"     Names::kTypeLib    "FingerClientCtl"
//   Names::kInterface    "IFingerClient"                  Names::kEvents     "_IFingerClientEvents"
//   Names::kTitle        "Quillstream Finger Protocol Control 6.0"
//   control::TraceConstants<Names>  the enumeration _fingerTraceConstants (alias TraceConstants), ...
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>

#include "core/control/frame.h"
#include "platform/automation/typeinfo.h"

namespace qs::control {

// A string literal that can be a template argument.
template <std::size_t N>
struct Literal {
    char chars[N];
    static constexpr std::size_t kLength = N - 1;

    constexpr Literal(const char (&text)[N]) { std::copy_n(text, N, chars); }
};

template <Literal... Parts>
struct Joined {
    static constexpr auto kText = [] {
        std::array<char, (Parts.kLength + ... + 1)> text{};
        std::size_t n = 0;
        ((std::copy_n(Parts.chars, Parts.kLength, text.begin() + n), n += Parts.kLength), ...);
        return text;
    }();
};

// The parts joined into one text with static storage.
template <Literal... Parts>
inline constexpr const char *kJoined = Joined<Parts...>::kText.data();

template <Literal Coclass, Literal Prefix, Literal Title>
struct ControlNames {
    static constexpr const char *kCoclass = kJoined<Coclass>;
    static constexpr const char *kProgId = kJoined<"Quillstream.", Coclass, ".6">;
    static constexpr const char *kIndependentProgId = kJoined<"Quillstream.", Coclass>;
    static constexpr const char *kTitle = kJoined<"Quillstream ", Title, " Control 6.0">;
    static constexpr const char *kTypeLib = kJoined<Coclass, "Ctl">;
    static constexpr const char *kInterface = kJoined<"I", Coclass>;
    static constexpr const char *kEvents = kJoined<"_I", Coclass, "Events">;

    // An enumeration of the control: "_" + prefix + group + "Constants", alias group + "Constants".
    template <Literal Group>
    static constexpr automation::EnumInfo Enum(std::span<const automation::EnumConstant> constants)
    {
        return {kJoined<"_", Prefix, Group, "Constants">, kJoined<Group, "Constants">, constants};
    }
    // A constant of the control: prefix + name.
    template <Literal Name>
    static constexpr const char *kConstant = kJoined<Prefix, Name>;
};

// The registration data of a network control.
template <class Names>
constexpr automation::ClassInfo NetworkControlClass(const CLSID &clsid, const automation::InterfaceInfo *dispatch,
                                                    const automation::InterfaceInfo *events,
                                                    const automation::TypeLibInfo *typeLib)
{
    return {Names::kCoclass,
            clsid,
            Names::kProgId,
            Names::kIndependentProgId,
            Names::kTitle,
            kControlThreadingModel,
            true,
            kNetworkControlMiscStatus,
            kToolboxBitmap,
            dispatch,
            events,
            typeLib};
}

namespace detail {

template <class Names>
inline constexpr automation::EnumConstant kTraceFlags[] = {
    {Names::template kConstant<"TraceDefault">, 0}, {Names::template kConstant<"TraceInfo">, 0},
    {Names::template kConstant<"TraceError">, 1},   {Names::template kConstant<"TraceWarning">, 2},
    {Names::template kConstant<"TraceHexDump">, 4}, {Names::template kConstant<"TraceProcess">, 4096},
};

template <class Names>
inline constexpr automation::EnumConstant kSessionStates[] = {
    {Names::template kConstant<"StatusUnused">, kStateUnused},
    {Names::template kConstant<"StatusIdle">, kStateIdle},
    {Names::template kConstant<"StatusConnect">, kStateConnecting},
    {Names::template kConstant<"StatusRead">, kStateReading},
    {Names::template kConstant<"StatusWrite">, kStateWriting},
    {Names::template kConstant<"StatusDisconnect">, kStateDisconnecting},
};

// The error numbers every control publishes (qsErrorNotHandleOwner = 10001, ...).
inline constexpr automation::EnumConstant kSharedErrors[] = {
#define QS_MESSAGE(number, constant, text) {#constant, number},
#define QS_MESSAGE_TEXT(number, text)
#include "resources/messages.inc"
#undef QS_MESSAGE
#undef QS_MESSAGE_TEXT
};

// The control's failure value (prefix + "Error" = -1), then the shared numbers.
template <class Names>
inline constexpr auto kErrors = [] {
    std::array<automation::EnumConstant, std::size(kSharedErrors) + 1> constants{};
    constants[0] = {Names::template kConstant<"Error">, -1};
    std::copy(std::begin(kSharedErrors), std::end(kSharedErrors), constants.begin() + 1);
    return constants;
}();

}  // namespace detail

template <class Names>
inline constexpr automation::EnumInfo kTraceConstants = Names::template Enum<"Trace">(detail::kTraceFlags<Names>);
template <class Names>
inline constexpr automation::EnumInfo kStatusConstants = Names::template Enum<"Status">(detail::kSessionStates<Names>);
template <class Names>
inline constexpr automation::EnumInfo kErrorConstants = Names::template Enum<"Error">(detail::kErrors<Names>);

}  // namespace qs::control
