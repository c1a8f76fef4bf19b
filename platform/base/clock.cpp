// Calendar records and the system clock.
#include "platform/base/clock.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/calendar.h"
#include "platform/base/errors.h"
#include "platform/base/thread.h"

namespace {

// The platform's range: years 1601 to 30827, every field inside its calendar bounds.
bool IsValid(const SYSTEMTIME &t)
{
    // Leap days come from IsValidDate; wDayOfWeek is not checked, and timegm ignores it when the
    // clock is set.
    return t.wYear >= 1601 && t.wYear <= 30827 && qsbase::IsValidDate(t.wYear, t.wMonth, t.wDay) && t.wHour < 24 &&
           t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// Appends one line, year-month-day hour:minute:second.milliseconds, so repeated calls build a log.
// Any failure to open or to write the full line is reported as ERROR_ACCESS_DENIED.
BOOL Record(const char *path, const SYSTEMTIME &t)
{
    char line[64];
    // IsValid bounds every field, so the line always fits in 64 bytes.
    int n = std::snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u.%03u\n", t.wYear, t.wMonth, t.wDay, t.wHour,
                          t.wMinute, t.wSecond, t.wMilliseconds);
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    bool ok = write(fd, line, static_cast<std::size_t>(n)) == n;
    close(fd);
    if (!ok) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

void SystemTimeFromTm(const struct tm &fields, WORD milliseconds, SYSTEMTIME *out)
{
    // tm counts years from 1900 and months from 0; for example, tm_year 99 and tm_mon 0 give wYear
    // 1999 and wMonth 1.
    out->wYear = static_cast<WORD>(fields.tm_year + 1900);
    out->wMonth = static_cast<WORD>(fields.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(fields.tm_wday);
    out->wDay = static_cast<WORD>(fields.tm_mday);
    out->wHour = static_cast<WORD>(fields.tm_hour);
    out->wMinute = static_cast<WORD>(fields.tm_min);
    out->wSecond = static_cast<WORD>(fields.tm_sec);
    out->wMilliseconds = milliseconds;
}

void GetSystemTime(SYSTEMTIME *utc)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm fields{};
    gmtime_r(&now.tv_sec, &fields);
    // Nanoseconds divided by one million give 0 to 999 milliseconds.
    SystemTimeFromTm(fields, static_cast<WORD>(now.tv_nsec / 1000000L), utc);
}

void GetLocalTime(SYSTEMTIME *local)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm fields{};
    localtime_r(&now.tv_sec, &fields);
    SystemTimeFromTm(fields, static_cast<WORD>(now.tv_nsec / 1000000L), local);
}

BOOL SetSystemTime(const SYSTEMTIME *utc)
{
    if (utc == nullptr || !IsValid(*utc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A non-empty QS_CLOCK_RECORD writes the time to that file in place of changing the clock.
    if (const char *record = std::getenv("QS_CLOCK_RECORD"); record != nullptr && record[0] != '\0')
        return Record(record, *utc);
    tm fields{};
    fields.tm_year = utc->wYear - 1900;
    fields.tm_mon = utc->wMonth - 1;
    fields.tm_mday = utc->wDay;
    fields.tm_hour = utc->wHour;
    fields.tm_min = utc->wMinute;
    fields.tm_sec = utc->wSecond;
    // timegm reads the fields as UTC; milliseconds become nanoseconds, so 250 becomes 250000000.
    timespec when{timegm(&fields), static_cast<long>(utc->wMilliseconds) * 1000000L};
    if (clock_settime(CLOCK_REALTIME, &when) != 0) {
        // Every failure of clock_settime is reported this way, whatever errno says.
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    return TRUE;
}
