#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "tests/Scripts/Kit/TextTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Kiru::BufferList;
using Kiru::KiruText;
using Kiru::UIFont;
using Kiru::UILabel;
using Kiru::UIMeshGeometry;
using VornaEngine::Color;
using VornaEngine::Color32;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

class LabelTest : public kittest::TextTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first: it prepares the font and the scene that the labels
        // use.
        TextTest::SetUp();
        KiruText::bitmapFont = nullptr;  // labels set the text engine's fonts themselves
        geometry = UIMeshGeometry::New();
    }

    // Builds a label that is ready to fill. Pivots count row by row from the top left, three to a
    // row: 0 is top left, 4 the centre, 8 bottom right. With the default 0 the text runs right and
    // down from the origin, so y values are negative.
    UILabel* Label(const char16_t* text, int32_t pivot = 0, int32_t width = 100, int32_t height = 20)
    {
        UILabel* label = Attach<UILabel>(Make("label"));
        label->set_bitmapFont(font);
        label->set_fontSize(kittest::kBlockCharSize);
        label->m_Pivot = static_cast<Kiru::Pivot>(pivot);
        label->SetDimensions(width, height);
        label->set_text(U(text));
        // OnFill multiplies the colours by this value. It is set by hand so that a test gets
        // opaque glyphs without running a panel.
        label->finalAlpha = 1.0f;
        return label;
    }
    void Fill(UILabel* label)
    {
        // OnFill appends to the buffers; without clearing, Quad(0) would still show the glyph of
        // an earlier fill.
        geometry->Clear();
        label->OnFill(geometry->verts, geometry->uvs, geometry->cols);
        EXPECT_EQ(KiruText::bitmapFont, nullptr) << "the label clears the text engine's fonts";
    }
    // Returns two opposite corners of quad q as left, bottom, right, top. Four vertices make a
    // quad, and vertices 0 and 2 lie across from each other.
    std::vector<float> Quad(int q)
    {
        const Vector3 a = geometry->verts->Get(q * 4);
        const Vector3 c = geometry->verts->Get(q * 4 + 2);
        return {a.x, a.y, c.x, c.y};
    }

    UIMeshGeometry* geometry = nullptr;
};

TEST_F(LabelTest, SettersMarkOnlyRealChangesAndKeepTheirLimits)
{
    UILabel* label = Label(u"hello");
    label->m_Changed = false;
    label->set_text(U(u"hello"));
    EXPECT_FALSE(label->m_Changed) << "the same text marks nothing";
    label->set_text(U(u"other"));
    EXPECT_TRUE(label->m_Changed);

    // Values outside the range are clamped, not refused: 300 becomes 256, and -3 lines become 0,
    // which stands for no limit.
    label->set_fontSize(300);
    EXPECT_EQ(label->get_fontSize(), 256);
    label->set_maxLines(-3);
    EXPECT_EQ(label->get_maxLines(), 0);
    // The single-line switch has no separate answer: it shows as a limit of one line, and
    // switching back lifts the limit to 0.
    label->set_isMultiLine(false);
    EXPECT_EQ(label->get_maxLines(), 1);
    label->set_isMultiLine(true);
    EXPECT_EQ(label->get_maxLines(), 0);

    label->m_Changed = false;
    label->m_NeedsReflow = false;
    label->set_effectColor(Color(1, 0, 0, 1));
    EXPECT_FALSE(label->m_Changed) << "no effect, nothing to redraw";
    EXPECT_EQ(label->get_effectColor().r, 1.0f);

    label->set_text(U(u""));
    label->m_Changed = false;
    // Null and empty count as the same text. Nothing is marked, and the getter still gives an
    // empty string rather than null.
    label->set_text(nullptr);
    EXPECT_FALSE(label->m_Changed);
    EXPECT_EQ(label->get_text()->Length(), 0);
}

