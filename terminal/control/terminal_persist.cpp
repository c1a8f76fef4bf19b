// Persistence of the Terminal's display properties. The font is kept as one text, "face,points,weight".
#include <charconv>

#include "terminal/control/terminal_control.h"

namespace qs::term {
namespace {

using automation::Variant;

// Longest font text accepted: the face-name limit plus 32 characters. ParseFont refuses anything
// longer before parsing it.
constexpr std::size_t kMaxFontText = display::kMaxFaceName + 32;

// Writes the face, then the point size cut to two decimals and to six characters, then 700 for
// bold or 400 otherwise. For "Courier" at 10.5 points: 10.5*100 gives 1050, 1050/100.0 gives 10.5,
// std::to_string gives "10.500000", and the text is "Courier,10.500,400".
std::string FontText(const display::FontRequest &font)
{
    return font.face + "," + std::to_string(static_cast<int>(font.points * 100) / 100.0).substr(0, 6) + "," +
           (font.bold ? "700" : "400");
}

// False for a text that is no font of ours.
bool ParseFont(const std::string &text, display::FontRequest *font)
{
    // The size and weight follow the last two commas, so the face may hold commas of its own. In
    // "A,B,9.000,700" the face is taken as "A,B" before ValidFace judges it.
    const std::size_t last = text.rfind(',');
    const std::size_t middle = last == std::string::npos || last == 0 ? std::string::npos : text.rfind(',', last - 1);
    if (text.size() > kMaxFontText || middle == std::string::npos || middle == 0)
        return false;
    const std::string face = text.substr(0, middle);
    double points = 0;
    int weight = 0;
    const char *pointsEnd = text.data() + last;
    // Each number must fill its whole field: from_chars must succeed and stop exactly at the next
    // comma or at the end. So "9.0x" or an empty field is refused.
    auto [p, pe] = std::from_chars(text.data() + middle + 1, pointsEnd, points);
    auto [w, we] = std::from_chars(text.data() + last + 1, text.data() + text.size(), weight);
    if (pe != std::errc() || p != pointsEnd || we != std::errc() || w != text.data() + text.size() ||
        !display::ValidFace(face) || !display::ValidPoints(points) ||
        weight < 0 || weight > 1000)
        return false;
    font->face = face;
    font->points = points;
    // Any weight from 600 up reads as bold, so the 700 that FontText writes comes back bold and
    // the 400 comes back not bold.
    font->bold = weight >= 600;
    return true;
}

}  // namespace

// Writes each property under its name, in the order LoadProperties reads them back. Enums and
// colours are stored as ints. The first failing Write ends the save and its code is returned, so
// later properties are left unwritten.
HRESULT Terminal::SaveProperties(automation::PropertyWriter &out)
{
    const struct {
        const char *name;
        Variant value;
    } values[] = {
        {"AutoRefresh", Variant(settings_.autoRefresh)},
        {"AutoSelect", Variant(settings_.autoSelect)},
        {"AutoWrap", Variant(settings_.autoWrap)},
        {"BackColor", Variant(static_cast<int>(settings_.backColor))},
        {"BoldColor", Variant(static_cast<int>(settings_.boldColor))},
        {"Bell", Variant(settings_.bell)},
        {"Columns", Variant(static_cast<int>(settings_.columns))},
        {"Cursor", Variant(settings_.cursor)},
        {"CursorStyle", Variant(static_cast<int>(settings_.cursorStyle))},
        {"Enabled", Variant(enabled_)},
        {"Emulation", Variant(static_cast<int>(settings_.emulation))},
        {"Font", Variant(FontText(font_))},
        {"ForeColor", Variant(static_cast<int>(settings_.foreColor))},
        {"MousePointer", Variant(static_cast<int>(settings_.mousePointer))},
        {"NewLine", Variant(static_cast<int>(settings_.newLine))},
        {"Rows", Variant(static_cast<int>(settings_.rows))},
        {"ScrollBars", Variant(static_cast<int>(settings_.scrollBars))},
    };
    for (const auto &v : values)
        if (HRESULT hr = out.Write(v.name, v.value); FAILED(hr))
            return hr;
    return S_OK;
}

HRESULT Terminal::LoadProperties(automation::PropertyReader &in)
{
    // Read into copies first: a value out of range refuses the whole load and changes nothing.
    TerminalSettings settings = settings_;
    display::FontRequest font = font_;
    bool enabled = enabled_;
    // Reads a boolean. Only S_OK changes the field, so any other success code from Read leaves the
    // copied value as it was.
    auto flag = [&](const char *name, bool *field) {
        Variant v;
        HRESULT hr = in.Read(name, VT_BOOL, &v);
        if (hr == S_OK)
            *field = v.boolVal != VARIANT_FALSE;
        return hr;
    };
    // Reads a 32-bit integer and range-checks it before casting it to the field's own type. For
    // example, a CursorStyle of 2 returns CTL_E_INVALIDPROPERTYVALUE, and nothing is committed.
    auto number = [&](const char *name, auto *field, LONG low, LONG high) {
        Variant v;
        HRESULT hr = in.Read(name, VT_I4, &v);
        if (hr == S_OK) {
            if (v.lVal < low || v.lVal > high)
                return CTL_E_INVALIDPROPERTYVALUE;
            *field = static_cast<std::remove_pointer_t<decltype(field)>>(v.lVal);
        }
        return hr;
    };
    auto fontText = [&]() {
        Variant v;
        HRESULT hr = in.Read("Font", VT_BSTR, &v);
        if (hr == S_OK && !ParseFont(automation::Utf8FromBstr(v.bstrVal), &font))
            return CTL_E_INVALIDPROPERTYVALUE;
        return hr;
    };
    // Colours are limited to the low three bytes.
    constexpr LONG kColourMax = 0x00FFFFFF;
    // In the order they were saved: a stream holds the values by position.
    HRESULT steps[] = {
        flag("AutoRefresh", &settings.autoRefresh),
        flag("AutoSelect", &settings.autoSelect),
        flag("AutoWrap", &settings.autoWrap),
        number("BackColor", &settings.backColor, 0, kColourMax),
        number("BoldColor", &settings.boldColor, 0, kColourMax),
        flag("Bell", &settings.bell),
        number("Columns", &settings.columns, kMinColumns, kMaxColumns),
        flag("Cursor", &settings.cursor),
        number("CursorStyle", &settings.cursorStyle, 0, 1),
        flag("Enabled", &enabled),
        number("Emulation", &settings.emulation, nvtNone, nvtVT220),
        fontText(),
        number("ForeColor", &settings.foreColor, 0, kColourMax),
        number("MousePointer", &settings.mousePointer, 0, 15),
        number("NewLine", &settings.newLine, 0, 2),
        number("Rows", &settings.rows, kMinRows, kMaxRows),
        number("ScrollBars", &settings.scrollBars, 0, 3),
    };
    // Every read has already run, in order, while the array was built. Only now is the first
    // failure returned, and it comes before anything is committed.
    for (HRESULT hr : steps)
        if (FAILED(hr))
            return hr;
    // From here the new values are stored. If Rebuild fails below, CTL_E_OUTOFMEMORY is returned
    // with these values already in place.
    settings_ = settings;
    font_ = font;
    enabled_ = enabled;
    if (view_)
        view_->SetFont(font_);
    if (screen_ && !Rebuild())
        return CTL_E_OUTOFMEMORY;
    return S_OK;
}

// Resets settings, font and enabled state to their defaults, and rebuilds the screen when one
// exists.
HRESULT Terminal::InitProperties()
{
    settings_ = TerminalSettings{};
    font_ = display::FontRequest{};
    enabled_ = true;
    if (screen_ && !Rebuild())
        return CTL_E_OUTOFMEMORY;
    return S_OK;
}

}  // namespace qs::term
