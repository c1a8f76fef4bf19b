// Free-form date text as callers and news servers write it, read without I/O so the tests and the fuzz
// target reach it alone.
#pragma once
#include <ctime>
#include <string_view>

namespace qs {

// The longest date text read; longer text is no date.
inline constexpr std::size_t kDateTextChars = 256;

struct WrittenDate {
    std::tm fields{};         // as written, the missing ones from the current local date; day of week and
                              // day of year recomputed
    std::time_t moment = 0;   // the instant: in the zone the text gives, else the fields as local time
    bool zoned = false;       // the text gives a zone ("+0100", "-0500", "GMT", "UT", "UTC", "Z")
};

// Reads dates such as "13 Mar 2001 14:05", "5 Mar 99", "Sun, 13 Dec 2026 10:00:00 +0100", "2001-03-13",
// "03/13/2001 2:05 pm". Words and runs of digits are the fields: a number next to ":" is a time part
// (hour, minute, second; "am" and "pm" after the hour), a month name sets the month, and the other
// numbers fill month (below 13), day (below 32) and year (0-69 meaning 2000-2069, below 100 meaning
// 1900 on) in that order. False for text longer than kDateTextChars, text with no date or time field in
// it, and fields that make no calendar time.
bool ParseDateText(std::string_view text, WrittenDate *date);

}  // namespace qs