TEST_F(LabelTest, ShrinkTriesEveryOtherSizeDownToTheSmallest)
{
    // No size makes 26 letters fit two columns and ten rows of pixels; the last size tried stays.
    const struct
    {
        int32_t charSize;
        float lastScale;
    } cases[] = {{16, 2.0f / 16}, {15, 1.0f / 15}, {10, 2.0f / 10}};
    for (const auto& c : cases)
    {
        font->mFont->charSize = c.charSize;
        UILabel* label = Label(u"abcdefghijklmnopqrstuvwxyz", 0, 2, 10);
        EXPECT_FLOAT_EQ(label->m_Scale, c.lastScale) << c.charSize;
        // The applied font size stays the full one; the shrinking is carried by m_Scale alone.
        EXPECT_EQ(label->m_AppliedFontSize, c.charSize);
    }
    // A text that fits keeps its size.
    font->mFont->charSize = 10;
    UILabel* label = Label(u"ab cd", 0, 100, 20);
    EXPECT_FLOAT_EQ(label->m_Scale, 1.0f);
    EXPECT_EQ(dorvan::ToUtf8(label->get_wrappedText()), "ab cd");
    // Five characters need 40 pixels. A width of 20 holds two of 8 but not three, so the line
    // breaks at the space, which is dropped: 16 wide, two lines of 10.
    label->SetDimensions(20, 20);
    EXPECT_EQ(dorvan::ToUtf8(label->get_wrappedText()), "ab\ncd") << "a new size lays the text out again";
    EXPECT_EQ(label->get_measuredSize(), Vector2(16, 20));
}

TEST_F(LabelTest, ResizeRulesSizeTheWidgetAroundItsText)
{
    UILabel* label = Label(u"abc");
    label->set_spacingX(1);
    label->set_spacingY(1);
    label->set_overflowMethod(UILabel::Overflow::ResizeToFit);
    // Setters only leave the layout pending. Asking for the wrapped text runs it, and that gives
    // the widget its new size.
    label->get_wrappedText();
    // 3 x 9 - 1 = 26 wide, 11 high: made even.
    EXPECT_EQ(label->GetWidth(), 26);
    EXPECT_EQ(label->GetHeight(), 12);

    label->SetDrawRegion(Vector4(0, 0, 0.5f, 1));
    label->Reflow(false, true);
    EXPECT_EQ(label->GetWidth(), 52) << "half the region doubles the width";

    // "aa bb" needs 40 pixels and the width of 20 is kept, so the text wraps into two lines and
    // the height grows from 2 to 20.
    UILabel* tall = Label(u"aa bb", 0, 20, 2);
    tall->set_overflowMethod(UILabel::Overflow::ResizeHeightOnly);
    tall->get_wrappedText();
    EXPECT_EQ(tall->GetWidth(), 20);
    EXPECT_EQ(tall->GetHeight(), 20);
}

TEST_F(LabelTest, FillPlacesTheTextByPivotAndAlignment)
{
    struct Case
    {
        int32_t pivot;
        int32_t width;
        std::vector<float> quad;
    };
    // "A" is 8 wide and one 10-pixel line in a 20-high label.
    const Case cases[] = {
        {0, 100, {1, -9, 7, -1}},
        // Centre: the line moves by 46.5 (93 and 101 are both odd), the block by -50 (-50.5 to even) and 5.
        {4, 101, {-2.5f, -4, 3.5f, 4}},
        {5, 100, {-7, -4, -1, 4}},
        {7, 100, {-3, 1, 3, 9}},
        {8, 100, {-7, 1, -1, 9}},
    };
    for (const Case& c : cases)
    {
        UILabel* label = Label(u"A", c.pivot, c.width, 20);
        Fill(label);
        ASSERT_EQ(geometry->verts->count, 4) << c.pivot;
        EXPECT_EQ(Quad(0), c.quad) << c.pivot;
        EXPECT_EQ(geometry->uvs->count, 4);
        EXPECT_EQ(Bytes(geometry->cols->Get(0)), Bytes(Color32(255, 255, 255, 255)));
    }

    UILabel* label = Label(u"A", 4, 101, 20);
    label->get_wrappedText();
    // An odd height makes the half uneven: 10.5 goes to the even 10, as -50.5 goes to -50. The
    // offset is returned even though the list has no vertices to move.
    label->m_MeasuredSize.y = 21;
    BufferList<Vector3>* none = BufferList<Vector3>::New();
    EXPECT_EQ(label->AlignToRect(none, 0), Vector2(-50, 10));
}

