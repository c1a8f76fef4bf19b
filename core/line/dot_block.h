// Dot-terminated multi-line data (news articles and lists, gopher documents and menus): the block ends
// at a line holding only ".", and a period that starts any other line was put there by the sender's
// stuffing and is removed.
#pragma once
#include <cstddef>
#include <string_view>

#include "core/line/line_end.h"

namespace qs {

// Reads a block as a stream, without doing any I/O and without holding any of it: the data comes out in
// pieces that point into the bytes given (line ends included, the stuffed periods and the final "." line
// left out), so lines of any length pass. Only the end of a real line starts a new one, so a period
// after a split feed or inside a long line is text.
class DotBlockReader {
  public:
    enum class Result {
        NeedMore,  // every byte given was taken; the block goes on
        Data,      // Data() holds the next piece
        End,       // the final line has been taken; `used` ends just after it, and later calls take nothing
    };

    explicit DotBlockReader(LineEnd end) : end_(end) {}

    // Takes bytes up to the end of the next piece and adds the count it took to `used`.
    Result Feed(ByteView in, std::size_t &used);
    // The piece of the last Data result, valid while the bytes last given are.
    ByteView Data() const { return data_; }

  private:
    enum class State {
        LineStart,  // the next byte starts a line
        InLine,
        AfterDot,    // a line started with a period, which is held back
        AfterDotCr,  // ... and a CR followed it, also held back
        Ended,
    };

    LineEnd end_;
    State state_ = State::LineStart;  // the block's first line is a line like any other
    bool crBefore_ = false;           // InLine: the byte before the next one was a CR
    ByteView data_;
};

// The same rule for a block read line by line (through a LineReader): false for the final "." line;
// otherwise `line` loses the period that stuffing put before it.
bool UnstuffLine(std::string_view &line);

}  // namespace qs
