/*
 * Drives dynamic fonts from a text request to a cell in the glyph texture, on two levels. Some
 * tests work DynamicFontPacking alone, with hand-made candidates or against a slow model that
 * applies the placement rules pixel by pixel. The others mostly build fonts from DejaVu Sans, send
 * text through Request, and read the result back from the packing, the character rects or Holds.
 * Two globals stand in for the engine here: a frame number that a test moves by hand and a count
 * of rebuild notifications. SetUp resets both and fixes the device limits.
 */
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "tests/Runtime/Meshes/Fonts/FontTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <cmath>
#include <random>
#include <set>
#include <string>

namespace
{
int gTestFrame = 0;
// Installed as the font code's frame source, so a test starts a new frame just by assigning
// gTestFrame.
int TestFrame()
{
    return gTestFrame;
}
int gRefreshCount = 0;
void CountRefresh()
{
    ++gRefreshCount;
}

// Consecutive UTF-16 units: 'A' with a count of 58 runs from 65 to 122, that is from 'A' to 'z'.
std::u16string DistinctCharacters(char16_t first, int count)
{
    std::u16string text;
    for (int i = 0; i < count; ++i)
        text.push_back(char16_t(first + i));
    return text;
}

class FontTextureTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        // The caps are global, so they are saved before the test's limits go in and put back in
        // TearDown; otherwise the 2048 limit would reach later tests in the same process.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.maxTextureSize = 2048;
        gGraphicsCaps.fontTextureKeepsCPUImage = true;
        gTestFrame = 1;
        gRefreshCount = 0;
    }
    void TearDown() override
    {
        gGraphicsCaps = m_SavedCaps;
        FontTest::TearDown();
    }

    // The length passed on is in UTF-16 units, so a surrogate pair counts as two, and the
    // positions in changes count the same way. Size 0 asks for the font's own size.
    bool Request(Font& font, const std::u16string& text, int size = 0, int style = 0,
                 const std::vector<FormatChange>& changes = {})
    {
        return font.RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), size,
                                               style, changes.data(), int(changes.size()));
    }
    // Whether the font holds the character (all the ones used here have an advance), without marking it
    // used.
    static bool Holds(Font& font, unsigned character, int size = 0, int style = 0)
    {
        // Size and style are part of what is looked up: a character requested in bold is not held
        // in style 0.
        return font.GetCharacterAdvance(character, size, style) != 0.0f;
    }
    // The first count characters from 0x21 up that the font draws with an image.
    static std::u16string DrawnCharacters(Font& font, int count)
    {
        std::u16string text;
        RenderedGlyph glyph;
        // Blank glyphs and glyphs without an advance are passed over, because Holds could not tell
        // the latter from absent ones. The scan ends at 0x3000 and may return fewer than count, so
        // the caller checks the size.
        for (char16_t c = 0x100; int(text.size()) < count && c < 0x3000; ++c)
            if (font.RenderGlyph(c, 0, 0, glyph) && glyph.image != nullptr && glyph.advance != 0)
                text.push_back(c);
        return text;
    }

    GraphicsCaps m_SavedCaps;
    // These members are built with the fixture, before SetUp runs, and outlive TearDown, so the
    // fonts of a test see the replacements for their whole life. The platform lists no folders and
    // no names, which leaves the embedded font file as the source of glyphs.
    TestFontPlatform m_Platform{{}, {}};
    ScopedInstall<FontFrameSource> m_Frames{gFontFrameSource, &TestFrame};
    ScopedInstall<FontRebuildHook> m_Refresh{gRefreshAllTextMeshes, &CountRefresh};
};