TEST_F(LabelTest, ColourAndAlphaCodesReachTheFill)
{
    UILabel* label = Label(u"A[ff0000]A[80]A");
    label->SetColor(Color(1, 1, 1, 1));
    Fill(label);
    // Three glyphs of four vertices each; the codes in brackets print nothing. Colours 0, 4 and 8
    // therefore belong to the first, second and third A.
    ASSERT_EQ(geometry->cols->count, 12);
    EXPECT_EQ(Bytes(geometry->cols->Get(0)), Bytes(Color32(255, 255, 255, 255)));
    EXPECT_EQ(Bytes(geometry->cols->Get(4)), Bytes(Color32(255, 0, 0, 255)));
    // The two-digit code changes alpha alone, to hexadecimal 80 = 128 of 255, and the red from the
    // earlier code stays in force.
    EXPECT_EQ(Bytes(geometry->cols->Get(8)), Bytes(Color32(Color(1, 0, 0, 128.0f / 255))));

    label->finalAlpha = 0.5f;
    Fill(label);
    EXPECT_EQ(Bytes(geometry->cols->Get(0)), Bytes(Color32(Color(1, 1, 1, 0.5f)))) << "the widget's final alpha";
}

TEST_F(LabelTest, ShadowAndOutlineCopiesLieBehindTheGlyphs)
{
    UILabel* label = Label(u"A");
    label->set_effect(UILabel::Effect::Shadow);
    Fill(label);
    ASSERT_EQ(geometry->verts->count, 8);
    // The shadow comes first in the buffer and so lies behind the glyph. It is the glyph's box
    // moved by 1 to the right and 1 down: 1 + 1 = 2, -9 - 1 = -10.
    EXPECT_EQ(Quad(0), (std::vector<float>{2, -10, 8, -2}));
    EXPECT_EQ(Quad(1), (std::vector<float>{1, -9, 7, -1}));
    EXPECT_EQ(Bytes(geometry->cols->Get(0)), Bytes(Color32(0, 0, 0, 255)));
    EXPECT_EQ(Bytes(geometry->cols->Get(4)), Bytes(Color32(255, 255, 255, 255)));
    EXPECT_EQ(geometry->uvs->Get(0), geometry->uvs->Get(4));

    label->set_effect(UILabel::Effect::Outline);
    label->set_effectOffset(Vector2(2, 1));
    Fill(label);
    // Four copies and the glyph make five quads. With the offset (2, 1) the copies move by (2,
    // -1), (-2, 1), (2, 1) and (-2, -1), in that order, and the unmoved glyph comes last.
    ASSERT_EQ(geometry->verts->count, 20);
    const std::vector<std::vector<float>> expected = {
        {3, -10, 9, -2}, {-1, -8, 5, 0}, {3, -8, 9, 0}, {-1, -10, 5, -2}, {1, -9, 7, -1}};
    for (int q = 0; q < 5; ++q)
        EXPECT_EQ(Quad(q), expected[static_cast<size_t>(q)]) << q;
    // Vertices 0 to 15 belong to the four black copies; 16 is the first one of the white glyph.
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(geometry->cols->Get(v).r, 0) << v;
    EXPECT_EQ(geometry->cols->Get(16).r, 255);

    // A faded glyph fades its shadow by the same factor.
    UILabel* faded = Label(u"[80]A");
    faded->set_effect(UILabel::Effect::Shadow);
    faded->set_effectColor(Color(0, 0, 0, 0.5f));
    Fill(faded);
    // The glyph's stored byte is used for the expected value, so rounding to 8 bits enters both
    // sides alike. Here 128 / 255 x 0.5 is about 0.25.
    const uint8_t glyphAlpha = geometry->cols->Get(4).a;
    EXPECT_EQ(Bytes(geometry->cols->Get(0)),
              Bytes(Color32(Color(0, 0, 0, static_cast<float>(glyphAlpha) / 255.0f * 0.5f))));
}

