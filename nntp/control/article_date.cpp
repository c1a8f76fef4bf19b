#include "nntp/control/article_date.h"

#include <ctime>
#include <string>

#include "platform/automation/date.h"

namespace qs::nntp {
namespace {

// Numeric zones first; a zone name (GMT, UT, EST ...) is taken as UTC, as old servers mean by it.
constexpr const char *kForms[] = {"%a, %d %b %Y %H:%M:%S %z", "%d %b %Y %H:%M:%S %z", "%a, %d %b %Y %H:%M %z",
                                  "%d %b %Y %H:%M %z",        "%a, %d %b %Y %H:%M:%S", "%d %b %Y %H:%M:%S"};
// Longer text is no date a server writes.
constexpr std::size_t kDateChars = 128;

}  // namespace

bool ArticleDate(std::string_view text, DATE *date)
{
    if (text.empty() || text.size() > kDateChars)
        return false;
    const std::string copy(text);
    for (const char *form : kForms) {
        std::tm when{};
        const char *end = strptime(copy.c_str(), form, &when);
        // Trailing text is a comment or a zone name: "(UTC)", " GMT".
        if (end == nullptr || (*end != '\0' && *end != ' '))
            continue;
        const long offset = when.tm_gmtoff;
        const std::time_t utc = timegm(&when) - offset;
        std::tm local{};
        if (localtime_r(&utc, &local) == nullptr)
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
    return false;
}

bool ServerDate(std::string_view text, DATE *date)
{
    constexpr std::size_t kDigits = 14;
    if (text.size() < kDigits)
        return false;
    int fields[6] = {};
    constexpr int kWidths[6] = {4, 2, 2, 2, 2, 2};
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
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
