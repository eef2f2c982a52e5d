/*
 * Checks how fallback names are put together, how font folders are scanned and how a family's
 * faces are looked up. The tests install a platform that supplies folders, names or a ready table
 * of faces, then question FontLookup and compare its lists, order included.
 */
#include "tests/Runtime/Meshes/Fonts/FontTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <filesystem>

namespace
{
class FontLookupTest : public FontTest
{
};

TEST_F(FontLookupTest, FallbackNamesAreSevenFamiliesThePlatformsNamesThenLastResort)
{
    TestFontPlatform platform({}, {"Platform One", "Platform Two"});
    const std::vector<std::string>& names = FontLookup::GetFallbackFontNames();
    ASSERT_EQ(names.size(), 7u + 2u + 1u);
    EXPECT_EQ(names.front(), "Arial");
    EXPECT_EQ(names[6], "MS Gothic");
    EXPECT_EQ(names[7], "Platform One");
    EXPECT_EQ(names[8], "Platform Two");
    EXPECT_EQ(names.back(), "LastResort");
    // The same address shows that the list is kept rather than rebuilt, so a held reference stays
    // usable.
    EXPECT_EQ(&FontLookup::GetFallbackFontNames(), &names);
    EXPECT_EQ(FontLookup::GetFallbackFontNames().size(), 10u) << "later calls return the list unchanged";
}

TEST_F(FontLookupTest, ScanListsFontFilesByExtensionAndVisitsEachFolderOnce)
{
    TemporaryFolder root;
    std::filesystem::create_directories(root.PathTo("sub/deeper"));
    // The extension is matched without regard to case, and only the last one counts, which rules
    // out b.ttf.bak.
    root.WriteFile("a.TTF", "x");
    root.WriteFile("b.ttf.bak", "x");
    root.WriteFile("noextension", "x");
    root.WriteFile("sub/c.otf", "x");
    root.WriteFile("sub/d.txt", "x");
    root.WriteFile("sub/deeper/e.dfont", "x");
    root.WriteFile("sub/deeper/f.ttc", "x");
    // A link back to a parent would make the scan recurse forever.
    std::filesystem::create_directory_symlink(root.Path(), root.PathTo("sub/deeper/loop"));

    TestFontPlatform platform({root.Path()}, {});
    // The stale entry shows that the scan replaces the caller's list instead of adding to it.
    std::vector<std::string> files = {"stale"};
    FontLookup::ScanFontFiles(files);
    EXPECT_EQ(files, (std::vector<std::string>{root.PathTo("a.TTF"), root.PathTo("sub/c.otf"),
                                               root.PathTo("sub/deeper/e.dfont"), root.PathTo("sub/deeper/f.ttc")}));
    EXPECT_EQ(FontLookup::GetScannedFontFolders(),
              (std::vector<std::string>{root.Path(), root.PathTo("sub"), root.PathTo("sub/deeper")}));

    TemporaryFolder empty;
    // A folder that does not exist is skipped and not recorded as scanned.
    TestFontPlatform emptyPlatform({empty.Path(), empty.PathTo("missing")}, {});
    FontLookup::ScanFontFiles(files);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(FontLookup::GetScannedFontFolders(), std::vector<std::string>{empty.Path()});
}

void EightFaces(FontFileMap& map)
{
    // A filled map is left alone, so repeated calls do no harm.
    if (!map.empty())
        return;
    static const char* const kStyles[] = {"Regular", "Bold", "Italic", "Bold Italic", "Light", "Medium", "Thin", "Heavy"};
    // The low two bits of the index serve as style flags, so they repeat after four faces: face 7
    // gets 3.
    for (int i = 0; i < 8; ++i)
        map["Family"][i] = SystemFontFace{"Family", kStyles[i], i & 3, 1};
}

const char* const* NoNames()
{
    // The list ends at a null pointer, so an empty one is just that terminator.
    static const char* const kNone[] = {nullptr};
    return kNone;
}

TEST_F(FontLookupTest, FindFontFileAnswersFromThePlatformsTable)
{
    static constexpr FontPlatform kTable = {&NoNames, &NoNames, &EightFaces};
    ScopedInstall<const FontPlatform> install(gFontPlatform, &kTable);
    FontLookup::FaceInfo info;
    for (int face : {0, 7})
    {
        ASSERT_TRUE(FontLookup::FindFontFile("Family", face, info));
        EXPECT_EQ(info.faceCount, 8);
        EXPECT_TRUE(info.faceFound);
    }
    EXPECT_EQ(info.styleName, "Heavy");
    EXPECT_EQ(info.styleFlags, 3);
    // Index 8 is one past the last face. The family is still found and its count reported; only
    // faceFound tells the caller that the index is bad.
    ASSERT_TRUE(FontLookup::FindFontFile("Family", 8, info));
    EXPECT_EQ(info.faceCount, 8);
    EXPECT_FALSE(info.faceFound);
    EXPECT_FALSE(FontLookup::FindFontFile("Other", 0, info)) << "read with FreeType instead";
}
} // namespace
