#include "Platform/Dorvan/CoreLibrary/StringBuilder.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "tests/Scripts/Kit/TextTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Kiru::BufferList;
using Kiru::KiruText;
using VornaEngine::Color;
using VornaEngine::Color32;
using VornaEngine::Vector2;
using VornaEngine::Vector3;

class TextLayoutTest : public kittest::TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        verts = BufferList<Vector3>::New();
        uvs = BufferList<Vector2>::New();
        cols = BufferList<Color32>::New();
    }
    void Print(const char16_t* text)
    {
        // The lists are emptied first so that vertex counts and quad numbers refer to this text
        // alone.
        verts->Clear();
        uvs->Clear();
        cols->Clear();
        // Tests assign settings just before calling this helper, so the derived values are worked
        // out again for each print.
        KiruText::Update();
        KiruText::Print(U(text), verts, uvs, cols);
    }
    // The quad's four corners, as (x0, y0, x1, y1) from its first and third corners.
    std::vector<float> Quad(int q)
    {
        // Quad q starts at vertex q * 4, so the list must hold at least (q + 1) * 4 vertices. Two
        // opposite corners describe an upright quad only; the italic check reads all four corners
        // itself.
        const Vector3 a = verts->Get(q * 4);
        const Vector3 c = verts->Get(q * 4 + 2);
        return {a.x, a.y, c.x, c.y};
    }

    // The three lists run in parallel: entry n of each belongs to the same vertex, so a full print
    // leaves them with equal counts.
    BufferList<Vector3>* verts = nullptr;
    BufferList<Vector2>* uvs = nullptr;
    BufferList<Color32>* cols = nullptr;
};

TEST_F(TextLayoutTest, EndLineAndTrailingSpace)
{
    const struct
    {
        // EndLine turns a trailing space or zero-width space into the line feed and otherwise
        // appends one. ReplaceTrailingSpace does only the exchange and adds nothing to "ab". A
        // space that is the whole text is kept by both, so " " becomes " \n" in one and stays " "
        // in the other.
        const char16_t* before;
        const char16_t* endLine;
        const char16_t* replaced;
    } cases[] = {
        {u" ", u" \n", u" "},
        {u"ab ", u"ab\n", u"ab\n"},
        {u"ab\u200b", u"ab\n", u"ab\n"},
        {u"ab", u"ab\n", u"ab"},
        {u"", u"\n", u""},
    };
    for (const auto& c : cases)
    {
        // Both calls change their builder in place, so each gets its own copy of the text.
        dorvan::StringBuilder* a = dorvan::StringBuilder::New();
        a->Append(std::u16string_view(c.before));
        KiruText::EndLine(a);
        EXPECT_EQ(S(a->ToString()), std::u16string(c.endLine));
        dorvan::StringBuilder* b = dorvan::StringBuilder::New();
        b->Append(std::u16string_view(c.before));
        KiruText::ReplaceTrailingSpace(b);
        EXPECT_EQ(S(b->ToString()), std::u16string(c.replaced));
    }
}

TEST_F(TextLayoutTest, PrintedSizeLeavesOutTheLastSpacing)
{
    EXPECT_EQ(KiruText::CalculatePrintedSize(U(u"")), Vector2(0, 0));
    EXPECT_EQ(KiruText::CalculatePrintedSize(U(u"ab")), Vector2(16, 10));
    EXPECT_EQ(KiruText::CalculatePrintedSize(U(u"ab\ncde")), Vector2(24, 20));
    // The pair is drawn 2 closer together: 8 + 8 - 2 = 14.
    EXPECT_EQ(KiruText::CalculatePrintedSize(U(u"AV")), Vector2(14, 10)) << "kerning";
    KiruText::encoding = true;
    EXPECT_EQ(KiruText::CalculatePrintedSize(U(u"[ff0000][b][-]")), Vector2(0, 10)) << "all markup: one empty line";
    EXPECT_EQ(KiruText::CalculatePrintedSize(U(u"[ff0000]ab[-]")), Vector2(16, 10));
    // Each advance becomes 8 + 2, and the gap after the last glyph is not counted: 20 - 2 = 18.
    KiruText::spacingX = 2;
    KiruText::Update();
    EXPECT_EQ(KiruText::CalculatePrintedSize(U(u"ab")), Vector2(18, 10));
    // Lines wrap at the region as they are printed.
    KiruText::regionWidth = 25;
    // Two glyphs take 20 of the 25 units and a third does not fit, so "ab" and "cd" make two
    // lines, each 18 wide.
    EXPECT_EQ(KiruText::CalculatePrintedSize(U(u"abcd")), Vector2(18, 20));
}

