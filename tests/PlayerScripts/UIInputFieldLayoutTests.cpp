// Where the input field's caret, selection and pointer land in a generator's layout: the drawn window that
// keeps the caret in view, line moves, pointer-to-character mapping and the caret and selection quads.
// The layouts are a fixed-pitch font, 10 pixels a character, 20 pixels a line.

#include "Scripts/UI/Widgets/InputFieldLayout.h"

#include <gtest/gtest.h>

#include <vector>

using VornaEngine::Rect;
using VornaEngine::UICharInfo;
using VornaEngine::UILineInfo;
using VornaEngine::Vector2;
using VornaEngine::UI::CaretQuad;
using VornaEngine::UI::CharAbove;
using VornaEngine::UI::CharAtLocalPoint;
using VornaEngine::UI::CharBelow;
using VornaEngine::UI::FitDrawRange;
using VornaEngine::UI::InputTextLayout;
using VornaEngine::UI::LineAtLocalY;
using VornaEngine::UI::PixelAlignOffset;
using VornaEngine::UI::SelectionQuads;

namespace
{
// `count` characters plus the end-of-text record, broken into lines at `lineStarts`; character i of a
// line sits at x = 10 i, line k at y = -20 k.
struct FieldLayoutFixture
{
    std::vector<UICharInfo> characters;
    std::vector<UILineInfo> lines;
    InputTextLayout layout;

    FieldLayoutFixture(int32_t count, std::vector<int32_t> lineStarts, bool manyLines)
    {
        for (size_t k = 0; k < lineStarts.size(); ++k)
            lines.push_back(UILineInfo{lineStarts[k], 20});
        int32_t line = 0;
        for (int32_t i = 0; i <= count; ++i)
        {
            while (static_cast<size_t>(line + 1) < lineStarts.size() && lineStarts[static_cast<size_t>(line + 1)] <= i)
                ++line;
            UICharInfo info{};
            info.cursorPos = Vector2(10.0f * static_cast<float>(i - lineStarts[static_cast<size_t>(line)]), -20.0f * static_cast<float>(line));
            info.charWidth = i < count ? 10.0f : 0.0f;
            characters.push_back(info);
        }
        layout.characters = characters;
        layout.lines = lines;
        layout.visibleCount = count;
        layout.manyLines = manyLines;
    }
};

void ExpectCorner(Vector2 actual, float x, float y)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
}
}  // namespace

TEST(UiInputFieldLayout, LinesOfTheLayout)
{
    const FieldLayoutFixture many(16, {0, 4, 8, 12}, true);
    const struct
    {
        int32_t index, line;
    } lineOf[] = {{0, 0}, {3, 0}, {4, 1}, {11, 2}, {12, 3}, {16, 3}, {99, 3}};
    for (const auto& c : lineOf)
        EXPECT_EQ(many.layout.LineOf(c.index), c.line) << c.index;
    EXPECT_EQ(many.layout.LineStart(-2), 0);
    EXPECT_EQ(many.layout.LineStart(2), 8);
    EXPECT_EQ(many.layout.LineStart(7), 12);
    EXPECT_EQ(many.layout.LineEnd(-1), 4);
    EXPECT_EQ(many.layout.LineEnd(2), 12);
    EXPECT_EQ(many.layout.LineEnd(3), 16);

    const FieldLayoutFixture one(10, {0}, false);
    EXPECT_EQ(one.layout.LineOf(9), 0);
    EXPECT_EQ(one.layout.LineEnd(0), 10);
}

TEST(UiInputFieldLayout, OneLineWindowFollowsTheCaret)
{
    const FieldLayoutFixture one(10, {0}, false);
    const struct
    {
        float width;
        int32_t caret, start, end, wantStart, wantEnd;
    } cases[] = {
        // Typing at the end of a string wider than the label: the last characters stay in view.
        {35.0f, 10, 0, 10, 7, 10},
        // Moving before the window's start moves the start to the caret.
        {35.0f, 2, 7, 10, 2, 5},
        // The caret at the window's end keeps the window ending there.
        {35.0f, 5, 2, 5, 2, 5},
        // Inside the window: the window stays and ends where the label is full.
        {35.0f, 3, 2, 5, 2, 5},
        // Everything fits.
        {200.0f, 10, 0, 10, 0, 10},
        {200.0f, 4, 0, 10, 0, 10},
    };
    for (const auto& c : cases)
    {
        int32_t start = c.start;
        int32_t end = c.end;
        FitDrawRange(one.layout, Rect(0.0f, 0.0f, c.width, 20.0f), c.caret, start, end);
        EXPECT_EQ(start, c.wantStart) << "caret " << c.caret << " window " << c.start << ".." << c.end;
        EXPECT_EQ(end, c.wantEnd) << "caret " << c.caret << " window " << c.start << ".." << c.end;
    }
}

