// The announcement of an IMAP literal, "{n}" (or the non-synchronising "{n+}") at the end of a line: the
// next n octets are data, handed out by LineReader::ExpectLiteral.
#pragma once
#include <cstdint>
#include <string_view>

namespace qs {

enum class LiteralMark {
    None,     // the line does not end in "}" announcing a literal
    Size,     // `size` holds n
    Invalid,  // the braces hold no decimal number, or one past 64 bits
};

// Callers look only where the protocol allows a literal: free response text may end in braces too.
LiteralMark FindLiteral(std::string_view line, std::uint64_t *size);

}  // namespace qs
