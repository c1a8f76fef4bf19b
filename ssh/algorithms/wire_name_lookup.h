// Finding a row of an algorithm table by the name it has on the wire.
#pragma once
#include <span>
#include <string_view>

namespace qs::ssh {

// The first row of `table` whose `field` is `name`, or null.
template <typename Row>
const Row *FindByWireName(std::span<const Row> table, std::string_view name,
                          std::string_view Row::*field = &Row::wireName)
{
    for (const Row &row : table) {
        if (row.*field == name)
            return &row;
    }
    return nullptr;
}

}  // namespace qs::ssh
