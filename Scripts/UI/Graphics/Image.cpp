/*
 * Turns a sprite into the quads of a UI rectangle and decides whether a pointer over it counts as
 * a hit. Setters store a value and mark the graphic dirty; FillVertices later picks a builder by
 * image type, and each builder works from the snapped rectangle, the sprite's UVs and borders
 * scaled by PixelsPerUnit. The same border fitting serves MapToSpriteSpace, which runs the layout
 * backwards to find the texel under a pointer, so drawing and hit testing have to change together.
 * Changing the fill method resets the fill start, so callers set the method first and the start
 * after it.
 */
#include "Scripts/UI/Graphics/Image.h"

#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Diagnostics/StackTraceUtility.h"
#include "Scripts/Engine/Math/RadialCut.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Sprites/Sprite.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/Utility/PropertySetter.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace VornaEngine::UI
{
namespace
{
// Clamps t, so a result never leaves the span from a to b. AcceptsRaycastLocation relies on this
// to keep its sample inside the sprite's part of the texture.
float ImageLerp(float a, float b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return a + (b - a) * t;
}

// Gives the clamped fraction of value between a and b, or 0 when the two are equal, which avoids a
// division by 0 where borders leave no middle.
float ImageInverseLerp(float a, float b, float value)
{
    return a != b ? std::clamp((value - a) / (b - a), 0.0f, 1.0f) : 0.0f;
}

Vector4 DividedBy(Vector4 v, float d)
{
    return Vector4(v.x / d, v.y / d, v.z / d, v.w / d);
}

float AxisValue(const Vector2& v, int i)
{
    return i == 0 ? v.x : v.y;
}

// For a border, index i is the near side of axis i and i + 2 the far side: x and z are left and
// right, y and w are bottom and top. MapToSpriteSpace depends on this pairing.
float AxisValue(const Vector4& v, int i)
{
    switch (i)
    {
        case 0: return v.x;
        case 1: return v.y;
        case 2: return v.z;
        default: return v.w;
    }
}

// The sub-rectangle of bounds (x0, y0, x1, y1) at the fractions, corners bottom-left, top-left,
// top-right, bottom-right.
void SubRectangle(Vector2* out, const Vector4& bounds, float fx0, float fx1, float fy0, float fy1)
{
    const float x0 = bounds.x + (bounds.z - bounds.x) * fx0, x1 = bounds.x + (bounds.z - bounds.x) * fx1;
    const float y0 = bounds.y + (bounds.w - bounds.y) * fy0, y1 = bounds.y + (bounds.w - bounds.y) * fy1;
    out[0] = Vector2(x0, y0);
    out[1] = Vector2(x0, y1);
    out[2] = Vector2(x1, y1);
    out[3] = Vector2(x1, y0);
}

// How many tiles of the size cover the span: at least one, at most the cap (a size of 0 or less, or one
// too small to advance a float sum, would never reach the end).
int32_t TileCount(float span, float tile)
{
    // A span of 0, less than 0 or NaN has no tiles, so the loops in FillTiled do not run for it.
    // The test is negated so that NaN falls in here too.
    if (!(span > 0.0f))
        return 0;
    if (!(tile > 0.0f) || !std::isfinite(tile))
        return 1;
    // A part tile counts as a whole one: a span of 250 with tiles of 100 gives 2.5, rounded up to
    // 3, and FillTiled then clips the third.
    const float count = std::ceil(span / tile);
    // The cap is tested while the count is still a float, because converting an infinite or too
    // large float to int32_t is undefined.
    if (!(count < static_cast<float>(Image::kMaxTilesPerAxis)))
        return Image::kMaxTilesPerAxis;
    return std::max(1, static_cast<int32_t>(count));
}
}  // namespace

// The defaults are in place before the base constructor runs. A threshold of 1 switches the alpha
// hit test off, so a new image accepts the pointer over its whole rectangle.
void Image::Ctor()
{
    drawCentre = true;
    fillMethod = FillMethod::Radial360;
    fillFraction = 1.0f;
    clockwiseFill = true;
    alphaHitThreshold = 1.0f;
    MaskableUiGraphic::Ctor();
}

// The substitute wins only while it is alive; once destroyed or cleared, the image falls back to
// its own sprite without any setter being called.
Sprite* Image::get_substituteSprite()
{
    return VornaEngine::Object::IsAlive(substituteSprite) ? substituteSprite : sprite;
}

// A new sprite can change the texture, the preferred size and the vertices, so everything is
// marked dirty, while the setters for shape below mark the vertices alone. Setting the same sprite
// again does nothing.
void Image::set_sprite(Sprite* value)
{
    if (PropertySetter::SetReference(sprite, value))
        MarkAllDirty();
}

void Image::set_substituteSprite(Sprite* value)
{
    if (PropertySetter::SetReference(substituteSprite, value))
        MarkAllDirty();
}

void Image::MarkVerticesDirtyIf(bool changed)
{
    if (changed)
        MarkVerticesDirty();
}

void Image::set_imageType(ImageType value) { MarkVerticesDirtyIf(PropertySetter::SetValue(imageType, value)); }
void Image::set_keepAspect(bool value) { MarkVerticesDirtyIf(PropertySetter::SetValue(keepAspect, value)); }
void Image::set_drawCentre(bool value) { MarkVerticesDirtyIf(PropertySetter::SetValue(drawCentre, value)); }
void Image::set_clockwiseFill(bool value) { MarkVerticesDirtyIf(PropertySetter::SetValue(clockwiseFill, value)); }
void Image::set_fillStart(int32_t value) { MarkVerticesDirtyIf(PropertySetter::SetValue(fillStart, value)); }

void Image::set_fillMethod(FillMethod value)
{
    if (PropertySetter::SetValue(fillMethod, value))
    {
        // The start is an edge for linear fills and a corner or side for radial ones, so the old
        // number has no meaning under the new method and goes back to 0.
        MarkVerticesDirty();
        fillStart = 0;
    }
}

void Image::set_fillFraction(float value)
{
    MarkVerticesDirtyIf(PropertySetter::SetValue(fillFraction, std::clamp(value, 0.0f, 1.0f)));
}

// Loaded data bypasses the setters, so the ranges are restored here: the start is 0 or 1 for
// linear fills and 0 to 3 for radial ones, with anything else becoming 0.
void Image::OnAfterDeserialize()
{
    if (fillStart < 0)
        fillStart = 0;
    const bool linear = fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical;
    if ((linear && fillStart > 1) || (!linear && fillStart > 3))
        fillStart = 0;
    // NaN is tested apart because std::clamp would pass it through: both of its comparisons are
    // false for NaN.
    fillFraction = std::isnan(fillFraction) ? 0.0f : std::clamp(fillFraction, 0.0f, 1.0f);
}

Texture* Image::get_mainTexture()
{
    Sprite* active = get_substituteSprite();
    if (active == nullptr)
        return WhiteTexture();
    return active->get_texture();
}

bool Image::HasBorder()
{
    Sprite* active = get_substituteSprite();
    if (active == nullptr)
        return false;
    const Vector4 b = active->get_border();
    // The dot product of the border with itself is a sum of squares, so one non-zero side is
    // enough to make it positive.
    return Vector4::Dot(b, b) > 0.0f;
}

// Gives the number of sprite pixels in one canvas unit. A sprite of 200 pixels per unit on a
// canvas with a reference of 100 gives 2, so 64 pixels take 32 units. The density comes from the
// main sprite even while a substitute is shown, and 100 stands in for a sprite or canvas that is
// not alive.
float Image::PixelsPerUnit()
{
    const float spritePixels = VornaEngine::Object::IsAlive(sprite) ? sprite->get_pixelsPerUnit() : 100.0f;
    Canvas* canvas = get_canvas();
    const float reference = VornaEngine::Object::IsAlive(canvas) ? canvas->GetReferencePixelsPerUnit() : 100.0f;
    return spritePixels / reference;
}

void Image::SizeToContent()
{
    Sprite* active = get_substituteSprite();
    if (active == nullptr)
        return;
    const Rect spriteRect = active->get_rect();
    const float ppu = PixelsPerUnit();
    RectTransform* rect = get_rectTransform();
    // The anchors are brought together first, since a size delta is measured against the distance
    // between them; only with that distance at 0 does it equal the size itself.
    rect->SetAnchorMax(rect->GetAnchorMin());
    rect->SetSizeDelta(Vector2(spriteRect.width / ppu, spriteRect.height / ppu));
    MarkAllDirty();
}

float Image::WidthPreferred()
{
    Sprite* active = get_substituteSprite();
    if (active == nullptr)
        return 0.0f;
    // Sliced and tiled images can stretch or repeat their middle, so they ask only for the
    // sprite's minimum size, while the other types ask for its full width.
    if (imageType == ImageType::Sliced || imageType == ImageType::Tiled)
        return Sprites::DataUtility::GetMinSize(active).x / PixelsPerUnit();
    return active->get_rect().width / PixelsPerUnit();
}

float Image::HeightPreferred()
{
    Sprite* active = get_substituteSprite();
    if (active == nullptr)
        return 0.0f;
    if (imageType == ImageType::Sliced || imageType == ImageType::Tiled)
        return Sprites::DataUtility::GetMinSize(active).y / PixelsPerUnit();
    return active->get_rect().height / PixelsPerUnit();
}

// Shrinks the two borders of an axis in proportion when they do not fit, so they meet instead of
// crossing. Borders of 20 and 40 in a width of 30 are scaled by 0.5 to 10 and 20, leaving no
// middle. Each axis is scaled on its own, and a border sum of 0 is skipped to avoid dividing by
// it.
Vector4 Image::FitBorders(Vector4 border, Rect rect)
{
    const float sizeX = rect.width, sizeY = rect.height;
    const float sumX = border.x + border.z, sumY = border.y + border.w;
    if (sumX != 0.0f && sizeX < sumX)
    {
        const float scale = sizeX / sumX;
        border.x *= scale;
        border.z *= scale;
    }
    if (sumY != 0.0f && sizeY < sumY)
    {
        const float scale = sizeY / sumY;
        border.y *= scale;
        border.w *= scale;
    }
    return border;
}

// Adds the corners in the order bottom-left, top-left, top-right, bottom-right, the same order
// SubRectangle writes. Each group of four consecutive vertices forms one quad, so vertices must be
// added in whole fours.
void Image::AppendQuad(VertexList* vertices, Vector2 posMin, Vector2 posMax, Vector2 uvMin, Vector2 uvMax)
{
    const Color32 vertexColor(color);
    vertices->Add(MakeVertex(posMin.x, posMin.y, vertexColor, Vector2(uvMin.x, uvMin.y)));
    vertices->Add(MakeVertex(posMin.x, posMax.y, vertexColor, Vector2(uvMin.x, uvMax.y)));
    vertices->Add(MakeVertex(posMax.x, posMax.y, vertexColor, Vector2(uvMax.x, uvMax.y)));
    vertices->Add(MakeVertex(posMax.x, posMin.y, vertexColor, Vector2(uvMax.x, uvMin.y)));
}

void Image::AppendFourVertices(VertexList* vertices, const Vector2* positions, const Vector2* uvs)
{
    const Color32 vertexColor(color);
    for (int k = 0; k < 4; ++k)
        vertices->Add(MakeVertex(positions[k].x, positions[k].y, vertexColor, uvs[k]));
}

// Returns the drawn area as left, bottom, right and top edges, not as a position and size. The
// sprite's transparent padding is cut off as fractions of its size: with a width of 100 and
// padding of 10 left and 20 right, the area runs from 0.1 to 0.8 of the rectangle's width.
Vector4 Image::DrawingBounds(bool preserveAspect)
{
    Sprite* active = get_substituteSprite();
    Vector4 padding(0, 0, 0, 0);
    Vector2 size(0, 0);
    if (active != nullptr)
    {
        padding = Sprites::DataUtility::GetPadding(active);
        const Rect spriteRect = active->get_rect();
        size = Vector2(spriteRect.width, spriteRect.height);
    }
    Rect r = GetSnappedRect();
    const float w = std::nearbyint(size.x), h = std::nearbyint(size.y);
    // A sprite of no width or height would divide by 0: its padding fractions are left out.
    Vector4 f(0.0f, 0.0f, 1.0f, 1.0f);
    if (w != 0.0f && h != 0.0f)
        f = Vector4(padding.x / w, padding.y / h, (w - padding.z) / w, (h - padding.w) / h);
    if (preserveAspect && size.x != 0.0f && size.y != 0.0f && r.height != 0.0f)
    {
        const float spriteRatio = size.x / size.y, rectRatio = r.width / r.height;
        const Vector2 pivot = get_rectTransform()->GetPivot();
        // The side that is too long is shortened and the freed space is shared out by the pivot. A
        // 200 by 100 sprite in a 100 by 100 rectangle gets a height of 50, and a pivot of 0.5
        // moves it up by 25, which centres it.
        if (spriteRatio > rectRatio)
        {
            const float old = r.height;
            r.height = r.width / spriteRatio;
            r.y += (old - r.height) * pivot.y;
        }
        else
        {
            const float old = r.width;
            r.width = r.height * spriteRatio;
            r.x += (old - r.width) * pivot.x;
        }
    }
    // The padding fractions are applied after the aspect correction, so they scale with the
    // shortened rectangle.
    return Vector4(r.x + r.width * f.x, r.y + r.height * f.y, r.x + r.width * f.z, r.y + r.height * f.w);
}

void Image::FillVertices(VertexList* vertices)
{
    // With no sprite there are no UVs or borders to work from, so the base class fills the
    // rectangle. Past this point the builders have a sprite.
    if (get_substituteSprite() == nullptr)
    {
        UiGraphic::FillVertices(vertices);
        return;
    }
    switch (imageType)
    {
        case ImageType::Simple: FillSimple(vertices, StoredBool(keepAspect)); break;
        case ImageType::Sliced: FillSliced(vertices); break;
        case ImageType::Tiled: FillTiled(vertices); break;
        case ImageType::Filled: FillPartial(vertices, StoredBool(keepAspect)); break;
        default: break;
    }
}

void Image::FillSimple(VertexList* vertices, bool preserveAspect)
{
    const Vector4 v = DrawingBounds(preserveAspect);
    Sprite* active = get_substituteSprite();
    const Vector4 uv = active != nullptr ? Sprites::DataUtility::GetOuterUV(active) : Vector4(0, 0, 0, 0);
    AppendQuad(vertices, Vector2(v.x, v.y), Vector2(v.z, v.w), Vector2(uv.x, uv.y), Vector2(uv.z, uv.w));
}

void Image::FillSliced(VertexList* vertices)
{
    // Without borders all nine parts would reduce to the middle one, so a single stretched quad is
    // drawn. It ignores keepAspect, as the sliced layout does.
    if (!HasBorder())
    {
        FillSimple(vertices, false);
        return;
    }
    Sprite* active = get_substituteSprite();
    const Vector4 outer = Sprites::DataUtility::GetOuterUV(active);
    const Vector4 inner = Sprites::DataUtility::GetInnerUV(active);
    const float ppu = PixelsPerUnit();
    const Vector4 padding = DividedBy(Sprites::DataUtility::GetPadding(active), ppu);
    const Rect r = GetSnappedRect();
    const Vector4 b = FitBorders(DividedBy(active->get_border(), ppu), r);
    // Four points on the diagonal hold all the grid lines: the x of point i and the y of point j
    // give any crossing. The outer points are inset by the padding and the inner ones by the
    // fitted borders, and the UV array follows the same order.
    Vector2 verts[4] = {Vector2(padding.x, padding.y), Vector2(b.x, b.y), Vector2(r.width - b.z, r.height - b.w),
                        Vector2(r.width - padding.z, r.height - padding.w)};
    for (Vector2& v : verts)
        v = Vector2(v.x + r.x, v.y + r.y);
    const Vector2 uvs[4] = {Vector2(outer.x, outer.y), Vector2(inner.x, inner.y), Vector2(inner.z, inner.w), Vector2(outer.z, outer.w)};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            // The middle cell is the only one drawCentre controls; the eight cells around it are
            // drawn either way.
            if (!StoredBool(drawCentre) && i == 1 && j == 1)
                continue;
            AppendQuad(vertices, Vector2(verts[i].x, verts[j].y), Vector2(verts[i + 1].x, verts[j + 1].y), Vector2(uvs[i].x, uvs[j].y),
                       Vector2(uvs[i + 1].x, uvs[j + 1].y));
        }
}

