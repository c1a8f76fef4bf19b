// Network time to calendar fields and back, at the edges of the 32-bit arithmetic.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "time/lib/time_library.h"

namespace qs {
namespace {

struct Fields {
    int year, month, dayOfWeek, day, hour, minute, second;
};

class ConvertTest : public ::testing::Test {
  protected:
    // Each test starts and ends in UTC, so a zone set inside one test cannot shift the expected
    // fields of the next.
    void SetUp() override { UseZone("UTC0"); }
    void TearDown() override { UseZone("UTC0"); }
    static void UseZone(const char *zone)
    {
        // Calling tzset after setenv makes the C library reread TZ; without it, local-time
        // conversions could keep using the previous zone.
        setenv("TZ", zone, 1);
        tzset();
    }
};

void ExpectFields(const SYSTEMTIME &t, const Fields &f)
{
    EXPECT_EQ(t.wYear, f.year);
    EXPECT_EQ(t.wMonth, f.month);
    EXPECT_EQ(t.wDayOfWeek, f.dayOfWeek);
    EXPECT_EQ(t.wDay, f.day);
    EXPECT_EQ(t.wHour, f.hour);
    EXPECT_EQ(t.wMinute, f.minute);
    EXPECT_EQ(t.wSecond, f.second);
    // Network time carries whole seconds only, so the milliseconds must come back as zero.
    EXPECT_EQ(t.wMilliseconds, 0);
}

struct UtcCase {
    NetworkTime time;
    Fields fields;
};

// Values below 2208988800 are read as after the 2036 roll-over, that is, plus 4294967296. For the
// last row, 61505151 + 4294967296 - 2208988800 = 2147483647, the largest signed 32-bit count of
// seconds since 1970.
const UtcCase kConvertible[] = {
    {3527364224u, {2011, 10, 2, 11, 23, 23, 44}},  // the answer 0xD2 0x3F 0x4E 0x80
    {2208988800u, {1970, 1, 4, 1, 0, 0, 0}},       // the platform's epoch
    {4294967295u, {2036, 2, 4, 7, 6, 28, 15}},     // the protocol's last second
    {0u, {2036, 2, 4, 7, 6, 28, 16}},              // its roll-over, read past 2036
    {61505151u, {2038, 1, 2, 19, 3, 14, 7}},       // the last value that converts
};

TEST_F(ConvertTest, ConvertsToUtcAtTheEdges)
{
    for (const UtcCase &c : kConvertible) {
        SCOPED_TRACE(c.time);
        SYSTEMTIME t{};
        ASSERT_EQ(NetworkTimeToCalendar(c.time, &t, false), 1);
        ExpectFields(t, c.fields);
    }
}

// Each value lands at or past 2147483648 seconds after 1970 in the 32-bit reading, or below 1970,
// as 2208988799 does. Example: 61505152 + 4294967296 - 2208988800 = 2147483648, which wraps
// negative.
TEST_F(ConvertTest, ValuesBefore1970InThe32BitReadingDoNotConvert)
{
    for (NetworkTime time : {2208988799u, 61505152u, 1000000000u}) {
        SYSTEMTIME t{};
        EXPECT_EQ(NetworkTimeToCalendar(time, &t, false), 0) << time;
    }
}

// In summer the offset is two hours. So 2011-10-11 23:23:44 UTC becomes 2011-10-12 01:23:44, a
// Wednesday (3).
TEST_F(ConvertTest, LocalTimeFollowsTheZoneAndItsSummerTime)
{
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    SYSTEMTIME winter{}, summer{};
    ASSERT_EQ(NetworkTimeToCalendar(2208988800u, &winter, true), 1);
    ExpectFields(winter, {1970, 1, 4, 1, 1, 0, 0});
    ASSERT_EQ(NetworkTimeToCalendar(3527364224u, &summer, true), 1);
    ExpectFields(summer, {2011, 10, 3, 12, 1, 23, 44});
}

TEST_F(ConvertTest, CalendarFieldsAreReadAsLocalStandardTime)
{
    // The day of week (0) and the 999 milliseconds do not change the result, which is the exact
    // second.
    SYSTEMTIME t{2011, 10, 0, 11, 23, 23, 44, 999};
    EXPECT_EQ(CalendarToNetworkTime(&t), 3527364224u);
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    // Standard time even in summer: one hour east of UTC.
    EXPECT_EQ(CalendarToNetworkTime(&t), 3527364224u - 3600);
}

TEST_F(ConvertTest, CalendarFieldsOutsideThe32BitRangeGiveZero)
{
    const SYSTEMTIME outside[] = {
        {1900, 1, 0, 1, 0, 0, 0, 0},
        {1899, 12, 0, 31, 23, 59, 59, 0},
        {1969, 12, 0, 31, 23, 59, 59, 0},
        {2038, 1, 0, 19, 3, 14, 8, 0},
    };
    // Zero doubles as the failure value here, so even 1900-01-01, whose network time would be 0,
    // cannot be told apart from a failure.
    for (const SYSTEMTIME &t : outside)
        EXPECT_EQ(CalendarToNetworkTime(&t), 0u) << t.wYear;
    const SYSTEMTIME last{2038, 1, 0, 19, 3, 14, 7, 0};
    EXPECT_EQ(CalendarToNetworkTime(&last), 61505151u);
}

// NetworkTimeToCalendar accepts 0, but SetSystemClock refuses it.
TEST_F(ConvertTest, ClockIsNotSetForTheFailureValue)
{
    EXPECT_EQ(SetSystemClock(0), 0);
    EXPECT_EQ(SetSystemClock(2208988799u), 0);
}

}  // namespace
}  // namespace qs
