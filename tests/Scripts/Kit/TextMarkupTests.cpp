/*
 * Checks how KiruText writes and reads inline markup: colours to and from hex digits, single tags
 * through ParseSymbol, and whole strings through StripSymbols. ParseSymbol takes the reading
 * position and the style flags by reference, so a test sets them before a call and compares them
 * after it. Colour codes work on a stack passed in by the caller, while the alpha goes to a static
 * field. The last test covers the values Update() derives and the glyph measures that depend on
 * them.
 */
#include "tests/Scripts/Kit/TextTestFixture.h"

#include <gtest/gtest.h>

namespace
{
using Kiru::BufferList;
using Kiru::KiruText;
using VornaEngine::Color;

// Adds nothing to the shared fixture and only gives these tests a group name of their own.
class TextMarkupTest : public kittest::TextTest
{
};

TEST_F(TextMarkupTest, ColourAndAlphaEncoding)
{
    EXPECT_EQ(dorvan::ToUtf8(KiruText::EncodeAlpha(1)), "FF");
    EXPECT_EQ(dorvan::ToUtf8(KiruText::EncodeAlpha(0)), "00");
    EXPECT_EQ(dorvan::ToUtf8(KiruText::EncodeAlpha(0.5f)), "80") << "127.5 rounds to the even 128";
    // Values outside 0..1 are clamped, so the result keeps to two digits.
    EXPECT_EQ(dorvan::ToUtf8(KiruText::EncodeAlpha(2)), "FF");
    EXPECT_EQ(dorvan::ToUtf8(KiruText::EncodeAlpha(-1)), "00");
    // The 24-bit form leaves the alpha of 0.3 out.
    EXPECT_EQ(dorvan::ToUtf8(KiruText::EncodeColor24(Color(1, 0.5f, 0, 0.3f))), "FF8000");
    EXPECT_EQ(dorvan::ToUtf8(KiruText::EncodeColor32(Color(1, 0.5f, 0, 1))), "FF8000FF");

    // The index names the first digit, here after the 'x', and upper and lower case digits mix
    // freely.
    const Color c = KiruText::ParseColor32(U(u"x12AbCd80"), 1);
    EXPECT_FLOAT_EQ(c.r, 0x12 * (1.0f / 255.0f));
    EXPECT_FLOAT_EQ(c.g, 0xAB * (1.0f / 255.0f));
    EXPECT_FLOAT_EQ(c.b, 0xCD * (1.0f / 255.0f));
    EXPECT_FLOAT_EQ(c.a, 0x80 * (1.0f / 255.0f));
    EXPECT_FLOAT_EQ(KiruText::ParseColor(U(u"ffffff"), 0).a, 1.0f);
    // Here the index names the bracket and the digits are read from the place after it: 0x40 is
    // 64.
    EXPECT_FLOAT_EQ(KiruText::ParseAlpha(U(u"[40]"), 0), 64.0f / 255.0f);
}

struct TagCase
{
    const char16_t* text;
    int32_t index;
    bool tag;
    int32_t next;  // the index after the call
    // The style state after the call, spelled as Effect() writes it.
    const char* effect;
};

// Joins the state into one string in a fixed order, so a single comparison covers all the flags.
// Script mode 0 adds nothing. The parts run together: without strike, "biu" and "sup" read
// "biusup".
std::string Effect(int32_t scriptMode, bool bold, bool italic, bool underline, bool strike, bool ignoreTint)
{
    std::string e;
    if (bold)
        e += "b";
    if (italic)
        e += "i";
    if (underline)
        e += "u";
    if (strike)
        e += "s";
    if (ignoreTint)
        e += "c";
    if (scriptMode == 1)
        e += "sub";
    if (scriptMode == 2)
        e += "sup";
    return e;
}

// A recognised tag moves the index just past its bracket; a refused one leaves the index and every
// flag as they were. Style tags must be lower case, while hex digits may be either. An unclosed
// "[url=" takes the rest of the text, so its index ends at 17, the length.
TEST_F(TextMarkupTest, ParseSymbolRecognisesEveryTagAndRefusesTheRest)
{
    // Flags start as "bius" set and scriptMode as superscript, so closing tags show.
    const TagCase cases[] = {
        {u"[b]x", 0, true, 3, "biussup"},
        {u"[c]", 0, true, 3, "biuscsup"},
        {u"[/b]", 0, true, 4, "iussup"},
        {u"[/i]", 0, true, 4, "bussup"},
        {u"[/u]", 0, true, 4, "bissup"},
        {u"[/s]", 0, true, 4, "biusup"},
        {u"[sub]", 0, true, 5, "biussub"},
        {u"[/sub]", 0, true, 6, "bius"},
        {u"[/sup]", 0, true, 6, "bius"},
        {u"[/url]", 0, true, 6, "biussup"},
        {u"[url=http://a]link", 0, true, 14, "biussup"},
        {u"[url=never closed", 0, true, 17, "biussup"},
        {u"a[-]", 1, true, 4, "biussup"},
        {u"[80]", 0, true, 4, "biussup"},
        {u"[ff8000]", 0, true, 8, "biussup"},
        {u"[FF8000ff]", 0, true, 10, "biussup"},
        {u"[FF80GG]", 0, false, 0, "biussup"},
        {u"[8G]", 0, false, 0, "biussup"},
        {u"[xy]", 0, false, 0, "biussup"},
        {u"[B]", 0, false, 0, "biussup"},
        {u"[b", 0, false, 0, "biussup"},
        {u"ab[", 2, false, 2, "biussup"},
        {u"a[b]", 0, false, 0, "biussup"},
        {u"[ff800]", 0, false, 0, "biussup"},
        {u"[ff8000", 0, false, 0, "biussup"},
    };
    for (const TagCase& c : cases)
    {
        int32_t index = c.index;
        int32_t scriptMode = 2;
        bool bold = true, italic = true, underline = true, strike = true, ignoreTint = false;
        // With no colour stack given, colour codes and "[-]" are still recognised and skipped.
        const bool tag = KiruText::ParseSymbol(U(c.text), index, nullptr, false, scriptMode, bold, italic, underline,
                                               strike, ignoreTint);
        const std::string what = dorvan::ToUtf8(U(c.text));
        EXPECT_EQ(tag, c.tag) << what;
        EXPECT_EQ(index, c.next) << what;
        EXPECT_EQ(Effect(scriptMode, bold, italic, underline, strike, ignoreTint), c.effect) << what;
    }
}

TEST_F(TextMarkupTest, ColourCodesPushOnTheStackAndAlphaCodesSetTheAlpha)
{
    BufferList<Color>* colors = BufferList<Color>::New();
    colors->Add(Color(1, 1, 1, 1));
    int32_t scriptMode = 0;
    bool b = false, i = false, u = false, s = false, t = false;
    int32_t index = 0;
    ASSERT_TRUE(KiruText::ParseSymbol(U(u"[FF0000]"), index, colors, false, scriptMode, b, i, u, s, t));
    ASSERT_EQ(colors->count, 2);
    EXPECT_EQ(Floats(colors->Get(1)), Floats(Color(1, 0, 0, 1)));

    // With the top's alpha 0.5 and premultiplying, the colour is premultiplied and so is its alpha.
    colors->Clear();
    colors->Add(Color(1, 1, 1, 0.5f));
    // The call before moved the index past its tag, so it is set back before every parse.
    index = 0;
    ASSERT_TRUE(KiruText::ParseSymbol(U(u"[FF0000]"), index, colors, true, scriptMode, b, i, u, s, t));
    // The new colour takes over the top's alpha: red is 1 x 0.5, and the alpha is 0.5 x 0.5 =
    // 0.25.
    EXPECT_EQ(Floats(colors->Get(1)), Floats(Color(0.5f, 0, 0, 0.25f)));

    // "[-]" pops, but never the last colour.
    index = 0;
    ASSERT_TRUE(KiruText::ParseSymbol(U(u"[-]"), index, colors, false, scriptMode, b, i, u, s, t));
    EXPECT_EQ(colors->count, 1);
    index = 0;
    ASSERT_TRUE(KiruText::ParseSymbol(U(u"[-]"), index, colors, false, scriptMode, b, i, u, s, t));
    // With one colour left the tag still counts as markup and is skipped, though nothing is
    // popped, so the base colour is always there to print with.
    EXPECT_EQ(index, 3);
    EXPECT_EQ(colors->count, 1);

    index = 0;
    ASSERT_TRUE(KiruText::ParseSymbol(U(u"[80]"), index));
    // This short form takes no stack or flags; the alpha is kept in the shared field.
    EXPECT_FLOAT_EQ(KiruText::currentAlpha, 128.0f / 255.0f);
}

TEST_F(TextMarkupTest, StripSymbolsRemovesEveryTag)
{
    const struct
    {
        // Text in brackets that is no tag stays. The result is not scanned again: taking "[b]" out
        // of "[[b]]" leaves "[]".
        const char16_t* text;
        const char16_t* stripped;
    } cases[] = {
        {u"[FF0000]red[-] and [80]half", u"red and half"},
        {u"[b][i][u][s][c]x[/c][/s][/u][/i][/b]", u"x"},
        {u"H[sub]2[/sub]O x[sup]2[/sup]", u"H2O x2"},
        {u"see [url=http://x]here[/url]!", u"see here!"},
        {u"[unknown] [ff00zz] [", u"[unknown] [ff00zz] ["},
        {u"[[b]]", u"[]"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S(KiruText::StripSymbols(U(c.text))), std::u16string(c.stripped)) << dorvan::ToUtf8(U(c.text));
    EXPECT_EQ(KiruText::StripSymbols(nullptr), nullptr);
}

TEST_F(TextMarkupTest, UpdateDerivesSizesAndGlyphsComeFromTheTable)
{
    KiruText::fontSize = 17;
    KiruText::pixelDensity = 2;
    KiruText::spacingX = 3;
    KiruText::spacingY = 1;
    KiruText::fontScale = 0.5f;
    KiruText::Update();
    EXPECT_EQ(KiruText::printSize, 8) << "8.5 rounds to even";
    EXPECT_FLOAT_EQ(KiruText::printSpacingX, 1.5f);
    EXPECT_FLOAT_EQ(KiruText::lineHeight, 9.0f);

    // The scale and spacing above would distort the widths below, so the settings start afresh,
    // and the font and size are given again before Update().
    KiruText::ResetSettings();
    KiruText::bitmapFont = font;
    KiruText::fontSize = 10;
    KiruText::Update();
    EXPECT_FLOAT_EQ(KiruText::GetGlyphWidth('A', 0), 8);
    EXPECT_FLOAT_EQ(KiruText::GetGlyphWidth('V', 'A'), 6) << "kerned";
    EXPECT_FLOAT_EQ(KiruText::GetGlyphWidth(0x2009, 0), 4) << "a thin space is half a space";
    EXPECT_FLOAT_EQ(KiruText::GetGlyphWidth(0x2009, 'A'), 4);
    EXPECT_FLOAT_EQ(KiruText::GetGlyphWidth(0xE9, 0), 0) << "missing";

    Kiru::KiruGlyphInfo* g = KiruText::GetGlyph('A', 0);
    ASSERT_NE(g, nullptr);
    // 'A' is cell 33: x 8, y 16 in the texture.
    EXPECT_EQ(g->pos0, VornaEngine::Vector2(1, -9));
    EXPECT_EQ(g->pos1, VornaEngine::Vector2(7, -1));
    // Positions count upwards and texture rows downwards, so the bottom corner, pos0, goes with
    // the larger row, 24.
    EXPECT_EQ(g->tex0, VornaEngine::Vector2(8, 24));
    EXPECT_EQ(g->tex1, VornaEngine::Vector2(14, 16));
    g = KiruText::GetGlyph('V', 'A');
    // Kerning by -2 shifts the glyph from 1 to -1 and also shortens its advance from 8 to 6.
    EXPECT_EQ(g->pos0.x, -1);
    EXPECT_EQ(g->advance, 6);
    // The scale is read when the glyph is fetched: positions and advance double without another
    // Update().
    KiruText::fontScale = 2;
    g = KiruText::GetGlyph('A', 0);
    EXPECT_EQ(g->pos0, VornaEngine::Vector2(2, -18));
    EXPECT_EQ(g->advance, 16);
    EXPECT_EQ(KiruText::GetGlyph(0xE9, 0), nullptr);

    KiruText::bitmapFont = nullptr;
    // Without a font there is no glyph and no width, so callers have to check for null.
    EXPECT_EQ(KiruText::GetGlyph('A', 0), nullptr);
    EXPECT_EQ(KiruText::GetGlyphWidth('A', 0), 0);
}
}  // namespace
