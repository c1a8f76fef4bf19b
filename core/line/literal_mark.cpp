/*
 * Reads the literal size at a line's end: the text between the last "{" and the final "}", less
 * one trailing "+", must be a non-empty run of decimal digits that fits in 64 bits.
 */
#include "core/line/literal_mark.h"

#include <limits>

namespace qs {

LiteralMark FindLiteral(std::string_view line, std::uint64_t *size)
{
    if (line.empty() || line.back() != '}')
        return LiteralMark::None;
    const std::size_t open = line.rfind('{');
    if (open == std::string_view::npos)
        return LiteralMark::None;
    // For "A {12+}" (size 7, open at 2) this takes 7 - 2 - 2 = 3 bytes from index 3, giving "12+".
    std::string_view digits = line.substr(open + 1, line.size() - open - 2);
    if (!digits.empty() && digits.back() == '+')
        digits.remove_suffix(1);
    if (digits.empty())
        return LiteralMark::Invalid;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return LiteralMark::Invalid;
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return LiteralMark::Invalid;
        value = value * 10 + digit;
    }
    *size = value;
    return LiteralMark::Size;
}

}  // namespace qs