TEST_F(FontTextureTest, TheFirstCharacterTakesTheFirstCellOfAnAreaOfEightTimesTheSize)
{
    Font* font = NewDynamicFont(DejaVuPath("DejaVuSans.ttf"), 16);
    // 8 x 16 gives 128, so the 256 pixel wide texture has two areas side by side.
    EXPECT_EQ(font->GetPacking().areaSize, 128u);
    EXPECT_EQ(font->GetTextureWidth(), 256);
    ASSERT_TRUE(Request(*font, u"A"));
    RenderedGlyph glyph;
    ASSERT_TRUE(font->RenderGlyph('A', 16, 0, glyph));
    ASSERT_EQ(font->GetPacking().usedCells.size(), 1u);
    const DynamicFontPacking::Cell cell = font->GetPacking().usedCells[0];
    EXPECT_EQ(cell.x, 0);
    EXPECT_EQ(cell.y, 0);
    // Each cell is one pixel wider and higher than the glyph's image, while the uv rect below
    // covers the image alone.
    EXPECT_EQ(cell.width, glyph.width + 1);
    EXPECT_EQ(cell.height, glyph.rows + 1);
    const CharacterInfo& info = font->GetCharacterRects()[0];
    EXPECT_FLOAT_EQ(info.uv.x, 0.0f);
    // The uv rect starts at the image's last row and has a negative height, so it runs back to 0:
    // with 12 rows it would start at 12/256 and have the height -12/256.
    EXPECT_FLOAT_EQ(info.uv.y, float(glyph.rows) / 256.0f);
    EXPECT_FLOAT_EQ(info.uv.height, -float(glyph.rows) / 256.0f);
    EXPECT_FLOAT_EQ(info.width, float(glyph.advance));
    // The entry keeps the requested size, 0, and not the 16 it resolves to.
    EXPECT_EQ(info.size, 0);
}

TEST_F(FontTextureTest, CandidatesAreOrderedBySumThenXAndCellsSlideToOneNotZero)
{
    // Both sums are 10 here, so the smaller x decides; two lines down the sums 9 and 10 decide
    // before x is looked at.
    EXPECT_TRUE((DynamicFontPacking::Point{0, 10} < DynamicFontPacking::Point{10, 0}));
    EXPECT_FALSE((DynamicFontPacking::Point{10, 0} < DynamicFontPacking::Point{0, 10}));
    EXPECT_TRUE((DynamicFontPacking::Point{9, 0} < DynamicFontPacking::Point{0, 10}));

    DynamicFontPacking packing;
    packing.areaSize = 64;
    packing.candidates.clear();
    packing.AddCandidate({10, 0});
    packing.AddCandidate({0, 10});
    packing.currentCandidate = 0;
    int x = -1, y = -1;
    ASSERT_TRUE(packing.Place(4, 4, 64, 64, x, y));
    EXPECT_EQ(packing.usedCells.back().x, 0) << "(0, 10) is tried first, and slides up to y 1";
    EXPECT_EQ(packing.usedCells.back().y, 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);

    // From (5, 7) the cell moves left to x 1 and then up to y 1. A coordinate of 0 arises only
    // when the candidate itself has it, as in the case above.
    DynamicFontPacking sliding;
    sliding.areaSize = 64;
    sliding.candidates = {{5, 7}};
    sliding.currentCandidate = 0;
    ASSERT_TRUE(sliding.Place(2, 2, 64, 64, x, y));
    EXPECT_EQ(x, 1) << "sliding stops at x 1";
    EXPECT_EQ(y, 1);
}

// The packing rules as written, one free test over every used cell per pixel of sliding: the packing
// must place every cell where this places it.
struct ReferencePacking
{
    uint32_t area = 0;
    int32_t areaIndex = 0;
    // The iterator points into the set beside it, so candidates must be declared first, and a
    // copied object would still point into the original's set.
    std::set<DynamicFontPacking::Point> candidates{{0, 0}};
    std::set<DynamicFontPacking::Point>::iterator current = candidates.begin();
    std::vector<DynamicFontPacking::Cell> used;