TEST_F(LabelTest, CaretAndSelectionSitWhereTheTextIs)
{
    UILabel* label = Label(u"ab\ncd", 0, 100, 20);
    UIMeshGeometry* caret = UIMeshGeometry::New();
    UIMeshGeometry* highlight = UIMeshGeometry::New();
    label->finalAlpha = 0.5f;
    // The caret stands at the second index, here behind the "d": x 16 on the second line, drawn 2
    // wide from 15 to 17. The selection gives one quad for each of the two lines it covers.
    label->BuildCaretAndSelection(0, 5, caret, highlight, Color(1, 0, 0, 1), Color(0, 0, 1, 1));
    ASSERT_EQ(caret->verts->count, 4);
    EXPECT_EQ(caret->verts->Get(0), Vector3(15, -20, 0));
    EXPECT_EQ(caret->verts->Get(2), Vector3(17, -10, 0));
    ASSERT_EQ(highlight->verts->count, 8);
    EXPECT_EQ(highlight->verts->Get(0), Vector3(0, -10, 0));
    EXPECT_EQ(highlight->verts->Get(2), Vector3(16, 0, 0));
    EXPECT_EQ(highlight->verts->Get(4), Vector3(0, -20, 0));
    EXPECT_EQ(highlight->verts->Get(6), Vector3(16, -10, 0));
    // The vertices share the middle of the texture, so caret and highlight come out in one even
    // colour.
    EXPECT_EQ(caret->uvs->Get(0), Vector2(0.5f, 0.5f));
    EXPECT_EQ(Bytes(caret->cols->Get(0)), Bytes(Color32(Color(1, 0, 0, 0.5f))));
    EXPECT_EQ(Bytes(highlight->cols->Get(7)), Bytes(Color32(Color(0, 0, 1, 0.5f))));

    // Without a selection only the caret is built, and the old highlight is gone.
    label->BuildCaretAndSelection(1, 1, caret, highlight, Color(1, 0, 0, 1), Color(0, 0, 1, 1));
    EXPECT_EQ(caret->verts->Get(0), Vector3(7, -10, 0));
    EXPECT_EQ(highlight->verts->count, 0);
}

TEST_F(LabelTest, CharacterWordAndLinkQueries)
{
    UILabel* label = Label(u"ab cd");
    // In precise mode the point has to lie inside a character's box: x 12 is within 8 to 16, the
    // "b". Otherwise the nearest position wins, and far to the right that is 5, the end of the
    // text.
    EXPECT_EQ(label->GetCharacterAtPosition(Vector2(12, -5), true), 1);
    EXPECT_EQ(label->GetCharacterAtPosition(Vector2(500, -5), true), -1) << "no box holds the point";
    EXPECT_EQ(label->GetCharacterAtPosition(Vector2(500, -5), false), 5);
    EXPECT_EQ(label->GetCharacterIndexForKey(2, UILabel::kKeyHome), 0);
    EXPECT_EQ(label->GetCharacterIndexForKey(2, UILabel::kKeyEnd), 5);
    // A key that moves nothing returns the index it was given.
    EXPECT_EQ(label->GetCharacterIndexForKey(2, 42), 2);
    EXPECT_EQ(KiruText::bitmapFont, nullptr);

    UILabel* two = Label(u"ab\ncd", 0, 100, 20);
    // The line break counts as index 2, so "c" is 3 and "d" is 4. Up and down keep the column: 4
    // and 1 both stand one character into their line.
    EXPECT_EQ(two->GetCharacterIndexForKey(4, UILabel::kKeyUp), 1);
    EXPECT_EQ(two->GetCharacterIndexForKey(1, UILabel::kKeyDown), 4);
    EXPECT_EQ(two->GetCharacterIndexForKey(1, UILabel::kKeyUp), 0) << "no line above";

    // Indices count the raw text, markup included: "big" starts at 9 and "world" at 17. The word
    // comes back without its tags and without the full stop. A space or an index outside the text
    // gives null.
    UILabel* words = Label(u"hello [b]big[/b] world.");
    struct
    {
        int32_t index;
        const char* word;
    } wordCases[] = {{0, "hello"}, {3, "hello"}, {10, "big"}, {17, "world"}, {5, nullptr}, {-1, nullptr}, {99, nullptr}};
    for (const auto& c : wordCases)
    {
        dorvan::String* word = words->GetWordAtIndex(c.index);
        if (c.word == nullptr)
            EXPECT_EQ(word, nullptr) << c.index;
        else
            EXPECT_EQ(dorvan::ToUtf8(word), c.word) << c.index;
    }
    EXPECT_EQ(words->GetWordAt(Vector2(500, 500)), nullptr);

    // The opening tag covers 4 to 17, the printed word 18 to 21 and the closing tag 22 to 27. An
    // index on the opening bracket already counts as part of the link, the last bracket of the
    // closing tag no longer does.
    UILabel* links = Label(u"see [url=http://x]here[/url] after");
    struct
    {
        int32_t index;
        const char* link;
    } linkCases[] = {{4, "http://x"}, {19, "http://x"}, {27, nullptr}, {30, nullptr}, {1, nullptr}, {-1, nullptr}};
    for (const auto& c : linkCases)
    {
        dorvan::String* link = links->GetLinkAtIndex(c.index);
        if (c.link == nullptr)
            EXPECT_EQ(link, nullptr) << c.index;
        else
            EXPECT_EQ(dorvan::ToUtf8(link), c.link) << c.index;
    }
    // "here" prints at x 32..64 of the first line.
    EXPECT_EQ(dorvan::ToUtf8(links->GetLinkAt(Vector2(36, -5))), "http://x");
    // The world forms take the point into the label's space first.
    links->GetTransform()->SetLocalPosition(Vector3(100, 40, 0));
    // The label's position is subtracted: (136, 35) less (100, 40) is the local point (36, -5)
    // used above. The raw local point now lies outside the label, so the next query finds nothing.
    EXPECT_EQ(dorvan::ToUtf8(links->GetLinkAt(Vector3(136, 35, 0))), "http://x");
    EXPECT_EQ(links->GetLinkAt(Vector3(36, -5, 0)), nullptr);
    EXPECT_EQ(dorvan::ToUtf8(links->GetWordAt(Vector3(136, 35, 0))), "here");
}