TEST(UiInputFieldLayout, ManyLineWindowCoversWholeLines)
{
    // Four lines of 20 pixels in a label 45 pixels high: two lines fit.
    const FieldLayoutFixture many(16, {0, 4, 8, 12}, true);
    const struct
    {
        int32_t caret, start, end, wantStart, wantEnd;
    } cases[] = {
        // Grows downward from the window's first line.
        {15, 0, 16, 0, 8},
        // The caret below the window: the window ends with the caret's line.
        {15, 0, 8, 8, 16},
        // The caret above the window: the window starts at the caret's line.
        {2, 8, 16, 0, 8},
        // Starting on the last line there is no line below, so it grows upward.
        {13, 12, 16, 8, 16},
    };
    for (const auto& c : cases)
    {
        int32_t start = c.start;
        int32_t end = c.end;
        FitDrawRange(many.layout, Rect(0.0f, 0.0f, 100.0f, 45.9f), c.caret, start, end);
        EXPECT_EQ(start, c.wantStart) << "caret " << c.caret << " window " << c.start << ".." << c.end;
        EXPECT_EQ(end, c.wantEnd) << "caret " << c.caret << " window " << c.start << ".." << c.end;
    }
}

TEST(UiInputFieldLayout, CaretMovesUpAndDownALine)
{
    const FieldLayoutFixture many(16, {0, 4, 8, 12}, true);
    const struct
    {
        int32_t index;
        bool toEdge;
        int32_t above, below;
    } cases[] = {
        {6, false, 2, 10},   // same column on both sides
        {7, false, 3, 11},   // last column: the character before the line break above
        {2, true, 0, 6},     // first line, sent to the start
        {2, false, 2, 6},    // first line, staying
        {13, true, 9, 16},   // last line, sent to the end
        {13, false, 9, 13},  // last line, staying
        {16, false, 0, 16},  // past the visible characters
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CharAbove(many.layout, c.index, c.toEdge), c.above) << c.index;
        EXPECT_EQ(CharBelow(many.layout, c.index, c.toEdge, 16), c.below) << c.index;
    }
}

TEST(UiInputFieldLayout, PointerMapsToTheNearestCaretPosition)
{
    const FieldLayoutFixture one(10, {0}, false);
    const FieldLayoutFixture many(16, {0, 4, 8, 12}, true);
    const struct
    {
        const FieldLayoutFixture* fixture;
        float pixelsPerUnit;
        Vector2 point;
        int32_t index;
    } cases[] = {
        {&one, 1.0f, Vector2(4.0f, -5.0f), 0},     // left half of the first character
        {&one, 1.0f, Vector2(5.0f, -5.0f), 1},     // its middle counts as the right half
        {&one, 1.0f, Vector2(14.0f, -5.0f), 1},
        {&one, 1.0f, Vector2(16.0f, -5.0f), 2},
        {&one, 1.0f, Vector2(500.0f, -5.0f), 10},  // past the text
        {&one, 1.0f, Vector2(-50.0f, 90.0f), 0},   // a one-line field ignores the height
        {&one, 2.0f, Vector2(8.0f, -5.0f), 2},     // two pixels a unit: characters are 5 units wide
        {&many, 1.0f, Vector2(25.0f, 70.0f), 7},   // second line, right half of its third character
        {&many, 1.0f, Vector2(25.0f, 50.0f), 11},  // third line
        {&many, 1.0f, Vector2(90.0f, 70.0f), 8},   // past the second line: its end
        {&many, 1.0f, Vector2(5.0f, 10.0f), 16},   // below the last line: the visible count
        {&many, 1.0f, Vector2(5.0f, 150.0f), 0},   // above the first line
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharAtLocalPoint(c.fixture->layout, 100.0f, c.point, c.pixelsPerUnit), c.index) << c.point.x << "," << c.point.y;

    EXPECT_EQ(LineAtLocalY(many.layout, 100.0f, 100.0f, 1.0f), 0);
    EXPECT_EQ(LineAtLocalY(many.layout, 100.0f, 80.0f, 1.0f), 1);
    EXPECT_EQ(LineAtLocalY(many.layout, 100.0f, 20.5f, 1.0f), 3);
    EXPECT_EQ(LineAtLocalY(many.layout, 100.0f, 20.0f, 1.0f), 4);
    EXPECT_EQ(LineAtLocalY(many.layout, 100.0f, 100.5f, 1.0f), -1);

    const InputTextLayout empty{};
    EXPECT_EQ(CharAtLocalPoint(empty, 100.0f, Vector2(3.0f, 3.0f), 1.0f), 0);
}

