// Dates a news server sends, as date values: the Date field of an overview record and the DATE reply.
#pragma once
#include <string_view>

#include "platform/automation/variant.h"

namespace qs::nntp {

// RFC 5322 dates ("Sun, 13 Dec 2026 10:00:00 +0100", the weekday optional, a zone name read as UTC):
// true and `*date`, or false for text that is no such date.
bool ArticleDate(std::string_view text, DATE *date);

// DATE's "YYYYMMDDhhmmss" (UTC, as the server sends it): true and `*date`, or false.
bool ServerDate(std::string_view text, DATE *date);

}  // namespace qs::nntp