    // Rectangles are half open, so cells that merely touch are free of each other: one covering 0
    // to 4 leaves x 4 open. A cell of width 0 collides strictly inside another one but not on its
    // edge.
    bool Free(const DynamicFontPacking::Cell& r) const
    {
        if (r.x < 0 || r.y < 0 || r.x + r.width > int(area) || r.y + r.height > int(area))
            return false;
        for (const auto& u : used)
            if (r.x < u.x + u.width && u.x < r.x + r.width && r.y < u.y + u.height && u.y < r.y + r.height)
                return false;
        return true;
    }
    bool Place(int w, int h, int texW, int texH, int& x, int& y)
    {
        // The search resumes where the last cell was placed. If that was not the first candidate,
        // the ones before it get a second pass before the area counts as full.
        bool startedAtFirst = current == candidates.begin();
        for (;;)
        {
            for (auto c = current; c != candidates.end(); ++c)
            {
                DynamicFontPacking::Cell cell{c->x, c->y, w, h};
                if (!Free(cell))
                    continue;
                for (auto moved = cell; --moved.x, moved.x >= 1 && Free(moved);)
                    cell = moved;
                for (auto moved = cell; --moved.y, moved.y >= 1 && Free(moved);)
                    cell = moved;
                used.push_back(cell);
                // Erasing yields the next candidate in order, and the two new corners may sort
                // before it; those are reached only after wrapping round. For the first cell of an
                // area the result is end(), so the next call wraps at once.
                current = candidates.erase(c);
                candidates.insert({cell.x + cell.width, cell.y});
                candidates.insert({cell.x, cell.y + cell.height});
                // Areas run along x first. With area 128 and width 256, index 3 starts at 384: x
                // is 384 % 256 = 128 and y is 128 * (384 / 256) = 128.
                x = cell.x + int((areaIndex * area) % texW);
                y = cell.y + int(area * ((areaIndex * area) / texW));
                return true;
            }
            if (!startedAtFirst)
            {
                current = candidates.begin();
                startedAtFirst = true;
                continue;
            }
            // A 256 x 512 texture holds 4 * 2 = 8 areas of 128. A cell too large for an area uses
            // up all the remaining ones before it is refused, and the last area keeps its cells.
            if (uint32_t(areaIndex + 1) >= (texH / area) * (texW / area))
                return false;
            ++areaIndex;
            candidates = {{0, 0}};
            current = candidates.begin();
            used.clear();
        }
    }
};

TEST_F(FontTextureTest, PackingPlacesCellsWhereThePixelByPixelRulesDo)
{
    for (uint32_t seed = 1; seed <= 6; ++seed)
    {
        std::mt19937 random(seed);
        // Odd seeds draw sides up to 70, so two of the largest do not fit side by side in 128;
        // even seeds draw many small cells. Seed 3 also allows sides of 0.
        const int largest = seed % 2 == 0 ? 24 : 70;
        std::uniform_int_distribution<int> side(seed == 3 ? 0 : 1, largest);
        DynamicFontPacking packing;
        packing.areaSize = 128;
        ReferencePacking reference;
        reference.area = 128;
        for (int i = 0;; ++i)
        {
            const int w = side(random), h = side(random);
            int x = -1, y = -1, rx = -1, ry = -1;
            const bool placed = packing.Place(w, h, 256, 512, x, y);
            // Both must refuse the same cell, which also ends the loop, so every seed runs through
            // to a full texture.
            ASSERT_EQ(placed, reference.Place(w, h, 256, 512, rx, ry)) << "seed " << seed << " cell " << i;
            if (!placed)
                break;
            ASSERT_EQ(x, rx) << "seed " << seed << " cell " << i;
            ASSERT_EQ(y, ry) << "seed " << seed << " cell " << i;
        }
    }
}

TEST_F(FontTextureTest, FullAreasMoveOnRowByRowUntilTheTextureIsFull)
{
    DynamicFontPacking packing;
    packing.areaSize = 4;
    int x, y;
    std::vector<std::pair<int, int>> placed;
    // Each cell fills a whole area of 4, so four calls use up the 8 x 8 texture and the fifth
    // fails.
    while (packing.Place(4, 4, 8, 8, x, y))
        placed.emplace_back(x, y);
    EXPECT_EQ(placed, (std::vector<std::pair<int, int>>{{0, 0}, {4, 0}, {0, 4}, {4, 4}}));
    EXPECT_FALSE(packing.Place(5, 1, 8, 8, x, y)) << "a cell larger than an area fits nowhere";
}