TEST(UiInputFieldLayout, CaretQuadStandsAtTheCharacter)
{
    const FieldLayoutFixture one(10, {0}, false);
    const FieldLayoutFixture many(16, {0, 4, 8, 12}, true);
    const struct
    {
        const FieldLayoutFixture* fixture;
        int32_t index;
        float pixelsPerUnit, xMax;
        Vector2 offset;
        float x, y;
    } cases[] = {
        {&one, 3, 1.0f, 200.0f, Vector2(0.0f, 0.0f), 30.0f, 0.0f},
        {&one, 10, 1.0f, 200.0f, Vector2(0.0f, 0.0f), 100.0f, 0.0f},  // after the last character
        {&one, 12, 1.0f, 200.0f, Vector2(0.0f, 0.0f), 0.0f, 0.0f},    // beyond the laid-out text
        {&one, 3, 2.0f, 200.0f, Vector2(0.0f, 0.0f), 15.0f, 0.0f},    // x in units, y as laid out
        {&one, 3, 1.0f, 25.0f, Vector2(0.0f, 0.0f), 25.0f, 0.0f},     // kept inside the label
        {&one, 3, 1.0f, 200.0f, Vector2(0.25f, -0.5f), 30.25f, -0.5f},
        {&many, 6, 1.0f, 200.0f, Vector2(0.0f, 0.0f), 20.0f, -20.0f},
    };
    for (const auto& c : cases)
    {
        Vector2 corners[4];
        Vector2 start;
        CaretQuad(c.fixture->layout, c.index, 18.0f, c.pixelsPerUnit, c.xMax, c.offset, corners, start);
        SCOPED_TRACE(c.index);
        ExpectCorner(corners[0], c.x, c.y - 18.0f);
        ExpectCorner(corners[1], c.x + 1.0f, c.y - 18.0f);
        ExpectCorner(corners[2], c.x + 1.0f, c.y);
        ExpectCorner(corners[3], c.x, c.y);
        ExpectCorner(start, c.x - c.offset.x, c.y - c.offset.y);
    }
}

TEST(UiInputFieldLayout, SelectionHasOneQuadPerLine)
{
    const FieldLayoutFixture many(16, {0, 4, 8, 12}, true);
    for (const auto& [from, to] : {std::pair{2, 9}, std::pair{9, 2}})
    {
        std::vector<Vector2> corners;
        SelectionQuads(many.layout, from, to, 20.0f, 1.0f, 0.0f, 200.0f, Vector2(0.0f, 0.0f), corners);
        ASSERT_EQ(corners.size(), 12u);
        // Characters 2..3 of the first line, the whole second line, character 8 of the third.
        const float expected[][4] = {{20.0f, 0.0f, 40.0f, -20.0f}, {0.0f, -20.0f, 40.0f, -40.0f}, {0.0f, -40.0f, 10.0f, -60.0f}};
        for (size_t q = 0; q < 3; ++q)
        {
            SCOPED_TRACE(q);
            ExpectCorner(corners[q * 4 + 0], expected[q][0], expected[q][3]);
            ExpectCorner(corners[q * 4 + 1], expected[q][2], expected[q][3]);
            ExpectCorner(corners[q * 4 + 2], expected[q][2], expected[q][1]);
            ExpectCorner(corners[q * 4 + 3], expected[q][0], expected[q][1]);
        }
    }

    const FieldLayoutFixture one(10, {0}, false);
    std::vector<Vector2> corners;
    SelectionQuads(one.layout, 4, 4, 20.0f, 1.0f, 0.0f, 200.0f, Vector2(0.0f, 0.0f), corners);
    EXPECT_TRUE(corners.empty());
    // Running past the label's right edge ends the quad at the edge; pixels per unit shrink x and height.
    SelectionQuads(one.layout, 1, 9, 20.0f, 2.0f, 0.0f, 30.0f, Vector2(0.5f, 0.5f), corners);
    ASSERT_EQ(corners.size(), 4u);
    ExpectCorner(corners[0], 5.5f, -9.5f);
    ExpectCorner(corners[1], 30.5f, -9.5f);
    ExpectCorner(corners[2], 30.5f, 0.5f);
    ExpectCorner(corners[3], 5.5f, 0.5f);
    // A selection past the laid-out characters ends with the last visible one.
    corners.clear();
    SelectionQuads(one.layout, 8, 14, 20.0f, 1.0f, 0.0f, 200.0f, Vector2(0.0f, 0.0f), corners);
    ASSERT_EQ(corners.size(), 4u);
    ExpectCorner(corners[0], 80.0f, -20.0f);
    ExpectCorner(corners[2], 100.0f, 0.0f);
}

TEST(UiInputFieldLayout, PixelAlignOffsetKeepsOnlyTheFraction)
{
    const Vector2 o = PixelAlignOffset(Vector2(10.3f, 5.0f), Vector2(10.0f, 5.0f), Vector2(100.0f, 30.0f), Vector2(0.5f, 0.5f));
    EXPECT_NEAR(o.x, -0.3f, 1e-4f);
    EXPECT_NEAR(o.y, 0.0f, 1e-4f);
    const Vector2 whole = PixelAlignOffset(Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f), Vector2(101.0f, 31.0f), Vector2(0.0f, 1.0f));
    EXPECT_NEAR(whole.x, 0.0f, 1e-4f);
    EXPECT_NEAR(whole.y, 0.0f, 1e-4f);
}
