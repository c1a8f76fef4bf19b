/*
 * Renders a TerminalScreen as text: each row's characters with control bytes replaced, then a
 * cursor line, then, when asked, a run-by-run listing of cells whose attribute word is non-zero.
 * The text and attribute passes each walk the rows through RowCells on their own.
 */
#include "terminal/lib/screen_dump.h"

#include <cstdio>

namespace qs::term {
namespace {

// What a cell holding a control character shows: the dump goes to a terminal, which would act on it.
constexpr char kControlShown = '?';

// Two cells fall in one attribute run when the attribute word and both colours match. The
// character, state and boldForeground are ignored, and colours are compared even when the
// own-colour bits are clear.
bool SameLook(const ScreenCell &a, const ScreenCell &b)
{
    return a.attributes == b.attributes && a.foreground == b.foreground && a.background == b.background;
}

void AppendColour(std::string *out, const char *name, Colour colour)
{
    char text[16];
    // Prints red first even though the word stores red lowest. For example, Rgb(0xFF, 0x80, 0x00)
    // gives " fg #FF8000", which is 11 characters and fits the buffer.
    std::snprintf(text, sizeof text, " %s #%02X%02X%02X", name, Red(colour), Green(colour), Blue(colour));
    out->append(text);
}

}  // namespace

std::string DumpScreen(const TerminalScreen &screen, bool attributes)
{
    std::string out;
    const int columns = screen.Columns();
    for (int row = 0; row < screen.Rows(); ++row) {
        const ScreenCell *cells = screen.RowCells(row);
        std::string line;
        for (int column = 0; column < columns; ++column) {
            // Only the low byte of the stored character counts, both for the control test and for
            // the text.
            const auto c = static_cast<std::uint8_t>(cells[column].character);
            line.push_back(IsControlCharacter(c) ? kControlShown : static_cast<char>(c));
        }
        // For an all-blank row, find_last_not_of gives npos, and npos + 1 wraps to 0. The whole
        // line is then erased and an empty line is written.
        line.erase(line.find_last_not_of(' ') + 1);
        out.append(line).push_back('\n');
    }
    out.append("cursor " + std::to_string(screen.CursorColumn()) + " " + std::to_string(screen.CursorRow()) + "\n");
    if (!attributes)
        return out;
    for (int row = 0; row < screen.Rows(); ++row) {
        const ScreenCell *cells = screen.RowCells(row);
        // first moves to one past each run's last cell, so every column lands in exactly one run.
        // For example, row 2 with cells 0-3 bold, 4 plain and 5-7 bold prints "attr 2 0-3 0x0002"
        // and "attr 2 5-7 0x0002", and nothing for cell 4.
        for (int first = 0; first < columns;) {
            int last = first;
            while (last + 1 < columns && SameLook(cells[last + 1], cells[first]))
                ++last;
            const ScreenCell &cell = cells[first];
            if (cell.attributes != 0) {
                char head[48];
                std::snprintf(head, sizeof head, "attr %d %d-%d 0x%04X", row, first, last, cell.attributes);
                out.append(head);
                // A colour is printed only when its own-colour bit is set, even though it still
                // helped decide where the run ends.
                if (cell.attributes & kAttrOwnForeground)
                    AppendColour(&out, "fg", cell.foreground);
                if (cell.attributes & kAttrOwnBackground)
                    AppendColour(&out, "bg", cell.background);
                out.push_back('\n');
            }
            first = last + 1;
        }
    }
    return out;
}

}  // namespace qs::term
