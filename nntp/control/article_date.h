// Dates a news server sends, as date values: the Date field of an overview record and the DATE reply.
#pragma once
#include <string_view>

#include "platform/automation/variant.h"

namespace qs::nntp {

// An overview record's date (ParseDateText) as local time: true and `*date`, or false for text that is
// no date.
bool ArticleDate(std::string_view text, DATE *date);

// DATE's "YYYYMMDDhhmmss" (UTC, as the server sends it): true and `*date`, or false.
bool ServerDate(std::string_view text, DATE *date);

}  // namespace qs::nntp
