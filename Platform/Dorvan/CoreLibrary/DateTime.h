#pragma once

// System.DateTime: a point in time as 100-nanosecond ticks since 0001-01-01 00:00:00 with its kind
// (unspecified, UTC or local) in the top two bits of one 64-bit word.

#include "Platform/Dorvan/Registration.h"

#include <cstdint>

namespace dorvan
{
enum class DateTimeKind : int32_t
{
    kUnspecified = 0,
    kUtc = 1,
    kLocal = 2,
};

struct DateTime
{
    DORVAN_CLASS(DateTime)
public:
    uint64_t m_DateData;

    static constexpr int64_t kTicksPerMillisecond = 10000;
    static constexpr int64_t kTicksPerSecond = kTicksPerMillisecond * 1000;
    static constexpr int64_t kTicksPerDay = kTicksPerSecond * 86400;
    // 9999-12-31 23:59:59.9999999.
    static constexpr int64_t kMaxTicks = 3652059 * kTicksPerDay - 1;

    // Raise ArgumentOutOfRangeException for ticks outside 0..kMaxTicks or a field outside its range
    // (month 1-12, day within the month, hour 0-23, minute and second 0-59, millisecond 0-999).
    static DateTime FromTicks(int64_t ticks, DateTimeKind kind = DateTimeKind::kUnspecified);
    static DateTime FromParts(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                              int32_t millisecond = 0, DateTimeKind kind = DateTimeKind::kUnspecified);

    int64_t Ticks() const { return static_cast<int64_t>(m_DateData & kTicksMask); }
    DateTimeKind Kind() const { return static_cast<DateTimeKind>(m_DateData >> kKindShift); }

    // The seconds are rounded to whole milliseconds (halves away from zero); a result outside the
    // range, or a value that is not a number, raises ArgumentOutOfRangeException. The kind is kept.
    DateTime AddSeconds(double seconds) const;

private:
    static constexpr int kKindShift = 62;
    static constexpr uint64_t kTicksMask = (uint64_t(1) << kKindShift) - 1;
};
}  // namespace dorvan
