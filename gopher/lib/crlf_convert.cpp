/*
 * Streams a document through a line-end choice made at its first LF; every octet must pass through
 * Take in order before Finish adds the closing line end.
 */
#include "gopher/lib/crlf_convert.h"

namespace qs {

void CrLfConvert::Take(const std::uint8_t *data, std::size_t size, std::string &out)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t octet = data[i];
        if (octet == '\n' && mode_ == Mode::Undecided)
            mode_ = any_ && last_ == '\r' ? Mode::Keep : Mode::Convert;
        if (octet == '\n' && mode_ == Mode::Convert)
            out.push_back('\r');
        out.push_back(static_cast<char>(octet));
        last_ = octet;
        any_ = true;
    }
}

void CrLfConvert::Finish(std::string &out)
{
    // An empty document stays empty.
    if (any_ && mode_ != Mode::Keep && last_ != '\n')
        out.append("\r\n");
}

}  // namespace qs
