#include "tools/quill/escape_filter.h"

namespace quill {

std::string EscapeFilter::Filter(std::string_view typed, bool &quit)
{
    quit = false;
    std::string out;
    out.reserve(typed.size() + 1);
    for (const char c : typed) {
        if (tilde_) {
            tilde_ = false;
            if (c == '.') {
                quit = true;
                return out;
            }
            if (c != '~')
                out += '~';
            out += c;
        } else if (lineStart_ && c == '~') {
            tilde_ = true;
            continue;
        } else {
            out += c;
        }
        // A raw terminal's Enter is CR; a line from a pipe ends in LF.
        lineStart_ = c == '\r' || c == '\n';
    }
    return out;
}

}  // namespace quill
