/*
 * Turns free-form date text into calendar fields and an instant. ParseDateText cuts the text into
 * runs of letters and runs of digits, and every run updates one shared Fields record. Words go to
 * TakeWord: am/pm, month names and UTC names. A digit run becomes one of three things, decided by
 * the characters around it: a zone offset, a time part, or a date number that TakeNumber places.
 * Date parts still missing come from today's local date. mktime then normalises the fields, and
 * with a zone, timegm reads the written clock as UTC and the offset is subtracted.
 */
#include "nntp/lib/date_text.h"

#include <array>
#include <charconv>

namespace qs {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<std::string_view, 4> kUtcNames = {"gmt", "ut", "utc", "z"};
constexpr int kTimeParts = 3;
constexpr int kZoneDigits = 4;
constexpr int kCenturyPivot = 69;  // two-digit years up to this are 20xx

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares without regard to case, but only a is lowered, so b must already be lowercase, as every
// table entry here is.
bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != b[i])
            return false;
    return true;
}

// 1-12 for a word that starts with a month's first three letters, else 0.
int MonthOf(std::string_view word)
{
    // Looks only at the first three letters. For example "March" and "MAR" both give 3, and "Ma"
    // gives 0.
    if (word.size() < 3)
        return 0;
    for (std::size_t m = 0; m < kMonths.size(); ++m)
        if (SameText(word.substr(0, 3), kMonths[m]))
            return static_cast<int>(m) + 1;
    return 0;
}

// The fields found so far.
struct Fields {
    // Zero means unset for month and day. year uses -1 because 0 is a valid two-digit year,
    // meaning 2000.
    int month = 0, day = 0, year = -1;
    bool monthFromNumber = false;
    int time[kTimeParts] = {};
    int timeParts = 0;
    long zoneSeconds = 0;
    bool zoned = false;

    bool DateKnown() const { return month != 0 && day != 0 && year >= 0; }
    bool Any() const { return month != 0 || day != 0 || year >= 0 || timeParts > 0; }
};

// Numbers fill month, then day, then year, and any number after all three are known is ignored.
// Example "2001-03-13": 2001 fits neither month nor day, so it becomes the year; then 3 becomes
// the month and 13 the day. A 0 in the month or day slot is dropped rather than passed on to the
// next slot.
void TakeNumber(Fields &f, int value)
{
    if (f.DateKnown())
        return;
    if (f.month == 0 && value < 13) {
        if (value >= 1) {
            f.month = value;
            f.monthFromNumber = true;
        }
    } else if (f.day == 0 && value < 32) {
        if (value >= 1)
            f.day = value;
    } else if (f.year < 0) {
        // Example: "5" gives 2005, while "99" stays 99 and later becomes 1999 through tm_year.
        f.year = value <= kCenturyPivot ? 2000 + value : value;
    }
}

void TakeWord(Fields &f, std::string_view word)
{
    if (SameText(word, "am")) {
        // "12 am" is midnight, so hour 12 becomes 0.
        if (f.timeParts > 0 && f.time[0] == 12)
            f.time[0] = 0;
    } else if (SameText(word, "pm")) {
        // Example: "2 pm" gives 14, and "12 pm" stays 12.
        if (f.timeParts > 0 && f.time[0] < 12)
            f.time[0] += 12;
    } else if (const int month = MonthOf(word); month != 0 && (f.month == 0 || f.day == 0)) {
        // "5 Mar": the number first taken as the month was the day.
        if (f.monthFromNumber && f.day == 0)
            f.day = f.month;
        f.month = month;
        f.monthFromNumber = false;
    } else {
        // A UTC name marks the text zoned with a zero offset, replacing any numeric offset read
        // earlier.
        for (std::string_view name : kUtcNames)
            if (SameText(word, name)) {
                f.zoned = true;
                f.zoneSeconds = 0;
            }
    }
}

}  // namespace

bool ParseDateText(std::string_view text, WrittenDate *date)
{
    if (date == nullptr || text.empty() || text.size() > kDateTextChars)
        return false;
    Fields f;
    std::size_t i = 0;
    while (i < text.size()) {
        // Every other character, including the ':' '+' '-' '/' separators, only splits tokens; the
        // characters around a token are checked again below.
        if (!IsDigit(text[i]) && !IsLetter(text[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        bool digits = true;
        for (; i < text.size() && (IsDigit(text[i]) || IsLetter(text[i])); ++i)
            digits = digits && IsDigit(text[i]);
        const std::string_view token = text.substr(start, i - start);
        const char before = start > 0 ? text[start - 1] : '\0';
        const char after = i < text.size() ? text[i] : '\0';
        if (!digits) {
            TakeWord(f, token);
            continue;
        }
        int value = 0;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        // from_chars fails when the run overflows int, and that token is skipped.
        if (error != std::errc() || end != token.data() + token.size())
            continue;  // too long to be any field
        // A zone needs exactly four digits after a sign and before a space or the end. Example:
        // "+0130" gives 1*3600 + 30*60 = 5400 seconds, and "-0500" gives -18000.
        if (token.size() == kZoneDigits && (before == '+' || before == '-') && (after == '\0' || IsSpace(after))) {
            f.zoned = true;
            f.zoneSeconds = (value / 100 * 3600L + value % 100 * 60L) * (before == '-' ? -1 : 1);
        } else if (before == ':' || after == ':') {
            if (f.timeParts < kTimeParts)
                f.time[f.timeParts++] = value;
        } else {
            TakeNumber(f, value);
        }
    }
    // Text with only words, such as a lone zone name, has nothing to build a time from.
    if (!f.Any())
        return false;
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    if (localtime_r(&now, &today) == nullptr)
        return false;
    std::tm when{};
    // A year of 1900 or later is stored minus 1900 (2001 gives 101). Two-digit years 70 to 99 are
    // already counted from 1900. A year of 100 to 1899 falls back to the current year.
    when.tm_year = f.year < 0 ? today.tm_year : f.year < 100 ? f.year : f.year >= 1900 ? f.year - 1900 : today.tm_year;
    when.tm_mon = f.month != 0 ? f.month - 1 : today.tm_mon;
    when.tm_mday = f.day != 0 ? f.day : today.tm_mday;
    when.tm_hour = f.time[0];
    when.tm_min = f.time[1];
    when.tm_sec = f.time[2];
    when.tm_isdst = -1;  // the clock as written, in or out of daylight saving time
    // Keeps the fields as written, because mktime rewrites when, and timegm must read the clock as
    // it appeared in the text.
    std::tm written = when;
    const std::time_t local = std::mktime(&when);
    if (local == static_cast<std::time_t>(-1))
        return false;
    // fields takes mktime's normalised result, which includes the recomputed weekday and day of
    // year.
    date->fields = when;
    date->zoned = f.zoned;
    date->moment = local;
    if (f.zoned) {
        const std::time_t utc = timegm(&written);
        if (utc == static_cast<std::time_t>(-1))
            return false;
        // Example: "10:00 +0100" is read as 10:00 UTC, and subtracting 3600 s gives 09:00 UTC.
        date->moment = utc - f.zoneSeconds;
    }
    return true;
}

}  // namespace qs
