/*
 * Converts the 16-byte identifier struct to and from its 38-character braced text. ParseGuid walks
 * one position through the text, using Expect for each brace or dash and ReadHex for each hex
 * group, and fails at the first mismatch. FormatGuid emits the same layout with upper-case digits.
 * CLSIDFromString and StringFromGUID2 wrap the pair for the platform's UTF-16 strings.
 */
#include "platform/automation/guid.h"

#include "platform/base/hex_digit.h"

namespace qs::automation {
namespace {

// Reads `digits` hex digits at text[*pos]; moves *pos only on success.
bool ReadHex(std::string_view text, std::size_t *pos, int digits, std::uint32_t *value)
{
    if (text.size() - *pos < static_cast<std::size_t>(digits))
        return false;
    std::uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        int h = qsbase::HexDigit(text[*pos + i]);
        if (h < 0)
            return false;
        // Each digit shifts the earlier ones up one nibble, so "1A" gives 0x1, then 0x1A.
        v = (v << 4) | static_cast<std::uint32_t>(h);
    }
    *pos += digits;
    *value = v;
    return true;
}

bool Expect(std::string_view text, std::size_t *pos, char c)
{
    if (*pos >= text.size() || text[*pos] != c)
        return false;
    ++*pos;
    return true;
}

}  // namespace

bool ParseGuid(std::string_view text, GUID *guid)
{
    // The groups of 8, 4, 4, 4 and 12 digits, plus four dashes and two braces, add up to exactly
    // 38. With the length fixed, each later step only has to check its own characters.
    if (text.size() != kGuidTextLength)
        return false;
    GUID g{};
    std::size_t pos = 0;
    std::uint32_t v = 0;
    if (!Expect(text, &pos, '{') || !ReadHex(text, &pos, 8, &v))
        return false;
    g.Data1 = v;
    if (!Expect(text, &pos, '-') || !ReadHex(text, &pos, 4, &v))
        return false;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!Expect(text, &pos, '-') || !ReadHex(text, &pos, 4, &v))
        return false;
    g.Data3 = static_cast<std::uint16_t>(v);
    if (!Expect(text, &pos, '-'))
        return false;
    // Data4 appears as two groups, two bytes, then a dash, then six bytes, so the dash is expected
    // before byte 2.
    for (int i = 0; i < 8; ++i) {
        if (i == 2 && !Expect(text, &pos, '-'))
            return false;
        if (!ReadHex(text, &pos, 2, &v))
            return false;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    // *guid is written only after the closing brace matches, so a failed parse leaves it
    // untouched.
    if (!Expect(text, &pos, '}'))
        return false;
    *guid = g;
    return true;
}

std::string FormatGuid(const GUID &g)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(kGuidTextLength);
    auto put = [&](std::uint32_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i)
            out.push_back(kHex[(value >> (4 * i)) & 0xF]);
    };
    out.push_back('{');
    put(g.Data1, 8);
    out.push_back('-');
    put(g.Data2, 4);
    out.push_back('-');
    put(g.Data3, 4);
    out.push_back('-');
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            out.push_back('-');
        put(g.Data4[i], 2);
    }
    out.push_back('}');
    return out;
}

}  // namespace qs::automation

HRESULT CLSIDFromString(LPCOLESTR text, CLSID *clsid)
{
    if (!clsid)
        return E_POINTER;
    if (!text)
        return CO_E_CLASSSTRING;
    std::string narrow = qs::automation::Utf8FromUtf16(text);
    return qs::automation::ParseGuid(narrow, clsid) ? S_OK : CO_E_CLASSSTRING;
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size)
{
    if (!buffer || size < qs::automation::kGuidTextLength + 1)
        return 0;
    std::string text = qs::automation::FormatGuid(guid);
    for (int i = 0; i < qs::automation::kGuidTextLength; ++i)
        buffer[i] = static_cast<OLECHAR>(text[i]);
    buffer[qs::automation::kGuidTextLength] = 0;
    return qs::automation::kGuidTextLength + 1;
}
