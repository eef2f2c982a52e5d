/*
 * Runs the UTF-8 and UTF-16 converters on buffers owned by the caller and checks the units or
 * bytes, the success flag and the reported length. Two helpers allocate the output with one guard
 * element at its end, convert, check the guard and cut the buffer to the reported length. The
 * tests then compare whole containers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/UTF8.h"

// What the lenient policy accepts is tabled with the codec; these cases cover what the entry points add:
// the caller's buffers, the out length and the array form.

namespace
{
constexpr uint16_t kUntouched = 0xAAAA;

std::vector<uint16_t> ToUTF16(const std::string& bytes, bool& success)
{
    // UTF-8 never needs more UTF-16 units than it has bytes (four bytes become two units), so the
    // byte count is room enough. The extra unit is the guard.
    std::vector<uint16_t> units(bytes.size() + 1, kUntouched);
    int length = -1;
    success = ConvertUTF8toUTF16(bytes.data(), static_cast<int>(bytes.size()), units.data(), length);
    EXPECT_EQ(units[bytes.size()], kUntouched) << "wrote past the promised output size";
    // The converter must set the length on failure too: the initial -1 would turn into a huge size
    // here and make resize throw.
    units.resize(length);
    return units;
}

std::string ToUTF8(const std::vector<uint16_t>& units, bool& success)
{
    // Four bytes are reserved for each unit, and the one after them is the guard.
    std::string bytes(units.size() * 4 + 1, '\xAA');
    int length = -1;
    success = ConvertUTF16toUTF8(units.data(), static_cast<int>(units.size()), bytes.data(), length);
    EXPECT_EQ(bytes.back(), '\xAA') << "wrote past the promised output size";
    bytes.resize(length);
    return bytes;
}
} // namespace

TEST(UTF8Conversion, ConvertsIntoTheCallersBuffersAndSetsTheOutLength)
{
    struct Case { std::string bytes; std::vector<uint16_t> units; };
    const Case cases[] = {
        { "", {} },
        { std::string("a\0b", 3), { 'a', 0, 'b' } },
        { "x\xF0\x9F\x98\x80y\xC3\xA9", { 'x', 0xD83D, 0xDE00, 'y', 0xE9 } },
        { "\xF4\x8F\xBF\xBF", { 0xDBFF, 0xDFFF } },
    };
    for (const Case& c : cases)
    {
        bool success = false;
        EXPECT_EQ(ToUTF16(c.bytes, success), c.units) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(success);
        EXPECT_EQ(ToUTF8(c.units, success), c.bytes);
        EXPECT_TRUE(success);
    }
}

TEST(UTF8Conversion, IllFormedGivesFalseAndLengthZeroAndACutOffEndIsDropped)
{
    bool success = true;
    // The bytes after "ab" encode the surrogate 0xD800, which is refused. The two units before
    // them are not reported either.
    EXPECT_TRUE(ToUTF16("ab\xED\xA0\x80", success).empty());
    EXPECT_FALSE(success);
    EXPECT_EQ(ToUTF16("ab\xE2\x82", success), (std::vector<uint16_t>{ 'a', 'b' }));
    EXPECT_TRUE(success);
}

TEST(UTF8Conversion, UnpairedSurrogatesPassThroughAsThreeBytes)
{
    bool success = false;
    // The literal is split around "a" because a hex escape would otherwise take that letter as
    // another digit.
    EXPECT_EQ(ToUTF8({ 0xD83D, 'a', 0xD800 }, success), "\xED\xA0\xBD" "a" "\xED\xA0\x80");
    EXPECT_TRUE(success);
}

TEST(UTF8Conversion, ArrayFormSizesToTheUnitsProduced)
{
    std::vector<uint16_t> units(5, 7);
    // The last two bytes begin a three-byte sequence and are dropped. The rest gives 1 + 2 + 1 = 4
    // units, so the array must shrink from its 5 old elements.
    EXPECT_TRUE(UTF8ToUTF16Array("a\xF0\x9F\x98\x80\xC3\xA9\xE2\x82", units));
    EXPECT_EQ(units, (std::vector<uint16_t>{ 'a', 0xD83D, 0xDE00, 0xE9 }));
    EXPECT_FALSE(UTF8ToUTF16Array("a\xFF", units));
    EXPECT_TRUE(units.empty());
}