TEST_F(LabelTest, OffsetToFitAndWrapToFitUseTheLabelsSize)
{
    UILabel* label = Label(u"", 0, 40, 20);
    // A width of 40 holds five characters of 8. The string has eleven with its tag, so the first
    // six have to go for the end to fit.
    EXPECT_EQ(label->CalculateOffsetToFit(U(u"[b]abcdefgh")), 6) << "markup counts as text here";
    dorvan::String* wrapped = nullptr;
    EXPECT_TRUE(label->WrapToFit(U(u"aa bb cc"), wrapped));
    EXPECT_EQ(dorvan::ToUtf8(wrapped), "aa bb\ncc");
    // The text still needs two lines of 10. A height of 10 holds one, so the answer is false,
    // where the label's own height of 20 sufficed.
    EXPECT_FALSE(label->WrapToFit(U(u"aa bb cc"), wrapped, 10));
    EXPECT_EQ(KiruText::bitmapFont, nullptr);
}

TEST_F(LabelTest, AutomaticAlignmentFollowsThePivot)
{
    const struct
    {
        int32_t pivot;
        KiruText::Alignment alignment;
    } cases[] = {{0, KiruText::Alignment::Left},   {3, KiruText::Alignment::Left},    {6, KiruText::Alignment::Left},
                 {2, KiruText::Alignment::Right},  {5, KiruText::Alignment::Right},   {8, KiruText::Alignment::Right},
                 {1, KiruText::Alignment::Center}, {4, KiruText::Alignment::Center},  {7, KiruText::Alignment::Center}};
    for (const auto& c : cases)
    {
        UILabel* label = Label(u"a", c.pivot);
        // Copies the label's settings into the static fields of KiruText, which is why the result
        // is read there and not from the label.
        label->ApplyTextSettings();
        EXPECT_EQ(KiruText::alignment, c.alignment) << c.pivot;
    }
    UILabel* label = Label(u"a", 5);
    // An alignment chosen on the label goes before the pivot, which would give Right here.
    label->set_alignment(KiruText::Alignment::Justified);
    label->ApplyTextSettings();
    EXPECT_EQ(KiruText::alignment, KiruText::Alignment::Justified);
}

