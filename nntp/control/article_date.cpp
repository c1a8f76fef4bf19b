/*
 * Turns two forms of date text into automation DATE values through a SYSTEMTIME. ArticleDate
 * parses with ParseDateText and converts the moment to local calendar fields. ServerDate reads
 * fixed-width digits as they stand.
 */
#include "nntp/control/article_date.h"

#include <ctime>

#include "nntp/lib/date_text.h"
#include "platform/automation/date.h"

namespace qs::nntp {

bool ArticleDate(std::string_view text, DATE *date)
{
    WrittenDate written;
    std::tm local{};
    // localtime_r gives years since 1900 and months from 0, hence the offsets below.
    if (!ParseDateText(text, &written) || localtime_r(&written.moment, &local) == nullptr)
        return false;
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(local.tm_year + 1900);
    time.wMonth = static_cast<WORD>(local.tm_mon + 1);
    time.wDay = static_cast<WORD>(local.tm_mday);
    time.wHour = static_cast<WORD>(local.tm_hour);
    time.wMinute = static_cast<WORD>(local.tm_min);
    time.wSecond = static_cast<WORD>(local.tm_sec);
    return SystemTimeToVariantTime(&time, date) != 0;
}

bool ServerDate(std::string_view text, DATE *date)
{
    constexpr std::size_t kDigits = 14;
    // Only the first 14 characters are read; anything after them is ignored.
    if (text.size() < kDigits)
        return false;
    int fields[6] = {};
    constexpr int kWidths[6] = {4, 2, 2, 2, 2, 2};
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        // The widths 4,2,2,2,2,2 take the digits in order, so `at` walks through year, month, day,
        // hour, minute and second.
        for (int d = 0; d < kWidths[i]; ++d, ++at) {
            if (text[at] < '0' || text[at] > '9')
                return false;
            fields[i] = fields[i] * 10 + (text[at] - '0');
        }
    }
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(fields[0]);
    time.wMonth = static_cast<WORD>(fields[1]);
    time.wDay = static_cast<WORD>(fields[2]);
    time.wHour = static_cast<WORD>(fields[3]);
    time.wMinute = static_cast<WORD>(fields[4]);
    time.wSecond = static_cast<WORD>(fields[5]);
    return SystemTimeToVariantTime(&time, date) != 0;
}

}  // namespace qs::nntp
