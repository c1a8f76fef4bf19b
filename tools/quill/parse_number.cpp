// Kept apart from main.cpp so the pieces that read numbers link without the command table.
#include <cstdlib>

#include "tools/quill/command.h"

namespace quill {

bool ParseNumber(const std::string &text, int low, int high, int *value)
{
    char *end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || number < low || number > high)
        return false;
    *value = static_cast<int>(number);
    return true;
}

}  // namespace quill
