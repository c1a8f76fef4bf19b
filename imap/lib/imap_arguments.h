// Command arguments on the wire: strings quoted with escapes, or sent as literals when they hold 8-bit
// octets, so no caller text can end a command line or start another one.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// A command as the pieces that are sent one after the other: every piece but the last ends with a
// literal announcement, and the next piece goes out after the server's continuation request.
struct ImapCommandLine {
    std::vector<std::string> pieces{std::string()};

    // Appends raw protocol text (a word, a number, a flag list): false when it holds CR, LF or NUL.
    bool Raw(std::string_view text);
    // Appends an astring argument: quoted, or a literal for 8-bit text; false for CR, LF or NUL.
    bool String(std::string_view text);
    // Appends octets of any value as a literal.
    void Literal(std::string_view data);
    // Appends a mailbox name, encoded in modified UTF-7 (once, here) and quoted: false when it is empty,
    // over 255 octets, not UTF-8, or holds CR, LF or NUL.
    bool Mailbox(std::string_view utf8);
};

// CR, LF and NUL end or corrupt a command line wherever they stand.
bool HasLineBreak(std::string_view text);

}  // namespace qs