TEST_F(TextLayoutTest, OffsetToFitFindsTheTailThatFits)
{
    const struct
    {
        // The offset is the index of the first character of the longest tail that fits. In 40
        // units five letters fit, so "abcdefgh" starts at 3; in 36 only four do, so it starts at
        // 4. A character the font lacks has no width, and a region of 0 gives offset 0. The
        // brackets of "[b]ab" count as letters here: three of its five characters fit in 24.
        const char16_t* text;
        int32_t region;
        int32_t offset;
    } cases[] = {
        {u"abc", 40, 0},
        {u"abcdefgh", 40, 3},
        {u"abcdefgh", 36, 4},
        {u"\u00e9abcdefgh", 40, 4},
        {u"\u00e9\u00e9\u00e9", 8, 0},
        {u"abc", 0, 0},
        {u"", 40, 0},
        {u"[b]ab", 24, 2},
    };
    for (const auto& c : cases)
    {
        KiruText::regionWidth = c.region;
        EXPECT_EQ(KiruText::CalculateOffsetToFit(U(c.text)), c.offset) << dorvan::ToUtf8(U(c.text));
        // The shared working list must be empty again after every call, also for the empty text
        // and the zero region, or old widths would enter the next measurement.
        EXPECT_EQ(KiruText::sizeList->count, 0);
    }
    KiruText::regionWidth = 40;
    EXPECT_EQ(S(KiruText::GetEndOfLineThatFits(U(u"abcdefgh"))), u"defgh");
}

TEST_F(TextLayoutTest, WrapTable)
{
    struct Case
    {
        const char16_t* text;
        int32_t region;
        int32_t height;
        int32_t maxLines;
        // With this set, a space may be exchanged for a line feed but a word is not split, so
        // "abcdefgh" stays whole and is reported as not fitting.
        bool keep;
        bool encoding;
        const char16_t* wrapped;
        // False when a word had to be broken or the height cut off lines. A cut by maxLines still
        // counts as fitting: two of three lines with a limit of 2 give true.
        bool fits;
    };
    const Case cases[] = {
        {u"aa bb cc", 40, 1000000, 0, false, false, u"aa bb\ncc", true},
        {u"aa bb cc", 40, 1000000, 0, true, false, u"aa bb\ncc", true},
        {u"aa bb cc", 1000, 1000000, 0, false, false, u"aa bb cc", true},
        {u"abcdefgh", 40, 1000000, 0, false, false, u"abcde\nfgh", false},
        {u"abcdefgh", 40, 1000000, 0, true, false, u"abcdefgh", false},
        {u"\u3042\u3042\u3042\u3042\u3042\u3042\u3042", 40, 1000000, 0, false, false,
         u"\u3042\u3042\u3042\u3042\u3042\n\u3042\u3042", true},
        {u"aa\nbb\ncc", 1000, 1000000, 2, false, false, u"aa\nbb", true},
        {u"aa\nbb\ncc", 1000, 20, 0, false, false, u"aa\nbb", false},
        {u"aa bb cc dd", 40, 20, 0, false, false, u"aa bb\ncc dd", true},
        {u"aa bb cc dd ee", 40, 20, 0, false, false, u"aa bb\ncc dd", false},
        {u"aa bb", 1000, 5, 0, false, false, u"", false},
        {u"[ff0000]aa bb[-] cc", 40, 1000000, 0, false, true, u"[ff0000]aa bb[-]\ncc", true},
        {u"[ff0000]aa bb[-] cc", 40, 1000000, 0, false, false, u"[ff00\n00]aa\nbb[-]\ncc", false},
    };
    for (const Case& c : cases)
    {
        // Every setting is written for every row, because the static fields would otherwise carry
        // over from the row before.
        KiruText::regionWidth = c.region;
        KiruText::regionHeight = c.height;
        KiruText::maxLines = c.maxLines;
        KiruText::encoding = c.encoding;
        KiruText::Update();
        // WrapText hands the result back through this reference, also when it returns false, as
        // the broken "abcdefgh" row shows.
        dorvan::String* wrapped = nullptr;
        const bool fits = KiruText::WrapText(U(c.text), wrapped, c.keep);
        const std::string what = dorvan::ToUtf8(U(c.text)) + " in " + std::to_string(c.region);
        EXPECT_EQ(S(wrapped), std::u16string(c.wrapped)) << what;
        EXPECT_EQ(fits, c.fits) << what;
        // Equal length means that an index into the source names the same place in the wrapped
        // text. Rows that do not fit are left out of this check.
        if (c.keep && c.fits)
            EXPECT_EQ(wrapped->Length(), U(c.text)->Length()) << what;
    }

    // An empty text wraps to one line of the placeholder.
    KiruText::regionWidth = 100;
    KiruText::regionHeight = 100;
    dorvan::String* wrapped = nullptr;
    EXPECT_TRUE(KiruText::WrapText(U(u""), wrapped));
    // The empty string itself measures 0 high, so 10 shows that the wrapped result really holds a
    // line.
    EXPECT_EQ(KiruText::CalculatePrintedSize(wrapped).y, 10);
}

