/*
 * Exercises the table that maps a font file's name to its faces, and the platform hooks that feed
 * the general font lookup. The first two tests work on local maps. The last one replaces the
 * global font platform, so it has to shut the lookup down and put the previous platform back for
 * the tests that follow.
 */
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/PlatformDependent/SystemFontTable.h"

#include <algorithm>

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
    // Same file and face index as the Regular entry above, so it overwrites that one. The file
    // ends with two faces, 0 and 12.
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
    // A map that already has entries counts as built and is returned as it was.
    BuildSystemFontTable(filled);
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_STREQ(filled.at("Custom").at(0).familyName, "Custom");

    FontFileMap empty;
    BuildSystemFontTable(empty);
    EXPECT_TRUE(empty.empty()) << "every lookup falls back to reading the font file";
}
// The font lookup with this platform's half installed: the fallback names are the seven common
// families, this platform's default names, then "LastResort"; the scan finds the installed DejaVu fonts
// in the folders fontconfig reports.
TEST(SystemFontTable, TheInstalledPlatformFeedsTheFontLookup)
{
    // Install hands back what was there before, which is kept for the restore at the end.
    const FontPlatform* previous = gFontPlatform.Install(nullptr);
    InstallSystemFontPlatform();
    FontLookup::Initialize();
    const std::vector<std::string>& names = FontLookup::GetFallbackFontNames();
    std::vector<std::string> platformNames;
    for (const char* const* name = GetDefaultFontNames(); *name != nullptr; ++name)
        platformNames.emplace_back(*name);
    ASSERT_EQ(names.size(), 7 + platformNames.size() + 1);
    EXPECT_EQ(names.front(), "Arial");
    // The platform's names start at index 7, after the common families, and keep their order.
    EXPECT_TRUE(std::equal(platformNames.begin(), platformNames.end(), names.begin() + 7));
    EXPECT_EQ(names.back(), "LastResort");

    std::vector<std::string> files;
    FontLookup::ScanFontFiles(files);
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const std::string& path) {
        // "/DejaVuSans.ttf" is 15 characters long. The slash ties the match to the whole file
        // name, and the length test keeps the subtraction from wrapping.
        return path.size() > 15 && path.compare(path.size() - 15, 15, "/DejaVuSans.ttf") == 0;
    }));
    FontLookup::FaceInfo info;
    EXPECT_FALSE(FontLookup::FindFontFile("DejaVuSans", 0, info)) << "this host's table lists no file";
    // The lookup is shut down while the platform it was initialised with is still installed.
    FontLookup::Shutdown();
    gFontPlatform.Install(previous);
}
} // namespace
