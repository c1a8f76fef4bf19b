/*
 * Implements the font object's properties. Name, Size, Bold, Italic and Weight read and write the
 * FontRequest that Settings() picks: the owner's while attached, or the object's own copy after
 * Detach. Each of their setters that accepts its value calls Changed, so the owning control hears
 * of it. Underline, Strikethrough and Charset are held only in the object and never reach the
 * owner. Weight is folded into the bold flag, so it reads back only as 400 or 700.
 */
#include "terminal/control/terminal_font.h"

#include "platform/automation/bstr.h"
#include "platform/automation/members.h"

namespace qs::term {
namespace {

using namespace automation;
using F = ITerminalFont;

// kMaxWeight is the highest weight put_Weight accepts; the other two are what get_Weight can
// return.
constexpr LONG kNormalWeight = 400, kBoldWeight = 700, kMaxWeight = 1000;

// Binds each dispatch id and name to an accessor; a Get and a Put with the same id form one
// property.
constexpr Member kMembers[] = {
    Get<&F::get_Name>(0, "Name", VT_BSTR, "the face name; a face that is not fixed-pitch is drawn in the nearest one"),
    Put<&F::put_Name>(0, "Name", VT_BSTR),
    Get<&F::get_Size>(2, "Size", VT_R4, "the size in points"),
    Put<&F::put_Size>(2, "Size", VT_R4),
    Get<&F::get_Bold>(3, "Bold", VT_BOOL, "bold"),
    Put<&F::put_Bold>(3, "Bold", VT_BOOL),
    Get<&F::get_Italic>(4, "Italic", VT_BOOL, "italic"),
    Put<&F::put_Italic>(4, "Italic", VT_BOOL),
    Get<&F::get_Underline>(5, "Underline", VT_BOOL, "kept; cells draw their own underlines"),
    Put<&F::put_Underline>(5, "Underline", VT_BOOL),
    Get<&F::get_Strikethrough>(6, "Strikethrough", VT_BOOL, "kept only"),
    Put<&F::put_Strikethrough>(6, "Strikethrough", VT_BOOL),
    Get<&F::get_Weight>(7, "Weight", VT_I4, "400 normal, 700 bold"),
    Put<&F::put_Weight>(7, "Weight", VT_I4),
    Get<&F::get_Charset>(8, "Charset", VT_I4, "kept only; cells are drawn from Unicode fonts"),
    Put<&F::put_Charset>(8, "Charset", VT_I4),
};
const InterfaceInfo kInterface{"ITerminalFont", ITerminalFont::kIid, kMembers, "the terminal's font"};

// True maps to VARIANT_TRUE, which is -1, not 1.
VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

HRESULT TerminalFont::get_Name(BSTR *value)
{
    *value = BstrFromUtf8(Settings().face);
    return S_OK;
}
HRESULT TerminalFont::put_Name(BSTR value)
{
    std::string face = Utf8FromBstr(value);
    // A face that fails the check leaves the settings unchanged and notifies no one.
    if (!display::ValidFace(face))
        return CTL_E_INVALIDPROPERTYVALUE;
    Settings().face = std::move(face);
    return Changed();
}
HRESULT TerminalFont::get_Size(FLOAT *value)
{
    *value = static_cast<FLOAT>(Settings().points);
    return S_OK;
}
HRESULT TerminalFont::put_Size(FLOAT value)
{
    // Out-of-range sizes are refused before anything is stored.
    if (!display::ValidPoints(value))
        return CTL_E_INVALIDPROPERTYVALUE;
    Settings().points = value;
    return Changed();
}
HRESULT TerminalFont::get_Bold(VARIANT_BOOL *value)
{
    *value = Bool(Settings().bold);
    return S_OK;
}
HRESULT TerminalFont::put_Bold(VARIANT_BOOL value)
{
    // Any nonzero value counts as true, not only VARIANT_TRUE.
    Settings().bold = value != VARIANT_FALSE;
    return Changed();
}
HRESULT TerminalFont::get_Italic(VARIANT_BOOL *value)
{
    *value = Bool(Settings().italic);
    return S_OK;
}
HRESULT TerminalFont::put_Italic(VARIANT_BOOL value)
{
    Settings().italic = value != VARIANT_FALSE;
    return Changed();
}
HRESULT TerminalFont::get_Underline(VARIANT_BOOL *value)
{
    *value = Bool(underline_);
    return S_OK;
}
HRESULT TerminalFont::put_Underline(VARIANT_BOOL value)
{
    // No Changed call: the owner never learns of this flag.
    underline_ = value != VARIANT_FALSE;
    return S_OK;
}
HRESULT TerminalFont::get_Strikethrough(VARIANT_BOOL *value)
{
    *value = Bool(strikethrough_);
    return S_OK;
}
HRESULT TerminalFont::put_Strikethrough(VARIANT_BOOL value)
{
    strikethrough_ = value != VARIANT_FALSE;
    return S_OK;
}
HRESULT TerminalFont::get_Weight(LONG *value)
{
    *value = Settings().bold ? kBoldWeight : kNormalWeight;
    return S_OK;
}
HRESULT TerminalFont::put_Weight(LONG value)
{
    if (value < 0 || value > kMaxWeight)
        return CTL_E_INVALIDPROPERTYVALUE;
    // The threshold is (400 + 700) / 2 = 550: a weight of 550 makes the font bold and 549 does
    // not.
    Settings().bold = value >= (kNormalWeight + kBoldWeight) / 2;
    return Changed();
}
HRESULT TerminalFont::get_Charset(LONG *value)
{
    *value = charset_;
    return S_OK;
}
HRESULT TerminalFont::put_Charset(LONG value)
{
    // Only 0 to 255 are accepted; the value is stored in the object and not passed to the owner.
    if (value < 0 || value > 255)
        return CTL_E_INVALIDPROPERTYVALUE;
    charset_ = value;
    return S_OK;
}

}  // namespace qs::term

// Defined outside the unnamed namespace so the interface can reach the table that stays inside it.
const qs::automation::InterfaceInfo &ITerminalFont::Info() { return qs::term::kInterface; }