void Image::FillTiled(VertexList* vertices)
{
    Sprite* active = get_substituteSprite();
    Vector4 outer(0, 0, 0, 0), inner(0, 0, 0, 0), border(0, 0, 0, 0);
    Vector2 size(100.0f, 100.0f);
    if (active != nullptr)
    {
        outer = Sprites::DataUtility::GetOuterUV(active);
        inner = Sprites::DataUtility::GetInnerUV(active);
        border = active->get_border();
        const Rect spriteRect = active->get_rect();
        size = Vector2(spriteRect.width, spriteRect.height);
    }
    const float ppu = PixelsPerUnit();
    // A tile is the part of the sprite between its borders, in canvas units. A 64 pixel sprite
    // with borders of 10 on both sides repeats its middle 44 pixels.
    float tw = (size.x - border.x - border.z) / ppu;
    float th = (size.y - border.y - border.w) / ppu;
    const Rect r = GetSnappedRect();
    const Vector4 b = FitBorders(DividedBy(border, ppu), r);
    const float xmin = b.x, xmax = r.width - b.z, ymin = b.y, ymax = r.height - b.w;
    // Limits the number of quads by enlarging the tiles. One axis over the cap resizes both. A
    // tile size of 0, where the borders use up the whole sprite, also lands here for any positive
    // span and gets a usable size.
    if (xmax - xmin > tw * kMaxTilesPerAxis || ymax - ymin > th * kMaxTilesPerAxis)
    {
        tw = (xmax - xmin) / kMaxTilesPerAxis;
        th = (ymax - ymin) / kMaxTilesPerAxis;
    }
    const Vector2 uvMin(inner.x, inner.y), uvMax(inner.z, inner.w);
    const Vector2 offset(r.x, r.y);
    // Positions are worked out from the rectangle's own corner, and the offset is added only here,
    // so the tile arithmetic can compare against the width and height directly.
    auto quad = [&](float x0, float y0, float x1, float y1, Vector2 uv0, Vector2 uv1) {
        AppendQuad(vertices, Vector2(x0 + offset.x, y0 + offset.y), Vector2(x1 + offset.x, y1 + offset.y), uv0, uv1);
    };
    // Tiles are counted rather than summed: a float sum of huge or tiny sizes may never pass the edge.
    const int32_t rows = TileCount(ymax - ymin, th), columns = TileCount(xmax - xmin, tw);
    // A lone tile whose size is not above 0 is stretched over the whole span, since stepping by
    // its own size would give a quad without extent.
    const float rowStep = rows == 1 && !(th > 0.0f) ? ymax - ymin : th;
    const float columnStep = columns == 1 && !(tw > 0.0f) ? xmax - xmin : tw;
    auto clippedRow = [&](int32_t row, float& y1, float& y2, float& topUv) {
        y1 = ymin + rowStep * static_cast<float>(row);
        y2 = y1 + rowStep;
        topUv = uvMax.y;
        if (y2 > ymax)
        {
            // The last tile is cut at the edge and its UV by the same fraction, so the picture is
            // cropped and not squeezed. With tiles of 100 in a span of 250, the third runs from
            // 200 to 300, is cut at 250 and shows half of its UV range.
            topUv = uvMin.y + (uvMax.y - uvMin.y) * (ymax - y1) / (y2 - y1);
            y2 = ymax;
        }
    };
    auto clippedColumn = [&](int32_t column, float& x1, float& x2, float& rightUv) {
        x1 = xmin + columnStep * static_cast<float>(column);
        x2 = x1 + columnStep;
        rightUv = uvMax.x;
        if (x2 > xmax)
        {
            rightUv = uvMin.x + (uvMax.x - uvMin.x) * (xmax - x1) / (x2 - x1);
            x2 = xmax;
        }
    };
    if (StoredBool(drawCentre))
        for (int32_t row = 0; row < rows; ++row)
        {
            float y1, y2, topUv;
            clippedRow(row, y1, y2, topUv);
            for (int32_t column = 0; column < columns; ++column)
            {
                float x1, x2, rightUv;
                clippedColumn(column, x1, x2, rightUv);
                quad(x1, y1, x2, y2, uvMin, Vector2(rightUv, topUv));
            }
        }
    if (!HasBorder())
        return;
    // The side strips repeat with the rows and the top and bottom strips with the columns. They
    // use the same clipping as the middle, so their seams line up with its tiles. They are drawn
    // even when drawCentre is off.
    for (int32_t row = 0; row < rows; ++row)
    {
        float y1, y2, topUv;
        clippedRow(row, y1, y2, topUv);
        quad(0, y1, xmin, y2, Vector2(outer.x, uvMin.y), Vector2(uvMin.x, topUv));
        quad(xmax, y1, r.width, y2, Vector2(uvMax.x, uvMin.y), Vector2(outer.z, topUv));
    }
    for (int32_t column = 0; column < columns; ++column)
    {
        float x1, x2, rightUv;
        clippedColumn(column, x1, x2, rightUv);
        quad(x1, 0, x2, ymin, Vector2(uvMin.x, outer.y), Vector2(rightUv, uvMin.y));
        quad(x1, ymax, x2, r.height, Vector2(uvMin.x, uvMax.y), Vector2(rightUv, outer.w));
    }
    // The corners are neither repeated nor clipped: one quad each, mapped from the outer UV edge
    // to the inner one.
    quad(0, 0, xmin, ymin, Vector2(outer.x, outer.y), Vector2(uvMin.x, uvMin.y));
    quad(xmax, 0, r.width, ymin, Vector2(uvMax.x, outer.y), Vector2(outer.z, uvMin.y));
    quad(0, ymax, xmin, r.height, Vector2(outer.x, uvMax.y), Vector2(uvMin.x, outer.w));
    quad(xmax, ymax, r.width, r.height, Vector2(uvMax.x, uvMax.y), Vector2(outer.z, outer.w));
}

