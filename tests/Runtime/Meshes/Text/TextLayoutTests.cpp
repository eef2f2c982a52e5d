/*
 * Tests where the text layout puts characters, lines and images, and which of them it draws. Lay
 * runs one layout and returns the line list, cursors, vertices, index lists per material and the
 * outcome flags. The first fixture uses a box font with round measures, so the expected numbers
 * can be worked out by hand; the second uses a real dynamic font for ascent, texture rectangles
 * and quad tags. Throughout, character n keeps its place in the arrays even when it draws nothing,
 * so tests find a glyph from its index in the source text.
 */
#include "tests/Runtime/Meshes/Text/TextTestSupport.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "tests/support/ConsoleCapture.h"

#include <cmath>
#include <set>

namespace
{
class TextLayoutTest : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        m_Font = NewBoxFont();
    }
    Font* m_Font = nullptr;
};

// A width of 0 means no wrapping. At 35, three letters end at 30 and a fourth would end at 40, so
// lines start at 0, 3, 6 and 9, and character 7 sits second on the third line at (10, 24). In "AA
// AA" the second word would end at 45, so it moves down as a whole. A glyph that ends exactly at
// the width still fits: after the tab, B runs from 40 to 50.
TEST_F(TextLayoutTest, LinesBreakAtWordsAndLongWordsAtTheCharacterThatPasses)
{
    struct Case
    {
        const char* text;
        float wrap;
        std::vector<int> lineStarts;
        int probe;          // a character and where its cursor ends
        Vector2f cursor;
    } cases[] = {
        {"AAAAAAAAAA", 35.0f, {0, 3, 6, 9}, 3, {0.0f, 12.0f}},
        {"AAAAAAAAAA", 35.0f, {0, 3, 6, 9}, 7, {10.0f, 24.0f}},
        {"AA AA", 35.0f, {0, 3}, 3, {0.0f, 12.0f}},
        {"AA AA", 0.0f, {0}, 4, {35.0f, 0.0f}},
        {"AA\tB", 30.0f, {0, 3}, 3, {0.0f, 12.0f}},    // the stop at 40 lies past the width
        {"AA\tB", 50.0f, {0}, 3, {40.0f, 0.0f}},
        {"A\nB", 0.0f, {0, 2}, 2, {0.0f, 12.0f}},
    };
    for (const Case& c : cases)
    {
        TextLayoutSettings settings;
        settings.extents.x = c.wrap;
        const Laid out = Lay(*m_Font, c.text, settings);
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(out.fits);
        std::vector<int> starts;
        for (const TextLineInfo& line : out.lines)
            starts.push_back(line.startCharacter);
        EXPECT_EQ(starts, c.lineStarts);
        EXPECT_EQ(out.cursor[size_t(c.probe)], c.cursor);
        // The glyph follows its cursor.
        if (c.text[c.probe] != '\t' && c.text[c.probe] != ' ' && c.text[c.probe] != '\n')
        {
            EXPECT_FLOAT_EQ(out.vertices[size_t(c.probe) * 4].position.x, c.cursor.x);
            EXPECT_FLOAT_EQ(out.vertices[size_t(c.probe) * 4].position.y, c.cursor.y);
        }
    }
}

