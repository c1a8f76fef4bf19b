// The date of NEWGROUPS from a caller's free-form text.
#include <cstdio>
#include <ctime>

#include "nntp/lib/date_text.h"
#include "nntp/lib/nntp_session.h"

namespace qs {

bool FormatNewGroupsDate(const char *text, bool localTime, std::string *out)
{
    WrittenDate date;
    if (text == nullptr || !ParseDateText(text, &date))
        return false;
    std::tm when = date.fields;
    // RFC 3977 reads a date without "GMT" in the server's zone, so unless the caller asks for local time
    // the date goes out in UTC, marked so.
    if (!localTime && gmtime_r(&date.moment, &when) == nullptr)
        return false;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d%02d%02d %02d%02d%02d%s", when.tm_year % 100, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec, localTime ? "" : " GMT");
    out->assign(buffer);
    return true;
}

}  // namespace qs
