// The stream operations of the session library that work on bytes alone: cutting a line off the front
// of the read buffer and giving a command's bare line feeds carriage returns (the stream search is the
// core's StreamMatcher).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/line/stream_matcher.h"
#include "ssh/wire/wire_reader.h"

namespace qs::ssh {

struct LineCut {
    std::size_t consumed = 0;  // bytes to drop from the buffer; 0 with !ready means: wait for more
    std::size_t length = 0;    // of the line handed out, its line end removed
    bool ready = false;
};

// Cuts the first line off `buffered` for a caller with room for `room` bytes of text (the terminating
// zero not counted): up to and including a line feed, or everything when the stream has `ended`, or
// `room` bytes when the line is longer than that (its rest stays buffered). One trailing line feed and
// then one carriage return are removed from what is handed out.
LineCut CutLine(ByteView buffered, std::size_t room, bool ended);

// A command's output as the caller sees it: when it has a line feed, no zero byte and no ESC, and its
// first line feed has no carriage return before it, every line feed becomes CR LF and a last line without
// one gets CR LF. Anything else is returned as it is.
std::vector<std::uint8_t> WithCrLf(std::vector<std::uint8_t> output);

}  // namespace qs::ssh
