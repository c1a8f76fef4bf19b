/*
 * Maps type characters to type numbers, sorts those numbers into menus and text, and splits one
 * menu line into an item. ParseGopherMenuLine calls GopherItemTypeOf for the line's first
 * character and leaves the item untouched unless it returns Item.
 */
#include "gopher/lib/gopher_item.h"

#include <charconv>

namespace qs {
namespace {

// A character's position in this string is its type number, so the order must follow
// GopherItemType: '0' is 0, 'g' is 10, 'm' is 18.
constexpr std::string_view kTypeCharacters = "0123456789gITcsMPhm";
constexpr int kHighestPort = 65535;
constexpr std::size_t kItemFields = 4;  // description, selector, host, port

}  // namespace

std::int32_t GopherItemTypeOf(char character)
{
    const std::size_t index = kTypeCharacters.find(character);
    // Any character not listed, 'i' for one, gives 255 instead of failing the parse.
    return index == std::string_view::npos ? kGopherItemUnknown : static_cast<std::int32_t>(index);
}

bool IsGopherMenuType(std::int32_t type) { return type == kGopherItemDirectory || type == kGopherItemIndex; }

bool IsGopherTextType(std::int32_t type)
{
    switch (type) {
    case kGopherItemFile:
    case kGopherItemPhonebook:
    case kGopherItemError:
    case kGopherItemBinHex:
    case kGopherItemUuencode:
    case kGopherItemCalendar:
    case kGopherItemMime:
    case kGopherItemHtml:
    case kGopherItemMailbox:
        return true;
    default:
        return false;
    }
}

MenuLine ParseGopherMenuLine(std::string_view line, GopherItem *item)
{
    if (line == ".")
        return MenuLine::End;
    if (line.empty())
        return MenuLine::Skip;
    std::string_view fields[kItemFields];
    // Drops the type character; the four fields start right after it.
    std::string_view rest = line.substr(1);
    for (std::size_t i = 0; i < kItemFields; ++i) {
        const std::size_t tab = rest.find('\t');
        // Only the last field may lack a trailing TAB, so a line with fewer than four fields is
        // skipped.
        if (tab == std::string_view::npos && i + 1 < kItemFields)
            return MenuLine::Skip;
        fields[i] = rest.substr(0, tab);
        rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
    }
    // The port is the leading decimal digits of its field (trailing spaces or a CR are tolerated).
    int port = 0;
    const std::string_view digits = fields[3];
    // from_chars stops at the first non-digit, so "70" followed by CR or spaces gives 70, while an
    // empty or non-numeric field leaves end at the start and the line is skipped.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc() || end == digits.data() || port < 0 || port > kHighestPort)
        return MenuLine::Skip;
    // The item is written only here, after every check has passed.
    item->type = GopherItemTypeOf(line.front());
    item->port = port;
    item->description.assign(fields[0]);
    item->selector.assign(fields[1]);
    item->host.assign(fields[2]);
    return MenuLine::Item;
}

}  // namespace qs
