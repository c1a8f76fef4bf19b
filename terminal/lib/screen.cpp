/*
 * Keeps the grid of a TerminalScreen and carries out what changes it: creation, resize, erasing,
 * inserting and deleting characters and lines, scrolling, colours and key overrides. rowMap_ turns
 * a screen row into a storage row in cells_, so line moves and scrolls rotate indices instead of
 * copying cells. Each change widens damage_, and Flush hands the gathered damage, mode and cursor
 * changes to the observer. rowFill_ and screenFill_ let an identical repeated fill skip its
 * writes; Row() drops them before any cell write.
 */
#include "terminal/lib/screen.h"

#include <algorithm>
#include <new>

#include "core/error/last_error.h"

namespace qs::term {
namespace {

bool ValidSize(int columns, int rows)
{
    return columns >= kMinColumns && columns <= kMaxColumns && rows >= kMinRows && rows <= kMaxRows;
}

// The character goes in the low 16 bits and the attributes in the high 16, shifted as unsigned:
// 'A' (65) with attributes 3 gives 3 * 65536 + 65 = 196673.
std::int32_t CellValue(const ScreenCell &cell)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(cell.character) |
                                     (static_cast<std::uint32_t>(cell.attributes) << 16));
}

}  // namespace

std::unique_ptr<TerminalScreen> TerminalScreen::Create(int emulation, int columns, int rows,
                                                       const DisplayTraits &traits, ScreenObserver *observer)
{
    // A bad emulation or size sets the error code and returns null before anything is built.
    if (emulation < nvtNone || emulation > nvtVT220 || !ValidSize(columns, rows)) {
        SetErrorCode(qsErrorInvalidParameter);
        return nullptr;
    }
    // The constructor is private, so the object is built here; nothrow new turns a failed
    // allocation of the object into null with qsErrorOutOfMemory.
    std::unique_ptr<TerminalScreen> screen(new (std::nothrow) TerminalScreen(emulation, columns, rows, traits, observer));
    if (!screen)
        SetErrorCode(qsErrorOutOfMemory);
    return screen;
}

TerminalScreen::TerminalScreen(int emulation, int columns, int rows, const DisplayTraits &traits,
                               ScreenObserver *observer)
    : observer_(observer), emulation_(emulation), modes_(kModeHorizontalBar | kModeVerticalBar)
{
    if (traits.manyColours && (emulation == nvtANSI || emulation == nvtVT220))
        modes_ |= kModeColour;
    if (!traits.numLockOn)
        modes_ |= kModeAppKeypad;
    const Colour black = Rgb(0, 0, 0), grey = Rgb(224, 224, 224), blue = Rgb(0, 0, 160);
    foreground_ = black;
    boldForeground_ = BoldColorOf(black);
    background_ = grey;
    pairs_[kPairNormal] = {black, grey};
    pairs_[kPairReverse] = {grey, black};
    pairs_[kPairBold] = {blue, grey};
    pairs_[kPairReverseBold] = {grey, blue};
    pairs_[kPairGraphics] = {black, grey};
    std::copy(std::begin(kDefaultColourMap), std::end(kDefaultColourMap), colourMap_.begin());
    // The grid must exist before EraseDisplay fills it with the current blank and homes the
    // cursor.
    Allocate(columns, rows);
    EraseDisplay(2);
    // Taking the starting modes as reported keeps the first Flush from reporting them as changes.
    reportedModes_ = modes_;
}

void TerminalScreen::Allocate(int columns, int rows)
{
    columns_ = columns;
    rows_ = rows;
    cells_.assign(static_cast<std::size_t>(columns) * rows, ScreenCell{});
    // Each row and the screen are marked as holding the default cell, which they now do, so a fill
    // with that cell skips its writes.
    rowFill_.assign(rows, ScreenCell{});
    screenFill_ = ScreenCell{};
    rowMap_.resize(rows);
    for (int r = 0; r < rows; ++r)
        rowMap_[r] = static_cast<std::uint16_t>(r);
    ResetRegion();
}

