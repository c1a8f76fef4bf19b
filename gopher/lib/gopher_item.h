// Gopher item types, menu items and the parsing of one menu line, without any I/O.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qs {

enum GopherItemType : std::int32_t {
    kGopherItemFile = 0,
    kGopherItemDirectory = 1,
    kGopherItemPhonebook = 2,
    kGopherItemError = 3,
    kGopherItemBinHex = 4,
    kGopherItemDosFile = 5,
    kGopherItemUuencode = 6,
    kGopherItemIndex = 7,
    kGopherItemTelnet = 8,
    kGopherItemBinary = 9,
    kGopherItemGif = 10,
    kGopherItemImage = 11,
    kGopherItemTn3270 = 12,
    kGopherItemCalendar = 13,
    kGopherItemSound = 14,
    kGopherItemMime = 15,
    kGopherItemPdf = 16,
    kGopherItemHtml = 17,
    kGopherItemMailbox = 18,
    kGopherItemUnknown = 255,
};

// One menu entry. The fields are whole: a menu line is at most kGopherLineBytes, so they are bounded
// by it, and a selector cut short would fetch another document.
struct GopherItem {
    std::int32_t type = kGopherItemUnknown;
    std::int32_t port = 0;
    std::string host;
    std::string selector;
    std::string description;
};

// The item type of a menu line's first character.
std::int32_t GopherItemTypeOf(char character);
// Whether the answer to a request of this type is a menu (directory or index search).
bool IsGopherMenuType(std::int32_t type);
// Whether the answer is text that may end with a lone "." line; everything else arrives byte for byte.
bool IsGopherTextType(std::int32_t type);

enum class MenuLine {
    Item,  // the line was an item
    End,   // the lone "." that ends a listing
    Skip,  // no item: an empty line, too few fields or a port out of range
};

// Parses one menu line, given without its line end: type character, then description, selector, host
// and port separated by tabs; later fields (a Gopher+ "+") are ignored.
MenuLine ParseGopherMenuLine(std::string_view line, GopherItem *item);

}  // namespace qs