// Lines are 12 high, so a limit of 30 holds two (24) and not three (36). `prepared` says that at
// least one line could be laid out, `fits` that nothing was left over or went past the box.
TEST_F(TextLayoutTest, TheHeightLimitStopsAtTheLastLineThatFitsUnlessOutOfBoundsIsGenerated)
{
    TextLayoutSettings settings;
    settings.extents = Vector2f(0.0f, 30.0f);
    const Laid limited = Lay(*m_Font, "A\nA\nA", settings);
    EXPECT_TRUE(limited.prepared);
    EXPECT_FALSE(limited.fits);
    EXPECT_EQ(limited.lines.size(), 2u);
    // Six indices make one quad, so 12 stand for two letters.
    EXPECT_EQ(limited.indices[0].size(), 12u) << "the third line is not laid out";
    // The two letters and the line break after each of them.
    EXPECT_EQ(limited.visited, 4);

    settings.generateOutOfBounds = true;
    const Laid all = Lay(*m_Font, "A\nA\nA", settings);
    // Generating past the box draws everything but does not turn the result into a fit.
    EXPECT_FALSE(all.fits);
    EXPECT_EQ(all.lines.size(), 3u);
    EXPECT_EQ(all.indices[0].size(), 18u);
    EXPECT_FLOAT_EQ(all.rect.height, 36.0f);

    // Wrapping into a line that does not fit drops the character that passed the width.
    settings = TextLayoutSettings();
    settings.extents = Vector2f(25.0f, 20.0f);
    const Laid wrapped = Lay(*m_Font, "AAAA", settings);
    // Two letters fill 20 of the 25 width and the third would wrap, but a second line would end at
    // 24, past the height of 20.
    EXPECT_FALSE(wrapped.fits);
    EXPECT_EQ(wrapped.indices[0].size(), 12u);
    EXPECT_EQ(wrapped.lines.size(), 1u);

    settings.extents = Vector2f(0.0f, 11.0f);
    EXPECT_FALSE(Lay(*m_Font, "A", settings).prepared) << "not even one line fits";
}

// x = 0 is the left edge, the centre or the right edge of each line, depending on the alignment.
// The 40 wide line thus starts at 0, -20 or -40, and the 20 wide one at 0, -10 or -20.
TEST_F(TextLayoutTest, AlignmentPlacesLinesAboutZero)
{
    struct Case
    {
        int alignment;
        float first, second;   // x of line 0 ("AA") and line 1 ("AAAA")
        Rectf rect;
    } cases[] = {
        {0, 0.0f, 0.0f, Rectf(0, 0, 40, 24)},
        {1, -10.0f, -20.0f, Rectf(-20, 0, 40, 24)},
        {2, -20.0f, -40.0f, Rectf(-40, 0, 40, 24)},
    };
    for (const Case& c : cases)
    {
        TextLayoutSettings settings;
        settings.alignment = c.alignment;
        settings.pixelCorrect = true;
        const Laid out = Lay(*m_Font, "AA\nAAAA", settings);
        EXPECT_FLOAT_EQ(out.vertices[0].position.x, c.first) << c.alignment;
        EXPECT_FLOAT_EQ(out.cursor[3].x, c.second) << c.alignment;
        // The line break is character 2, so the second line starts with character 3, whose
        // vertices begin at 12.
        EXPECT_FLOAT_EQ(out.vertices[12].position.x, c.second) << c.alignment;
        EXPECT_EQ(out.rect.x, c.rect.x);
        EXPECT_EQ(out.rect.width, c.rect.width);
        EXPECT_EQ(out.rect.height, c.rect.height);
    }
}

TEST_F(TextLayoutTest, CharacterNOwnsVerticesFourNToFourNPlusThree)
{
    TextLayoutSettings settings;
    settings.richText = true;
    const char* text = "A B<b>C</b>\tD\nE";
    const Laid out = Lay(*m_Font, text, settings);
    const int length = int(std::string(text).size());
    // One more quad than characters: the last four vertices belong to the end of the text.
    ASSERT_EQ(out.vertices.size(), size_t(length) * 4 + 4);
    std::set<int> drawn;
    // Four vertices for each character, so an index divided by 4 gives the character that owns it.
    for (uint16_t index : out.indices[0])
        drawn.insert(index / 4);
    EXPECT_EQ(drawn, (std::set<int>{0, 2, 6, 12, 14}));
    for (int n = 0; n < length; ++n)
    {
        const UIVertex* quad = &out.vertices[size_t(n) * 4];
        // A character that is not drawn has its opposite corners in one point. Its quad still
        // takes up its four places, which keeps the numbering intact.
        const bool empty = quad[0].position == quad[2].position;
        EXPECT_EQ(empty, drawn.count(n) == 0) << n;
        // The box font's u coordinate is the character code divided by 128, so the texture
        // position shows which letter a quad holds.
        EXPECT_EQ(quad[0].uv0.x * 128.0f == float(uint8_t(text[n])), drawn.count(n) == 1) << n;
    }
}

