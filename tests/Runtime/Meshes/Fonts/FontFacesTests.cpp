/*
 * Checks which face answers a request and that the glyph drawn from it has the right pixels.
 * DejaVuFolder and TestFontPlatform decide which fonts the system appears to have, while
 * NewDynamicFont can also embed a file of its own. RenderDirectly draws the same character with
 * FreeType alone as the reference, and TightImage strips row padding so the two images can be
 * compared byte by byte. A test that changes the installed fonts destroys its font and then runs
 * CleanupClass and InitializeClass, because face lookup has state shared by the class.
 */
#include "tests/Runtime/Meshes/Fonts/FontTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TemporaryFolder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <set>

namespace
{
// A system font folder holding links to the named DejaVu files only.
struct DejaVuFolder
{
    explicit DejaVuFolder(std::initializer_list<const char*> files)
    {
        for (const char* file : files)
            std::filesystem::create_symlink(DejaVuPath(file), folder.PathTo(file));
    }
    TemporaryFolder folder;
};

// FreeType's own rendering of a character, unhinted, without transform.
struct DirectGlyph
{
    // The zero defaults double as the failure result: if a FreeType step fails, the caller gets an
    // empty glyph.
    int width = 0, rows = 0;
    // In FreeType's 26.6 format, 64 units to a pixel.
    long advance = 0;
    std::vector<uint8_t> pixels;
};

DirectGlyph RenderDirectly(const std::string& path, unsigned character, int size)
{
    DirectGlyph result;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return result;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0)
    {
        // Sizes are given in 1/64 point, and at 72 dpi a point is one pixel, so size * 64 asks for
        // size pixels. The width of 0 means the same as the height.
        FT_Set_Char_Size(face, 0, size * 64, 72, 72);
        if (FT_Load_Char(face, character, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0)
        {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            result.width = int(bitmap.width);
            result.rows = int(bitmap.rows);
            result.advance = face->glyph->advance.x;
            // Rows lie pitch bytes apart, which can be more than the width, so they are copied one
            // at a time. The copy is needed because the bitmap belongs to the face, released
            // below.
            for (unsigned y = 0; y < bitmap.rows; ++y)
                result.pixels.insert(result.pixels.end(), bitmap.buffer + y * bitmap.pitch,
                                     bitmap.buffer + y * bitmap.pitch + bitmap.width);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return result;
}

std::vector<uint8_t> TightImage(const RenderedGlyph& glyph)
{
    std::vector<uint8_t> pixels;
    // A glyph without an image gives an empty vector.
    for (int y = 0; glyph.image != nullptr && y < glyph.rows; ++y)
        pixels.insert(pixels.end(), glyph.image + y * glyph.pitch, glyph.image + y * glyph.pitch + glyph.width);
    return pixels;
}

class FontFacesTest : public FontTest
{
};

TEST_F(FontFacesTest, AStyledFamilyNameFindsTheInstalledFamilyInThatStyle)
{
    DejaVuFolder system({"DejaVuSans.ttf", "DejaVuSans-BoldOblique.ttf"});
    TestFontPlatform platform({system.folder.Path()}, {});
    Font* font = NewDynamicFont("", 16, {"DejaVu Sans Bold Italic"});
    // The request is for the normal style, so bold and italic can only come from the words in the
    // family name.
    FT_Face face = Font::FindFace(font->GetFaceCache(), font->GetFontNames(), {}, kStyleNormal, 'A');
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
    EXPECT_EQ(face->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC),
              FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC);
    // The face is cached under the bare family name and the style taken from the words, not under
    // the full name as written.
    EXPECT_EQ(font->GetFaceCache().count(FontFaceKey("DejaVu Sans", kStyleBoldAndItalic)), 1u);
}

TEST_F(FontFacesTest, BoldIsStretchedOnlyOnARegularFace)
{
    const DirectGlyph regular = RenderDirectly(DejaVuPath("DejaVuSans.ttf"), 'H', 32);
    const DirectGlyph bold = RenderDirectly(DejaVuPath("DejaVuSans-Bold.ttf"), 'H', 32);
    RenderedGlyph glyph;
    {
        DejaVuFolder system({"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"});
        TestFontPlatform platform({system.folder.Path()}, {});
        Font* font = NewDynamicFont("", 32, {"DejaVu Sans"});
        ASSERT_TRUE(font->RenderGlyph('H', 0, kStyleBold, glyph));
        EXPECT_EQ(glyph.width, bold.width) << "a bold face is drawn as it is";
        EXPECT_EQ(TightImage(glyph), bold.pixels);
        // The next block offers a different folder. The font goes first, then the class state is
        // rebuilt, so that the bold face found here cannot answer there.
        DestroySingleObject(font);
        Font::CleanupClass();
        Font::InitializeClass();
    }
    {
        DejaVuFolder system({"DejaVuSans.ttf"});
        TestFontPlatform platform({system.folder.Path()}, {});
        Font* font = NewDynamicFont("", 32, {"DejaVu Sans"});
        ASSERT_TRUE(font->RenderGlyph('H', 0, kStyleNormal, glyph));
        EXPECT_EQ(TightImage(glyph), regular.pixels);
        ASSERT_TRUE(font->RenderGlyph('H', 0, kStyleBold, glyph));
        // The stretch is horizontal only, so the row count stays the same. The 1 taken off allows
        // for rounding at the bitmap's edges: a regular width of 20 must give at least 24.
        EXPECT_GE(glyph.width, regular.width * 5 / 4 - 1) << "a regular face asked for bold is stretched by 1.25";
        EXPECT_EQ(glyph.rows, regular.rows);
    }
}

TEST_F(FontFacesTest, AnEmbeddedBoldFaceAnswersRegularRequestsUnstretched)
{
    TestFontPlatform platform({}, {});
    Font* font = NewDynamicFont(DejaVuPath("DejaVuSans-Bold.ttf"), 32, {"DejaVu Sans"});
    // The name passed in equals the embedded family name and is listed once.
    EXPECT_EQ(font->GetFontNames(), std::vector<std::string>{"DejaVu Sans"});
    // The platform offers no fonts, so both cache entries come from the one embedded file.
    EXPECT_EQ(font->GetFaceCache().size(), 2u);
    const DirectGlyph bold = RenderDirectly(DejaVuPath("DejaVuSans-Bold.ttf"), 'H', 32);
    RenderedGlyph glyph;
    ASSERT_TRUE(font->RenderGlyph('H', 0, kStyleNormal, glyph));
    EXPECT_EQ(TightImage(glyph), bold.pixels);
}

TEST_F(FontFacesTest, HintedRasterModeGivesOnlyEmptyAndFullPixels)
{
    TestFontPlatform platform({}, {});
    Font* font = NewDynamicFont(DejaVuPath("DejaVuSans.ttf"), 24);
    // The mode is changed on the same font between two renderings and takes effect on the next
    // glyph without a reload. Mode 0 is smooth, mode 2 has no levels in between.
    for (int mode : {0, 2})
    {
        font->SetFontRenderingMode(mode);
        RenderedGlyph glyph;
        ASSERT_TRUE(font->RenderGlyph('g', 0, kStyleNormal, glyph));
        ASSERT_NE(glyph.image, nullptr);
        const std::vector<uint8_t> pixels = TightImage(glyph);
        const std::set<uint8_t> levels(pixels.begin(), pixels.end());
        if (mode == 2)
            EXPECT_EQ(levels, (std::set<uint8_t>{0, 255}));
        else
            EXPECT_GT(levels.size(), 2u) << "smooth rendering has grey levels";
    }
}

TEST_F(FontFacesTest, AdvancesRoundToTheNearestPixelHalvesUp)
{
    // The same results follow from adding half a pixel, 32, and dividing by 64 without the
    // remainder: 704 / 64 is 11, while 703 / 64 gives 10.
    EXPECT_EQ(RoundGlyphAdvance(672), 11);   // 10.5
    EXPECT_EQ(RoundGlyphAdvance(671), 10);   // 10.49 in 26.6
    EXPECT_EQ(RoundGlyphAdvance(640), 10);

    TestFontPlatform platform({}, {});
    Font* font = NewDynamicFont(DejaVuPath("DejaVuSans.ttf"), 13);
    for (unsigned character : {unsigned('i'), unsigned('m'), unsigned('W'), 0x416u})
    {
        const DirectGlyph direct = RenderDirectly(DejaVuPath("DejaVuSans.ttf"), character, 13);
        RenderedGlyph glyph;
        ASSERT_TRUE(font->RenderGlyph(character, 0, kStyleNormal, glyph));
        EXPECT_EQ(glyph.advance, RoundGlyphAdvance(direct.advance)) << character;
        EXPECT_EQ(TightImage(glyph), direct.pixels) << character;
    }
}

TEST_F(FontFacesTest, AMissingCharacterFallsBackToAFamilyInAScannedFolder)
{
    constexpr unsigned kAlef = 0x5D0;
    DejaVuFolder system({"DejaVuSans.ttf"});
    TestFontPlatform platform({system.folder.Path()}, {"DejaVu Sans"});
    Font* font = NewDynamicFont(DejaVuPath("DejaVuMathTeXGyre.ttf"), 20);
    // The embedded font's own family heads the list, so it is tried before the fallback families.
    ASSERT_EQ(font->GetFontNames().front(), "DejaVu Math TeX Gyre");
    FT_Face own = font->GetFaceCache().at(FontFaceKey("DejaVu Math TeX Gyre", kStyleNormal));
    // FreeType returns glyph index 0 for a character the face does not map.
    ASSERT_EQ(FT_Get_Char_Index(own, kAlef), 0u) << "the embedded face lacks the letter";

    FT_Face face = Font::FindFace(font->GetFaceCache(), font->GetFontNames(), {}, kStyleNormal, kAlef);
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
    const DirectGlyph direct = RenderDirectly(DejaVuPath("DejaVuSans.ttf"), kAlef, 20);
    RenderedGlyph glyph;
    ASSERT_TRUE(font->RenderGlyph(kAlef, 0, kStyleNormal, glyph));
    EXPECT_EQ(TightImage(glyph), direct.pixels);
    // The quad's height is the negative of the bitmap's row count.
    EXPECT_FLOAT_EQ(glyph.vert.height, -float(direct.rows));

    TestFontPlatform nothing({}, {});
    // The new platform has neither folders nor names, but faces found earlier must be dropped as
    // well before the failure below can mean anything.
    DestroySingleObject(font);
    Font::CleanupClass();
    Font::InitializeClass();
    Font* alone = NewDynamicFont(DejaVuPath("DejaVuMathTeXGyre.ttf"), 20);
    EXPECT_FALSE(alone->RenderGlyph(kAlef, 0, kStyleNormal, glyph)) << "no face anywhere has it";
}

TEST_F(FontFacesTest, AFamilyWhoseRegularFaceHasAnotherNameAnswersWithItsNormalWeightAndWidth)
{
    // DejaVu names its regular face "Book"; its extra-light and condensed faces have the same style bits
    // and the extra-light one sorts first, with far fewer characters (no trigram U+2630).
    constexpr unsigned kTrigram = 0x2630;
    DejaVuFolder system({"DejaVuSans-ExtraLight.ttf", "DejaVuSans.ttf", "DejaVuSansCondensed.ttf"});
    TestFontPlatform platform({system.folder.Path()}, {"DejaVu Sans"});
    Font* font = NewDynamicFont(DejaVuPath("DejaVuSansMono.ttf"), 20);
    ASSERT_EQ(FT_Get_Char_Index(font->GetFaceCache().at(FontFaceKey("DejaVu Sans Mono", kStyleNormal)), kTrigram), 0u);
    // 'A' is an ordinary letter, so coverage cannot decide between the faces and weight and width
    // must. The trigram then checks a character that the extra-light face lacks.
    for (unsigned character : {unsigned('A'), kTrigram})
    {
        FT_Face face = Font::FindFace(font->GetFaceCache(), {"DejaVu Sans"}, {}, kStyleNormal, character);
        ASSERT_NE(face, nullptr) << character;
        EXPECT_STREQ(face->style_name, "Book") << character;
    }
    RenderedGlyph glyph;
    // This goes the whole way: the embedded mono face lacks the character, and the platform's
    // fallback name leads to the scanned folder.
    ASSERT_TRUE(font->RenderGlyph(kTrigram, 0, kStyleNormal, glyph)) << "the fallback family has it";
    EXPECT_EQ(TightImage(glyph), RenderDirectly(DejaVuPath("DejaVuSans.ttf"), kTrigram, 20).pixels);
}

TEST_F(FontFacesTest, ConvertedGreyLevelsStretchToFullCoverage)
{
    struct Case
    {
        int levels;
        std::vector<uint8_t> in, out;
    };
    // A value becomes value * 255 / (levels - 1): with 16 levels, 7 gives 7 * 255 / 15 = 119. With
    // 256 levels the factor is 1 and nothing changes.
    const Case cases[] = {
        {2, {0, 1}, {0, 255}},
        {4, {0, 1, 2, 3}, {0, 85, 170, 255}},
        {16, {0, 7, 15}, {0, 119, 255}},
        {2, {190, 2}, {255, 255}},   // bytes above the levels of a malformed bitmap saturate
        {1, {0, 1, 9}, {0, 1, 9}},   // fewer than two levels: left as they are
        {0, {5}, {5}},
        {256, {0, 128, 255}, {0, 128, 255}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> pixels = c.in;
        ScaleGreyLevels(pixels.data(), pixels.size(), c.levels);
        EXPECT_EQ(pixels, c.out) << c.levels << " levels";
    }
}

TEST_F(FontFacesTest, SizesBeyondTheLargestTextureRenderNothing)
{
    TestFontPlatform platform({}, {});
    Font* font = NewDynamicFont(DejaVuPath("DejaVuSans.ttf"), 16);
    RenderedGlyph glyph;
    // A full stop keeps the bitmap small even at the largest size; more than 100 rows show that
    // the size was really applied.
    EXPECT_TRUE(font->RenderGlyph('.', Font::kMaximumTextureSize, 0, glyph));
    EXPECT_GT(glyph.rows, 100);
    // One past the limit, a size that would overflow an int when multiplied by 64, and a negative
    // size.
    for (int size : {Font::kMaximumTextureSize + 1, INT32_MAX, -5})
        EXPECT_FALSE(font->RenderGlyph('.', size, 0, glyph)) << size;
}

TEST_F(FontFacesTest, DataThatIsNoFontIsReported)
{
    ConsoleCapture console;
    TestFontPlatform platform({}, {});
    Font* font = Produce<Font>();
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontData(std::vector<char>(100, 'x'));
    // The font data is read during this call, so the dynamic mode and the bytes have to be set
    // before it.
    font->PostLoad(0);
    EXPECT_TRUE(console.Contains("Failed to load font from memory"));
    EXPECT_TRUE(console.Contains("Font does not contain font names!"));
    EXPECT_EQ(font->GetFontNames(), std::vector<std::string>{"Arial"});
    RenderedGlyph glyph;
    // Arial is only a name here: the platform has no folder in which to find it, so nothing can be
    // drawn.
    EXPECT_FALSE(font->RenderGlyph('A', 12, 0, glyph));
}
} // namespace
