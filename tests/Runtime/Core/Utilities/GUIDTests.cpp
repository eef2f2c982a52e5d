/*
 * Checks the text form of a GUID and that created ones differ from each other.
 */
#include "Runtime/Core/Utilities/GUID.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
TEST(GUID, ToStringWritesEachWordLeastSignificantNibbleFirst)
{
    // The words keep their order and only the nibbles inside each are reversed: 0x12345678 gives
    // 87654321, and 0xF gives f0000000.
    EXPECT_EQ(GUIDToString(GUID{ { 0x12345678u, 0, 0, 0 } }), "87654321" + std::string(24, '0'));
    EXPECT_EQ(GUIDToString(GUID{ { 0, 0xABCDEF01u, 0, 0xFu } }),
              "00000000" "10fedcba" "00000000" "f0000000");
}

TEST(GUID, CreatedGUIDsAreDistinctAndNonZero)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i)
    {
        const std::string text = GUIDToString(CreateGUID());
        EXPECT_EQ(text.size(), 32u);
        EXPECT_NE(text, std::string(32, '0'));
        EXPECT_TRUE(seen.insert(text).second) << "repeated " << text;
    }
}
}
