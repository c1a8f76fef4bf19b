/*
 * Builds command arguments into ImapCommandLine's pieces: raw text and quoted strings are appended
 * to the last piece, while a literal ends that piece with its {size} announcement and opens a new
 * one holding the data. Every text path checks for CR, LF and NUL first, and a string with any
 * octet of 0x80 or above goes out as a literal instead of being quoted.
 */
#include "imap/lib/imap_arguments.h"

#include "imap/lib/imap_utf7.h"

namespace qs {
namespace {

// Mailbox names the library accepts from callers (before encoding).
constexpr std::size_t kMailboxNameBytes = 255;

}  // namespace

// The view has length 3 so that NUL is in the set; a C string literal alone would end before it.
bool HasLineBreak(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos; }

bool ImapCommandLine::Raw(std::string_view text)
{
    if (HasLineBreak(text))
        return false;
    pieces.back() += text;
    return true;
}

bool ImapCommandLine::String(std::string_view text)
{
    if (HasLineBreak(text))
        return false;
    bool eightBit = false;
    for (const char c : text)
        eightBit = eightBit || static_cast<unsigned char>(c) >= 0x80;
    if (eightBit) {
        Literal(text);
        return true;
    }
    std::string &line = pieces.back();
    line += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\')
            line += '\\';
        line += c;
    }
    line += '"';
    return true;
}

void ImapCommandLine::Literal(std::string_view data)
{
    pieces.back() += '{' + std::to_string(data.size()) + "}\r\n";
    pieces.emplace_back(data);
}

bool ImapCommandLine::Mailbox(std::string_view utf8)
{
    std::string wire;
    if (utf8.empty() || utf8.size() > kMailboxNameBytes || HasLineBreak(utf8) || !EncodeMailboxName(utf8, &wire))
        return false;
    return String(wire);
}

}  // namespace qs