void TerminalScreen::ResetRegion()
{
    top_ = 0;
    bottom_ = rows_ - 1;
    damage_.layout = true;
}

bool TerminalScreen::Resize(int columns, int rows)
{
    if (columns == 0)
        columns = columns_;
    if (rows == 0)
        rows = rows_;
    if (!ValidSize(columns, rows)) {
        SetErrorCode(qsErrorInvalidParameter);
        return false;
    }
    // The selection refers to the old grid, so it goes before the cells are replaced.
    ClearSelection();
    Allocate(columns, rows);
    // The character-set bits follow the slot in use, so line drawing survives a resize.
    attributes_ = CharsetBits(slots_[slotInUse_]);
    for (auto &key : keyOverrides_)
        key.clear();
    // A saved cursor is clamped so that a later restore lands inside a smaller grid.
    if (cursorSaved_) {
        saved_.column = std::min(saved_.column, columns_ - 1);
        saved_.row = std::min(saved_.row, rows_ - 1);
    }
    EraseDisplay(2);  // also homes the cursor
    return true;
}

bool TerminalScreen::SetEmulation(int emulation)
{
    if (emulation < nvtNone || emulation > nvtVT220) {
        SetErrorCode(qsErrorInvalidEmulationType);
        return false;
    }
    emulation_ = emulation;
    if (emulation == nvtNone)
        state_ = ParseState::Ground;  // no sequence begun before goes on without escape processing
    return true;
}

ScreenCell TerminalScreen::Blank() const
{
    // Erased cells keep only the colour bits of the rendition; a colour value is stored only when
    // its own-colour bit is set, else 0.
    const AttributeWord bits = attributes_ & kAttrColourBits;
    const bool fg = bits & kAttrOwnForeground, bg = bits & kAttrOwnBackground;
    return ScreenCell{' ', bits, 0, fg ? foreground_ : 0, fg ? boldForeground_ : 0, bg ? background_ : 0};
}

ScreenCell TerminalScreen::Printed(std::uint8_t character) const
{
    const bool fg = attributes_ & kAttrOwnForeground, bg = attributes_ & kAttrOwnBackground;
    return ScreenCell{character, attributes_, 0, fg ? foreground_ : 0, fg ? boldForeground_ : 0, bg ? background_ : 0};
}

void TerminalScreen::Touch(int first, int last)
{
    damage_.firstRow = std::min(damage_.firstRow, first);
    damage_.lastRow = std::max(damage_.lastRow, last);
}

void TerminalScreen::FillRow(int row, const ScreenCell &cell)
{
    // The cache is kept by storage row, so it stays with the row's cells when rowMap_ rotates.
    std::optional<ScreenCell> &fill = rowFill_[rowMap_[row]];
    // When the row already holds this cell nothing is written, yet the row is still touched below.
    if (fill != cell) {
        std::fill_n(Row(row), columns_, cell);
        fill = cell;
    }
    Touch(row);
}

void TerminalScreen::FillScreen(const ScreenCell &cell)
{
    // A host erasing the whole screen twice with the same rendition costs this one comparison and
    // the damage.
    if (screenFill_ != cell) {
        for (int row = 0; row < rows_; ++row)
            FillRow(row, cell);
        screenFill_ = cell;
    }
    Touch(0, rows_ - 1);
}

void TerminalScreen::BlankCells(int row, int from, int to)
{
    // Half-open range; an empty one changes nothing and adds no damage.
    if (from >= to)
        return;
    if (from == 0 && to == columns_) {
        FillRow(row, Blank());
        return;
    }
    std::fill(Row(row) + from, Row(row) + to, Blank());
    Touch(row);
}

void TerminalScreen::BlankRows(int first, int last)
{
    const ScreenCell blank = Blank();
    // first > last gives no rows, as EraseDisplay passes when the cursor is on the range's last
    // row.
    if (first == 0 && last == rows_ - 1) {
        FillScreen(blank);
        return;
    }
    for (int r = first; r <= last; ++r)
        FillRow(r, blank);
}

