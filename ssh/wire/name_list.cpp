/*
 * Checks and searches comma-separated name-lists in place as string views, without splitting them
 * into copies.
 */
#include "ssh/wire/name_list.h"

namespace qs::ssh {

bool IsValidNameList(std::string_view list)
{
    if (list.empty())
        return true;
    // Starting as though after a comma makes a leading comma fail as an empty name, so ",aes"
    // fails on its first character.
    char previous = ',';
    for (char c : list) {
        if (c == ',' && previous == ',')
            return false;
        if (c != ',' && (c < 0x21 || c > 0x7E))
            return false;
        previous = c;
    }
    return previous != ',';
}

bool NameListContains(std::string_view list, std::string_view name)
{
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        // substr with npos takes the rest, so the last name is compared too.
        if (list.substr(0, comma) == name)
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

std::string_view NameListFirst(std::string_view list) { return list.substr(0, list.find(',')); }

}  // namespace qs::ssh
