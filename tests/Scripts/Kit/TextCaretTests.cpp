#include "tests/Scripts/Kit/TextTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Kiru::BufferList;
using Kiru::KiruText;
using VornaEngine::Vector3;

class TextCaretTest : public kittest::TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        positions = BufferList<Vector3>::New();
        indices = BufferList<int32_t>::New();
        caret = BufferList<Vector3>::New();
        highlight = BufferList<Vector3>::New();
    }
    void Exact(const char16_t* text)
    {
        positions->Clear();
        indices->Clear();
        KiruText::PrintExactCharacterPositions(U(text), positions, indices);
    }
    void Approximate(const char16_t* text)
    {
        positions->Clear();
        indices->Clear();
        KiruText::PrintApproximateCharacterPositions(U(text), positions, indices);
    }
    void CaretAndSelection(const char16_t* text, int32_t start, int32_t end)
    {
        caret->Clear();
        highlight->Clear();
        KiruText::PrintCaretAndSelection(U(text), start, end, caret, highlight);
    }
    // Each quad of the list as (x0, y0, x1, y1) from its first and third corners.
    static std::vector<std::vector<float>> Quads(BufferList<Vector3>* list)
    {
        std::vector<std::vector<float>> quads;
        for (int32_t q = 0; q + 3 < list->count; q += 4)
            quads.push_back({list->Get(q).x, list->Get(q).y, list->Get(q + 2).x, list->Get(q + 2).y});
        return quads;
    }

    BufferList<Vector3>* positions = nullptr;
    BufferList<int32_t>* indices = nullptr;
    BufferList<Vector3>* caret = nullptr;
    BufferList<Vector3>* highlight = nullptr;
};

TEST_F(TextCaretTest, ExactBoxesAndTheIndexUnderAPoint)
{
    KiruText::encoding = true;
    Exact(u"a[b]b\nc");
    // Three boxes: tags and line feeds append nothing.
    ASSERT_EQ(indices->count, 3);
    ASSERT_EQ(positions->count, 6);
    EXPECT_EQ(positions->Get(0), Vector3(0, -10, 0));
    EXPECT_EQ(positions->Get(1), Vector3(8, 0, 0));
    EXPECT_EQ(positions->Get(3), Vector3(16, 0, 0));
    EXPECT_EQ(positions->Get(4), Vector3(0, -20, 0));
    const struct
    {
        float x, y;
        int32_t index;
    } cases[] = {{4, -5, 0}, {12, -5, 4}, {8, -5, 0}, {3, -15, 6}, {100, -5, 0}, {3, 40, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(KiruText::GetExactCharacterIndex(positions, indices, c.x, c.y), c.index) << c.x << "," << c.y;

    // A character that does not fit is measured again on the next line.
    KiruText::regionWidth = 20;
    Exact(u"abc");
    ASSERT_EQ(indices->count, 3);
    EXPECT_EQ(positions->Get(4), Vector3(0, -20, 0));
}

TEST_F(TextCaretTest, GlyphsWhoseAdvanceAndSpacingAddUpToZeroKeepTheirPlaces)
{
    // The block font advances 8: with a spacing of -8 every glyph is printed on the same spot.
    KiruText::spacingX = -8;
    KiruText::Update();
    BufferList<Vector3>* printed = BufferList<Vector3>::New();
    KiruText::Print(U(u"ab"), printed, nullptr, nullptr);
    ASSERT_EQ(printed->count, 8) << "both glyphs are printed";

    Exact(u"ab");
    ASSERT_EQ(indices->count, 2);
    EXPECT_EQ(indices->Get(1), 1);
    EXPECT_EQ(positions->Get(2), Vector3(0, -10, 0));
    EXPECT_EQ(positions->Get(3), Vector3(0, 0, 0));
    EXPECT_EQ(KiruText::GetExactCharacterIndex(positions, indices, 0, -5), 0);

    Approximate(u"ab");
    // Each index has its position and each printed glyph one more after it.
    ASSERT_EQ(positions->count, 4);
    EXPECT_EQ(indices->Get(3), 2);
}

TEST_F(TextCaretTest, ApproximatePositionsPickTheNearestLineThenX)
{
    Approximate(u"ab\ncd");
    // Every index has its position, and every measured character one more after it.
    ASSERT_EQ(positions->count, 9);
    EXPECT_EQ(positions->Get(2), Vector3(8, -5, 0));
    EXPECT_EQ(indices->Get(3), 2);
    EXPECT_EQ(positions->Get(5), Vector3(0, -15, 0));
    const struct
    {
        float x, y;
        int32_t index;
    } cases[] = {{15, -14, 5}, {1, -9, 0}, {5, -11, 4}, {9, -5, 1}, {-50, -100, 3}, {4, -5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(KiruText::GetApproximateCharacterIndex(positions, indices, c.x, c.y), c.index) << c.x << "," << c.y;
}

TEST_F(TextCaretTest, CaretAndSelectionTable)
{
    using Q = std::vector<std::vector<float>>;
    struct Case
    {
        const char16_t* text;
        int32_t start, end;
        Q caretQuads;
        Q highlightQuads;
    };
    const Case cases[] = {
        {u"", 0, 0, {{-1, -10, 1, 0}}, {}},
        {u"abc", 1, 1, {{7, -10, 9, 0}}, {}},
        {u"abc", 3, 1, {{7, -10, 9, 0}}, {{8, -10, 24, 0}}},
        {u"ab\ncd", 0, 5, {{15, -20, 17, -10}}, {{0, -10, 16, 0}, {0, -20, 16, -10}}},
        // A selected line feed shows as a two-unit quad at the end of its line.
        {u"ab\n\ncd", 3, 4, {{-1, -30, 1, -20}}, {{0, -20, 2, -10}}},
        // Selected to the end after the last character.
        {u"ab", 2, 2, {{15, -10, 17, 0}}, {}},
        {u"ab", 1, 9, {{15, -10, 17, 0}}, {{8, -10, 16, 0}}},
    };
    for (const Case& c : cases)
    {
        CaretAndSelection(c.text, c.start, c.end);
        const std::string what = dorvan::ToUtf8(U(c.text)) + " " + std::to_string(c.start) + ".." + std::to_string(c.end);
        EXPECT_EQ(Quads(caret), c.caretQuads) << what;
        EXPECT_EQ(Quads(highlight), c.highlightQuads) << what;
    }
}

TEST_F(TextCaretTest, CaretMovesWithItsCentredLine)
{
    KiruText::alignment = KiruText::Alignment::Center;
    KiruText::rectWidth = 100;
    CaretAndSelection(u"ab\nabcd", 1, 5);
    // Line 1 is 16 wide (shift 42), line 2 is 32 wide (shift 34); the caret stands before 'c' of line 2.
    EXPECT_EQ(Quads(caret), (std::vector<std::vector<float>>{{49, -20, 51, -10}}));
    EXPECT_EQ(Quads(highlight), (std::vector<std::vector<float>>{{50, -10, 58, 0}, {34, -20, 50, -10}}));
}
}  // namespace