// Valid indices are 0 to 7. With 8 the text is still drawn, but in the first index list, and the
// material count stays 1.
TEST_F(TextLayoutTest, MaterialsAboveEightWarnAndUseMaterialZero)
{
    TextLayoutSettings settings;
    settings.richText = true;
    ConsoleCapture console;
    const Laid eight = Lay(*m_Font, "<material=8>A</material>", settings);
    EXPECT_NE(console.Text().find("Only 8 materials are allowed per TextMesh."), std::string::npos);
    EXPECT_EQ(eight.materials, 1);
    EXPECT_EQ(eight.indices[0].size(), 6u);

    const Laid one = Lay(*m_Font, "A<material=1>B</material>", settings);
    EXPECT_EQ(one.materials, 2);
    EXPECT_EQ(one.indices[0].size(), 6u);
    ASSERT_EQ(one.indices[1].size(), 6u);
    // The third index of a quad is its first vertex, 4n. "A" and the 12 units of the tag come
    // before B.
    EXPECT_EQ(one.indices[1][2], 4 * 13) << "B is character 13";
}

// The tag covers characters 1 to 12 and the closing tag 14 to 21, so b is 13 and c is 22. The
// cursor of c is at 20 because a and b alone take room.
TEST_F(TextLayoutTest, ColourTagsColourTheirCharactersAndUnbalancedMarkupIsShownVerbatim)
{
    TextLayoutSettings settings;
    settings.richText = true;
    settings.color = 0xFF00FF00u;
    const Laid coloured = Lay(*m_Font, "a<color=#f00>b</color>c", settings);
    EXPECT_EQ(coloured.vertices[0].color.GetUInt32(), 0xFF00FF00u);
    EXPECT_EQ(coloured.vertices[13 * 4].color.GetUInt32(), 0xFF0000FFu);
    EXPECT_EQ(coloured.vertices[22 * 4].color.GetUInt32(), 0xFF00FF00u);
    EXPECT_EQ(coloured.indices[0].size(), 18u);
    EXPECT_FLOAT_EQ(coloured.cursor[22].x, 20.0f) << "tags take no room";

    const Laid verbatim = Lay(*m_Font, "<b>a", settings);
    // All four characters of "<b>a" are drawn, 6 indices and 10 units of width each.
    EXPECT_EQ(verbatim.indices[0].size(), 24u) << "the tag's characters are drawn";
    EXPECT_FLOAT_EQ(verbatim.rect.width, 40.0f);
}

// The scale is applied before the limit: 2000 x 0.25 gives 500 and a height of 600, while 4000 x 1
// is held at 1000 and gives 1200.
TEST_F(TextLayoutTest, SizeTagsAreScaledFromTheirWrittenInteger)
{
    // The box font's line height at size s is s x 12 / 10.
    struct Case
    {
        const char* text;
        float scale;
        float lineHeight;
    } cases[] = {
        {"A<size=2000>B</size>", 0.25f, 600.0f},   // 2000 x 0.25, not a cap taken before the scale
        {"A<size= 20>B</size>", 1.0f, 24.0f},      // the blank after "=" is skipped
        {"A<size=20>B</size>", 0.5f, 12.0f},
        {"A<size=4000>B</size>", 1.0f, 1200.0f},   // the scaled size stays within what a glyph renders at
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TextLayoutSettings settings;
        settings.richText = true;
        settings.scaleFactor = c.scale;
        const Laid out = Lay(*m_Font, c.text, settings);
        ASSERT_EQ(out.lines.size(), 1u);
        EXPECT_FLOAT_EQ(out.lines[0].height, c.lineHeight);
        EXPECT_EQ(out.indices[0].size(), 12u) << "the tags are not drawn";
    }
}