TEST_F(TextLayoutTest, AlignLineTable)
{
    struct Case
    {
        KiruText::Alignment alignment;
        int32_t rect;
        float printed;
        float scale;
        float shift;
    };
    // Centring shifts by half the free width. If the free width and the rectangle differ in being
    // odd or even, half a unit times the font scale is added: 100 - 51 = 49 gives 24.5, which
    // becomes 25 at scale 1 and 25.5 at scale 2. With 101 and 50 both numbers are odd, and 25.5
    // stays as it is. A line wider than the rectangle is not moved, so the shift is never
    // negative.
    const Case cases[] = {
        {KiruText::Alignment::Center, 101, 50, 1, 25.5f},
        {KiruText::Alignment::Center, 100, 51, 1, 25.0f},
        {KiruText::Alignment::Center, 100, 51, 2, 25.5f},
        {KiruText::Alignment::Center, 100, 50, 1, 25.0f},
        {KiruText::Alignment::Center, 40, 50, 1, 0},
        {KiruText::Alignment::Right, 100, 60, 1, 40},
        {KiruText::Alignment::Right, 50, 60, 1, 0},
        {KiruText::Alignment::Left, 100, 60, 1, 0},
    };
    for (const Case& c : cases)
    {
        KiruText::alignment = c.alignment;
        KiruText::rectWidth = c.rect;
        KiruText::fontScale = c.scale;
        BufferList<Vector3>* p = BufferList<Vector3>::New();
        // This vertex stands for an earlier line in the same list. Alignment starts at index 1 and
        // must leave it alone.
        p->Add(Vector3(99, 0, 0));
        p->Add(Vector3(3, -1, 0));
        KiruText::AlignLine(p, 1, c.printed);
        EXPECT_EQ(p->Get(0).x, 99) << "before the line";
        EXPECT_EQ(p->Get(1), Vector3(3 + c.shift, -1, 0)) << c.rect << " " << c.printed;
    }

    // Justified spreads the quads after the first over the rectangle.
    KiruText::alignment = KiruText::Alignment::Justified;
    KiruText::fontScale = 1;
    KiruText::rectWidth = 100;
    BufferList<Vector3>* p = BufferList<Vector3>::New();
    const float xs[3][2] = {{0, 10}, {35, 45}, {70, 80}};
    for (const auto& q : xs)
    {
        p->Add(Vector3(q[0], 0, 0));
        p->Add(Vector3(q[0], 1, 0));
        p->Add(Vector3(q[1], 1, 0));
        p->Add(Vector3(q[1], 0, 0));
    }
    // Scaling by 100 / 80 stretches quad 1 to 43.75..56.25. It keeps its width of 10, so its left
    // edge may lie from 43.75 to 46.25, and its place in the line chooses the point between. The
    // first quad stays at the left edge and the last one ends exactly at 100.
    KiruText::AlignLine(p, 0, 80);
    // s = 1.25; quad 1 (t 0.5): lerp(43.75, 46.25, .5) = 45, right 55; quad 2 (t 1): 90, 100.
    const float expected[3][2] = {{0, 10}, {45, 55}, {90, 100}};
    for (int q = 0; q < 3; ++q)
    {
        EXPECT_EQ(p->Get(q * 4).x, expected[q][0]);
        EXPECT_EQ(p->Get(q * 4 + 1).x, expected[q][0]);
        EXPECT_EQ(p->Get(q * 4 + 2).x, expected[q][1]);
        EXPECT_EQ(p->Get(q * 4 + 3).x, expected[q][1]);
    }
    // Lines under 65 % of the rectangle stay.
    BufferList<Vector3>* narrow = BufferList<Vector3>::New();
    // Eight vertices make two quads, so there is a second one that justifying could have moved.
    for (int i = 0; i < 8; ++i)
        narrow->Add(Vector3(static_cast<float>(i), 0, 0));
    KiruText::AlignLine(narrow, 0, 60);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(narrow->Get(i).x, static_cast<float>(i));
}

