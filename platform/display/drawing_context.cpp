/*
 * Wraps one cairo context and one reused Pango layout over a surface, and every drawing call goes
 * through them. FillRect is the base: HorizontalLine is a one-pixel-high fill, and TextRun fills
 * its background before laying out text inside a clip. Colours arrive as 0x00BBGGRR and SetColour
 * splits them into cairo's 0 to 1 channels. The layout's font and attributes are set again on each
 * TextRun, so no text state carries from one run to the next.
 */
#include "platform/display/drawing_context.h"

#include <pango/pangocairo.h>

#include "platform/display/cell_font.h"

namespace qs::display {

DrawingContext::DrawingContext(cairo_surface_t *surface) : cairo_(cairo_create(surface))
{
    layout_ = pango_cairo_create_layout(cairo_);
    // Fixes the resolution at 96 per inch, so a font's point size converts to the same pixel size
    // whatever the screen reports.
    pango_cairo_context_set_resolution(pango_layout_get_context(layout_), 96);
    // Text runs are drawn as cells: no hinting that moves glyphs off their columns.
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout_), options);
    cairo_font_options_destroy(options);
    // The layout caches what it took from its context, so it must be told the context's options
    // changed or it would keep the old ones.
    pango_layout_context_changed(layout_);
}

DrawingContext::~DrawingContext()
{
    g_object_unref(layout_);
    cairo_destroy(cairo_);
}

void DrawingContext::SetColour(DWORD c)
{
    // Example: 0x00D77800 gives red 0x00 = 0, green 0x78 = 120/255 ≈ 0.47 and blue 0xD7 = 215/255
    // ≈ 0.84.
    cairo_set_source_rgb(cairo_, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

void DrawingContext::FillRect(int x, int y, int width, int height, DWORD colour)
{
    // Empty or negative extents draw nothing, so HorizontalLine with width 0 is a no-op.
    if (width <= 0 || height <= 0)
        return;
    SetColour(colour);
    cairo_rectangle(cairo_, x, y, width, height);
    cairo_fill(cairo_);
}

void DrawingContext::HorizontalLine(int x, int y, int width, DWORD colour) { FillRect(x, y, width, 1, colour); }

void DrawingContext::TextRun(int x, int y, int width, int height, std::string_view utf8, DWORD text,
                             DWORD background, const CellFont &font, bool bold)
{
    FillRect(x, y, width, height, background);
    // An empty or all-space run needs only its background, so Pango is skipped.
    if (utf8.find_first_not_of(' ') == std::string_view::npos)
        return;
    // Save and restore keep the clip from outliving this run.
    cairo_save(cairo_);
    cairo_rectangle(cairo_, x, y, width, height);
    cairo_clip(cairo_);
    pango_layout_set_font_description(layout_, font.Description(bold));
    PangoAttrList *attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(font.LetterSpacing()));
    pango_layout_set_attributes(layout_, attributes);
    // The layout keeps its own reference to the list, so dropping ours here leaves the attributes
    // in place.
    pango_attr_list_unref(attributes);
    pango_layout_set_text(layout_, utf8.data(), static_cast<int>(utf8.size()));
    SetColour(text);
    cairo_move_to(cairo_, x, y);
    pango_cairo_show_layout(cairo_, layout_);
    cairo_restore(cairo_);
}

void DrawingContext::InvertRect(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    cairo_save(cairo_);
    // DIFFERENCE against white turns each channel c into 1 - c, so inverting the same rectangle
    // twice restores it.
    cairo_set_operator(cairo_, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cairo_, 1, 1, 1);
    cairo_rectangle(cairo_, x, y, width, height);
    cairo_fill(cairo_);
    cairo_restore(cairo_);
}

}  // namespace qs::display