TEST_F(TextLayoutTest, MarkupIsReadOverTheWholeTextAndOnlyTheTagAtTheLimitIsCut)
{
    TextLayoutSettings settings;
    settings.richText = true;
    settings.color = 0xFF00FF00u;
    const int limit = kMaximumTextLayoutCharacters;
    // A colour closed far past the laid-out characters still colours them.
    const std::string closedLate = "<color=#f00>" + std::string(size_t(limit), 'A') + "</color>";
    const Laid late = Lay(*m_Font, closedLate.c_str(), settings);
    const size_t first = std::string("<color=#f00>").size();
    EXPECT_EQ(late.vertices[0].position, late.vertices[2].position) << "the tag is not drawn";
    EXPECT_EQ(late.vertices[first * 4].color.GetUInt32(), 0xFF0000FFu);
    EXPECT_EQ(late.vertices[size_t(limit - 1) * 4].color.GetUInt32(), 0xFF0000FFu);
    // The limit counts tag characters too, so the drawn letters are the limit less the 12 of the
    // opening tag.
    EXPECT_EQ(late.indices[0].size(), size_t(limit - int(first)) * 6);
    EXPECT_FLOAT_EQ(late.cursor[first].x, 0.0f) << "tags take no room";

    // A tag that the limit runs through takes no room up to the limit; the text before it is laid out.
    const std::string cut = std::string(size_t(limit - 2), 'A') + "<b>B</b>";
    const Laid atLimit = Lay(*m_Font, cut.c_str(), settings);
    EXPECT_EQ(atLimit.indices[0].size(), size_t(limit - 2) * 6);
    for (int n = limit - 2; n < limit; ++n)
        EXPECT_EQ(atLimit.vertices[size_t(n) * 4].position, atLimit.vertices[size_t(n) * 4 + 2].position) << n;
}

// A stop distance of 0 would leave the cursor standing, so 1 is used: A ends at 10 and the two
// tabs lead to 11 and 12.
TEST_F(TextLayoutTest, TabSizeZeroStillAdvances)
{
    TextLayoutSettings settings;
    settings.tabSize = 0;
    const Laid out = Lay(*m_Font, "A\t\tB", settings);
    EXPECT_TRUE(out.fits);
    EXPECT_FLOAT_EQ(out.cursor[3].x, 12.0f) << "stops one pixel apart";
}

class DynamicTextLayoutTest : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        // Saved before the assertion below. A fatal failure in SetUp skips the test body but still
        // runs TearDown, which then has the right values to restore.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.maxTextureSize = 2048;
        m_Font = NewDynamicFont(DejaVuPath("DejaVuSans.ttf"), 16);
        float ascent = 0.0f;
        // The ascent is measured from the font file itself, so the expectations are not tied to
        // one fixed number.
        ASSERT_TRUE(MeasureFontAscent(ReadFontFile(DejaVuPath("DejaVuSans.ttf")), 16, ascent));
        m_Font->SetAscent(ascent);
        m_Font->SetLineSpacing(19.0f);
    }
    void TearDown() override
    {
        gGraphicsCaps = m_SavedCaps;
        TextTest::TearDown();
    }
    Font* m_Font = nullptr;
    GraphicsCaps m_SavedCaps;
    TestFontPlatform m_Platform{{}, {}};
};