TEST_F(TextLayoutTest, PrintPlacesGlyphQuadsWithAtlasCoordinates)
{
    Print(u"AB V");
    // Three quads: the space prints nothing.
    ASSERT_EQ(verts->count, 12);
    ASSERT_EQ(uvs->count, 12);
    ASSERT_EQ(cols->count, 12);
    EXPECT_EQ(Quad(0), (std::vector<float>{1, -9, 7, -1}));
    EXPECT_EQ(Quad(1), (std::vector<float>{9, -9, 15, -1}));
    // The space still moves the pen, so 'V' starts at 24 and its quad, inset by 1, at 25.
    EXPECT_EQ(Quad(2), (std::vector<float>{25, -9, 31, -1}));
    EXPECT_EQ(verts->Get(1), Vector3(1, -1, 0)) << "bottom-left, top-left, top-right, bottom-right";
    EXPECT_EQ(verts->Get(3), Vector3(7, -9, 0));
    // 'A' is cell 33: pixels x 8..14, y 16..24 of 128 x 64, v flipped.
    EXPECT_EQ(uvs->Get(0), Vector2(8.0f / 128, 1 - 24.0f / 64));
    EXPECT_EQ(uvs->Get(2), Vector2(14.0f / 128, 1 - 16.0f / 64));
    EXPECT_EQ(Bytes(cols->Get(0)), Bytes(Color32(255, 255, 255, 255)));

    Print(u"AV\nA");
    EXPECT_EQ(Quad(1), (std::vector<float>{7, -9, 13, -1})) << "kerned by -2";
    EXPECT_EQ(Quad(2), (std::vector<float>{1, -19, 7, -11})) << "next line";
}

TEST_F(TextLayoutTest, PrintAppliesColourAndAlphaCodesAndTint)
{
    KiruText::encoding = true;
    Print(u"A[ff0000]B[80]C[-]D");
    ASSERT_EQ(cols->count, 16);
    EXPECT_EQ(Bytes(cols->Get(0)), Bytes(Color32(255, 255, 255, 255)));
    EXPECT_EQ(Bytes(cols->Get(4)), Bytes(Color32(255, 0, 0, 255)));
    // Built through the same conversion from Color, so the expected bytes are rounded in the same
    // way as the printed ones.
    const Color32 faded(Color(1, 0, 0, 128.0f / 255.0f));
    EXPECT_EQ(Bytes(cols->Get(8)), Bytes(faded));
    EXPECT_EQ(Bytes(cols->Get(12)), Bytes(Color32(Color(1, 1, 1, 128.0f / 255.0f)))) << "the alpha stays after a pop";
    // Print empties the colour stack when it ends, so one text's colours cannot reach the next.
    EXPECT_EQ(KiruText::colorStack->count, 0);

    KiruText::tint = Color(0.5f, 1, 1, 1);
    Print(u"[ff0000]A[c]B");
    // The tint halves the red. The alpha is full again although the text before ended at 80, so an
    // alpha code lasts for one print only.
    EXPECT_EQ(Bytes(cols->Get(0)), Bytes(Color32(Color(0.5f, 0, 0, 1))));
    EXPECT_EQ(Bytes(cols->Get(4)), Bytes(Color32(255, 0, 0, 255))) << "ignoring the tint";

    KiruText::encoding = false;
    Print(u"[b]");
    EXPECT_EQ(verts->count, 12) << "markup prints literally without encoding";
}

