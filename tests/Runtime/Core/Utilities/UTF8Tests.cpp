#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/UTF8.h"

namespace
{
std::vector<uint16_t> ToUTF16(const std::string& bytes, bool& success)
{
    std::vector<uint16_t> units(bytes.size() + 1, 0xAAAA);
    int length = -1;
    success = ConvertUTF8toUTF16(bytes.data(), static_cast<int>(bytes.size()), units.data(), length);
    units.resize(length);
    return units;
}

std::string ToUTF8(const std::vector<uint16_t>& units, bool& success)
{
    std::string bytes(units.size() * 4 + 1, '\xAA');
    int length = -1;
    success = ConvertUTF16toUTF8(units.data(), static_cast<int>(units.size()), bytes.data(), length);
    bytes.resize(length);
    return bytes;
}

void AppendUTF8(std::string& out, uint32_t code)
{
    if (code < 0x80)
        out += char(code);
    else if (code < 0x800)
    {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    else
    {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}
}

TEST(UTF8Conversion, WellFormedTextConvertsBothWays)
{
    struct Case { std::string bytes; std::vector<uint16_t> units; };
    const Case cases[] = {
        { "", {} },
        { "abc", { 'a', 'b', 'c' } },
        { "\xC3\xA9", { 0x00E9 } },
        { "\xE2\x82\xAC", { 0x20AC } },
        { "\xEF\xBF\xBF", { 0xFFFF } },
        { "\xF0\x9F\x98\x80", { 0xD83D, 0xDE00 } },
        { "\xF4\x8F\xBF\xBF", { 0xDBFF, 0xDFFF } },
        { "x\xF0\x9F\x98\x80y", { 'x', 0xD83D, 0xDE00, 'y' } },
    };
    for (const Case& c : cases)
    {
        bool success = false;
        EXPECT_EQ(ToUTF16(c.bytes, success), c.units) << c.bytes;
        EXPECT_TRUE(success);
        EXPECT_EQ(ToUTF8(c.units, success), c.bytes);
        EXPECT_TRUE(success);
    }
}

TEST(UTF8Conversion, IllFormedSequencesGiveFalseAndNothing)
{
    const std::string cases[] = {
        "ab\x80",            // lone continuation byte
        "\xC0\xAF",          // overlong lead
        "\xC1\xBF",
        "\xF5\x80\x80\x80",  // beyond U+10FFFF
        "\xFF",
        "\xE0\x80\xAF",      // overlong three-byte form
        "\xED\xA0\x80",      // encoded surrogate
        "\xF0\x80\x80\x80",  // overlong four-byte form
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xE2\x28\xA1",      // bad continuation
    };
    for (const std::string& bytes : cases)
    {
        bool success = true;
        EXPECT_TRUE(ToUTF16(bytes, success).empty()) << testing::PrintToString(bytes);
        EXPECT_FALSE(success);
    }
}

TEST(UTF8Conversion, SequenceCutOffAtTheEndIsDropped)
{
    for (const std::string& bytes : { std::string("ab\xE2\x82"), std::string("ab\xF0\x9F\x98"), std::string("ab\xC3") })
    {
        bool success = false;
        EXPECT_EQ(ToUTF16(bytes, success), (std::vector<uint16_t>{ 'a', 'b' }));
        EXPECT_TRUE(success);
    }
}

TEST(UTF8Conversion, UnpairedSurrogatesPassThroughAsThreeBytes)
{
    bool success = false;
    EXPECT_EQ(ToUTF8({ 0xD800 }, success), "\xED\xA0\x80");
    EXPECT_TRUE(success);
    EXPECT_EQ(ToUTF8({ 0xDE00, 'a' }, success), "\xED\xB8\x80" "a");
    EXPECT_EQ(ToUTF8({ 0xD83D, 'a' }, success), "\xED\xA0\xBD" "a");
    // Such output is not well-formed UTF-8, so it does not come back.
    ToUTF16("\xED\xA0\x80", success);
    EXPECT_FALSE(success);
}

TEST(UTF8Conversion, RandomCodePointsRoundTrip)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<uint32_t> codePoint(1, 0x10FFFF);
    std::uniform_int_distribution<int> length(0, 40);
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        std::string bytes;
        std::vector<uint16_t> expected;
        for (int n = length(random); n > 0; --n)
        {
            uint32_t code = codePoint(random);
            if (code >= 0xD800 && code <= 0xDFFF)
                continue;
            AppendUTF8(bytes, code);
            if (code >= 0x10000)
            {
                expected.push_back(uint16_t(0xD800 + ((code - 0x10000) >> 10)));
                expected.push_back(uint16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
            }
            else
                expected.push_back(uint16_t(code));
        }
        bool success = false;
        std::vector<uint16_t> units = ToUTF16(bytes, success);
        ASSERT_TRUE(success);
        ASSERT_EQ(units, expected);
        ASSERT_EQ(ToUTF8(units, success), bytes);
        ASSERT_TRUE(success);
    }
}

TEST(UTF8Conversion, ArrayFormSizesToTheUnitsProduced)
{
    std::vector<uint16_t> units(5, 7);
    EXPECT_TRUE(UTF8ToUTF16Array("a\xF0\x9F\x98\x80\xC3\xA9", units));
    EXPECT_EQ(units, (std::vector<uint16_t>{ 'a', 0xD83D, 0xDE00, 0xE9 }));
    EXPECT_FALSE(UTF8ToUTF16Array("a\xFF", units));
    EXPECT_TRUE(units.empty());
}