bool Image::CutRadial(Vector2* positions, Vector2* uvs, float fill, bool invert, int32_t corner)
{
    return CutQuadRadially(positions, uvs, fill, invert, corner);
}

void Image::FillPartial(VertexList* vertices, bool preserveAspect)
{
    // Below a thousandth nothing is drawn at all, which avoids quads too thin to see.
    const float amount = fillFraction;
    if (amount < 0.001f)
        return;
    Vector4 v = DrawingBounds(preserveAspect);
    Sprite* active = get_substituteSprite();
    Vector4 t = active != nullptr ? Sprites::DataUtility::GetOuterUV(active) : Vector4(0, 0, 0, 0);
    if (fillMethod == FillMethod::Horizontal)
    {
        // Start 1 keeps the right edge fixed and any other start the left. For an area from 0 to
        // 200 filled to 0.25, start 1 draws 150 to 200 and start 0 draws 0 to 50. The UVs are cut
        // by the same fraction, so the picture is uncovered and not squeezed.
        if (fillStart == 1)
        {
            v.x = v.z - (v.z - v.x) * amount;
            t.x = t.z - (t.z - t.x) * amount;
        }
        else
        {
            v.z = v.x + (v.z - v.x) * amount;
            t.z = t.x + (t.z - t.x) * amount;
        }
    }
    else if (fillMethod == FillMethod::Vertical)
    {
        if (fillStart == 1)
        {
            v.y = v.w - (v.w - v.y) * amount;
            t.y = t.w - (t.w - t.y) * amount;
        }
        else
        {
            v.w = v.y + (v.w - v.y) * amount;
            t.w = t.y + (t.w - t.y) * amount;
        }
    }
    Vector2 positions[4], uvs[4];
    SubRectangle(positions, v, 0, 1, 0, 1);
    SubRectangle(uvs, t, 0, 1, 0, 1);
    const bool clockwise = StoredBool(clockwiseFill);
    // A full radial fill needs no cutting, so it skips this block and ends as the single quad at
    // the bottom, as the linear fills do.
    if (amount < 1.0f && fillMethod != FillMethod::Horizontal && fillMethod != FillMethod::Vertical)
    {
        if (fillMethod == FillMethod::Radial90)
        {
            if (CutRadial(positions, uvs, amount, clockwise, fillStart))
                AppendFourVertices(vertices, positions, uvs);
            return;
        }
        if (fillMethod == FillMethod::Radial180)
        {
            // The area is split in two and each half is cut on its own. Starts 0 and 2 split it
            // into left and right, the others into top and bottom, and a start above 1 swaps which
            // half comes first.
            for (int32_t side = 0; side < 2; ++side)
            {
                const int32_t even = fillStart > 1 ? 1 : 0;
                float fx0, fx1, fy0, fy1;
                if (fillStart == 0 || fillStart == 2)
                {
                    fy0 = 0.0f;
                    fy1 = 1.0f;
                    fx0 = side == even ? 0.0f : 0.5f;
                    fx1 = side == even ? 0.5f : 1.0f;
                }
                else
                {
                    fx0 = 0.0f;
                    fx1 = 1.0f;
                    fy0 = side == even ? 0.5f : 0.0f;
                    fy1 = side == even ? 1.0f : 0.5f;
                }
                SubRectangle(positions, v, fx0, fx1, fy0, fy1);
                SubRectangle(uvs, t, fx0, fx1, fy0, fy1);
                // Each half covers 0.5 of the fill. At 0.75 clockwise, side 0 gets 1.5 clamped to
                // 1 and side 1 gets 0.5; counter-clockwise the two are exchanged.
                const float part = std::clamp(amount * 2.0f - static_cast<float>(clockwise ? side : 1 - side), 0.0f, 1.0f);
                if (CutRadial(positions, uvs, part, clockwise, (side + fillStart + 3) % 4))
                    AppendFourVertices(vertices, positions, uvs);
            }
            return;
        }
        if (fillMethod == FillMethod::Radial360)
        {
            // The quarters run bottom-left, top-left, top-right, bottom-right, which is clockwise
            // and matches the corner order of SubRectangle.
            for (int32_t corner = 0; corner < 4; ++corner)
            {
                const float fx0 = corner < 2 ? 0.0f : 0.5f, fx1 = corner < 2 ? 0.5f : 1.0f;
                const float fy0 = (corner == 0 || corner == 3) ? 0.0f : 0.5f, fy1 = (corner == 0 || corner == 3) ? 0.5f : 1.0f;
                SubRectangle(positions, v, fx0, fx1, fy0, fy1);
                SubRectangle(uvs, t, fx0, fx1, fy0, fy1);
                // k is the quarter's place in the sweep, shifted by the start. At 0.6 clockwise
                // the total is 2.4, so places 0 and 1 are full, place 2 gets 0.4 and place 3 is
                // clamped to 0. Counter-clockwise the places count from the other end.
                const int32_t k = (corner + fillStart) % 4;
                const float part = std::clamp(amount * 4.0f - static_cast<float>(clockwise ? k : 3 - k), 0.0f, 1.0f);
                // Two steps on in the corner order is the opposite corner, which for every quarter
                // is the centre of the whole image, so the four cuts turn around one point.
                if (CutRadial(positions, uvs, part, clockwise, (corner + 2) % 4))
                    AppendFourVertices(vertices, positions, uvs);
            }
            return;
        }
    }
    AppendFourVertices(vertices, positions, uvs);
}