TEST_F(LabelTest, DynamicFontUsersShareOneRebuildCallback)
{
    VornaEngine::Font* engineFont = dorvan::New<VornaEngine::Font>();
    UILabel* a = Label(u"a");
    UILabel* b = Label(u"b");
    // The first user installs the callback on the engine font. Later users only raise the count in
    // s_FontUsers.
    a->set_dynamicFont(engineFont);
    auto* callback = engineFont->get_textureRebuildCallback();
    ASSERT_NE(callback, nullptr);
    b->set_dynamicFont(engineFont);
    EXPECT_EQ(engineFont->get_textureRebuildCallback(), callback) << "one callback for both";
    EXPECT_EQ(UILabel::s_FontUsers->Get(engineFont), 2);
    EXPECT_EQ(a->get_bitmapFont(), nullptr) << "a dynamic font replaces the kit font";

    // Disabling a label gives up its use of the font. One user is left, so the callback must stay;
    // when the last one goes, callback and map entry go together.
    a->SetEnabled(false);
    EXPECT_EQ(engineFont->get_textureRebuildCallback(), callback);
    b->SetEnabled(false);
    EXPECT_EQ(engineFont->get_textureRebuildCallback(), nullptr);
    EXPECT_FALSE(UILabel::s_FontUsers->ContainsKey(engineFont));
}

TEST_F(LabelTest, FontChangesLayOutItsLabelsAgain)
{
    UILabel* label = Label(u"abc");
    UILabel* other = Label(u"abc");
    UIFont* unrelated = Attach<UIFont>(Make("unrelated"));
    other->set_bitmapFont(unrelated);
    // Labels join the active list when they start.
    label->Start();
    other->Start();
    // Runs the pending layouts so that both flags are down. Otherwise a raised flag after
    // MarkAsChanged would prove nothing.
    label->get_wrappedText();
    other->get_wrappedText();
    ASSERT_FALSE(label->m_NeedsReflow);
    ASSERT_FALSE(other->m_NeedsReflow);
    font->MarkAsChanged();
    EXPECT_TRUE(label->m_NeedsReflow);
    EXPECT_FALSE(other->m_NeedsReflow);
}

TEST_F(LabelTest, AnchoredResizingLabelsTurnToShrinking)
{
    UILabel* target = Label(u"");
    target->SetDimensions(200, 100);
    UILabel* label = Label(u"abc");
    label->set_overflowMethod(UILabel::Overflow::ResizeToFit);
    // No anchor is set yet. The answer is true because a side that the text sizes counts as not
    // free to be changed from outside.
    EXPECT_TRUE(label->GetIsAnchoredHorizontally());
    EXPECT_TRUE(label->GetIsAnchoredVertically());
    label->SetAnchor(target->GetGameObject(), 10, 10, -10, -10);
    // Anchors now decide the size. Resizing to the text would work against them, so the label
    // changes over to shrinking.
    EXPECT_EQ(label->get_overflowMethod(), UILabel::Overflow::ShrinkContent);

    UILabel* heightOnly = Label(u"abc");
    heightOnly->set_overflowMethod(UILabel::Overflow::ResizeHeightOnly);
    // Just the height follows the text in this mode, so the width is still free.
    EXPECT_FALSE(heightOnly->GetIsAnchoredHorizontally());
    EXPECT_TRUE(heightOnly->GetIsAnchoredVertically());
}
}  // namespace

namespace
{
TEST_F(LabelTest, PixelPerfectGrowsAroundTheTextAndFitToContentMatchesIt)
{
    UILabel* label = Label(u"abcdef", 0, 20, 20);
    label->GetTransform()->SetLocalPosition(Vector3(3.4f, 5.5f, 0));
    label->GetTransform()->SetLocalScale(Vector3(2, 2, 2));
    // The position is rounded to whole pixels and the scale reset to 1. The width becomes 6 x 8 =
    // 48 so that the text fits on one line; the height stays at 20 although one line needs just
    // 10.
    label->MakePixelPerfect();
    EXPECT_EQ(label->GetTransform()->GetLocalPosition(), Vector3(3, 6, 0));
    EXPECT_EQ(label->GetTransform()->GetLocalScale(), Vector3(1, 1, 1));
    EXPECT_EQ(label->GetWidth(), 48) << "the one-line width of the text";
    EXPECT_EQ(label->GetHeight(), 20) << "never smaller than before";
    EXPECT_EQ(label->get_overflowMethod(), UILabel::Overflow::ShrinkContent);

    UILabel* fitted = Label(u"abc\nab", 0, 200, 200);
    fitted->set_spacingY(1);
    fitted->set_overflowMethod(UILabel::Overflow::ResizeToFit);
    // In this mode the size follows the text downwards as well, from 200 by 200 to the longest
    // line and the two rows.
    fitted->MakePixelPerfect();
    // 24 wide; two lines of 11: 22.
    EXPECT_EQ(fitted->GetWidth(), 24);
    EXPECT_EQ(fitted->GetHeight(), 22);
}
}  // namespace