void TerminalScreen::MoveTo(long column, long row)
{
    // long parameters let huge sequence values clamp instead of overflowing. In origin mode, with
    // a region of rows 5-10, MoveTo(200, 0) puts the cursor on row 5 at the last column; the
    // column never reaches Columns(), so a pending wrap ends.
    const long low = (modes_ & kModeOrigin) ? top_ : 0;
    const long high = (modes_ & kModeOrigin) ? bottom_ : rows_ - 1;
    column_ = static_cast<int>(std::clamp(column, 0L, static_cast<long>(columns_ - 1)));
    row_ = static_cast<int>(std::clamp(row, low, high));
}

void TerminalScreen::SetCursor(int column, int row)
{
    // Any negative coordinate keeps the current one: with column_ 80 on an 80-column screen,
    // SetCursor(-1, 3) would otherwise clamp the column to 79.
    const int keptColumn = column_;  // may be a pending wrap, which an unchanged column keeps
    MoveTo(column < 0 ? column_ : column, row < 0 ? row_ : row);
    if (column < 0)
        column_ = keptColumn;
}

void TerminalScreen::SetModes(std::uint32_t bits, bool on)
{
    modes_ = on ? (modes_ | bits) : (modes_ & ~bits);
    // Modes change how cells are drawn, so the whole grid is damaged; Flush finds the changed bits
    // against reportedModes_.
    damage_.full = true;
}

AttributeWord TerminalScreen::SetAttributes(AttributeWord word)
{
    const AttributeWord previous = attributes_;
    attributes_ = word;
    return previous;
}

std::int32_t TerminalScreen::GetCell(int column, int row) const
{
    // -1 takes the cursor, with a pending-wrap column read as the last column; other coordinates
    // outside the grid give -1.
    if (column == -1)
        column = EffectiveColumn();
    if (row == -1)
        row = row_;
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_)
        return -1;
    return CellValue(RowCells(row)[column]);
}

std::int32_t TerminalScreen::SetCell(int column, int row, std::int32_t value)
{
    if (column == -1)
        column = EffectiveColumn();
    if (row == -1)
        row = row_;
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_)
        return -1;
    ScreenCell &cell = Row(row)[column];
    const std::int32_t previous = CellValue(cell);
    // 0x00070041 stores character 0x41 with attributes 7; Row() has already cleared the row's fill
    // cache.
    cell.character = static_cast<std::uint16_t>(value & 0xFFFF);
    cell.attributes = static_cast<AttributeWord>((static_cast<std::uint32_t>(value) >> 16) & 0xFFFF);
    Touch(row);
    return previous;
}

bool TerminalScreen::EraseDisplay(int kind)
{
    if (kind < 0 || kind > 2) {
        SetErrorCode(qsErrorInvalidParameter);
        return false;
    }
    ClearSelection();
    const bool origin = modes_ & kModeOrigin;
    const int first = origin ? top_ : 0, last = origin ? bottom_ : rows_ - 1;
    const bool cursorInRange = row_ >= first && row_ <= last;
    // With 24 rows and the cursor at row 10, column 5, kind 0 blanks row 10 from column 5 and rows
    // 11-23; a pending wrap leaves row 10 alone.
    if (kind == 0) {
        if (cursorInRange)
            BlankCells(row_, column_, columns_);
        BlankRows(std::max(row_ + 1, first), last);
    } else if (kind == 1) {
        // min stops at the range's end when the cursor is below it; EffectiveColumn includes the
        // last column under a pending wrap.
        BlankRows(first, std::min(row_ - 1, last));
        if (cursorInRange)
            BlankCells(row_, 0, EffectiveColumn() + 1);
    } else {
        BlankRows(first, last);
        column_ = 0;
        row_ = first;
    }
    damage_.full = true;
    return true;
}

bool TerminalScreen::EraseLine(int kind)
{
    if (kind < 0 || kind > 2) {
        SetErrorCode(qsErrorInvalidParameter);
        return false;
    }
    ClearSelection();
    if (kind == 0)
        BlankCells(row_, column_, columns_);
    else if (kind == 1)
        BlankCells(row_, 0, EffectiveColumn() + 1);
    else
        BlankCells(row_, 0, columns_);
    return true;
}