// Takes a point measured from the rectangle's bottom-left corner back to sprite pixels. The main
// sprite must be alive and the rectangle must have a size, both of which AcceptsRaycastLocation
// checks before calling.
Vector2 Image::MapToSpriteSpace(Vector2 local, Rect rect)
{
    const Rect spriteRect = sprite->get_rect();
    // These types stretch the sprite evenly, so a plain ratio is enough: 50 in a width of 200
    // becomes 16 on a 64 pixel sprite.
    if (imageType == ImageType::Simple || imageType == ImageType::Filled)
        return Vector2(local.x * spriteRect.width / rect.width, local.y * spriteRect.height / rect.height);
    const Vector4 border = sprite->get_border();
    const Vector4 b = FitBorders(DividedBy(border, PixelsPerUnit()), rect);
    const Vector2 rectSize(rect.width, rect.height), spriteSize(spriteRect.width, spriteRect.height);
    float out[2] = {local.x, local.y};
    for (int i = 0; i < 2; ++i)
    {
        const float value = out[i];
        // Inside the near border the value is kept as it is, counted from the same edge in both
        // spaces.
        if (value <= AxisValue(b, i))
            continue;
        // Inside the far border the distance to the far edge is kept: 195 of 200 is 5 from the
        // edge, and on a 64 pixel sprite it becomes 59, again 5 from the edge.
        if (AxisValue(rectSize, i) - value <= AxisValue(b, i + 2))
        {
            out[i] = value - (AxisValue(rectSize, i) - AxisValue(spriteSize, i));
            continue;
        }
        // With a rectangle of 200, a sprite of 64, borders of 10 and a scale of 1, the value 100
        // is halfway across the middle. Sliced stretches 10 to 54 over it and gives 32; tiled
        // wraps the 90 past the border by the length of 44, leaving 2, and gives 12.
        if (imageType == ImageType::Sliced)
        {
            const float at = ImageInverseLerp(AxisValue(b, i), AxisValue(rectSize, i) - AxisValue(b, i + 2), value);
            out[i] = ImageLerp(AxisValue(border, i), AxisValue(spriteSize, i) - AxisValue(border, i + 2), at);
        }
        else
        {
            const float length = AxisValue(spriteSize, i) - AxisValue(border, i) - AxisValue(border, i + 2);
            const float t = value - AxisValue(b, i);
            out[i] = (length > 0.0f ? t - std::floor(t / length) * length : t) + AxisValue(border, i);
        }
    }
    return Vector2(out[0], out[1]);
}

