/*
 * Splits one ssh_config line into a lower-case keyword, its unquoted arguments and a view of the
 * raw text after the keyword. The keyword ends at a blank or "=". NextArg then takes arguments one
 * at a time, tracking one open quote character and the backslash escapes, until the text ends or
 * an argument starts with "#".
 */
#include "ssh/userconfig/config_line.h"

#include <cctype>

namespace qs::ssh {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

void SkipBlanks(std::string_view &text)
{
    while (!text.empty() && Blank(text.front()))
        text.remove_prefix(1);
}

// The next argument, unquoted; false at the end of the line or a comment, with `bad` set for an open quote.
bool NextArg(std::string_view &text, std::string &arg, bool &bad)
{
    SkipBlanks(text);
    if (text.empty() || text.front() == '#')
        return false;
    arg.clear();
    char quote = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == 0 && Blank(c))
            break;
        // In every other case the backslash is kept as an ordinary character, so a\b stays a\b.
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == '"' || next == '\'' || next == '\\' || (quote == 0 && next == ' ')) {
                arg += next;
                ++i;
                continue;
            }
        }
        // Quotes may open in the middle of an argument and are dropped: a"b c"d gives "ab cd".
        // Inside double quotes a single quote is literal, and the other way round.
        if (quote == 0 && (c == '"' || c == '\''))
            quote = c;
        else if (c == quote)
            quote = 0;
        else
            arg += c;
    }
    // The blank that stopped the scan stays in `text`; the next call skips it.
    text.remove_prefix(i);
    bad = quote != 0;
    return !bad;
}

}  // namespace

ErrorCode SplitConfigLine(std::string_view line, ConfigLine &out)
{
    out.keyword.clear();
    out.args.clear();
    out.rest = {};
    // Trimming trailing blanks first removes the "\r" of CRLF files and keeps trailing blanks out
    // of `rest`.
    while (!line.empty() && Blank(line.back()))
        line.remove_suffix(1);
    SkipBlanks(line);
    if (line.empty() || line.front() == '#')
        return 0;
    std::size_t end = 0;
    while (end < line.size() && !Blank(line[end]) && line[end] != '=')
        ++end;
    for (std::size_t i = 0; i < end; ++i)
        out.keyword += static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
    line.remove_prefix(end);
    SkipBlanks(line);
    // At most one "=" is taken, so "Port = 22", "Port=22" and "Port 22" split the same way.
    if (!line.empty() && line.front() == '=')
        line.remove_prefix(1);
    SkipBlanks(line);
    // `rest` views the caller's line, so it is valid only while that text lives.
    out.rest = line;
    if (line.empty())
        return MakeErrorCode(qsErrorInvalidOption);
    std::string arg;
    bool bad = false;
    while (NextArg(line, arg, bad))
        out.args.push_back(arg);
    return bad ? MakeErrorCode(qsErrorInvalidOption) : 0;
}

}  // namespace qs::ssh