TEST_F(TextLayoutTest, PrintStylesScriptsAndDecorations)
{
    KiruText::encoding = true;
    Print(u"[sub]A[/sub]A");
    ASSERT_EQ(verts->count, 8);
    // 0.75 of the glyph, 0.4 x 10 lower; the pen moves 0.75 x 8.
    EXPECT_EQ(Quad(0), (std::vector<float>{0.75f, -10.75f, 5.25f, -4.75f}));
    EXPECT_EQ(Quad(1), (std::vector<float>{7, -9, 13, -1}));
    Print(u"[sup]A");
    // Scaled by 0.75 the glyph spans -6.75 to -0.75, and superscript raises it by 0.5. The tag is
    // left open here, yet the next text prints at full size.
    EXPECT_EQ(Quad(0), (std::vector<float>{0.75f, -6.25f, 5.25f, -0.25f}));

    // Bold prints the glyph four times, each copy a quarter unit off: the first lies to the left,
    // the last above.
    Print(u"[b]A");
    EXPECT_EQ(verts->count, 16);
    EXPECT_EQ(uvs->count, 16);
    EXPECT_EQ(cols->count, 16);
    EXPECT_EQ(Quad(0), (std::vector<float>{0.75f, -9, 6.75f, -1}));
    EXPECT_EQ(Quad(3), (std::vector<float>{1, -8.75f, 7, -0.75f}));

    Print(u"[i]A");
    ASSERT_EQ(verts->count, 4);
    // The slant moves the top corners 0.8 to the right and the bottom corners 0.8 to the left, so
    // the glyph leans about its middle. Only x is computed with rounding, hence the tolerance
    // there and the exact check on y.
    const float sheared[4][2] = {{0.2f, -9}, {1.8f, -1}, {7.8f, -1}, {6.2f, -9}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(verts->Get(k).x, sheared[k][0], 1e-5f);
        EXPECT_EQ(verts->Get(k).y, sheared[k][1]);
    }

    // Underline runs under the glyph and the space after it, from pen to pen.
    Print(u"[u]A [/u]");
    // Four quads for two characters: while underlined, the space adds two quads as well, though a
    // plain space adds none.
    ASSERT_EQ(verts->count, 16);
    EXPECT_EQ(Quad(1), (std::vector<float>{0, -9, 8, -1}));
    EXPECT_EQ(Quad(3), (std::vector<float>{8, -9, 16, -1}));
    // The decoration samples the middle column of '_' (cell 63: x 120..126, y 24..32).
    EXPECT_EQ(uvs->Get(4).x, 123.0f / 128);
    EXPECT_EQ(uvs->Get(6).x, 123.0f / 128);
}

TEST_F(TextLayoutTest, PrintWrapsAtTheRegionAndStopsOnAGlyphWiderThanIt)
{
    KiruText::regionWidth = 20;
    Print(u"ABC");
    ASSERT_EQ(verts->count, 12);
    EXPECT_EQ(Quad(2), (std::vector<float>{1, -19, 7, -11}));

    // A glyph 8 wide cannot fit in 5 even on a fresh line, so wrapping would never make room and
    // printing has to stop. The pushed colour must still be cleared on this way out.
    KiruText::regionWidth = 5;
    KiruText::encoding = true;
    Print(u"[ff0000]AB");
    EXPECT_EQ(verts->count, 0);
    EXPECT_EQ(KiruText::colorStack->count, 0);
}

TEST_F(TextLayoutTest, PrintAlignsEachLine)
{
    struct Case
    {
        KiruText::Alignment alignment;
        int32_t rect;
        float firstLine;
        float secondLine;
    };
    // Line widths: "AB" 16 minus nothing = 16 (no spacing); "A" 8.
    const Case cases[] = {
        {KiruText::Alignment::Left, 101, 0, 0},
        {KiruText::Alignment::Center, 101, 42.5f, 46.5f},
        {KiruText::Alignment::Center, 100, 42, 46},
        {KiruText::Alignment::Right, 100, 84, 92},
    };
    for (const Case& c : cases)
    {
        KiruText::alignment = c.alignment;
        KiruText::rectWidth = c.rect;
        Print(u"AB\nA");
        ASSERT_EQ(verts->count, 12);
        EXPECT_EQ(Quad(0)[0], 1 + c.firstLine) << c.rect;
        // "AB" takes quads 0 and 1, so quad 2 is the first of the second line. The 1 is the
        // glyph's own inset from the pen.
        EXPECT_EQ(Quad(2)[0], 1 + c.secondLine) << c.rect;
    }
}

TEST_F(TextLayoutTest, GradientRunsFromTopToBottomOfTheLine)
{
    KiruText::gradient = true;
    KiruText::gradientTop = Color(1, 0, 0, 1);
    KiruText::gradientBottom = Color(0, 0, 1, 1);
    Print(u"A");
    ASSERT_EQ(cols->count, 4);
    // y -9 is 0.1 of the size up from the bottom, y -1 is 0.9.
    EXPECT_EQ(Bytes(cols->Get(0)), Bytes(Color32(Color(0.1f, 0, 0.9f, 1))));
    EXPECT_EQ(Bytes(cols->Get(1)), Bytes(Color32(Color(0.9f, 0, 0.1f, 1))));
    EXPECT_EQ(Bytes(cols->Get(2)), Bytes(cols->Get(1)));
    EXPECT_EQ(Bytes(cols->Get(3)), Bytes(cols->Get(0)));
}
}  // namespace