// Decides from the texture's alpha whether the point counts. Each case that cannot be tested
// answers true, so an image with missing data still takes the pointer over its whole rectangle.
bool Image::AcceptsRaycastLocation(Vector2 screenPoint, Camera* eventCamera)
{
    if (alphaHitThreshold >= 1.0f)
        return true;
    Sprite* active = get_substituteSprite();
    // Without the main sprite there is no rectangle to map the point with: the hit counts.
    if (active == nullptr || !VornaEngine::Object::IsAlive(sprite))
        return true;
    Vector2 local;
    RectTransformUtility::ScreenToLocalOnRectPlane(get_rectTransform(), screenPoint, eventCamera, local);
    const Rect r = GetSnappedRect();
    const Vector2 pivot = get_rectTransform()->GetPivot();
    // The converted point is relative to the pivot; this moves the origin to the bottom-left
    // corner. With a pivot of 0.5 and a width of 200, -100 becomes 0.
    local = Vector2(local.x + pivot.x * r.width, local.y + pivot.y * r.height);
    const Rect spriteRect = sprite->get_rect();
    const Rect textureRect = active->get_textureRect();
    // An empty rectangle anywhere would divide by 0: the hit counts.
    if (r.width == 0.0f || r.height == 0.0f || spriteRect.width == 0.0f || spriteRect.height == 0.0f || textureRect.width == 0.0f ||
        textureRect.height == 0.0f)
        return true;
    local = MapToSpriteSpace(local, r);
    Texture2D* texture = active->get_texture();
    if (texture == nullptr)
        return true;
    const float width = static_cast<float>(Texture::Internal_GetWidth(texture));
    const float height = static_cast<float>(Texture::Internal_GetHeight(texture));
    if (width == 0.0f || height == 0.0f)
        return true;
    // The position is first placed within the sprite's part of the texture, in pixels, then
    // divided by the texture's full size to give the 0 to 1 range that the bilinear read takes.
    const float u = ImageLerp(textureRect.x, textureRect.x + textureRect.width, local.x / textureRect.width) / width;
    const float v = ImageLerp(textureRect.y, textureRect.y + textureRect.height, local.y / textureRect.height) / height;
    try
    {
        return texture->GetPixelBilinear(u, v).a >= alphaHitThreshold;
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        // Only engine exceptions, such as a texture whose pixels cannot be read, are turned into a
        // log message and a hit. Anything else is thrown on to the caller.
        if (dorvan::As<VornaException>(thrown.Get()) == nullptr)
            throw;
        const std::string message = "The image's alpha hit test cannot read its texture (" + dorvan::ToUtf8(thrown.Get()->GetMessage()) +
                                    "); every touch on it counts as a hit.";
        Debug::LogLevel2(dorvan::NewStringUtf8(message), this);
        return true;
    }
}

