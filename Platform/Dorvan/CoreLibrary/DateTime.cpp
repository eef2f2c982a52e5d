/*
 * Builds dates and adds seconds to them. A date is one 64-bit number, with the ticks since
 * 0001-01-01 in the low bits and the kind above them. FromParts and AddSeconds work out a tick
 * count and leave the packing to FromTicks.
 */
#include "Platform/Dorvan/CoreLibrary/DateTime.h"

#include "Platform/Dorvan/Exceptions.h"

namespace dorvan
{
namespace
{
// 2000 and 2004 are leap years, 1900 is not.
bool IsLeapYear(int32_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days from 0001-01-01 to the first day of the year.
int64_t DaysBeforeYear(int32_t year)
{
    // Counts the whole years before this one. For 2001, y is 2000: 730000 + 500 - 20 + 5 = 730485
    // days.
    const int64_t y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400;
}
}  // namespace

DateTime DateTime::FromTicks(int64_t ticks, DateTimeKind kind)
{
    // Checked before packing, because ticks and kind share one number.
    if (ticks < 0 || ticks > kMaxTicks)
        RaiseArgumentOutOfRange("ticks");
    const int32_t kindValue = static_cast<int32_t>(kind);
    if (kindValue < 0 || kindValue > static_cast<int32_t>(DateTimeKind::kLocal))
        RaiseArgumentOutOfRange("kind");
    DateTime date;
    date.m_DateData = static_cast<uint64_t>(ticks) | (static_cast<uint64_t>(kindValue) << kKindShift);
    return date;
}

DateTime DateTime::FromParts(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                             int32_t millisecond, DateTimeKind kind)
{
    static const int32_t kDaysBeforeMonth[2][13] = {
        {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
        {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
    };
    if (year < 1 || year > 9999)
        RaiseArgumentOutOfRange("year");
    if (month < 1 || month > 12)
        RaiseArgumentOutOfRange("month");
    const int32_t* before = kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
    // The difference of two neighbouring entries is the month's length: February of a leap year
    // has 60 - 31 = 29 days.
    if (day < 1 || day > before[month] - before[month - 1])
        RaiseArgumentOutOfRange("day");
    if (hour < 0 || hour > 23)
        RaiseArgumentOutOfRange("hour");
    if (minute < 0 || minute > 59)
        RaiseArgumentOutOfRange("minute");
    if (second < 0 || second > 59)
        RaiseArgumentOutOfRange("second");
    if (millisecond < 0 || millisecond > 999)
        RaiseArgumentOutOfRange("millisecond");
    // The first day of a month adds nothing, hence the - 1: 2001-03-01 is 730485 + 59 + 1 - 1 =
    // 730544.
    const int64_t days = DaysBeforeYear(year) + before[month - 1] + day - 1;
    const int64_t ticks = days * kTicksPerDay +
                          ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * kTicksPerSecond +
                          static_cast<int64_t>(millisecond) * kTicksPerMillisecond;
    return FromTicks(ticks, kind);
}

DateTime DateTime::AddSeconds(double seconds) const
{
    // The cast below drops the fraction, so adding a half rounds to the nearest millisecond:
    // 1.2346 seconds gives 1235.1, then 1235, and -1.2346 gives -1235.
    const double milliseconds = seconds * 1000.0 + (seconds >= 0 ? 0.5 : -0.5);
    constexpr double kMaxMilliseconds = static_cast<double>(kMaxTicks / kTicksPerMillisecond);
    // Written so that NaN fails too.
    if (!(milliseconds > -kMaxMilliseconds && milliseconds < kMaxMilliseconds))
        RaiseArgumentOutOfRange("value");
    // The cast needs the range test above, as converting a double that does not fit is undefined.
    // The sum is then tested on its own, since a permitted step can still leave the calendar.
    const int64_t ticks = Ticks() + static_cast<int64_t>(milliseconds) * kTicksPerMillisecond;
    if (ticks < 0 || ticks > kMaxTicks)
        RaiseArgumentOutOfRange("value");
    return FromTicks(ticks, Kind());
}

DORVAN_DEFINE_VALUE_TYPE(DateTime, "System", "DateTime", kCoreLibraryName)
{
    c.Flags(kTypeSerializable);
    c.Field("dateData", &DateTime::m_DateData, kFieldPrivate);
}
}  // namespace dorvan
