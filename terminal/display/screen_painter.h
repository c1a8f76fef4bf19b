// Draws the cells of a TerminalScreen into a device context: runs of cells with one look, their colour
// pairs, underlines, selection, DEC line drawing and the UK pound sign.
#pragma once
#include "platform/display/cell_font.h"
#include "platform/display/drawing_context.h"
#include "terminal/lib/screen.h"

namespace qs::term {

// The part of the grid a window shows: its first cell and its client size in pixels.
struct ScreenView {
    int firstColumn = 0, firstRow = 0;
    int clientWidth = 0, clientHeight = 0;
};

struct CellLook {
    Colour text, background;
    bool underline;
};

// The colours a cell is drawn in.
CellLook LookOf(const TerminalScreen &screen, const ScreenCell &cell);

// Paints screen rows first..last (inclusive, clipped to what the view shows). With `full` the whole
// client area is first filled with the normal background; otherwise only the area beyond the grid is.
void PaintRows(display::DrawingContext &dc, const TerminalScreen &screen, const display::CellFont &font,
               const ScreenView &view, int first, int last, bool full);

}  // namespace qs::term
