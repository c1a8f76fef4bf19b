#include "platform/display/cell_font.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace qs::display {
namespace {

// Fontconfig's pick for a pattern, or empty when it finds nothing of that spacing.
std::string Match(const std::string &family, bool requireMono)
{
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    if (requireMono)
        FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string found;
    if (match != nullptr) {
        FcChar8 *name = nullptr;
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(match, FC_SPACING, 0, &spacing);
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && spacing >= FC_MONO)
            found = reinterpret_cast<const char *>(name);
        FcPatternDestroy(match);
    }
    return found;
}

}  // namespace

std::string FixedPitchFamily(const std::string &face)
{
    std::string family = Match(face, false);
    if (family.empty())
        family = Match(face, true);
    if (family.empty())
        family = Match("monospace", true);
    return family;
}

std::unique_ptr<CellFont> CellFont::Open(const FontRequest &request)
{
    const std::string family = FixedPitchFamily(request.face);
    if (family.empty())
        return nullptr;
    std::unique_ptr<CellFont> font(new CellFont);
    font->family_ = family;
    font->normal_ = pango_font_description_new();
    pango_font_description_set_family(font->normal_, family.c_str());
    pango_font_description_set_size(font->normal_,
                                    static_cast<int>(std::lround((request.points > 0 ? request.points : 9) * PANGO_SCALE)));
    pango_font_description_set_style(font->normal_, request.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_weight(font->normal_, request.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    font->bold_ = pango_font_description_copy(font->normal_);
    pango_font_description_set_weight(font->bold_, PANGO_WEIGHT_BOLD);

    // Metrics at 96 dots per inch, the platform's screen resolution.
    PangoFontMap *map = pango_cairo_font_map_get_default();
    PangoContext *context = pango_font_map_create_context(map);
    pango_cairo_context_set_resolution(context, 96);
    PangoFontMetrics *metrics = pango_context_get_metrics(context, font->normal_, nullptr);
    // The glyphs' own advance, which the cell width rounds: runs make up the difference between letters.
    PangoLayout *probe = pango_layout_new(context);
    pango_layout_set_font_description(probe, font->normal_);
    pango_layout_set_text(probe, "MMMMMMMMMM", -1);
    int advance = 0;
    pango_layout_get_size(probe, &advance, nullptr);
    g_object_unref(probe);
    advance /= 10;
    font->width_ = std::max(1, PANGO_PIXELS(advance));
    font->letterSpacing_ = font->width_ * PANGO_SCALE - advance;
    font->ascent_ = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics));
    font->height_ = std::max(1, font->ascent_ + PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(metrics)));
    pango_font_metrics_unref(metrics);
    g_object_unref(context);
    return font;
}

CellFont::~CellFont()
{
    if (normal_)
        pango_font_description_free(normal_);
    if (bold_)
        pango_font_description_free(bold_);
}

}  // namespace qs::display

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Fontconfig keeps its configuration and font patterns for the life of the process, so the leak check
// at exit reports them; they are not ours to free.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }
#endif
#if __has_feature(thread_sanitizer)
// Pango matches fonts on a thread of its own and hands the result over through GLib's locks, which the
// race detector does not see into.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:FcValueSave\nrace:libfontconfig.so.1\nrace:libpangoft2-1.0.so.0\n";
}
#endif
#endif
