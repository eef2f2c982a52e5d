/*
 * Works out from an already generated text layout which part of the text to draw, where vertical
 * caret moves land, which character lies under a point, and the corners of the caret and selection
 * quads. The functions hold no state and only read the layout, so results are as current as the
 * layout passed in. LineOf, LineStart and LineEnd convert between character indices and lines, and
 * the rest build on them. FitDrawRange takes the previous window through start and end and updates
 * it in place, so its result depends on the earlier window as well as on the caret.
 */
#include "Scripts/UI/Widgets/InputFieldLayout.h"

#include <algorithm>
#include <cmath>

namespace VornaEngine::UI
{
// An index equal to a line's first character belongs to that line, not to the end of the one
// before. With no lines the loop never runs and the result is 0.
int32_t InputTextLayout::LineOf(int32_t index) const
{
    if (!manyLines)
        return 0;
    const int32_t count = LineCount();
    int32_t line = 0;
    while (line < count - 1 && lines[static_cast<size_t>(line + 1)].startCharIdx <= index)
        ++line;
    return line;
}

int32_t InputTextLayout::LineStart(int32_t line) const
{
    if (lines.empty())
        return 0;
    return lines[static_cast<size_t>(std::clamp(line, 0, LineCount() - 1))].startCharIdx;
}

// The end is exclusive. The last line, and any line past it, ends at visibleCount, so callers may
// step one line too far.
int32_t InputTextLayout::LineEnd(int32_t line) const
{
    const int32_t k = std::max(line, 0);
    if (k + 1 < LineCount())
        return lines[static_cast<size_t>(k + 1)].startCharIdx;
    return visibleCount;
}

// A generator reports one record per character plus the end of the text; indices outside them (a
// layout older than the text) read as zero rather than past the list.
float InputTextLayout::CursorX(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < characters.size() ? characters[static_cast<size_t>(index)].cursorPos.x : 0.0f;
}

float InputTextLayout::CursorY(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < characters.size() ? characters[static_cast<size_t>(index)].cursorPos.y : 0.0f;
}

float InputTextLayout::Width(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < characters.size() ? characters[static_cast<size_t>(index)].charWidth : 0.0f;
}

namespace
{
// Unlike LineStart, this indexes without clamping, so the line must be within [0, LineCount()).
int32_t LayoutLineHeight(const InputTextLayout& layout, int32_t line)
{
    return layout.lines[static_cast<size_t>(line)].height;
}
}  // namespace

// Widths and line heights are compared with extents unscaled, so extents must be in the layout's
// own units.
void FitDrawRange(const InputTextLayout& layout, Rect extents, int32_t caret, int32_t& start, int32_t& end)
{
    const int32_t visible = layout.visibleCount;
    if (!layout.manyLines)
    {
        float w = extents.width;
        if (caret < end)
        {
            // The start moves only when the caret has passed it to the left; the end is then
            // measured again from there. With characters 10 wide, a width of 35 and start 0, the
            // fourth character overflows and end becomes 3.
            if (caret < start)
                start = caret;
            end = visible;
            for (int32_t i = start; i < visible; ++i)
            {
                w -= layout.Width(i);
                if (w < 0.0f)
                {
                    end = i;
                    break;
                }
            }
        }
        else
        {
            // The caret is at or past the old end, so it becomes the right edge and the start is
            // found by walking left. With characters 10 wide, a width of 35 and the caret at 5,
            // the window is [2, 5).
            end = std::min(caret, visible);
            start = 0;
            for (int32_t i = end; i >= 1; --i)
            {
                w -= layout.Width(i - 1);
                if (w < 0.0f)
                {
                    start = i;
                    break;
                }
            }
        }
        return;
    }

    const int32_t count = layout.LineCount();
    // Without lines the window stays as it was; the height lookups below need at least one.
    if (count == 0)
        return;
    int32_t h = static_cast<int32_t>(extents.height);
    if (caret < end)
    {
        if (caret < start)
            start = layout.LineStart(layout.LineOf(caret));
        int32_t top = layout.LineOf(start);
        int32_t bottom = top;
        end = layout.LineEnd(bottom);
        h -= LayoutLineHeight(layout, bottom);
        for (;;)
        {
            if (bottom < count - 1)
            {
                ++bottom;
                if (h < LayoutLineHeight(layout, bottom))
                    break;
                end = layout.LineEnd(bottom);
                h -= LayoutLineHeight(layout, bottom);
            }
            else
            {
                if (top < 1)
                    break;
                --top;
                if (h < LayoutLineHeight(layout, top))
                    break;
                start = layout.LineStart(top);
                h -= LayoutLineHeight(layout, top);
            }
        }
    }
    else
    {
        const int32_t caretLine = layout.LineOf(caret);
        end = layout.LineEnd(caretLine);
        for (int32_t k = caretLine; k >= 0; --k)
        {
            if (k >= count)
                break;
            h -= LayoutLineHeight(layout, k);
            if (h < 0)
                break;
            start = layout.LineStart(k);
        }
    }
}

int32_t CharAbove(const InputTextLayout& layout, int32_t index, bool toEdge)
{
    if (index >= layout.visibleCount)
        return 0;
    const float x = layout.CursorX(index);
    const int32_t line = layout.LineOf(index);
    if (line < 1)
        return toEdge ? 0 : index;
    const int32_t lineFirst = layout.LineStart(line);
    for (int32_t i = layout.LineStart(line - 1); i < lineFirst - 1; ++i)
    {
        if (layout.CursorX(i) >= x)
            return i;
    }
    // No position on the line above reaches x, so the caret takes that line's last one; lineFirst
    // itself would be back on the line it came from.
    return lineFirst - 1;
}

int32_t CharBelow(const InputTextLayout& layout, int32_t index, bool toEdge, int32_t textLength)
{
    if (index >= layout.visibleCount)
        return textLength;
    const float x = layout.CursorX(index);
    const int32_t line = layout.LineOf(index) + 1;
    if (line >= layout.LineCount())
        return toEdge ? textLength : index;
    const int32_t lineEnd = layout.LineEnd(line);
    for (int32_t i = layout.LineStart(line); i < lineEnd; ++i)
    {
        if (layout.CursorX(i) >= x)
            return i;
    }
    return lineEnd;
}

int32_t LineAtLocalY(const InputTextLayout& layout, float top, float y, float pixelsPerUnit)
{
    if (!layout.manyLines)
        return 0;
    if (y > top)
        return -1;
    for (int32_t i = 0; i < layout.LineCount(); ++i)
    {
        const float lineHeight = static_cast<float>(LayoutLineHeight(layout, i)) / pixelsPerUnit;
        if (top - lineHeight < y && y <= top)
            return i;
        top -= lineHeight;
    }
    return layout.LineCount();
}

int32_t CharAtLocalPoint(const InputTextLayout& layout, float top, Vector2 point, float pixelsPerUnit)
{
    if (layout.lines.empty())
        return 0;
    const int32_t line = LineAtLocalY(layout, top, point.y, pixelsPerUnit);
    if (line < 0)
        return 0;
    if (line >= layout.LineCount())
        return layout.visibleCount;
    const int32_t lineEnd = layout.LineEnd(line);
    for (int32_t i = layout.LineStart(line); i < lineEnd && i < layout.visibleCount; ++i)
    {
        const float cx = layout.CursorX(i) / pixelsPerUnit;
        const float cw = layout.Width(i) / pixelsPerUnit;
        // The nearer edge of the character wins. For one from 10 to 18, x = 13 gives i, while x =
        // 14 or 15 goes on to the next position.
        if (point.x - cx < cx + cw - point.x)
            return i;
    }
    return lineEnd;
}

void CaretQuad(const InputTextLayout& layout, int32_t index, float height, float pixelsPerUnit, float xMax,
               Vector2 offset, Vector2 (&corners)[4], Vector2& cursorStart)
{
    const int32_t a = std::max(0, index);
    Vector2 start(0.0f, 0.0f);
    // An index equal to visibleCount is accepted because the layout has a record for the end of
    // the text; beyond that the caret stays at the origin.
    if (a == 0 || layout.visibleCount >= a)
        start = Vector2(layout.CursorX(a), layout.CursorY(a));
    start.x /= pixelsPerUnit;
    if (start.x > xMax)
        start.x = xMax;
    // Taken after the clamp to xMax but before the offset, so it differs from the corners by the
    // pixel alignment.
    cursorStart = start;
    corners[0] = Vector2(start.x, start.y - height);
    corners[1] = Vector2(start.x + 1.0f, start.y - height);
    corners[2] = Vector2(start.x + 1.0f, start.y);
    corners[3] = Vector2(start.x, start.y);
    if (offset != Vector2(0.0f, 0.0f))
    {
        for (Vector2& corner : corners)
            corner = corner + offset;
    }
}

void SelectionQuads(const InputTextLayout& layout, int32_t from, int32_t to, float height, float pixelsPerUnit,
                    float xMin, float xMax, Vector2 offset, std::vector<Vector2>& corners)
{
    const int32_t lo = std::max(0, std::min(from, to));
    const int32_t hi = std::max(0, std::max(from, to));
    int32_t line = layout.LineOf(lo);
    int32_t next = layout.LineEnd(line);
    int32_t quadFrom = lo;
    for (int32_t i = lo; i < hi && i < layout.visibleCount; ++i)
    {
        // A quad closes at the selection's end or at a line's last character. With lines [0, 5)
        // and [5, 9), selecting 3 to 7 gives one quad for 3 to 4 and one for 5 to 6.
        if (i + 1 != hi && i + 1 != next)
            continue;
        const Vector2 start(layout.CursorX(quadFrom) / pixelsPerUnit, layout.CursorY(quadFrom));
        Vector2 end((layout.CursorX(i) + layout.Width(i)) / pixelsPerUnit, start.y - height / pixelsPerUnit);
        if (end.x > xMax || end.x < xMin)
            end.x = xMax;
        corners.push_back(Vector2(start.x, end.y) + offset);
        corners.push_back(Vector2(end.x, end.y) + offset);
        corners.push_back(Vector2(end.x, start.y) + offset);
        corners.push_back(Vector2(start.x, start.y) + offset);
        quadFrom = i + 1;
        ++line;
        next = layout.LineEnd(line);
    }
}

Vector2 PixelAlignOffset(Vector2 reference, Vector2 snapped, Vector2 size, Vector2 pivot)
{
    Vector2 o = snapped - reference + Vector2(size.x * pivot.x, size.y * pivot.y);
    // Keeps only the distance to the nearest whole number, from -0.5 up to but not including 0.5:
    // 2.75 gives -0.25 and 2.4 gives 0.4.
    o.x -= std::floor(0.5f + o.x);
    o.y -= std::floor(0.5f + o.y);
    return o;
}
}  // namespace VornaEngine::UI
