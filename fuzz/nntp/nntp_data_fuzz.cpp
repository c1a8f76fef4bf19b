// A multi-line block as the session reads it: received pieces of any size through the data-line reader
// under its cap, each line unstuffed, up to the final "." line; the lines are then dot-stuffed again as
// a post would send them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/line/dot_block.h"
#include "core/line/line_reader.h"
#include "nntp/lib/nntp_library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first octet picks the size of the received pieces.
    const std::size_t piece = size > 0 ? 1 + data[0] % 512 : 1;
    qs::LineReader reader(qs::LineEnd::CrLf, qs::kNntpLineBytes);
    qs::DotStuffer stuffer;
    std::string wire;
    bool ended = false;
    for (std::size_t at = size > 0 ? 1 : 0; at < size && !ended;) {
        const std::size_t count = std::min(piece, size - at);
        std::size_t used = 0;
        const qs::ByteView in(data + at, count);
        while (used < count && !ended) {
            const qs::LineReader::Result result = reader.Feed(in.subspan(used), used);
            if (result == qs::LineReader::Result::Failed)
                return 0;
            if (result != qs::LineReader::Result::Line)
                break;
            std::string_view line = reader.Line();
            if (!qs::UnstuffLine(line)) {
                ended = true;
                break;
            }
            stuffer.Take(line, wire);
            stuffer.Take("\r\n", wire);
        }
        at += count;
    }
    stuffer.Finish(wire);
    return wire.size() < 3 ? 1 : 0;
}