void TerminalScreen::EraseCharacters(std::uint32_t count)
{
    ClearSelection();
    // A count of 0 counts as 1, the count is capped at the width, and the end at the last column.
    const std::uint32_t n = std::min<std::uint32_t>(std::max<std::uint32_t>(count, 1), columns_);
    BlankCells(row_, column_, static_cast<int>(std::min<std::uint32_t>(column_ + n, columns_)));
}

void TerminalScreen::InsertCharacters(std::uint32_t count)
{
    ClearSelection();
    if (column_ >= columns_)
        return;
    const int n = static_cast<int>(std::min<std::uint32_t>(std::max<std::uint32_t>(count, 1), columns_ - column_));
    ScreenCell *line = Row(row_);
    // Cells pushed past the right edge are lost. At column 78 of 80 with count 5, n is 2, nothing
    // moves and columns 78-79 are blanked.
    std::move_backward(line + column_, line + columns_ - n, line + columns_);
    BlankCells(row_, column_, column_ + n);
}

void TerminalScreen::DeleteCharacters(std::uint32_t count)
{
    ClearSelection();
    if (column_ >= columns_)
        return;
    const int n = static_cast<int>(std::min<std::uint32_t>(std::max<std::uint32_t>(count, 1), columns_ - column_));
    ScreenCell *line = Row(row_);
    std::move(line + column_ + n, line + columns_, line + column_);
    BlankCells(row_, columns_ - n, columns_);
}

void TerminalScreen::InsertLines(std::uint32_t count)
{
    ClearSelection();
    // The cursor is forced into the region first, even when count is 0.
    row_ = std::clamp(row_, top_, bottom_);
    if (count == 0)
        return;
    const int n = static_cast<int>(std::min<std::uint32_t>(count, bottom_ - row_ + 1));
    // The last n rows up to the bottom rotate up to the cursor's row and are blanked. Region 0-23,
    // cursor row 20, count 10: n is 4, the rotate is empty and rows 20-23 are blanked.
    std::rotate(rowMap_.begin() + row_, rowMap_.begin() + (bottom_ + 1 - n), rowMap_.begin() + bottom_ + 1);
    BlankRows(row_, row_ + n - 1);
    Touch(row_, bottom_);
}

void TerminalScreen::DeleteLines(std::uint32_t count)
{
    ClearSelection();
    row_ = std::clamp(row_, top_, bottom_);
    if (count == 0)
        return;
    const int n = static_cast<int>(std::min<std::uint32_t>(count, bottom_ - row_ + 1));
    // Rotating left brings the rows after the deleted ones up to the cursor, and the n freed
    // storage rows land at the region's bottom to be blanked.
    std::rotate(rowMap_.begin() + row_, rowMap_.begin() + row_ + n, rowMap_.begin() + bottom_ + 1);
    BlankRows(bottom_ - n + 1, bottom_);
    Touch(row_, bottom_);
}

void TerminalScreen::ScrollUp(std::uint32_t count)
{
    if (count == 0)
        return;
    const int n = static_cast<int>(std::min<std::uint32_t>(count, bottom_ - top_ + 1));
    std::rotate(rowMap_.begin() + top_, rowMap_.begin() + top_ + n, rowMap_.begin() + bottom_ + 1);
    BlankRows(bottom_ - n + 1, bottom_);
    Touch(top_, bottom_);
    NoteScroll(n);
}

void TerminalScreen::ScrollDown(std::uint32_t count)
{
    if (count == 0)
        return;
    const int n = static_cast<int>(std::min<std::uint32_t>(count, bottom_ - top_ + 1));
    std::rotate(rowMap_.begin() + top_, rowMap_.begin() + (bottom_ + 1 - n), rowMap_.begin() + bottom_ + 1);
    BlankRows(top_, top_ + n - 1);
    Touch(top_, bottom_);
    NoteScroll(-n);
}

