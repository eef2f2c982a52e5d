/*
 * Pins down the results of the string helpers for case-folding and exact comparison, number
 * parsing, hex conversion and joining. Comparison and float parsing run from tables, so an edge
 * case is one more row, and a failing row prints its own text. The tests share no state and can
 * run in any order.
 */
#include "Runtime/Core/Utilities/StringUtilities.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
// Reduces a comparison result to -1, 0 or 1, so the table fixes the order and not the size of the
// difference: 7 gives 1 - 0 = 1, -3 gives 0 - 1 = -1.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(StringUtilities, StartsWith)
{
    EXPECT_TRUE(StartsWith("mainData", "main"));
    EXPECT_TRUE(StartsWith("mainData", ""));
    EXPECT_TRUE(StartsWith("", ""));
    EXPECT_FALSE(StartsWith("main", "mainData"));
    EXPECT_FALSE(StartsWith("MainData", "main"));
}

TEST(StringUtilities, CaseFoldingComparesAsciiOnly)
{
    const struct
    {
        const char* a;
        const char* b;
        int folded;  // sign of StrICmp
        int exact;   // sign of CompareCStrings
    } cases[] = {
        { "Data", "dATA", 0, -1 },
        { "a", "B", -1, 1 },
        { "abc", "ab", 1, 1 },
        { "", "", 0, 0 },
        { "[", "a", -1, -1 },       // "[" sits between "Z" and "a": no folding of punctuation
        { "\xC4", "\xE4", -1, -1 },  // bytes above 0x7F are not letters and compare as signed chars
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Sign(StrICmp(c.a, c.b)), c.folded) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(CompareCStrings(c.a, c.b)), c.exact) << c.a << " vs " << c.b;
    }
    // The difference is that of the folded bytes.
    EXPECT_EQ(StrICmp("a", "B"), 'a' - 'b');
}

TEST(StringUtilities, SimpleStringToFloat)
{
    const struct
    {
        const char* text;
        float value;
        // Characters consumed, sign and point included: "-12.5x" stops at the "x" after 5, and
        // "7." counts its point, giving 2.
        int used;
    } cases[] = {
        { "-12.5x", -12.5f, 5 },
        { "7.", 7.0f, 2 },
        { "+3.25", 3.25f, 5 },
        { "0.125", 0.125f, 5 },
        { "42", 42.0f, 2 },
        { "1e5", 1.0f, 1 },   // no exponent
        { " 5", 0.0f, 0 },    // no white space skipping
        { "abc", 0.0f, 0 },
        { "", 0.0f, 0 },
    };
    for (const auto& c : cases)
    {
        // Starts at a value no row expects, so a call that leaves the length unwritten fails even
        // where 0 characters are used.
        int used = -1;
        EXPECT_FLOAT_EQ(SimpleStringToFloat(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    EXPECT_FLOAT_EQ(SimpleStringToFloat("2.5"), 2.5f);  // the length is optional
}

TEST(StringUtilities, HexRoundTrip)
{
    unsigned char bytes[2] = {};
    HexStringToBytes("0aFf", 2, bytes);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(BytesToHexString(bytes, 2), "0aff");

    unsigned char all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<unsigned char>(i);
    const std::string hex = BytesToHexString(all, sizeof(all));
    // Two digits per byte, 256 * 2 = 512. The test stops here on a mismatch, because the
    // conversion back reads that many digits from the string.
    ASSERT_EQ(hex.size(), 512u);
    unsigned char back[256] = {};
    HexStringToBytes(hex.c_str(), sizeof(back), back);
    EXPECT_EQ(0, memcmp(all, back, sizeof(all)));
    EXPECT_EQ(BytesToHexString(nullptr, 0), "");
}

TEST(StringUtilities, ConcatenationAndAtol)
{
    EXPECT_EQ(ConcatCStrings("level", "0"), "level0");
    EXPECT_EQ(ConcatStringAndCString(std::string("shared"), "assets"), "sharedassets");
    EXPECT_EQ(StringToLong("-123abc"), -123);
    EXPECT_EQ(StringToLong("x"), 0);
}
}
