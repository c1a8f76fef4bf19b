/*
 * Converts mailbox names between UTF-8 and modified UTF-7 by way of UTF-16. Encoding copies
 * printable ASCII, writes '&' as "&-", and gathers each stretch of other units into a run that
 * FlushRun writes as '&', base64 digits and '-'. Decoding reverses this, DecodeRun turning each
 * run's digits back into UTF-16 units. Both directions compare against a round trip through the
 * other conversion to refuse ill-formed text.
 */
#include "imap/lib/imap_utf7.h"

#include <cstdint>
#include <vector>

#include "platform/base/utf.h"

namespace qs {
namespace {

// Base64 digits with ',' in place of '/'.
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

void FlushRun(std::string &out, const std::vector<std::uint16_t> &units)
{
    out.push_back('&');
    std::uint32_t bits = 0;
    int count = 0;
    for (const std::uint16_t unit : units) {
        // Each unit adds 16 bits and every full 6 bits becomes a digit: U+00E9 gives A and O, and
        // its last 4 bits padded with zeros give k, so the run is "&AOk-".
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

bool DecodeRun(std::string_view run, std::u16string &out)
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
        // Only the bits not yet emitted are kept.
        bits &= (1u << count) - 1;
    }
    if (count >= 6 || bits != 0 || units.empty())  // padding must be short and zero
        return false;
    for (const std::uint16_t unit : units)
        if (unit >= 0x20 && unit <= 0x7E)  // printable ASCII stands for itself
            return false;
    out.append(units.begin(), units.end());
    return true;
}

// UTF-8 that holds no ill-formed piece (the conversion would have replaced it).
bool WellFormed(std::string_view utf8, const std::u16string &utf16) { return qsbase::Utf8FromUtf16(utf16) == utf8; }

}  // namespace

bool EncodeMailboxName(std::string_view utf8, std::string *out)
{
    const std::u16string text = qsbase::Utf16FromUtf8(utf8);
    if (!WellFormed(utf8, text))
        return false;
    std::string result;
    std::vector<std::uint16_t> run;
    for (const char16_t unit : text) {
        // Printable ASCII ends any pending run before it is copied.
        if (unit >= 0x20 && unit <= 0x7E) {
            if (!run.empty()) {
                FlushRun(result, run);
                run.clear();
            }
            result += unit == u'&' ? "&-" : std::string(1, static_cast<char>(unit));
        } else {
            run.push_back(unit);
        }
        // A pending run is estimated at three characters per unit so an overlong name stops early;
        // the check after the loop is exact.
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
    std::u16string text;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const char c = wire[i];
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
        if (c != '&') {
            text.push_back(static_cast<char16_t>(c));
            continue;
        }
        // A run ends at the next '-'; "&-" stands for '&' itself.
        const std::size_t end = wire.find('-', i + 1);
        if (end == std::string_view::npos)
            return false;
        if (end == i + 1)
            text.push_back(u'&');
        else if (!DecodeRun(wire.substr(i + 1, end - i - 1), text))
            return false;
        i = end;
        // Each UTF-16 unit yields at least one UTF-8 byte, so more units than the limit already
        // means too long a result.
        if (text.size() > kImapMailboxNameBytes)
            return false;
    }
    std::string result = qsbase::Utf8FromUtf16(text);
    // Unpaired surrogates come back as U+FFFD: such a name was not UTF-16.
    if (qsbase::Utf16FromUtf8(result) != text || result.size() > kImapMailboxNameBytes)
        return false;
    *out = std::move(result);
    return true;
}

}  // namespace qs
