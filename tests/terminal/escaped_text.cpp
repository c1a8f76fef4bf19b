/*
 * Turns escaped text into the bytes it stands for: DecodeEscaped walks the text once, copying
 * plain characters and replacing each backslash escape, while LoadEscapedFile joins a file's kept
 * lines and hands them to DecodeEscaped.
 */
#include "tests/terminal/escaped_text.h"

#include <fstream>

#include "platform/base/hex_digit.h"

namespace qs::term::testing {

bool DecodeEscaped(std::string_view text, std::string *bytes, std::size_t *where)
{
    bytes->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes->push_back(text[i]);
            continue;
        }
        *where = i;
        // A lone backslash at the end fails, with *where at that backslash.
        if (++i >= text.size())
            return false;
        switch (text[i]) {
        case 'e':
            bytes->push_back('\x1b');
            break;
        case 'r':
            bytes->push_back('\r');
            break;
        case 'n':
            bytes->push_back('\n');
            break;
        case 't':
            bytes->push_back('\t');
            break;
        case 'b':
            bytes->push_back('\b');
            break;
        case 'a':
            bytes->push_back('\a');
            break;
        case '\\':
            bytes->push_back('\\');
            break;
        case '"':
            bytes->push_back('"');
            break;
        case 'x': {
            // Exactly two hex digits are needed: "\x41" gives 4 * 16 + 1 = 65, while "\x4" at the
            // end fails.
            const int hi = i + 1 < text.size() ? qsbase::HexDigit(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? qsbase::HexDigit(text[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return false;
            bytes->push_back(static_cast<char>(hi * 16 + lo));
            // Skips both digits; the loop's own increment then moves past the second.
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

bool LoadEscapedFile(const std::string &path, std::string *bytes, std::size_t *where)
{
    std::ifstream in(path);
    std::string line, text;
    // Lines are joined with no separator, so a line break in the stream must be written as \n; a
    // file that cannot be opened yields empty text and decodes as true.
    while (std::getline(in, line))
        if (line.rfind("# ", 0) != 0)
            text += line;
    return DecodeEscaped(text, bytes, where);
}

}  // namespace qs::term::testing