TEST_F(FontTextureTest, WideGlyphsAreStoredRotated)
{
    // A 20 x 12 image: pixel (x, y) holds x + 20 y.
    std::vector<uint8_t> source(20 * 12);
    // 240 values fit a byte without repeating, so a misplaced pixel cannot go unnoticed.
    for (int i = 0; i < 240; ++i)
        source[size_t(i)] = uint8_t(i);
    std::vector<uint8_t> rotated(240);
    RotateGlyphImage(source.data(), 20, 12, 20, rotated.data());
    // The image turns into 12 columns by 20 rows: pixel (0, 0) lands at 19 * 12 + 11 = 239, the
    // last place, and pixel (19, 11) at 0.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(rotated[size_t(20 - 1 - x) * 12 + size_t(12 - 1 - y)], source[size_t(y * 20 + x)]);

    Font* font = NewDynamicFont(DejaVuPath("DejaVuSans.ttf"), 16);
    font->SetCharacterPadding(1);
    RenderedGlyph dash;
    ASSERT_TRUE(font->RenderGlyph(0x2014, 16, 0, dash));
    // Only an image wider than high is expected to be rotated, so the test depends on the dash
    // being one.
    ASSERT_GT(dash.width, dash.rows);
    ASSERT_TRUE(Request(*font, u"\u2014"));
    const CharacterInfo& info = font->GetCharacterRects().back();
    EXPECT_TRUE(info.flipped);
    // A padding of 1 adds a pixel on both sides, hence the 2. The uv width comes from the rows
    // because the stored image is turned.
    EXPECT_FLOAT_EQ(info.uv.width, float(dash.rows + 2) / 256.0f);
    EXPECT_FLOAT_EQ(info.uv.height, -float(dash.width + 2) / 256.0f);
    EXPECT_FLOAT_EQ(info.vert.width, float(dash.width + 2)) << "vert keeps the unrotated image";
}

TEST_F(FontTextureTest, TheTextureGrowsInHeightFirst)
{
    Font* font = NewDynamicFont(DejaVuPath("DejaVuSans.ttf"), 16);
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < 3; ++i)
    {
        font->GrowDynamicTexture(16);
        sizes.emplace_back(font->GetTextureWidth(), font->GetTextureHeight());
    }
    // From 256 x 256 the height doubles while the texture is square, and the width catches up on
    // the next call.
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{256, 512}, {512, 512}, {512, 1024}}));
}

TEST_F(FontTextureTest, AFullTextureIsRebuiltWithThisFramesCharactersAndGrows)
{
    Font* font = NewDynamicFont(DejaVuPath("DejaVuSans.ttf"), 16);
    ASSERT_TRUE(Request(*font, u"ABC"));
    // A, B and C were last used in frame 1. The later requests all fall in frame 2, so a rebuild
    // keeps x, y and z and drops the first three.
    gTestFrame = 2;
    ASSERT_TRUE(Request(*font, u"xyz"));
    EXPECT_EQ(gRefreshCount, 0);
    const size_t before = font->GetCharacterRects().size();
    ASSERT_TRUE(Request(*font, u"xyz")) << "characters that exist change nothing";
    EXPECT_EQ(font->GetCharacterRects().size(), before);
    EXPECT_EQ(gRefreshCount, 0);

    // Far more than 256 x 256 holds at size 16.
    const std::u16string many = DrawnCharacters(*font, 700);
    ASSERT_EQ(many.size(), 700u);
    ASSERT_TRUE(Request(*font, many));
    EXPECT_EQ(gRefreshCount, 1) << "one rebuild notification for the request";
    EXPECT_GT(font->GetTextureWidth() * font->GetTextureHeight(), 256 * 256);
    for (char16_t c : u"xyz" + many)
        EXPECT_TRUE(Holds(*font, c)) << int(c);
    EXPECT_FALSE(Holds(*font, 'A')) << "a character of an earlier frame goes";
    EXPECT_FALSE(Holds(*font, 'C'));
}

TEST_F(FontTextureTest, AtTheDeviceLimitEachFailingRequestReportsOnce)
{
    Font* font = NewDynamicFont(DejaVuPath("DejaVuSans.ttf"), 600);
    ConsoleCapture console;
    // 2048 x 2048 pixels shared by 58 characters leave about 72,000 each, roughly 269 x 269, which
    // is too little at size 600.
    const std::u16string text = DistinctCharacters('A', 58);
    const char* message = "Failed to generate dynamic font texture, because all the needed characters do not fit "
                          "onto a single texture. Try using less text or a smaller font size.";
    EXPECT_FALSE(Request(*font, text));
    EXPECT_EQ(console.LinesContaining(message), 1);
    EXPECT_EQ(font->GetTextureWidth(), 2048);
    EXPECT_EQ(font->GetTextureHeight(), 2048);
    EXPECT_FALSE(Request(*font, text));
    EXPECT_EQ(console.LinesContaining(message), 2);
    EXPECT_EQ(font->GetTextureWidth(), 2048);
    EXPECT_TRUE(Request(*font, u"A")) << "the font is left empty at the limit and works";
}

