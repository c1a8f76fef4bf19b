// Text chosen by a server, made safe to print on the user's terminal: control characters (ESC, BEL,
// C1 controls) never reach it as they are. Documents and command output are copied byte for byte
// elsewhere; this is for everything quill prints as a line of text.
#pragma once
#include <string>
#include <string_view>

namespace quill {

// How an octet that cannot be printed as it is gets written.
enum class Escapes {
    Decimal,  // \DDD for every octet outside printable ASCII, as dig presents DNS data
    Text,     // \n, \r, \t or \xNN for controls and broken UTF-8; UTF-8 characters from U+00A0 as they are
};

// `octets` with a backslash before each character of `marked` (the quote around the text, the
// backslash itself) and the escapes of `form` for the rest.
std::string Printable(std::string_view octets, Escapes form, std::string_view marked = "\\");

}  // namespace quill
