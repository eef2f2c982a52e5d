#pragma once

// Where an input field's caret, selection and pointer land in a text generator's layout. Everything here
// reads only the generator's character records (cursor position, width), line records (first character,
// height) and visible character count, so that the geometry can be checked without drawing.
//
// Character cursor x positions and widths are in generator pixels and are divided by the label's pixels
// per unit; cursor y and line heights are used as the callers state below.

#include "Scripts/Engine/Text/TextGenerator.h"

#include <span>
#include <vector>

namespace VornaEngine::UI
{
struct InputTextLayout
{
    std::span<const UICharInfo> characters;
    std::span<const UILineInfo> lines;
    int32_t visibleCount = 0;
    bool manyLines = false;

    int32_t LineCount() const { return static_cast<int32_t>(lines.size()); }
    // The line holding character `index`: 0 in a one-line field, the last line when no later line starts
    // beyond it.
    int32_t LineOf(int32_t index) const;
    // First character of line `line`, clamped to the existing lines (0 with none).
    int32_t LineStart(int32_t line) const;
    // One past the last character of line `line`: the next line's first character, or the visible count
    // on the last line.
    int32_t LineEnd(int32_t line) const;
    float CursorX(int32_t index) const;
    float CursorY(int32_t index) const;
    float Width(int32_t index) const;
};

// Moves the drawn window [start, end) of a laid-out string so that caret `caret` stays inside it: a
// one-line field fits characters into `extents.width` pixels, a many-line field fits whole lines into
// `extents.height` (truncated to whole pixels), growing downward first and then upward.
void FitDrawRange(const InputTextLayout& layout, Rect extents, int32_t caret, int32_t& start, int32_t& end);

// Line moves on the field's own layout: the character above/below `index` at about the same x. At the
// first (last) line, `toEdge` sends the caret to 0 (to `textLength`), else it stays.
int32_t CharAbove(const InputTextLayout& layout, int32_t index, bool toEdge);
int32_t CharBelow(const InputTextLayout& layout, int32_t index, bool toEdge, int32_t textLength);

// The line at label-local height `y`, counting lines down from `top` (the label rectangle's yMax): -1
// above the first line, the line count below the last; always 0 in a one-line field.
int32_t LineAtLocalY(const InputTextLayout& layout, float top, float y, float pixelsPerUnit);
// The caret index for a label-local point: before a character when the point is in its left half,
// after it in its right half, the line's end past the line.
int32_t CharAtLocalPoint(const InputTextLayout& layout, float top, Vector2 point, float pixelsPerUnit);

// The caret quad (one unit wide, `height` tall, ending at the character's cursor y) for window-relative
// index `index`, in the vertex order bottom-left, bottom-right, top-right, top-left. Its left edge never
// passes `xMax`. `cursorStart` receives the quad's top-left corner before `offset` is added.
void CaretQuad(const InputTextLayout& layout, int32_t index, float height, float pixelsPerUnit, float xMax,
               Vector2 offset, Vector2 (&corners)[4], Vector2& cursorStart);

// The selection quads between window-relative indices `from` and `to` (either order), one per line
// touched, four corners each in the order (start.x, end.y), (end.x, end.y), (end.x, start.y),
// (start.x, start.y), each moved by `offset`. A quad's right edge outside [xMin, xMax] is put at xMax.
void SelectionQuads(const InputTextLayout& layout, int32_t from, int32_t to, float height, float pixelsPerUnit,
                    float xMin, float xMax, Vector2 offset, std::vector<Vector2>& corners);

// The label-local offset that puts the geometry on whole pixels the way the label's own quads are:
// (snapped - reference) + rectangle size times pivot, reduced to its fractional part around zero.
Vector2 PixelAlignOffset(Vector2 reference, Vector2 snapped, Vector2 size, Vector2 pivot);
}  // namespace VornaEngine::UI