TEST_F(FontTextureTest, FormatChangesSkipMarkupAndChangeStyleAndSize)
{
    Font* font = NewDynamicFont(DejaVuPath("DejaVuSans.ttf"), 16);
    // In the text, 'a' is unit 3, 'b' unit 4, the closing tag units 5 to 8, and 'd' and 'e' units
    // 9 and 10. Formats nest, so 'b' is italic on top of bold.
    std::vector<FormatChange> changes(3);
    changes[0].position = 0;   // "<b>": bold from here
    changes[0].length = 3;
    changes[0].flags = FormatChange::kBold;
    changes[1].position = 4;   // nothing skipped: italic at size 20
    changes[1].flags = FormatChange::kSize | FormatChange::kItalic;
    changes[1].size = 20;
    changes[2].position = 5;   // "</b>" closes the innermost format
    changes[2].length = 4;
    changes[2].flags = FormatChange::kClose;
    ASSERT_TRUE(Request(*font, u"<b>ab</b>de", 0, 0, changes));
    // Only '<' and '/' are tested, since the tag's letter also occurs as text. The loop over the
    // literal visits its terminating zero too, which the condition skips.
    for (int style = 0; style < 4; ++style)
        for (char16_t markup : u"</")
            if (markup != 0)
                EXPECT_FALSE(Holds(*font, markup, 0, style)) << "markup is not requested";
    EXPECT_TRUE(Holds(*font, 'a', 0, kStyleBold));
    EXPECT_FALSE(Holds(*font, 'a', 0, 0));
    EXPECT_TRUE(Holds(*font, 'b', 20, kStyleBoldAndItalic));
    EXPECT_TRUE(Holds(*font, 'd', 0, kStyleBold)) << "the close ends only the innermost format";
    EXPECT_TRUE(Holds(*font, 'e', 0, kStyleBold));
}

// A surrogate pair is one character, kept under its code point; a lone surrogate is none. DejaVu Sans
// draws U+1F600 and U+1F60A; a pair's units are requested in one text, and its low unit right after a
// bold run begins.
TEST_F(FontTextureTest, ASurrogatePairIsRenderedAsItsCodePoint)
{
    Font* font = NewDynamicFont(DejaVuPath("DejaVuSans.ttf"), 16);
    ASSERT_TRUE(Request(*font, u"a\U0001F600b\xD83D"));
    EXPECT_TRUE(Holds(*font, 0x1F600));
    EXPECT_TRUE(Holds(*font, 'b'));
    // Neither half of the pair may be stored on its own, nor 0xF600, which is what 0x1F600 becomes
    // when cut to 16 bits.
    for (unsigned unit : {0xD83Du, 0xDE00u, 0xF600u})
        EXPECT_FALSE(Holds(*font, unit)) << std::hex << unit;
    std::vector<FormatChange> changes(1);
    changes[0].position = 1;
    changes[0].flags = FormatChange::kBold;
    ASSERT_TRUE(Request(*font, u"x\U0001F60A", 0, 0, changes));
    EXPECT_TRUE(Holds(*font, 0x1F60A, 0, kStyleBold));
    Rectf vert, uv;
    bool flipped = false;
    ASSERT_TRUE(font->GetCharacterInfo(0x1F600, 0, 0, vert, uv, flipped));
    EXPECT_GT(vert.width, 8.0f) << "the face's picture of the character";
    EXPECT_GT(std::abs(uv.height), 0.0f);
}

TEST_F(FontTextureTest, AMissingTextureFailsRequests)
{
    // Put together by hand because NewDynamicFont always attaches a texture; the font data is
    // present, so the texture is the one thing lacking.
    Font* font = Produce<Font>();
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontSize(16);
    font->SetFontData(ReadFontFile(DejaVuPath("DejaVuSans.ttf")));
    font->SetFontNames({"DejaVu Sans"});
    font->PostLoad(3);
    EXPECT_FALSE(Request(*font, u"A"));
    Font* bitmap = Produce<Font>();
    EXPECT_TRUE(Request(*bitmap, u"A")) << "bitmap fonts have every character they have";
}
} // namespace