void TerminalScreen::NoteScroll(int lines)
{
    // The first scroll names the region; a later scroll of another region sets mixedScrolls, which
    // holds until Flush resets damage_ and makes Flush damage the whole grid instead of reporting
    // a move.
    if (damage_.scrollTop < 0 && !damage_.mixedScrolls) {
        damage_.scrollTop = top_;
        damage_.scrollBottom = bottom_;
    } else if (damage_.scrollTop != top_ || damage_.scrollBottom != bottom_) {
        damage_.mixedScrolls = true;
    }
    // Bounded by the region's height: a larger move leaves nothing of the region to move.
    const int height = bottom_ - top_ + 1;
    // Scrolls add up and cancel: up 3 then down 3 leaves 0, so no move is reported; in a 10-row
    // region up 6 twice gives 12, held at 10.
    damage_.scrollLines = std::clamp(damage_.scrollLines + lines, -height, height);
}

bool TerminalScreen::SetColourMap(const Colour *colours, int count)
{
    if (colours == nullptr) {
        std::copy(std::begin(kDefaultColourMap), std::end(kDefaultColourMap), colourMap_.begin());
        damage_.full = true;
        return true;
    }
    if (count < 1 || count > kColourMapSize) {
        SetErrorCode(qsErrorInvalidParameter);
        return false;
    }
    std::copy(colours, colours + count, colourMap_.begin());
    damage_.full = true;
    return true;
}

void TerminalScreen::SetForegroundColour(Colour colour)
{
    foreground_ = colour;
    // Each pair using the current foreground takes the new colour in that role; the bold pairs
    // keep their own foreground.
    pairs_[kPairNormal].foreground = colour;
    pairs_[kPairReverse].background = colour;
    pairs_[kPairGraphics].foreground = colour;
    damage_.full = true;
}

void TerminalScreen::SetBackgroundColour(Colour colour)
{
    background_ = colour;
    pairs_[kPairNormal].background = colour;
    pairs_[kPairReverse].foreground = colour;
    pairs_[kPairBold].background = colour;
    pairs_[kPairReverseBold].foreground = colour;
    pairs_[kPairGraphics].background = colour;
    damage_.full = true;
}

void TerminalScreen::SetBoldColour(Colour colour)
{
    pairs_[kPairBold].foreground = colour;
    pairs_[kPairReverseBold].background = colour;
    damage_.full = true;
}

bool TerminalScreen::SetKeyOverride(int index, std::string_view text)
{
    if (index < 0 || index >= kKeyMapSize || text.size() > kMaxKeyString) {
        SetErrorCode(qsErrorInvalidParameter);
        return false;
    }
    keyOverrides_[index].assign(text);
    return true;
}

void TerminalScreen::Flush()
{
    const Damage d = damage_;
    // damage_ is taken and reset before any observer call, so changes a hook makes go into the
    // next report.
    damage_ = Damage{};
    const std::uint32_t changedModes = modes_ ^ reportedModes_;
    const int oldColumn = reportedColumn_, oldRow = reportedRow_;
    reportedModes_ = modes_;
    reportedColumn_ = column_;
    reportedRow_ = row_;
    if (observer_ == nullptr)
        return;
    if (d.layout)
        observer_->LayoutChanged();
    // A move is reported only for one region with a nonzero net move, and only when the whole grid
    // is not repainted anyway.
    if (d.scrollTop >= 0 && !d.mixedScrolls && d.scrollLines != 0 && !d.full && !d.layout)
        observer_->Scrolled(CellRect{0, d.scrollTop, columns_ - 1, d.scrollBottom}, d.scrollLines);
    if (d.full || d.layout || d.mixedScrolls)
        observer_->Damaged(CellRect{0, 0, columns_ - 1, rows_ - 1});
    else if (d.firstRow <= d.lastRow)
        observer_->Damaged(CellRect{0, d.firstRow, columns_ - 1, d.lastRow});
    // The XOR of the two mode words gives the bits that differ from the last report.
    if (changedModes != 0)
        observer_->ModesChanged(modes_, changedModes);
    if (column_ != oldColumn || row_ != oldRow)
        observer_->CursorMoved(column_, row_, oldColumn, oldRow);
}

}  // namespace qs::term