namespace
{
TEST_F(LabelTest, ALabelWithoutFontAnswersEmptyQueries)
{
    UILabel* label = Attach<UILabel>(Make("no font"));
    label->set_text(U(u"abc"));
    EXPECT_EQ(label->get_wrappedText(), nullptr) << "nothing laid out";
    EXPECT_EQ(label->get_measuredSize(), Vector2(0, 0));
    geometry->Clear();
    label->OnFill(geometry->verts, geometry->uvs, geometry->cols);
    EXPECT_EQ(geometry->verts->count, 0);
    // Without a font nothing can be measured: a position query answers 0, a key leaves the index
    // as it is, and no characters have to be cut. None of these calls may fail.
    EXPECT_EQ(label->GetCharacterAtPosition(Vector2(1, -1), true), 0);
    EXPECT_EQ(label->GetCharacterIndexForKey(2, UILabel::kKeyEnd), 2);
    EXPECT_EQ(label->CalculateOffsetToFit(U(u"abc")), 0);
    dorvan::String* wrapped = nullptr;
    label->WrapToFit(U(u"abc"), wrapped);
    // The result of the call is left open here; what counts is that the caller gets a string and
    // not the null it passed in.
    ASSERT_NE(wrapped, nullptr);
}
}  // namespace

namespace
{
TEST_F(LabelTest, LabelsSizedByTheirScaleAreUpgradedOnce)
{
    UILabel* label = Attach<UILabel>(Make("old label"));
    // Fields are written directly, as loading would do. The setters would already lay out the text
    // and mark changes before Start sees the old data.
    label->m_BitmapFont = font;
    label->m_Text = U(u"abc");
    label->GetTransform()->SetLocalScale(Vector3(20, 20, 1));
    label->Start();
    // The scale became the font size of the kit font, the label resizes to its text from now on.
    EXPECT_EQ(label->GetTransform()->GetLocalScale(), Vector3(1, 1, 1));
    EXPECT_EQ(label->get_overflowMethod(), UILabel::Overflow::ResizeToFit);
    EXPECT_EQ(label->get_fontSize(), kittest::kBlockCharSize);
    EXPECT_EQ(label->GetWidth(), 24);
    EXPECT_EQ(label->GetHeight(), 10);
    EXPECT_EQ(label->m_StoredMaxWidth, 0);

    // Older one-line labels with a line width keep it as their stored maximum.
    UILabel* line = Attach<UILabel>(Make("old line"));
    line->m_BitmapFont = font;
    line->m_Text = U(u"abc");
    line->m_StoredLineWidth = 60.4f;
    line->m_StoredMultiLine = false;
    line->Start();
    // 60.4 is rounded to 60. The old width is then set to 0 and the old single-line flag becomes a
    // limit of one line, so each setting lives in one place afterwards.
    EXPECT_EQ(line->m_StoredMaxWidth, 60);
    EXPECT_EQ(line->m_StoredLineWidth, 0.0f);
    EXPECT_EQ(line->get_maxLines(), 1);
    EXPECT_TRUE(line->m_StoredMultiLine);
}
}  // namespace

