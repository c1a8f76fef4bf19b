/*
 * Two byte-level helpers for streams. CutLine decides how much of the read buffer makes up the
 * next line and how long that line is without its line end, and leaves trimming the buffer to the
 * caller. WithCrLf rewrites a command's output to CR LF line ends when the output looks like plain
 * text.
 */
#include "ssh/session/stream_text.h"

#include <algorithm>

namespace qs::ssh {
namespace {

// ESC; WithCrLf returns any output holding one unchanged.
constexpr std::uint8_t kEscape = 27;

}  // namespace

LineCut CutLine(ByteView buffered, std::size_t room, bool ended)
{
    LineCut cut;
    const auto feed = std::find(buffered.begin(), buffered.end(), std::uint8_t{'\n'});
    // whole counts the bytes up to and including the first line feed; 0 means no line feed is
    // buffered yet.
    const std::size_t whole = feed != buffered.end() ? static_cast<std::size_t>(feed - buffered.begin()) + 1 : 0;
    // Not ready only while no line is complete, more bytes may come and the line still fits; e.g.
    // 12 bytes with no line feed and room 10 are cut at 10.
    if (whole == 0 && !ended && buffered.size() < room)
        return cut;
    // An ended, empty buffer gives ready with consumed and length both 0.
    cut.consumed = std::min(whole != 0 ? whole : buffered.size(), room);
    cut.ready = true;
    std::size_t length = cut.consumed;
    // Example: "ab\r\ncd" gives consumed 4 and length 2.
    if (length > 0 && buffered[length - 1] == '\n')
        --length;
    if (length > 0 && buffered[length - 1] == '\r')
        --length;
    cut.length = length;
    return cut;
}

std::vector<std::uint8_t> WithCrLf(std::vector<std::uint8_t> output)
{
    // Only the first line feed is checked for a carriage return before it, so mixed line ends are
    // judged by that one.
    const auto feed = std::find(output.begin(), output.end(), std::uint8_t{'\n'});
    // Empty output has no line feed and returns here, so back() below is never reached on an empty
    // vector.
    if (feed == output.end() || (feed != output.begin() && feed[-1] == '\r') ||
        std::find(output.begin(), output.end(), std::uint8_t{0}) != output.end() ||
        std::find(output.begin(), output.end(), kEscape) != output.end())
        return output;
    std::vector<std::uint8_t> out;
    out.reserve(output.size() + output.size() / 8 + 2);
    for (std::uint8_t byte : output) {
        if (byte == '\n')
            out.push_back('\r');
        out.push_back(byte);
    }
    if (output.back() != '\n') {
        out.push_back('\r');
        out.push_back('\n');
    }
    return out;
}

}  // namespace qs::ssh