namespace
{
class TextSymbolTest : public TextLayoutTest
{
protected:
    void SetUp() override
    {
        TextLayoutTest::SetUp();
        // ":)" prints a 12 x 8 sprite with paddings of one pixel left, top and right (advance 14).
        font->AddSymbol(U(u":)"), U(u"smile"));
        (*font->mSymbols)[0]->ApplySprite(font, VornaEngine::Rect(0, 0, 12, 8), 1, 1, 1, 128, 64);
        font->mAtlas = Attach<Kiru::UISpriteAtlas>(Make("atlas"));
        // Symbols need both markup and a symbol style, and Update() combines them into useSymbols,
        // so it has to run after these two lines.
        KiruText::encoding = true;
        KiruText::symbolStyle = 1;
        KiruText::Update();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // symbols.
        ASSERT_TRUE(KiruText::useSymbols);
    }
};

TEST_F(TextSymbolTest, SymbolsPrintTheirSpriteInPlaceOfTheSequence)
{
    Print(u"A:)B");
    ASSERT_EQ(verts->count, 12);
    // The pen is at 8 and the left padding is 1, so the sprite spans 9 to 21. The advance of 14
    // puts the pen at 22, and 'B' begins at 23.
    EXPECT_EQ(Quad(1), (std::vector<float>{9, -9, 21, -1}));
    EXPECT_EQ(Quad(2), (std::vector<float>{23, -9, 29, -1}));
    EXPECT_EQ(uvs->Get(4), Vector2(0, 0.875f));
    EXPECT_EQ(uvs->Get(6), Vector2(0.09375f, 1));
    EXPECT_EQ(KiruText::CalculatePrintedSize(U(u"A:)B")), Vector2(30, 10));
    KiruText::regionWidth = 22;
    // 'B' and the symbol need 8 + 14 = 22, exactly the region, so the tail starts at the ':' and
    // does not split the sequence.
    EXPECT_EQ(KiruText::CalculateOffsetToFit(U(u"A:)B")), 1);

    // Normal symbols are white with the text's alpha; coloured ones take the text colour.
    KiruText::regionWidth = 1000;
    Print(u"[ff0000][80]:)");
    EXPECT_EQ(Bytes(cols->Get(0)), Bytes(Color32(255, 255, 255, Color32(Color(1, 0, 0, 128.0f / 255)).a)));
    KiruText::symbolStyle = 2;
    Print(u"[ff0000]:)");
    EXPECT_EQ(Bytes(cols->Get(0)), Bytes(Color32(255, 0, 0, 255)));

    // Without markup the sequence is text.
    KiruText::encoding = false;
    KiruText::Update();
    EXPECT_FALSE(KiruText::useSymbols);
    Print(u"A:)B");
    // Now ':' and ')' are separate glyphs, which makes four quads.
    EXPECT_EQ(verts->count, 16);
}

TEST_F(TextSymbolTest, SymbolsCountAsOneCharacterForCaretAndPositions)
{
    BufferList<Vector3>* caret = BufferList<Vector3>::New();
    KiruText::PrintCaretAndSelection(U(u"A:)B"), 3, 3, caret, nullptr);
    ASSERT_EQ(caret->count, 4);
    // The caret is 2 wide and centred on the pen before 'B' at 8 + 14 = 22, so its left edge is
    // 21.
    EXPECT_EQ(caret->Get(0), Vector3(21, -10, 0));

    BufferList<Vector3>* positions = BufferList<Vector3>::New();
    BufferList<int32_t>* indices = BufferList<int32_t>::New();
    KiruText::PrintExactCharacterPositions(U(u"A:)B"), positions, indices);
    ASSERT_EQ(indices->count, 3);
    EXPECT_EQ(indices->Get(1), 1);
    // The symbol covers characters 1 and 2, so the box after it belongs to index 3.
    EXPECT_EQ(indices->Get(2), 3);
    EXPECT_EQ(positions->Get(3), Vector3(22, 0, 0));

    // A symbol wider than the rest of the line moves to the next one.
    KiruText::regionWidth = 20;
    Print(u"A:)");
    ASSERT_EQ(verts->count, 8);
    // After 'A' the symbol would end at 22, past the 20 available, so it moves down whole and
    // starts with its padding of 1.
    EXPECT_EQ(Quad(1), (std::vector<float>{1, -19, 13, -11}));
}
}  // namespace