// Size 32 is twice the font's 16, so the extra ascent equals the font's own ascent, rounded
// because pixelCorrect is on. The whole line moves, including the "a" in front of the larger
// letter, so that both share a baseline.
TEST_F(DynamicTextLayoutTest, ALargerSizeInALineShiftsTheLineDownByTheExtraAscent)
{
    TextLayoutSettings settings;
    settings.richText = true;
    settings.pixelCorrect = true;
    const Laid plain = Lay(*m_Font, "ab", settings);
    const Laid sized = Lay(*m_Font, "a<size=32>b</size>", settings);
    const float shift = std::floor(m_Font->GetAscent() + 0.5f);
    ASSERT_GT(shift, 0.0f);
    EXPECT_FLOAT_EQ(plain.cursor[0].y, 0.0f);
    EXPECT_FLOAT_EQ(sized.cursor[0].y, shift);
    EXPECT_FLOAT_EQ(sized.vertices[0].position.y, plain.vertices[0].position.y + shift);
    // The line takes the height of its largest size.
    EXPECT_FLOAT_EQ(sized.lines[0].height, std::floor(m_Font->GetLineSpacing(32) + 0.5f));
}

TEST_F(DynamicTextLayoutTest, GlyphsHaveTextureRectanglesAndAQuadTagMakesAnImage)
{
    TextLayoutSettings settings;
    settings.richText = true;
    const std::string text = "Hi<quad material=1 size=32 x=0 y=0 width=2 height=1>!";
    const Laid out = Lay(*m_Font, text.c_str(), settings);
    EXPECT_EQ(out.materials, 2);
    ASSERT_EQ(out.indices[1].size(), 6u);
    // material=1 sends the image to the second index list, and its first vertex leads back to the
    // character that holds it.
    const int quadCharacter = out.indices[1][2] / 4;
    EXPECT_EQ(quadCharacter, int(text.find('>'))) << "the tag's last character holds the image";
    const UIVertex* quad = &out.vertices[size_t(quadCharacter) * 4];
    // The image is as high as the ascent at its own size, 32 / 16 times the font's, and width=2
    // height=1 makes it twice as wide as high.
    const float h = 32.0f / 16.0f * m_Font->GetAscent();
    EXPECT_NEAR(quad[1].position.x - quad[0].position.x, 2.0f * h, 1e-3f);
    EXPECT_NEAR(quad[3].position.y - quad[0].position.y, h, 1e-3f);
    // v runs upwards while the layout's y runs down, so the top left corner has v = 1. The width
    // of 2 goes straight into u.
    EXPECT_EQ(quad[0].uv0, Vector2f(0.0f, 1.0f));
    EXPECT_EQ(quad[2].uv0, Vector2f(2.0f, 0.0f));
    // Glyphs have non-empty texture rectangles.
    EXPECT_NE(out.vertices[0].uv0, out.vertices[2].uv0);

    const Laid degenerate = Lay(*m_Font, "<quad width=1 height=0>", settings);
    EXPECT_TRUE(degenerate.indices[0].empty() && degenerate.indices[1].empty()) << "an image of height 0 is empty";
}
} // namespace

namespace
{
// With a line spacing of 0 the larger size must not move the line, although "b" is still set at
// 32. The loops look at every vertex because a single division by zero would spread through the
// positions as infinity or NaN.
TEST_F(DynamicTextLayoutTest, AFontWithoutLineSpacingShiftsNothingAndSizesOfZeroStayFinite)
{
    m_Font->SetLineSpacing(0.0f);
    TextLayoutSettings settings;
    settings.richText = true;
    settings.pixelCorrect = true;
    const Laid sized = Lay(*m_Font, "a<size=32>b</size>\nc", settings);
    EXPECT_FLOAT_EQ(sized.cursor[0].y, 0.0f);
    for (const UIVertex& vertex : sized.vertices)
        EXPECT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y));

    // The script generator at size 0 with a font of size 0: the ratio of two own sizes is 1, not 0 / 0.
    m_Font->SetLineSpacing(19.0f);
    TextLayoutSettings zero;
    zero.sizeRatio = 1.0f;
    zero.fontSize = 0;
    // Both the requested size and the font's own are now 0, which leaves no usable size to divide
    // by.
    m_Font->SetFontSize(0);
    const Laid own = Lay(*m_Font, "ab", zero);
    for (const UIVertex& vertex : own.vertices)
        EXPECT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y));
}
} // namespace
