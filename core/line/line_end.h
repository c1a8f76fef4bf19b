// What the line readers share: the bytes they are fed, the line ends a protocol accepts, and the search
// for the next one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace qs {

using ByteView = std::span<const std::uint8_t>;

enum class LineEnd {
    CrLf,      // only CR LF ends a line; a lone LF or CR is part of it
    CrLfOrLf,  // LF ends a line, and a CR just before it is dropped (peers that send bare LF)
};

// The index of the LF that ends a line at or after `from`, or in.size() when none does. `crBefore` tells
// whether the byte before `from` (perhaps in an earlier piece) was a CR.
std::size_t FindLineEnd(ByteView in, std::size_t from, bool crBefore, LineEnd end);

}  // namespace qs
