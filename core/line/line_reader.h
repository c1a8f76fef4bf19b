// Splits received bytes into lines without doing any I/O, under a cap fixed when the reader is made, and
// hands counted literals (IMAP's "{n}") through raw when the caller asks for them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error/error_codes.h"
#include "core/line/line_end.h"

namespace qs {

// A line's bytes without its end. Reply and menu lines of the line protocols stay far below it.
inline constexpr std::size_t kDefaultLineBytes = 4096;
// The largest literal a reader accepts unless it is made with another cap.
inline constexpr std::uint64_t kDefaultLiteralBytes = 1u << 20;

class LineReader {
  public:
    enum class Result {
        NeedMore,  // every byte given was taken; no line is complete yet
        Line,      // Line() holds a complete line; `used` ends just after its line end
        Data,      // Data() holds the next piece of the literal
        Failed,    // Error() says why; every later call fails too
    };

    explicit LineReader(LineEnd end, std::size_t lineCap = kDefaultLineBytes,
                        std::uint64_t literalCap = kDefaultLiteralBytes)
        : end_(end), lineCap_(lineCap), literalCap_(literalCap)
    {}

    // Takes bytes up to the end of the next line (or literal piece) and adds the count it took to `used`.
    // Bytes after that are left for the next call: the reader never reads a byte twice.
    Result Feed(ByteView in, std::size_t &used);

    // The line of the last Line result, valid until the next call.
    std::string_view Line() const { return line_; }
    // The piece of the last Data result: a view into the bytes last given.
    ByteView Data() const { return data_; }
    // The bytes of a line whose end has not come (for a peer that closes without ending its last line).
    std::string_view Partial() const { return complete_ ? std::string_view() : std::string_view(line_); }

    // After a Line result: the next `size` octets are a literal, handed out as Data before lines resume.
    // A size above the literal cap fails the reader with qsErrorOutOfBuffers; called with part of a line
    // held it fails with qsErrorInvalidParameter.
    bool ExpectLiteral(std::uint64_t size);
    std::uint64_t LiteralLeft() const { return literalLeft_; }

    ErrorCode Error() const { return error_; }

  private:
    Result TakeLiteral(ByteView in, std::size_t &used);
    // Adds bytes of the line being read; fails when they pass the cap. While the line is `open` (its end
    // not seen yet) a CR at the end of `bytes` may be the start of the line end.
    bool Append(ByteView bytes, bool open);
    Result Fail(ErrorCode error);

    LineEnd end_;
    std::size_t lineCap_;
    std::uint64_t literalCap_;
    std::uint64_t literalLeft_ = 0;
    std::string line_;        // at most lineCap_ bytes, and a CR that may be the start of the line end
    bool crPending_ = false;  // line_ ends with a CR whose meaning the next byte decides
    bool complete_ = false;   // line_ holds the line of the last Line result
    ByteView data_;
    ErrorCode error_ = 0;
};

}  // namespace qs
