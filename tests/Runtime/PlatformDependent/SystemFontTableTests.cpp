#include "Runtime/PlatformDependent/SystemFontTable.h"

#include <gtest/gtest.h>

namespace
{
TEST(SystemFontTable, FacesAreKeptSortedAndOverwritten)
{
    FontFileMap map;
    AddSystemFontFace(map, "Zapfino", 0, "Zapfino", "Regular", 1, 2073);
    AddSystemFontFace(map, "HelveticaNeue", 12, "Helvetica Neue", "Thin", 0, 2137);
    AddSystemFontFace(map, "HelveticaNeue", 0, "Helvetica Neue", "Regular", 0, 2137);
    AddSystemFontFace(map, "AppleColorEmoji@2x", 0, "Apple Color Emoji", "Regular", 0, 2105);
    AddSystemFontFace(map, "HelveticaNeue", 0, "Helvetica Neue", "Medium", 2, 2139);

    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.begin()->first, "AppleColorEmoji@2x");   // byte order: upper case before lower case
    const FontFaceMap& helvetica = map.at("HelveticaNeue");
    ASSERT_EQ(helvetica.size(), 2u);
    EXPECT_EQ(helvetica.rbegin()->first, 12) << "the highest listed face index";
    EXPECT_STREQ(helvetica.at(0).styleName, "Medium");
    EXPECT_EQ(helvetica.at(0).styleFlags, 2);
    EXPECT_EQ(helvetica.at(0).faceFlags, 2139);
}

TEST(SystemFontTable, BuildLeavesAFilledMapAloneAndListsNothingOnThisHost)
{
    FontFileMap filled;
    AddSystemFontFace(filled, "Custom", 0, "Custom", "Regular", 0, 2073);
    BuildSystemFontTable(filled);
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_STREQ(filled.at("Custom").at(0).familyName, "Custom");

    FontFileMap empty;
    BuildSystemFontTable(empty);
    EXPECT_TRUE(empty.empty()) << "every lookup falls back to reading the font file";
}
} // namespace
