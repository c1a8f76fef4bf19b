#include "imap/lib/imap_utf7.h"

#include <cstdint>
#include <vector>

namespace qs {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

int AlphabetIndex(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == ',')
        return 63;
    return -1;
}

// The next code point of UTF-8 text, or -1 when it is not well-formed.
long NextCodePoint(std::string_view text, std::size_t &i)
{
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    int extra;
    long cp;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return -1;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    static constexpr long kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    return cp;
}

void AppendUtf8(std::string &out, long cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void FlushRun(std::string &out, const std::vector<std::uint16_t> &units)
{
    out.push_back('&');
    std::uint32_t bits = 0;
    int count = 0;
    for (const std::uint16_t unit : units) {
        bits = (bits << 16) | unit;
        count += 16;
        while (count >= 6) {
            count -= 6;
            out.push_back(kAlphabet[(bits >> count) & 0x3F]);
        }
    }
    if (count > 0)
        out.push_back(kAlphabet[(bits << (6 - count)) & 0x3F]);
    out.push_back('-');
}

bool DecodeRun(std::string_view run, std::string &out)
{
    std::uint32_t bits = 0;
    int count = 0;
    std::vector<std::uint16_t> units;
    for (const char c : run) {
        const int index = AlphabetIndex(c);
        if (index < 0)
            return false;
        bits = (bits << 6) | static_cast<std::uint32_t>(index);
        count += 6;
        if (count >= 16) {
            count -= 16;
            units.push_back(static_cast<std::uint16_t>(bits >> count));
        }
        bits &= (1u << count) - 1;
    }
    if (count >= 6 || bits != 0 || units.empty())  // padding must be short and zero
        return false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        long cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        } else if (cp >= 0x20 && cp <= 0x7E) {
            return false;  // printable ASCII stands for itself
        }
        AppendUtf8(out, cp);
    }
    return true;
}

}  // namespace

bool EncodeMailboxName(std::string_view utf8, std::string *out)
{
    std::string result;
    std::vector<std::uint16_t> run;
    for (std::size_t i = 0; i < utf8.size();) {
        const long cp = NextCodePoint(utf8, i);
        if (cp < 0)
            return false;
        if (cp >= 0x20 && cp <= 0x7E) {
            if (!run.empty()) {
                FlushRun(result, run);
                run.clear();
            }
            result += cp == '&' ? "&-" : std::string(1, static_cast<char>(cp));
        } else if (cp >= 0x10000) {
            run.push_back(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            run.push_back(static_cast<std::uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            run.push_back(static_cast<std::uint16_t>(cp));
        }
        if (result.size() + run.size() * 3 > kImapMailboxNameBytes)
            return false;
    }
    if (!run.empty())
        FlushRun(result, run);
    if (result.size() > kImapMailboxNameBytes)
        return false;
    *out = std::move(result);
    return true;
}

bool DecodeMailboxName(std::string_view wire, std::string *out)
{
    std::string result;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const char c = wire[i];
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
        if (c != '&') {
            result.push_back(c);
            continue;
        }
        const std::size_t end = wire.find('-', i + 1);
        if (end == std::string_view::npos)
            return false;
        if (end == i + 1)
            result.push_back('&');
        else if (!DecodeRun(wire.substr(i + 1, end - i - 1), result))
            return false;
        i = end;
        if (result.size() > kImapMailboxNameBytes)
            return false;
    }
    *out = std::move(result);
    return true;
}

}  // namespace qs
