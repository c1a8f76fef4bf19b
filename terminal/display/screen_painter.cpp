/*
 * Turns the cells of a TerminalScreen into drawing calls, one row at a time. PaintRows splits each
 * visible row into runs of cells that share attributes, state and colours. For each run it asks
 * LookOf for the colours, swaps them for selected cells, and draws the run as one UTF-8 text call.
 * Box-drawing lines and the underline are then laid over the text.
 */
#include "terminal/display/screen_painter.h"

#include <algorithm>
#include <string>

#include "terminal/lib/charsets.h"

namespace qs::term {
namespace {

// The character itself is not compared, so a run groups cells by how they look, whatever they
// hold.
bool SameLook(const ScreenCell &a, const ScreenCell &b)
{
    return a.attributes == b.attributes && a.state == b.state && a.foreground == b.foreground &&
           a.boldForeground == b.boldForeground && a.background == b.background;
}

// Encodes a code point as one to three UTF-8 bytes. For example, U+00E9 gives 0xC0|3 = 0xC3, then
// 0x80|0x29 = 0xA9.
void AppendUtf8(std::string *out, char32_t cp)
{
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The arms of a box-drawing character (U+2500 ... U+253C) that join the neighbouring cells: drawn as
// lines rather than glyphs, so they meet across cells whatever the font.
enum Arm : unsigned { kLeft = 1, kRight = 2, kUp = 4, kDown = 8 };

unsigned BoxArms(char32_t cp)
{
    switch (cp) {
    case 0x2500:
        return kLeft | kRight;
    case 0x2502:
        return kUp | kDown;
    case 0x250C:
        return kRight | kDown;
    case 0x2510:
        return kLeft | kDown;
    case 0x2514:
        return kRight | kUp;
    case 0x2518:
        return kLeft | kUp;
    case 0x251C:
        return kUp | kDown | kRight;
    case 0x2524:
        return kUp | kDown | kLeft;
    case 0x252C:
        return kLeft | kRight | kDown;
    case 0x2534:
        return kLeft | kRight | kUp;
    case 0x253C:
        return kLeft | kRight | kUp | kDown;
    default:
        return 0;
    }
}

// Each arm runs from the cell's centre to its edge, and the left and up arms include the centre
// pixel. For w = 8, cx = x+4: left covers x..x+4 and right covers x+4..x+7, so the arms meet at
// the centre and touch the neighbouring cells.
void DrawBox(display::DrawingContext &dc, int x, int y, int w, int h, unsigned arms, Colour colour)
{
    const int cx = x + w / 2, cy = y + h / 2;
    if (arms & kLeft)
        dc.FillRect(x, cy, cx - x + 1, 1, colour);
    if (arms & kRight)
        dc.FillRect(cx, cy, x + w - cx, 1, colour);
    if (arms & kUp)
        dc.FillRect(cx, y, 1, cy - y + 1, colour);
    if (arms & kDown)
        dc.FillRect(cx, cy, 1, y + h - cy, colour);
}

}  // namespace

CellLook LookOf(const TerminalScreen &screen, const ScreenCell &cell)
{
    const AttributeWord a = cell.attributes;
    const bool bold = a & kAttrBold;
    // Blink is shown as reverse video.
    const bool reverse = a & (kAttrReverse | kAttrBlink);
    // Bold takes precedence over DEC graphics when choosing the colour pair.
    ColorPair pair = screen.Pair(bold ? kPairBold : (a & kAttrDecGraphics) ? kPairGraphics : kPairNormal);
    if (reverse && !(a & kAttrColourBits))
        pair = screen.Pair(bold ? kPairReverseBold : kPairReverse);
    CellLook look{pair.foreground, pair.background, (a & kAttrUnderline) != 0};
    // A cell's own colours override the pair; a bold cell takes its own bold foreground.
    if (a & kAttrOwnForeground)
        look.text = bold ? cell.boldForeground : cell.foreground;
    if (a & kAttrOwnBackground)
        look.background = cell.background;
    // A cell with colours of its own is reversed by exchanging them, as hosts that colour a reversed
    // bar (a status line, a menu) expect.
    if (reverse && (a & kAttrColourBits))
        std::swap(look.text, look.background);
    return look;
}

void PaintRows(display::DrawingContext &dc, const TerminalScreen &screen, const display::CellFont &font,
               const ScreenView &view, int first, int last, bool full)
{
    const int cw = font.CellWidth(), ch = font.CellHeight();
    const Colour normalBackground = screen.Pair(kPairNormal).background;
    // Partial rows are rounded up, and the count stops at the grid's end. A clientHeight of 100
    // with ch 16 gives (100+15)/16 = 7 rows, or fewer if the view starts within 7 rows of the
    // bottom.
    const int visibleRows = std::min(screen.Rows() - view.firstRow, (view.clientHeight + ch - 1) / ch);
    const int visibleColumns = std::min(screen.Columns() - view.firstColumn, (view.clientWidth + cw - 1) / cw);
    if (full)
        dc.FillRect(0, 0, view.clientWidth, view.clientHeight, normalBackground);
    first = std::max(first, view.firstRow);
    last = std::min(last, view.firstRow + visibleRows - 1);
    std::string text;
    for (int row = first; row <= last; ++row) {
        const ScreenCell *cells = screen.RowCells(row);
        const int y = (row - view.firstRow) * ch;
        const int end = view.firstColumn + visibleColumns;
        for (int start = view.firstColumn; start < end;) {
            int stop = start + 1;
            while (stop < end && SameLook(cells[stop], cells[start]))
                ++stop;
            const ScreenCell &cell = cells[start];
            CellLook look = LookOf(screen, cell);
            // Taken before the selection swap, so a selected, underlined run keeps its unselected
            // text colour for the underline.
            const Colour underline = look.text;
            if (cell.state & kCellSelected)
                std::swap(look.text, look.background);
            const bool hidden = cell.attributes & kAttrHidden;
            text.clear();
            for (int c = start; c < stop; ++c) {
                const char32_t cp = hidden ? U' ' : CellCodePoint(cells[c]);
                // Control characters and box-drawing characters go into the text as spaces; the
                // box characters get their lines drawn below.
                AppendUtf8(&text, cp < 0x20 || BoxArms(cp) != 0 ? U' ' : cp);
            }
            const int x = (start - view.firstColumn) * cw;
            dc.TextRun(x, y, (stop - start) * cw, ch, text, look.text, look.background, font, false);
            // Lines are drawn only for DEC graphics cells that aren't hidden. A box character
            // without that attribute shows as a blank.
            if (!hidden && (cell.attributes & kAttrDecGraphics)) {
                for (int c = start; c < stop; ++c)
                    if (const unsigned arms = BoxArms(CellCodePoint(cells[c])))
                        DrawBox(dc, x + (c - start) * cw, y, cw, ch, arms, look.text);
            }
            if (look.underline)
                dc.HorizontalLine(x, y + ch - 1, (stop - start) * cw, underline);
            start = stop;
        }
    }
    // Without a full fill, this clears the full-height strip right of the grid and the strip below
    // it.
    if (!full) {
        const int right = visibleColumns * cw, bottom = visibleRows * ch;
        dc.FillRect(right, 0, view.clientWidth - right, view.clientHeight, normalBackground);
        dc.FillRect(0, bottom, right, view.clientHeight - bottom, normalBackground);
    }
}

}  // namespace qs::term
