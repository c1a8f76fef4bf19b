#include "core/line/line_end.h"

#include <cstring>

namespace qs {
namespace {

std::size_t FindLf(ByteView in, std::size_t from)
{
    const void *lf = std::memchr(in.data() + from, '\n', in.size() - from);
    return lf == nullptr ? in.size() : static_cast<std::size_t>(static_cast<const std::uint8_t *>(lf) - in.data());
}

}  // namespace

std::size_t FindLineEnd(ByteView in, std::size_t from, bool crBefore, LineEnd end)
{
    std::size_t lf = FindLf(in, from);
    if (end == LineEnd::CrLfOrLf)
        return lf;
    // Under CR LF only, an LF without a CR before it is text: look further.
    while (lf < in.size() && !(lf == from ? crBefore : in[lf - 1] == '\r'))
        lf = FindLf(in, lf + 1);
    return lf;
}

}  // namespace qs
