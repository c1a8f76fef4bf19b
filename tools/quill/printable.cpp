/*
 * Escapes a server's bytes for printing. Printable walks the input once: it backslashes each byte
 * listed in `marked` and copies printable ASCII as it is. In the Text form only, it also copies
 * whole UTF-8 sequences that PrintableSequence accepts. Every other byte goes through
 * AppendEscaped one at a time, so a sequence that fails validation is escaped byte by byte rather
 * than dropped.
 */
#include "tools/quill/printable.h"

#include <cstdint>
#include <cstdio>

namespace quill {
namespace {

// The length of the UTF-8 sequence at the start of `rest` when it encodes a printable character from
// U+00A0 on (not overlong, no surrogate, at most U+10FFFF), else 0.
std::size_t PrintableSequence(std::string_view rest)
{
    const auto lead = static_cast<unsigned char>(rest[0]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (rest.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(rest[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // C3 A9 gives 0x03<<6|0x29 = 0xE9 and is kept. C2 85 gives 0x85, a C1 control below 0xA0, so
    // it is escaped. E0 80 80 gives 0, under the three-byte minimum 0x800, so overlong forms fail.
    if (code < kShortest[length] || code < 0xA0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

void AppendEscaped(std::string &out, unsigned char c, Escapes form)
{
    char escaped[8];
    if (form == Escapes::Decimal) {
        std::snprintf(escaped, sizeof escaped, "\\%03u", c);
    } else if (c == '\n' || c == '\r' || c == '\t') {
        escaped[0] = '\\';
        escaped[1] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        escaped[2] = '\0';
    } else {
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
    }
    out += escaped;
}

}  // namespace

std::string Printable(std::string_view octets, Escapes form, std::string_view marked)
{
    std::string out;
    out.reserve(octets.size());
    for (std::size_t at = 0; at < octets.size();) {
        const auto c = static_cast<unsigned char>(octets[at]);
        // Checked before printable ASCII so that a backslash or quote in `marked` is escaped
        // rather than copied.
        if (marked.find(static_cast<char>(c)) != std::string_view::npos) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (const std::size_t length = form == Escapes::Text ? PrintableSequence(octets.substr(at)) : 0;
                   length != 0) {
            out.append(octets.substr(at, length));
            at += length;
            continue;
        } else {
            AppendEscaped(out, c, form);
        }
        ++at;
    }
    return out;
}

}  // namespace quill
