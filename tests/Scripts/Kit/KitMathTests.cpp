/*
 * Checks the kit's math helpers with plain numbers, without a scene or a running engine. The
 * groups cover frame-time springs, angle and index wrapping, conversion from float to integer,
 * hexadecimal and colour codes, rectangle conversion, and distances and pivots. Expected values
 * are worked out by hand or from a closed formula, and many cases sit on a limit such as zero
 * time, an empty range or a count of zero. The tests share no state, so they can run in any order.
 */
#include "Scripts/Kit/Tools/KiruMathUtil.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Kiru::KiruMathUtil;
using Kiru::Pivot;
using VornaEngine::Rect;
using VornaEngine::Vector2;
using VornaEngine::Vector3;

TEST(KitMathTest, SpringLerpStepsWholeMillisecondsUpToOneSecond)
{
    struct Case
    {
        float strength, deltaTime, expected;
    };
    // Strength 8 closes 0.008 of the remaining gap per millisecond, so 0.992 of it stays. After
    // 1000 steps the gap is 0.992^1000, about 0.0003.
    const float oneSecond = 1.0f - std::pow(0.992f, 1000.0f);
    // 2.5 seconds must give the same result as 1, which pins the one-second cap. 0.0004 seconds is
    // 0.4 of a millisecond and rounds to no step at all. At strength 1000 a single step closes the
    // whole gap, and 5000 must not overshoot past 1.
    const Case cases[] = {
        {8.0f, 1.0f, oneSecond}, {8.0f, 2.5f, oneSecond}, {8.0f, 0.0f, 0.0f}, {8.0f, 0.0004f, 0.0f},
        {1000.0f, 0.001f, 1.0f}, {5000.0f, 0.016f, 1.0f}, {8.0f, 0.016f, 1.0f - std::pow(0.992f, 16.0f)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(KiruMathUtil::SpringLerp(c.strength, c.deltaTime), c.expected, 1e-4f)
            << c.strength << " over " << c.deltaTime;
    // Pins the reference value itself, since the cases above compare against a formula computed in
    // the test.
    EXPECT_NEAR(oneSecond, 0.99968f, 1e-5f);
    // The overload with two ends applies the same factor to their range: from 0 to 10 it reaches
    // about 9.997. The tolerance is ten times wider because the range is.
    EXPECT_NEAR(KiruMathUtil::SpringLerp(0.0f, 10.0f, 8.0f, 1.0f), 10.0f * oneSecond, 1e-3f);
}

TEST(KitMathTest, SpringDampenFollowsTheFormulaAndItsLimits)
{
    // The velocity is passed by reference: the call returns the distance travelled and leaves the
    // dampened velocity in the argument.
    Vector3 velocity(100.0f, 0.0f, 0.0f);
    Vector3 offset = KiruMathUtil::SpringDampen(velocity, 8.0f, 0.016f);
    // Sixteen steps at 0.992 leave 100 * 0.992^16 = 87.94.
    EXPECT_NEAR(velocity.x, 87.94f, 0.01f);
    // The offset is the integral of the decaying velocity, scaled by 0.06: 100 * (0.992^16 - 1) /
    // ln(0.992) * 0.06 = 90.09. Summing discrete steps would give about 90.45, outside the
    // tolerance.
    EXPECT_NEAR(offset.x, 90.09f, 0.01f);

    // Without dampening the velocity carries the value on; at full strength it stops at once.
    struct Case
    {
        float strength;
        float expectedOffset;
        float expectedVelocity;
    };
    // Strength 0 makes the logarithm in the formula 0, so the integral becomes 0/0 and its limit,
    // 16 full steps, is expected: 100 * 16 * 0.06 = 96. Strengths below 0 and above 1000 must act
    // like the nearer end.
    const Case cases[] = {{0.0f, 100.0f * 16.0f * 0.06f, 100.0f},
                          {-5.0f, 100.0f * 16.0f * 0.06f, 100.0f},
                          {1000.0f, 0.0f, 0.0f},
                          {2500.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        Vector2 v(100.0f, 0.0f);
        Vector2 travelled = KiruMathUtil::SpringDampen(v, c.strength, 0.016f);
        // Tested apart from the value so that a division by a zero logarithm shows up as such.
        EXPECT_TRUE(std::isfinite(travelled.x)) << c.strength;
        EXPECT_NEAR(travelled.x, c.expectedOffset, 1e-3f) << c.strength;
        EXPECT_NEAR(v.x, c.expectedVelocity, 1e-3f) << c.strength;
    }
    Vector2 still(100.0f, 0.0f);
    // No elapsed time means no travel, and the velocity must come back unchanged.
    EXPECT_EQ(KiruMathUtil::SpringDampen(still, 8.0f, 0.0f).x, 0.0f);
    EXPECT_EQ(still.x, 100.0f);
}

TEST(KitMathTest, ScalarsAnglesAndIndices)
{
    // Both 180 and -180 are kept as they are: 540 loses one turn and stops at 180, -540 gains one
    // and stops at -180.
    EXPECT_EQ(KiruMathUtil::WrapAngle(540.0f), 180.0f);
    EXPECT_EQ(KiruMathUtil::WrapAngle(-540.0f), -180.0f);
    EXPECT_EQ(KiruMathUtil::WrapAngle(190.0f), -170.0f);
    EXPECT_EQ(KiruMathUtil::ClampIndex(-3, 5), 0);
    EXPECT_EQ(KiruMathUtil::ClampIndex(7, 5), 4);
    EXPECT_EQ(KiruMathUtil::RepeatIndex(-1, 5), 4);
    // An empty range yields 0, where a plain remainder would divide by zero.
    EXPECT_EQ(KiruMathUtil::RepeatIndex(3, 0), 0);
    EXPECT_FLOAT_EQ(KiruMathUtil::Wrap01(-0.25f), 0.75f);
    // The turn takes the short way across the seam: -170 - 170 = -340 wraps to +20, which is cut
    // to the 5 degree limit.
    EXPECT_FLOAT_EQ(KiruMathUtil::RotateTowards(170.0f, -170.0f, 5.0f), 175.0f);
    EXPECT_FLOAT_EQ(KiruMathUtil::RotateTowards(0.0f, -90.0f, 5.0f), -5.0f);
    // Halves go to the even neighbour.
    EXPECT_EQ(KiruMathUtil::RoundEvenToInt(2.5f), 2);
    EXPECT_EQ(KiruMathUtil::RoundEvenToInt(3.5f), 4);
    EXPECT_EQ(KiruMathUtil::RoundEvenToInt(-2.5f), -2);
    // Values no integer holds are defined too: not-a-number is 0, the rest stop at the nearer limit.
    const float kInf = std::numeric_limits<float>::infinity();
    // 2147483520 is the largest float below 2^31, so it must convert exactly and not be clamped.
    // -2^31 is itself a float and equals the lower limit.
    const struct { float value; int32_t expected; } kOutside[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {kInf, std::numeric_limits<int32_t>::max()},
        {-kInf, std::numeric_limits<int32_t>::min()},
        {3e9f, std::numeric_limits<int32_t>::max()},
        {-3e9f, std::numeric_limits<int32_t>::min()},
        {2147483520.0f, 2147483520},
        {-2147483648.0f, std::numeric_limits<int32_t>::min()},
    };
    for (const auto& c : kOutside)
        EXPECT_EQ(KiruMathUtil::RoundEvenToInt(c.value), c.expected) << c.value;
    // A colour channel far out of range packs defined bits instead of an undefined conversion.
    EXPECT_EQ(KiruMathUtil::ColorToInt(VornaEngine::Color(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 1.0f)), 0xFF);
}

TEST(KitMathTest, HexadecimalAndColourCodes)
{
    // A character outside the hexadecimal digits, here g, gives 15 and no error.
    EXPECT_EQ(KiruMathUtil::HexToDecimal(u'g'), 15);
    EXPECT_EQ(KiruMathUtil::HexToDecimal(u'a'), 10);
    EXPECT_EQ(KiruMathUtil::HexToDecimal(u'7'), 7);
    // A value above 15 stops at F.
    EXPECT_EQ(KiruMathUtil::DecimalToHexChar(16), u'F');
    EXPECT_EQ(KiruMathUtil::DecimalToHexChar(11), u'B');
    // Only the low bits that fit the width are written: 0x1AB keeps AB, and the 24-bit form below
    // drops the leading 12.
    EXPECT_EQ(dorvan::ToUtf8(KiruMathUtil::DecimalToHex8(0x1AB)), "AB");
    EXPECT_EQ(dorvan::ToUtf8(KiruMathUtil::DecimalToHex24(0x12ABCDEF)), "ABCDEF");
    EXPECT_EQ(dorvan::ToUtf8(KiruMathUtil::DecimalToHex32(-1)), "FFFFFFFF");
    // Four full channels set all 32 bits, which reads as -1 in a signed integer.
    EXPECT_EQ(KiruMathUtil::ColorToInt(VornaEngine::Color(1, 1, 1, 1)), -1);
    const VornaEngine::Color white = KiruMathUtil::IntToColor(-1);
    EXPECT_FLOAT_EQ(white.r, 1.0f);
    EXPECT_FLOAT_EQ(white.a, 1.0f);
    // A code round-trips through the colour.
    EXPECT_EQ(KiruMathUtil::ColorToInt(KiruMathUtil::HexToColor(0x3366CC80u)), static_cast<int32_t>(0x3366CC80u));
    EXPECT_EQ(dorvan::ToUtf8(KiruMathUtil::IntToBinary(5, 4)), "0101");
    // A space separates groups of eight bits counted from the low end, so twelve bits split into
    // four and eight.
    EXPECT_EQ(dorvan::ToUtf8(KiruMathUtil::IntToBinary(0xF0F, 12)), "1111 00001111");
}

TEST(KitMathTest, RectanglesAndConstraints)
{
    // A 32x16 cell at (64, 0) of a 128x64 texture, y counted from the top.
    const Rect uv = KiruMathUtil::ConvertToTexCoords(Rect(64, 0, 32, 16), 128, 64);
    // Horizontally the cell spans 64/128 to 96/128. Vertically the axis flips: 1 - 16/64 = 0.75 is
    // the lower edge and the top row lands on 1.
    EXPECT_FLOAT_EQ(uv.xMin(), 0.5f);
    EXPECT_FLOAT_EQ(uv.xMax(), 0.75f);
    EXPECT_FLOAT_EQ(uv.yMin(), 0.75f);
    EXPECT_FLOAT_EQ(uv.yMax(), 1.0f);
    const Rect back = KiruMathUtil::ConvertToPixels(uv, 128, 64, true);
    EXPECT_EQ(back, Rect(64, 0, 32, 16));
    // A texture size of zero cannot be divided by, so the rectangle comes back untouched.
    EXPECT_EQ(KiruMathUtil::ConvertToTexCoords(Rect(1, 2, 3, 4), 0, 64), Rect(1, 2, 3, 4));
    // Halves round to even here too: 0.5 becomes 0 and 1.5 becomes 2.
    EXPECT_EQ(KiruMathUtil::MakePixelPerfect(Rect(0.5f, 1.5f, 2.0f, 2.0f)), Rect(0, 2, 2, 2));

    // The rectangle is 100 wide and the area only 50, so it cannot fit inside. Moving it by -10
    // puts its left edge on the area's left edge at 10.
    EXPECT_FLOAT_EQ(KiruMathUtil::ConstrainRect(Vector2(20, 0), Vector2(120, 10), Vector2(10, 0), Vector2(60, 10)).x, -10.0f);
    // A rectangle that does fit is moved just far enough: 5 to the right here, 5 to the left in
    // the next case.
    EXPECT_FLOAT_EQ(KiruMathUtil::ConstrainRect(Vector2(0, 0), Vector2(10, 10), Vector2(5, 0), Vector2(60, 10)).x, 5.0f);
    EXPECT_FLOAT_EQ(KiruMathUtil::ConstrainRect(Vector2(55, 0), Vector2(65, 10), Vector2(5, 0), Vector2(60, 10)).x, -5.0f);
}

TEST(KitMathTest, DistancesAndPivots)
{
    EXPECT_FLOAT_EQ(KiruMathUtil::DistancePointToLineSegment(Vector2(5, 3), Vector2(0, 0), Vector2(10, 0)), 3.0f);
    // The nearest point is the segment's end, not the infinite line: (-3, 4) lies 5 from the
    // origin but only 4 from the line.
    EXPECT_FLOAT_EQ(KiruMathUtil::DistancePointToLineSegment(Vector2(-3, 4), Vector2(0, 0), Vector2(10, 0)), 5.0f);
    // A segment of zero length is treated as a point.
    EXPECT_FLOAT_EQ(KiruMathUtil::DistancePointToLineSegment(Vector2(1, 1), Vector2(0, 0), Vector2(0, 0)), std::sqrt(2.0f));
    // Inside must be found for either winding of the corners.
    const Vector2 clockwise[4] = {Vector2(0, 0), Vector2(0, 10), Vector2(10, 10), Vector2(10, 0)};
    const Vector2 counter[4] = {Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10)};
    EXPECT_EQ(KiruMathUtil::DistanceToRectangle(clockwise, 4, Vector2(5, 5)), 0.0f);
    EXPECT_EQ(KiruMathUtil::DistanceToRectangle(counter, 4, Vector2(5, 5)), 0.0f);
    EXPECT_FLOAT_EQ(KiruMathUtil::DistanceToRectangle(counter, 4, Vector2(13, 5)), 3.0f);
    // Anything but four corners is refused with a managed exception.
    EXPECT_THROW(KiruMathUtil::DistanceToRectangle(counter, 3, Vector2(1, 1)), dorvan::ManagedThrow);

    // The pivots run from 0 to 8, so 9 names none and falls back to the origin.
    EXPECT_EQ(KiruMathUtil::GetPivotOffset(static_cast<Pivot>(9)), Vector2(0, 0));
    EXPECT_EQ(KiruMathUtil::GetPivotOffset(Pivot::TopRight), Vector2(1, 1));
    EXPECT_EQ(KiruMathUtil::GetPivotOffset(Pivot::Bottom), Vector2(0.5f, 0));
    // A coordinate strictly between the edges counts as the middle, so it need not be exactly 0.5.
    EXPECT_EQ(KiruMathUtil::GetPivot(Vector2(0.3f, 0.7f)), Pivot::Center);
    for (int pivot = 0; pivot < 9; ++pivot)
        EXPECT_EQ(KiruMathUtil::GetPivot(KiruMathUtil::GetPivotOffset(static_cast<Pivot>(pivot))), static_cast<Pivot>(pivot));
}
}  // namespace