namespace
{
// Keeps what the callback was given. The starting values, a null widget and an offset of -1,
// differ from a real call, so a callback that did not run is noticed.
struct LabelPostFillSeen
{
    Kiru::UIElement* widget = nullptr;
    int32_t offset = -1;
    int32_t count = 0;
};

// The callback is a free function bound at compile time and cannot reach the fixture, so both
// sides meet in this static record.
LabelPostFillSeen& LabelPostFill()
{
    static LabelPostFillSeen seen;
    return seen;
}

void LabelOnPostFill(Kiru::UIElement* widget, int32_t offset, BufferList<Vector3>* verts, BufferList<VornaEngine::Vector2>*,
                     BufferList<Color32>*)
{
    // The count is copied at the moment of the call, because the buffer can change afterwards.
    LabelPostFill() = LabelPostFillSeen{widget, offset, verts->count};
}

TEST_F(LabelTest, PostFillCallbackSeesTheLastEffectPassOrTheEntryCount)
{
    UILabel* label = Label(u"A");
    label->onPostFill = Kiru::UIElement::OnPostFillCallback::Bind<&LabelOnPostFill>();
    struct Case
    {
        UILabel::Effect effect;
        int32_t offset;
        int32_t count;
    };
    // One glyph: a shadow adds one copy of it; an outline four, each pass copying the previous one.
    for (const Case& c : {Case{UILabel::Effect::None, 3, 7}, Case{UILabel::Effect::Shadow, 3, 11},
                          Case{UILabel::Effect::Outline, 15, 23}})
    {
        label->set_effect(c.effect);
        // Clears the record of the previous case, which would otherwise pass for a call in this
        // one.
        LabelPostFill() = {};
        geometry->Clear();
        // Vertices of an earlier widget are imitated, so an offset counted from 0 instead of from
        // the entry count would be caught.
        for (int i = 0; i < 3; ++i)
            geometry->verts->Add(Vector3(0, 0, 0)), geometry->uvs->Add(Vector2(0, 0)), geometry->cols->Add(Color32());
        label->OnFill(geometry->verts, geometry->uvs, geometry->cols);
        EXPECT_EQ(LabelPostFill().widget, label) << static_cast<int>(c.effect);
        EXPECT_EQ(LabelPostFill().offset, c.offset) << static_cast<int>(c.effect);
        EXPECT_EQ(LabelPostFill().count, c.count) << static_cast<int>(c.effect);
    }
}

TEST_F(LabelTest, CornerAndSideQueriesLayTheTextOutFirst)
{
    UILabel* label = Label(u"AB");
    label->set_overflowMethod(UILabel::Overflow::ResizeToFit);
    label->MakePixelPerfect();
    ASSERT_EQ(label->GetWidth(), 16);
    // The stored text changes without a layout; only the queries lay it out.
    label->m_Text = U(u"ABCD");
    label->m_NeedsReflow = true;
    // Corner 2 is the upper right one. The pivot is at the left, so its x equals the width, 4 x 8
    // = 32; the centre further down is half of 48.
    EXPECT_EQ(label->GetLocalCorners()->Data()[2].x, 32.0f) << "the corners of the reflowed size";
    label->m_Text = U(u"ABCDEF");
    label->m_NeedsReflow = true;
    EXPECT_EQ(label->GetLocalCenter().x, 24.0f);
    label->m_Text = U(u"A");
    label->m_NeedsReflow = true;
    // World and local values agree because the label sits unmoved at the origin with a scale of 1.
    EXPECT_EQ(label->GetWorldCorners()->Data()[2].x, 8.0f);
    label->m_Text = U(u"ABC");
    label->m_NeedsReflow = true;
    // Side 2 is the right one, so its x is again the full width, 3 x 8 = 24.
    EXPECT_EQ(label->GetSides(nullptr)->Data()[2].x, 24.0f);
    EXPECT_FALSE(label->m_NeedsReflow);
}
}  // namespace

namespace
{
TEST_F(LabelTest, TheTextSetterRefitsTheCollider)
{
    // The native collider needs the physics manager, so it is installed before the collider is
    // added.
    Install<PhysicsManager>(kPhysicsManager);
    UILabel* label = Label(u"AB");
    label->set_overflowMethod(UILabel::Overflow::ResizeToFit);
    label->MakePixelPerfect();
    Kiru::KiruTools::AddWidgetCollider(label->GetGameObject());
    auto* box = label->GetGameObject()->GetComponent<VornaEngine::BoxCollider>();
    ASSERT_TRUE(VornaEngine::Object::IsAlive(box));
    ::BoxCollider& native = ScriptingObjectToObjectOrThrow<::BoxCollider>(static_cast<DorvanObject*>(box));
    EXPECT_EQ(native.GetSize().x, 16.0f);
    label->set_text(U(u"ABCD"));
    EXPECT_EQ(native.GetSize().x, 32.0f) << "the label resized itself and its collider";
    // An empty text on an empty label changes nothing but still refits the collider.
    label->set_text(U(u""));
    // A size that no layout would give. If the setter returned early for the unchanged text, this
    // 1 would still be there afterwards.
    native.SetSize(Vector3f(1, 1, 1));
    label->set_text(nullptr);
    EXPECT_EQ(native.GetSize().x, static_cast<float>(label->GetWidth()));
}
}  // namespace
