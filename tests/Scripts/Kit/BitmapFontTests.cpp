/*
 * Checks bitmap fonts from their data up to the component. The first tests build glyphs, kerning
 * pairs and symbols as bare objects and need no scene; the later ones attach fonts to scene
 * objects and fill them with block glyphs. Two rules run through the font tests: a font with a
 * replacement passes questions on along the chain, which must never close into a loop, and a
 * symbol matches only once it has been resolved against a sprite and its font has an atlas.
 * Changing the symbols undoes that resolution.
 */
#include "Scripts/Kit/Text/BitmapFont.h"
#include "Scripts/Kit/Text/UIFont.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "tests/Scripts/Kit/BlockFont.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

namespace
{
using Kiru::BitmapFontData;
using Kiru::BitmapGlyph;
using Kiru::BitmapSymbol;
using Kiru::UIFont;
using VornaEngine::Rect;

dorvan::String* U(const char16_t* text)
{
    return dorvan::NewString(text);
}

TEST(BitmapFontTest, GlyphTableIsBuiltLazilyAndCreatesOnRequest)
{
    BitmapFontData* data = BitmapFontData::New();
    EXPECT_EQ(data->charSize, 16);
    EXPECT_FALSE(data->get_isValid());
    EXPECT_EQ(data->get_glyphCount(), 0);

    // A plain lookup of an unknown character leaves the table as it was; only the call with true
    // adds a glyph.
    EXPECT_EQ(data->GetGlyph(65), nullptr);
    EXPECT_EQ(data->glyphs->Count(), 0);
    BitmapGlyph* a = data->GetGlyph(65, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->index, 65);
    EXPECT_EQ(data->get_glyphCount(), 1);
    EXPECT_EQ(data->GetGlyph(65), a);

    // A table loaded as a list alone gets its index on the first lookup.
    BitmapFontData* loaded = BitmapFontData::New();
    BitmapGlyph* b = BitmapGlyph::New();
    b->index = 66;
    loaded->glyphs->Add(b);
    loaded->glyphIndex = nullptr;
    EXPECT_EQ(loaded->GetGlyph(66), b);

    data->Clear();
    EXPECT_EQ(data->get_glyphCount(), 0);
    // The index must be emptied with the list, or the old glyph would still be found here.
    EXPECT_EQ(data->GetGlyph(65), nullptr);
}

TEST(BitmapFontTest, KerningPairsAreFlatAndReplaced)
{
    BitmapGlyph* g = BitmapGlyph::New();
    EXPECT_EQ(g->GetKerning(66), 0);
    g->SetKerning(0, 5);
    EXPECT_EQ(g->GetKerning(0), 0) << "no previous character never kerns";
    // A fresh glyph keeps the counts below independent of the call with 0.
    g = BitmapGlyph::New();
    g->SetKerning(66, -2);
    g->SetKerning(66, -2);
    // The list holds two numbers for each pair, the previous character and its amount, so a count
    // of 2 means that the repeated call replaced its pair instead of adding one.
    ASSERT_EQ(g->kerning->Count(), 2);
    g->SetKerning(67, 1);
    ASSERT_EQ(g->kerning->Count(), 4);
    const int32_t expected[] = {66, -2, 67, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((*g->kerning)[i], expected[i]);
    g->SetKerning(66, 3);
    EXPECT_EQ(g->GetKerning(66), 3);
    EXPECT_EQ(g->GetKerning(67), 1);
    EXPECT_EQ(g->GetKerning(68), 0);
}

TEST(BitmapFontTest, TrimKeepsDrawnPixelsInPlace)
{
    struct Case
    {
        int x, y, w, h;
        int xMin, yMin, xMax, yMax;
        int ex, ey, ew, eh, eox, eoy;
    };
    // What is cut from the left or top is added to the offset. In the first case x goes from 10 to
    // 12, so the width drops to 18 and the offset becomes 2. In the second the right edge moves
    // from 30 to 25, which leaves width 15 and no offset. The third cuts all four sides, and the
    // last cuts nothing.
    const Case cases[] = {
        {10, 5, 20, 8, 12, 0, 100, 100, 12, 5, 18, 8, 2, 0},
        {10, 5, 20, 8, 0, 0, 25, 100, 10, 5, 15, 8, 0, 0},
        {10, 5, 20, 8, 12, 7, 25, 11, 12, 7, 13, 4, 2, 2},
        {10, 5, 20, 8, 0, 0, 100, 100, 10, 5, 20, 8, 0, 0},
    };
    for (const Case& c : cases)
    {
        BitmapGlyph* g = BitmapGlyph::New();
        g->x = c.x, g->y = c.y, g->width = c.w, g->height = c.h;
        g->Trim(c.xMin, c.yMin, c.xMax, c.yMax);
        EXPECT_EQ(g->x, c.ex);
        EXPECT_EQ(g->y, c.ey);
        EXPECT_EQ(g->width, c.ew);
        EXPECT_EQ(g->height, c.eh);
        EXPECT_EQ(g->offsetX, c.eox);
        EXPECT_EQ(g->offsetY, c.eoy);
    }
    // Trimmed one after the other, as the Part's example: x 10 width 20 to xMin 12, then to xMax 25.
    BitmapGlyph* g = BitmapGlyph::New();
    g->x = 10, g->width = 20;
    // The first cut leaves x 12 and width 18, with the right edge still at 30. The second moves
    // that edge to 25, and 25 - 12 is 13.
    g->Trim(12, 0, 1000, 1000);
    g->Trim(0, 0, 25, 1000);
    EXPECT_EQ(g->width, 13);
}

TEST(BitmapFontTest, SymbolMetricsComeFromTheSprite)
{
    BitmapSymbol* s = BitmapSymbol::New();
    s->sequence = U(u":)");
    EXPECT_EQ(s->get_length(), 2);
    EXPECT_FALSE(s->get_isValid());
    // The advance is wider than the sprite: 30 + 1 + 2 = 33.
    s->ApplySprite(s, Rect(64, 32, 30, 16), 1, 3, 2, 256, 128);
    EXPECT_TRUE(s->get_isValid());
    EXPECT_EQ(s->get_advance(), 33);
    EXPECT_EQ(s->get_offsetX(), 1);
    EXPECT_EQ(s->get_offsetY(), 3);
    s->ApplySprite(s, Rect(64, 32, 32, 16), 0, 0, 0, 256, 128);
    // Sprite rectangles count from the top and texture coordinates from the bottom: 64 / 256 is
    // 0.25 and 1 - (32 + 16) / 128 is 0.625. The sizes are 32 / 256 and 16 / 128.
    EXPECT_EQ(s->get_uvRect(), Rect(0.25f, 0.625f, 0.125f, 0.125f));
    s->MarkAsChanged();
    EXPECT_FALSE(s->get_isValid());
}

class FontTest : public kittest::KitSceneTest
{
protected:
    // Giving each font its own size lets a test see which font of a chain has answered.
    UIFont* Font(const char* name, int charSize = 10)
    {
        UIFont* font = Attach<UIFont>(Make(name));
        kittest::FillBlockFont(font->mFont);
        font->mFont->charSize = charSize;
        return font;
    }
};

TEST_F(FontTest, ReplacementAnswersForTheFontAndNeverLoops)
{
    UIFont* a = Font("a", 10);
    UIFont* b = Font("b", 20);
    a->set_replacement(b);
    EXPECT_EQ(a->get_defaultSize(), 20);
    EXPECT_EQ(a->get_bmFont(), b->mFont);
    EXPECT_EQ(a->mFont, nullptr) << "a replaced font drops its own data";
    EXPECT_TRUE(a->References(b));
    EXPECT_TRUE(UIFont::CheckIfRelated(b, a));

    a->set_replacement(a);
    EXPECT_EQ(a->get_replacement(), nullptr) << "itself counts as none";
    // The earlier replacement dropped the font's data and clearing it brings nothing back, so the
    // width falls back to 1.
    EXPECT_EQ(a->get_texWidth(), 1) << "no data of its own any more";

    // A cycle of two is broken in favour of the new assignment.
    a->set_replacement(b);
    // At this point a leads to b. Setting b to a would close the loop, so a's link is dropped and
    // the new one stays.
    b->set_replacement(a);
    EXPECT_EQ(b->get_replacement(), a);
    EXPECT_EQ(a->get_replacement(), nullptr);

    // A longer cycle is refused.
    UIFont* c = Font("c", 30);
    b->set_replacement(nullptr);
    a->set_replacement(b);
    b->set_replacement(c);
    // The chain is a, b, c, and this call would lead c back to a. It leaves c without a
    // replacement, so c remains the end of the chain and its size 30 answers for a.
    c->set_replacement(a);
    EXPECT_EQ(c->get_replacement(), nullptr);
    EXPECT_EQ(a->Resolve(), c);
    EXPECT_EQ(a->get_defaultSize(), 30);
    EXPECT_EQ(CountContaining("replacement chain would lead back"), 1);
}

TEST_F(FontTest, BitmapFontWithoutMaterialHasNoneAndNoShaderFlags)
{
    UIFont* font = Font("f");
    EXPECT_EQ(font->get_material(), nullptr);
    EXPECT_FALSE(font->get_premultipliedAlphaShader());
    EXPECT_FALSE(font->get_packedFontShader());
    EXPECT_FALSE(font->get_isDynamic());
    // The size for dynamic fonts is set to 40 to show that a bitmap font ignores it.
    font->mDynamicFontSize = 40;
    EXPECT_EQ(font->get_defaultSize(), 10) << "a bitmap font's size is its data's";
    EXPECT_EQ(font->get_texWidth(), kittest::kBlockTexWidth);
    EXPECT_EQ(font->get_uvRect(), Rect(0, 0, 1, 1));
}

TEST_F(FontTest, FirstMatchingResolvedSymbolWins)
{
    UIFont* font = Font("f");
    font->AddSymbol(U(u":)"), U(u"smile"));
    font->AddSymbol(U(u":)x"), U(u"smile2"));
    font->AddSymbol(U(u"(y)"), U(u"thumb"));
    ASSERT_TRUE(font->get_hasSymbols());
    // The ":)" starts at 1 and the "(" at 4. From 4 only two characters are left, too few for
    // "(y)".
    dorvan::String* text = U(u"a:)x(y");
    EXPECT_EQ(font->MatchSymbol(text, 1, text->Length()), nullptr) << "unresolved symbols never match";
    // Symbols resolved earlier stay resolved while the font has an atlas.
    for (int i = 0; i < font->mSymbols->Count(); ++i)
        (*font->mSymbols)[i]->ApplySprite(font, Rect(0, 0, 8, 8), 0, 0, 0, 64, 64);
    // The symbols are resolved now, so the missing atlas alone prevents the match.
    EXPECT_EQ(font->MatchSymbol(text, 1, text->Length()), nullptr) << "no atlas, no symbol";
    font->mAtlas = Attach<Kiru::UISpriteAtlas>(Make("atlas"));
    BitmapSymbol* m = font->MatchSymbol(text, 1, text->Length());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(dorvan::ToUtf8(m->sequence), ":)") << "the first listed match wins over the longer one";
    EXPECT_EQ(font->MatchSymbol(text, 4, text->Length()), nullptr) << "longer than the rest of the text";
    // Matching looks only at the given position and does not search ahead to the symbol at 1.
    EXPECT_EQ(font->MatchSymbol(text, 0, text->Length()), nullptr);

    font->RemoveSymbol(U(u":)"));
    // The entry now at index 0 is the former second one, and it has to be resolved again before it
    // can match.
    EXPECT_FALSE((*font->mSymbols)[0]->get_isValid()) << "a change marks every symbol";
    EXPECT_TRUE(font->UsesSprite(U(u"thumb")));
    // Sprite names are compared whole: "smile2" is still listed but does not count as "smile".
    EXPECT_FALSE(font->UsesSprite(U(u"smile")));
    EXPECT_FALSE(font->UsesSprite(nullptr));
}
}  // namespace
