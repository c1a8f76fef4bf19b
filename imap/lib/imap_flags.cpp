/*
 * Maps IMAP flag and mailbox attribute names to bit values and back, using one ten-entry table.
 * FormatFlagList writes the set bits in table order. FlagBit matches one backslashed name without
 * regard to case. ParseFlagList applies FlagBit to each space-separated name of the first
 * parenthesised list.
 */
#include "imap/lib/imap_flags.h"

#include <array>

namespace qs {
namespace {

struct FlagName {
    const char *name;
    std::uint32_t bit;
};

// The order of the entries decides the order in which FormatFlagList writes the names.
constexpr std::array<FlagName, 10> kFlagNames{{
    {"ANSWERED", kImapFlagAnswered},
    {"DRAFT", kImapFlagDraft},
    {"FLAGGED", kImapFlagFlagged},
    {"SEEN", kImapFlagSeen},
    {"RECENT", kImapFlagRecent},
    {"DELETED", kImapFlagDeleted},
    {"NOINFERIORS", kImapFlagNoInferiors},
    {"NOSELECT", kImapFlagNoSelect},
    {"MARKED", kImapFlagMarked},
    {"UNMARKED", kImapFlagUnmarked},
}};

// Compares against an upper-case literal without allocating; the lengths must match, so "SEE" and
// "SEENX" both fail against "SEEN".
bool EqualsUpper(std::string_view text, const char *upper)
{
    std::size_t i = 0;
    for (; upper[i] != '\0'; ++i) {
        if (i >= text.size())
            return false;
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (c != upper[i])
            return false;
    }
    return i == text.size();
}

}  // namespace

std::string FormatFlagList(std::uint32_t bits)
{
    std::string out = "(";
    for (const FlagName &flag : kFlagNames) {
        // Bits without a table entry are ignored, so 0x9 gives "(\ANSWERED \SEEN)".
        if ((bits & flag.bit) == 0)
            continue;
        if (out.size() > 1)
            out += ' ';
        out += '\\';
        out += flag.name;
    }
    return out + ")";
}

std::uint32_t FlagBit(std::string_view name)
{
    // A name without a leading backslash is a keyword and yields 0.
    if (name.empty() || name[0] != '\\')
        return 0;
    name.remove_prefix(1);
    for (const FlagName &flag : kFlagNames)
        if (EqualsUpper(name, flag.name))
            return flag.bit;
    return 0;
}

std::uint32_t ParseFlagList(std::string_view text)
{
    const std::size_t open = text.find('(');
    if (open == std::string_view::npos)
        return 0;
    const std::size_t close = text.find(')', open);
    // A missing ")" takes the rest of the text, so "FLAGS (\Seen \Draft" still gives 0xA.
    text = text.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    std::uint32_t bits = 0;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        bits |= FlagBit(text.substr(0, blank));
        // Double blanks produce empty names, which FlagBit maps to 0.
        text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
    }
    return bits;
}

}  // namespace qs
