/*
 * Checks that DateTime turns calendar parts into ticks, refuses values outside years 1 to 9999 and
 * adds seconds with rounding. A tick is 100 nanoseconds, counted from 0001-01-01, so a millisecond
 * is 10000 ticks. Expected values are written as ticks, most of them around the 1970 epoch.
 */
#include "Platform/Dorvan/CoreLibrary/DateTime.h"
#include "Platform/Dorvan/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace dorvan;

namespace
{
// True only for exactly ArgumentOutOfRangeException; no throw or another managed class gives
// false.
bool RaisesOutOfRange(const std::function<void()>& body)
{
    try
    {
        body();
    }
    catch (const ManagedThrow& thrown)
    {
        return thrown.Get()->GetClass() == ArgumentOutOfRangeException::StaticClass();
    }
    return false;
}

// 719162 days from 0001-01-01 to 1970-01-01, times 86400 seconds, times 10000000 ticks.
constexpr int64_t kEpochTicks = 621355968000000000;

TEST(DateTime, CalendarPartsGiveTheirTicks)
{
    struct Case
    {
        int32_t year, month, day, hour, minute, second, millisecond;
        int64_t ticks;
    };
    // The last row starts the final millisecond of the range, which spans 10000 ticks, so it lies
    // 9999 below the maximum.
    const Case cases[] = {
        {1, 1, 1, 0, 0, 0, 0, 0},
        {1970, 1, 1, 0, 0, 0, 0, kEpochTicks},
        {2000, 2, 29, 12, 30, 15, 250, 630874242152500000},  // a leap day of a century leap year
        {2038, 1, 19, 3, 14, 7, 0, 642830804470000000},
        {9999, 12, 31, 23, 59, 59, 999, DateTime::kMaxTicks - 9999},
    };
    for (const Case& c : cases)
    {
        const DateTime date = DateTime::FromParts(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond);
        EXPECT_EQ(date.Ticks(), c.ticks) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(date.Kind(), DateTimeKind::kUnspecified);
    }
    EXPECT_EQ(DateTime::FromParts(1970, 1, 1, 0, 0, 0, 0, DateTimeKind::kUtc).Kind(), DateTimeKind::kUtc);
}

TEST(DateTime, OutOfRangePartsRaise)
{
    // Each entry has one part just outside its range and the others valid, so a failure points at
    // a single check.
    const std::function<void()> bad[] = {
        [] { DateTime::FromParts(0, 1, 1, 0, 0, 0); },
        [] { DateTime::FromParts(10000, 1, 1, 0, 0, 0); },
        [] { DateTime::FromParts(2001, 13, 1, 0, 0, 0); },
        [] { DateTime::FromParts(2001, 2, 29, 0, 0, 0); },  // not a leap year
        [] { DateTime::FromParts(1900, 2, 29, 0, 0, 0); },  // a century that is not a leap year
        [] { DateTime::FromParts(2001, 4, 31, 0, 0, 0); },
        [] { DateTime::FromParts(2001, 1, 0, 0, 0, 0); },
        [] { DateTime::FromParts(2001, 1, 1, 24, 0, 0); },
        [] { DateTime::FromParts(2001, 1, 1, 0, 60, 0); },
        [] { DateTime::FromParts(2001, 1, 1, 0, 0, -1); },
        [] { DateTime::FromParts(2001, 1, 1, 0, 0, 0, 1000); },
        [] { DateTime::FromTicks(-1); },
        [] { DateTime::FromTicks(DateTime::kMaxTicks + 1); },
    };
    for (size_t i = 0; i < std::size(bad); ++i)
        EXPECT_TRUE(RaisesOutOfRange(bad[i])) << "case " << i;
}

TEST(DateTime, AddSecondsRoundsToMillisecondsAndKeepsTheKind)
{
    struct Case
    {
        double seconds;
        int64_t ticks;
    };
    // 1.0004 seconds is 1000.4 milliseconds and rounds to 1000, which is 10000000 ticks. The two
    // large values are the ends of a signed 32-bit count of seconds.
    const Case cases[] = {
        {0, kEpochTicks},
        {-1, 621355967990000000},
        {2147483647.0, 642830804470000000},
        {-2147483648.0, 599881131520000000},
        {1.0004, kEpochTicks + 10000000},
        {0.0005, kEpochTicks + 10000},   // half a millisecond rounds away from zero
        {-0.0005, kEpochTicks - 10000},
    };
    // Local is not the default kind, so finding it on the results proves that it was carried over.
    const DateTime epoch = DateTime::FromParts(1970, 1, 1, 0, 0, 0, 0, DateTimeKind::kLocal);
    for (const Case& c : cases)
    {
        const DateTime date = epoch.AddSeconds(c.seconds);
        EXPECT_EQ(date.Ticks(), c.ticks) << c.seconds;
        EXPECT_EQ(date.Kind(), DateTimeKind::kLocal) << c.seconds;
    }

    // NaN fails every ordered comparison, so a plain range test written as two "outside" checks
    // would let it through. 1e300 does not fit a 64-bit tick count, so the range must be checked
    // before conversion.
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 1e300,
                          -62135596801.0,  // one second before 0001-01-01
                          253402300800.0};  // 10000-01-01
    for (double seconds : bad)
        EXPECT_TRUE(RaisesOutOfRange([&] { epoch.AddSeconds(seconds); })) << seconds;
}
}  // namespace
