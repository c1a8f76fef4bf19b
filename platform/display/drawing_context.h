// A device context: draws filled rectangles, one-pixel lines and opaque text runs into a cairo
// surface, in client pixels. Colours are 0x00BBGGRR.
#pragma once
#include <string_view>

#include "platform/base/types.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoLayout PangoLayout;

namespace qs::display {

class CellFont;

class DrawingContext {
  public:
    explicit DrawingContext(cairo_surface_t *surface);
    ~DrawingContext();
    DrawingContext(const DrawingContext &) = delete;
    DrawingContext &operator=(const DrawingContext &) = delete;

    void FillRect(int x, int y, int width, int height, DWORD colour);
    // A horizontal line one pixel high.
    void HorizontalLine(int x, int y, int width, DWORD colour);
    // The rectangle filled with `background`, then the UTF-8 text from its left edge, one glyph per
    // cell of the font, clipped to the rectangle.
    void TextRun(int x, int y, int width, int height, std::string_view utf8, DWORD text, DWORD background,
                 const CellFont &font, bool bold);
    // Exchanges every pixel's colour with its inverse (the caret).
    void InvertRect(int x, int y, int width, int height);

  private:
    void SetColour(DWORD colour);
    cairo_t *cairo_;
    PangoLayout *layout_;
};

}  // namespace qs::display
