// The date of NEWGROUPS from a caller's free-form text.
#include <cstdio>
#include <ctime>

#include "nntp/lib/nntp_session.h"

namespace qs {
namespace {

// The forms a caller writes dates in; the first that takes the whole text wins.
// Two-digit years come first: "%Y" would take "99" as the year 99.
constexpr const char *kDateForms[] = {
    "%d %b %y %H:%M:%S", "%d %b %y %H:%M",  "%d %b %y",          "%d %b %Y %H:%M:%S",
    "%d %b %Y %H:%M",    "%d %b %Y",        "%a, %d %b %Y %H:%M:%S", "%Y-%m-%d %H:%M:%S",
    "%Y-%m-%d %H:%M",    "%Y-%m-%d",        "%m/%d/%Y %H:%M:%S", "%m/%d/%Y",
};

}  // namespace

bool FormatNewGroupsDate(const char *text, bool localTime, std::string *out)
{
    std::tm when{};
    bool parsed = false;
    for (const char *form : kDateForms) {
        when = std::tm{};
        const char *end = strptime(text, form, &when);
        if (end != nullptr && *end == '\0') {
            parsed = true;
            break;
        }
    }
    if (!parsed)
        return false;
    when.tm_isdst = -1;
    // The text is local time; RFC 3977 reads a date without "GMT" in the server's zone, so unless the
    // caller asks for local time the date goes out in UTC, marked so.
    if (!localTime) {
        const std::time_t moment = std::mktime(&when);
        if (moment == static_cast<std::time_t>(-1) || gmtime_r(&moment, &when) == nullptr)
            return false;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d%02d%02d %02d%02d%02d%s", when.tm_year % 100, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec, localTime ? "" : " GMT");
    out->assign(buffer);
    return true;
}

}  // namespace qs