// Registers the class with the runtime under the names that saved data uses, so renaming a field
// here affects loading. The substitute sprite and the alpha threshold carry no SerializeField, so
// code has to set them at run time.
DORVAN_DEFINE_CLASS(Image, "VornaEngine.UI", "Image", kUIAssemblyName, MaskableUiGraphic)
{
    c.Implements<ILayoutSizeSource>();
    c.Implements<RaycastLocationFilter>();
    c.Implements<ISerializationCallbackReceiver>();
    c.Field("sprite", &Image::sprite, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("m_Frame");
    c.Field("substituteSprite", &Image::substituteSprite, dorvan::kFieldPrivate);
    c.Field("imageType", &Image::imageType, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("keepAspect", &Image::keepAspect, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("drawCentre", &Image::drawCentre, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("fillMethod", &Image::fillMethod, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("fillFraction", &Image::fillFraction, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("clockwiseFill", &Image::clockwiseFill, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("fillStart", &Image::fillStart, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("alphaHitThreshold", &Image::alphaHitThreshold, dorvan::kFieldPrivate);
    c.Constructor<&Image::Ctor>();
    c.Method<&Image::OnBeforeSerialize>("OnBeforeSerialize", dorvan::kMethodVirtual);
    c.Method<&Image::OnAfterDeserialize>("OnAfterDeserialize", dorvan::kMethodVirtual);
}
}  // namespace VornaEngine::UI

// The numbers must agree with the C++ enumerators, and since imageType is a serialized field,
// renumbering them would change the meaning of saved images.
DORVAN_DEFINE_ENUM(VornaEngine::UI::ImageType, "VornaEngine.UI", "ImageType", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("Simple", 0, dorvan::kFieldPublic);
    c.Constant("Sliced", 1, dorvan::kFieldPublic);
    c.Constant("Tiled", 2, dorvan::kFieldPublic);
    c.Constant("Filled", 3, dorvan::kFieldPublic);
}
// The order matters in the same way for the serialized fillMethod. The two linear methods take
// starts 0 and 1 and the three radial ones 0 to 3, so a new method also needs a place in the check
// of OnAfterDeserialize and a branch in FillPartial.
DORVAN_DEFINE_ENUM(VornaEngine::UI::FillMethod, "VornaEngine.UI", "FillMethod", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("Horizontal", 0, dorvan::kFieldPublic);
    c.Constant("Vertical", 1, dorvan::kFieldPublic);
    c.Constant("Radial90", 2, dorvan::kFieldPublic);
    c.Constant("Radial180", 3, dorvan::kFieldPublic);
    c.Constant("Radial360", 4, dorvan::kFieldPublic);
}
