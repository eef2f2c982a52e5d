/*
 * Builds sprite geometry as quads appended to three parallel lists: positions, texture coordinates
 * and colours. Fill stores the outer and inner texture rectangles and then hands over to the
 * routine for the current type, which works from the drawn rectangle, the flipped coordinates and
 * the final colour. The sliced and advanced routines lay their grid lines in the static scratch
 * arrays, while the filled routine uses the same arrays as the corners of one quad, so their
 * content lasts only until the next fill. The setters store a value and mark the widget as
 * changed; they do not call Fill themselves.
 */
#include "Scripts/Kit/Elements/UISpriteBase.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Math/RadialCut.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/KitAssembly.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Kiru
{
namespace
{
using SpriteObject = VornaEngine::Object;
using VornaEngine::Color;
using VornaEngine::Color32;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

float SpriteClamp01(float t)
{
    return std::clamp(t, 0.0f, 1.0f);
}

// A fraction outside 0 to 1 gives one of the ends instead of running past it. The first end may be
// the larger one, as with flipped coordinates: from 1 to 0 at 0.25 gives 0.75.
float SpriteLerp(float a, float b, float t)
{
    return a + (b - a) * SpriteClamp01(t);
}

// Appends four entries to each list, so the same index means the same corner in all three. The
// corners run bottom-left, top-left, top-right, bottom-right; a left coordinate larger than the
// right one mirrors the texture.
void AddQuad(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols, float x0, float x1,
             float y0, float y1, float uL, float uR, float vB, float vT, Color32 c)
{
    verts->Add(Vector3(x0, y0, 0.0f));
    verts->Add(Vector3(x0, y1, 0.0f));
    verts->Add(Vector3(x1, y1, 0.0f));
    verts->Add(Vector3(x1, y0, 0.0f));
    uvs->Add(Vector2(uL, vB));
    uvs->Add(Vector2(uL, vT));
    uvs->Add(Vector2(uR, vT));
    uvs->Add(Vector2(uR, vB));
    for (int i = 0; i < 4; ++i)
        cols->Add(c);
}

bool FlipsHorizontally(UISpriteBase::Flip flip)
{
    return flip == UISpriteBase::Flip::Horizontal || flip == UISpriteBase::Flip::Both;
}

bool FlipsVertically(UISpriteBase::Flip flip)
{
    return flip == UISpriteBase::Flip::Vertical || flip == UISpriteBase::Flip::Both;
}

// Raises an odd number to the next even one: 13 becomes 14, 12 stays 12.
int32_t SpriteEvenUp(int32_t value)
{
    return value + (value & 1);
}
}  // namespace

VornaEngine::Vector2 UISpriteBase::tempPositions[4];
VornaEngine::Vector2 UISpriteBase::tempUVs[4];

// The working quad as it stands (corner order bottom-left, top-left, top-right, bottom-right).
void UISpriteBase::AddTempQuad(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols, Color32 c)
{
    for (int i = 0; i < 4; ++i)
    {
        verts->Add(Vector3(tempPositions[i].x, tempPositions[i].y, 0.0f));
        uvs->Add(tempUVs[i]);
        cols->Add(c);
    }
}

// Uses the corner order of AddQuad and pairs positions with texture coordinates by index, which
// the radial cut and AddTempQuad rely on.
void UISpriteBase::SetTempQuad(float x0, float x1, float y0, float y1, float uL, float uR, float vB, float vT)
{
    tempPositions[0] = Vector2(x0, y0);
    tempPositions[1] = Vector2(x0, y1);
    tempPositions[2] = Vector2(x1, y1);
    tempPositions[3] = Vector2(x1, y0);
    tempUVs[0] = Vector2(uL, vB);
    tempUVs[1] = Vector2(uL, vT);
    tempUVs[2] = Vector2(uR, vT);
    tempUVs[3] = Vector2(uR, vB);
}

// Cuts the working quad to the fraction of a quarter turn about the corner; false when nothing is left.
bool UISpriteBase::RadialCut(float fill, bool invert, int corner)
{
    // The cut changes both arrays in place, so SetTempQuad has to run again before another piece
    // is cut.
    return VornaEngine::CutQuadRadially(tempPositions, tempUVs, fill, invert, corner);
}

void UISpriteBase::Ctor()
{
    UIElement::Ctor();
    m_FillDirection = FillDirection::Radial360;
    m_FillAmount = 1.0f;
    // With the centre and all four sides set to Sliced, an Advanced sprite with a live texture
    // draws the same cells as a Sliced one until one of these fields is changed.
    centerType = AdvancedType::Sliced;
    leftType = centerType;
    rightType = centerType;
    bottomType = centerType;
    topType = centerType;
}

bool UISpriteBase::IsPremultipliedShader(VornaEngine::Shader* shader)
{
    // The name is read only from a live shader; any other shader counts as not premultiplied.
    return SpriteObject::IsAlive(shader) && dorvan::Contains(shader->GetName(), dorvan::NewStringUtf8(kPremultipliedMarker));
}

void UISpriteBase::SetSpriteType(Type value)
{
    if (m_Type == value)
        return;
    m_Type = value;
    MarkAsChanged();
}

void UISpriteBase::SetFlip(Flip value)
{
    if (m_Flip == value)
        return;
    m_Flip = value;
    MarkAsChanged();
}

void UISpriteBase::SetFillDirection(FillDirection value)
{
    if (m_FillDirection == value)
        return;
    m_FillDirection = value;
    // Raises the flag that a panel's frame update reads, where the type and flip setters go
    // through MarkAsChanged.
    m_Changed = true;
}

void UISpriteBase::SetFillAmount(float value)
{
    // Clamped before the comparison, so setting 1.5 on a sprite that is already full counts as no
    // change.
    const float clamped = SpriteClamp01(value);
    if (m_FillAmount == clamped)
        return;
    m_FillAmount = clamped;
    m_Changed = true;
}

void UISpriteBase::SetInvert(bool value)
{
    if (m_Invert == value)
        return;
    m_Invert = value;
    m_Changed = true;
}

bool UISpriteBase::IsSlicedOrAdvanced()
{
    // Asks the virtual getter instead of m_Type, so that a derived class which overrides the type
    // is respected.
    const Type type = GetSpriteType();
    return type == Type::Sliced || type == Type::Advanced;
}

int32_t UISpriteBase::GetMinWidth()
{
    if (!IsSlicedOrAdvanced())
        return UIElement::GetMinWidth();
    // The left and right borders (x and z), scaled to drawn units, have to fit side by side. The
    // sum is rounded to the nearest integer and then up to an even one: borders of 7 and 6 at
    // pixel size 1 give 13, then 14. The base class's minimum still holds if it is larger.
    const Vector4 b = GetBorder() * GetPixelSize();
    const int32_t d = SpriteEvenUp(static_cast<int32_t>(std::nearbyint(b.x + b.z)));
    return std::max(UIElement::GetMinWidth(), d);
}

int32_t UISpriteBase::GetMinHeight()
{
    if (!IsSlicedOrAdvanced())
        return UIElement::GetMinHeight();
    const Vector4 b = GetBorder() * GetPixelSize();
    // The same for the bottom and top borders (y and w). Under the default rounding mode a half
    // goes to the even neighbour: borders of 4 and 5 at pixel size 0.5 sum to 4.5 and give 4.
    const int32_t d = SpriteEvenUp(static_cast<int32_t>(std::nearbyint(b.y + b.w)));
    return std::max(UIElement::GetMinHeight(), d);
}

bool UISpriteBase::GetHasBorder()
{
    const Vector4 b = GetBorder();
    return b.x != 0.0f || b.y != 0.0f || b.z != 0.0f || b.w != 0.0f;
}

VornaEngine::Vector4 UISpriteBase::GetDrawingUVs()
{
    // The result is ordered left, bottom, right, top. A flip exchanges the two ends of an axis: a
    // span from 0.25 to 0.5 flipped horizontally comes back as x = 0.5 and z = 0.25. Code that
    // takes differences of these values then gets a negative width, which still interpolates
    // correctly.
    float uL = m_OuterUV.xMin(), vB = m_OuterUV.yMin(), uR = m_OuterUV.xMax(), vT = m_OuterUV.yMax();
    if (FlipsHorizontally(m_Flip))
        std::swap(uL, uR);
    if (FlipsVertically(m_Flip))
        std::swap(vB, vT);
    return Vector4(uL, vB, uR, vT);
}

VornaEngine::Color32 UISpriteBase::GetDrawingColor()
{
    Color c = m_Color;
    // The alpha of m_Color is replaced, not multiplied, by finalAlpha.
    c.a = finalAlpha;
    if (GetPremultipliedAlpha() && c.a != 1.0f)
    {
        c.r *= c.a;
        c.g *= c.a;
        c.b *= c.a;
    }
    // The power is applied after premultiplying and leaves alpha alone. The order matters: a red
    // of 1 at alpha 0.5 becomes 0.5 and then about 0.22, while the reverse order would give 0.5.
    if (VornaEngine::QualitySettings::GetActiveColorSpace() == 1)
    {
        c.r = std::pow(c.r, 2.2f);
        c.g = std::pow(c.g, 2.2f);
        c.b = std::pow(c.b, 2.2f);
    }
    return Color32(c);
}

void UISpriteBase::Fill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols, Rect outer,
                        Rect inner)
{
    // Both rectangles must be stored before the switch, because the routines below read them from
    // the members and not from arguments.
    m_OuterUV = outer;
    m_InnerUV = inner;
    switch (GetSpriteType())
    {
    case Type::Simple: SimpleFill(verts, uvs, cols); break;
    case Type::Sliced: SlicedFill(verts, uvs, cols); break;
    case Type::Tiled: TiledFill(verts, uvs, cols); break;
    case Type::Filled: FilledFill(verts, uvs, cols); break;
    case Type::Advanced: AdvancedFill(verts, uvs, cols); break;
    // A type outside the five known values appends nothing.
    default: break;
    }
}

void UISpriteBase::SimpleFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols)
{
    const Vector4 d = GetDrawingDimensions();
    const Vector4 u = GetDrawingUVs();
    // The rectangles hold left, bottom, right, top, while AddQuad takes both x values before both
    // y values; hence the order x, z, y, w.
    AddQuad(verts, uvs, cols, d.x, d.z, d.y, d.w, u.x, u.z, u.y, u.w, GetDrawingColor());
}

// Sets four grid lines per axis: the x of entry i is the i-th vertical line, its y the i-th
// horizontal line, and tempUVs holds the matching texture lines. A rectangle from -50 to 50 with
// borders of 10 left and 20 right gets vertical lines at -50, -40, 30 and 50. Each x and y of both
// arrays is written, so nothing of an earlier fill remains.
void UISpriteBase::BuildGrid(Vector4 b)
{
    const Vector4 d = GetDrawingDimensions();
    tempPositions[0] = Vector2(d.x, d.y);
    tempPositions[3] = Vector2(d.z, d.w);
    // Mirroring moves the borders along with the texture: the right border's width now belongs to
    // the left edge. The example above gives -50, -30, 40 and 50, with the texture read from its
    // right end to its left.
    if (FlipsHorizontally(m_Flip))
    {
        tempPositions[1].x = d.x + b.z;
        tempPositions[2].x = d.z - b.x;
        tempUVs[0].x = m_OuterUV.xMax();
        tempUVs[1].x = m_InnerUV.xMax();
        tempUVs[2].x = m_InnerUV.xMin();
        tempUVs[3].x = m_OuterUV.xMin();
    }
    else
    {
        tempPositions[1].x = d.x + b.x;
        tempPositions[2].x = d.z - b.z;
        tempUVs[0].x = m_OuterUV.xMin();
        tempUVs[1].x = m_InnerUV.xMin();
        tempUVs[2].x = m_InnerUV.xMax();
        tempUVs[3].x = m_OuterUV.xMax();
    }
    // The vertical axis is handled independently in the same way, with y as the bottom border and
    // w as the top one.
    if (FlipsVertically(m_Flip))
    {
        tempPositions[1].y = d.y + b.w;
        tempPositions[2].y = d.w - b.y;
        tempUVs[0].y = m_OuterUV.yMax();
        tempUVs[1].y = m_InnerUV.yMax();
        tempUVs[2].y = m_InnerUV.yMin();
        tempUVs[3].y = m_OuterUV.yMin();
    }
    else
    {
        tempPositions[1].y = d.y + b.y;
        tempPositions[2].y = d.w - b.w;
        tempUVs[0].y = m_OuterUV.yMin();
        tempUVs[1].y = m_InnerUV.yMin();
        tempUVs[2].y = m_InnerUV.yMax();
        tempUVs[3].y = m_OuterUV.yMax();
    }
}

void UISpriteBase::SlicedFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols)
{
    const Vector4 b = GetBorder() * GetPixelSize();
    // Without borders there is nothing to slice, so one quad covers the whole outer rectangle.
    if (b.x == 0.0f && b.y == 0.0f && b.z == 0.0f && b.w == 0.0f)
    {
        SimpleFill(verts, uvs, cols);
        return;
    }
    const Color32 c = GetDrawingColor();
    BuildGrid(b);
    for (int x = 0; x < 3; ++x)
    {
        for (int y = 0; y < 3; ++y)
        {
            // This type looks only at whether the centre is Invisible. A Tiled centre is stretched
            // like a Sliced one here, and the four side types have no effect.
            if (x == 1 && y == 1 && centerType == AdvancedType::Invisible)
                continue;
            AddQuad(verts, uvs, cols, tempPositions[x].x, tempPositions[x + 1].x, tempPositions[y].y,
                    tempPositions[y + 1].y, tempUVs[x].x, tempUVs[x + 1].x, tempUVs[y].y, tempUVs[y + 1].y, c);
        }
    }
}

void UISpriteBase::TiledFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols)
{
    VornaEngine::Texture* t = GetMainTexture();
    // The tile size is derived from the texture's pixel size, so nothing can be drawn without a
    // live texture.
    if (!SpriteObject::IsAlive(t))
        return;
    const float pixelSize = GetPixelSize();
    // The size of one tile in drawn units: an inner rectangle covering 0.25 of a texture 128
    // pixels wide, at pixel size 1, gives 32.
    const Vector2 s(m_InnerUV.width * static_cast<float>(t->get_width()) * pixelSize,
                    m_InnerUV.height * static_cast<float>(t->get_height()) * pixelSize);
    // Tiles under two units in either direction are not drawn at all. This also keeps the step of
    // both loops above zero and limits the number of quads.
    if (s.x < 2.0f || s.y < 2.0f)
        return;
    const Color32 c = GetDrawingColor();
    const Vector4 d = GetDrawingDimensions();
    // Tiling repeats the inner rectangle, so the flip is applied here and not through
    // GetDrawingUVs, which covers the outer one. Each tile is mirrored in itself; the tiling still
    // starts at the bottom left.
    float uL = m_InnerUV.xMin(), uR = m_InnerUV.xMax(), vB = m_InnerUV.yMin(), vT = m_InnerUV.yMax();
    if (FlipsHorizontally(m_Flip))
        std::swap(uL, uR);
    if (FlipsVertically(m_Flip))
        std::swap(vB, vT);
    // The loop below draws a row before it tests for the end, so an empty height has to be turned
    // away first.
    if (!(d.w > d.y))
        return;
    for (float y = d.y;; y += s.y)
    {
        float top = y + s.y;
        float vTop = vT;
        if (top > d.w)
        {
            top = d.w;
            // The last row is cut, not squeezed. With a height of 100 and tiles of 32, the row
            // starting at 96 is 4 high and takes 4 / 32 = 0.125 of the texture's vertical span.
            vTop = SpriteLerp(vB, vT, (d.w - y) / s.y);
        }
        if (d.x < d.z)
        {
            for (float x = d.x;; x += s.x)
            {
                float right = x + s.x;
                float uRight = uR;
                if (right > d.z)
                {
                    right = d.z;
                    uRight = SpriteLerp(uL, uR, (d.z - x) / s.x);
                }
                AddQuad(verts, uvs, cols, x, right, y, top, uL, uRight, vB, vTop, c);
                // Tests the start of the next tile before moving to it, so a width of 64 with
                // tiles of 32 gives exactly two tiles and no empty third.
                if (!(x + s.x < d.z))
                    break;
            }
        }
        if (!(y + s.y < d.w))
            break;
    }
}

void UISpriteBase::FilledFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols)
{
    if (m_FillAmount < 0.001f)
        return;
    Vector4 d = GetDrawingDimensions();
    Vector4 u = GetDrawingUVs();
    const Color32 c = GetDrawingColor();
    const FillDirection direction = m_FillDirection;
    if (direction == FillDirection::Horizontal)
    {
        // Position and texture are shortened by the same fraction, so the picture is cut off and
        // keeps its scale. From 0 to 200 at 0.25 the width is 50: the bar covers 0 to 50, or 150
        // to 200 when inverted.
        const float w = (d.z - d.x) * m_FillAmount;
        const float tw = (u.z - u.x) * m_FillAmount;
        if (m_Invert)
        {
            d.x = d.z - w;
            u.x = u.z - tw;
        }
        else
        {
            d.z = d.x + w;
            u.z = u.x + tw;
        }
    }
    else if (direction == FillDirection::Vertical)
    {
        // The vertical bar works alike: it keeps the bottom part, or the top part when inverted.
        const float h = (d.w - d.y) * m_FillAmount;
        const float th = (u.w - u.y) * m_FillAmount;
        if (m_Invert)
        {
            d.y = d.w - h;
            u.y = u.w - th;
        }
        else
        {
            d.w = d.y + h;
            u.w = u.y + th;
        }
    }
    // For a bar the quad is already trimmed at this point; for the radial directions it is still
    // the whole rectangle.
    SetTempQuad(d.x, d.z, d.y, d.w, u.x, u.z, u.y, u.w);

    // A full radial sprite needs no cut and goes straight to the single quad at the end. A partly
    // filled bar matches none of the radial branches and ends there too.
    if (m_FillAmount < 1.0f)
    {
        if (direction == FillDirection::Radial90)
        {
            if (RadialCut(m_FillAmount, m_Invert, 0))
                AddTempQuad(verts, uvs, cols, c);
            return;
        }
        if (direction == FillDirection::Radial180)
        {
            // A half turn is made of two quarter turns, one over the left half and one over the
            // right, each set up and cut on its own.
            for (int i = 0; i < 2; ++i)
            {
                const float f0 = 0.5f * static_cast<float>(i);
                const float f1 = f0 + 0.5f;
                SetTempQuad(SpriteLerp(d.x, d.z, f0), SpriteLerp(d.x, d.z, f1), d.y, d.w, SpriteLerp(u.x, u.z, f0),
                            SpriteLerp(u.x, u.z, f1), u.y, u.w);
                const float k = m_Invert ? 1.0f - static_cast<float>(i) : static_cast<float>(i);
                // Spreads the amount over the two halves. At 0.75 the left half gets 1.5, clamped
                // to 1, and the right half 0.5; when inverted, the right half fills first.
                const float amount = SpriteClamp01(2.0f * m_FillAmount - k);
                // Entry 3 of the left half and entry 0 of the right half are the same point, the
                // middle of the bottom edge.
                if (RadialCut(amount, !m_Invert, (i + 3) % 4))
                    AddTempQuad(verts, uvs, cols, c);
            }
            return;
        }
        if (direction == FillDirection::Radial360)
        {
            for (int i = 0; i < 4; ++i)
            {
                // The quarters follow the corner order: bottom-left, top-left, top-right,
                // bottom-right.
                const float fx0 = i < 2 ? 0.0f : 0.5f;
                const float fy0 = (i == 0 || i == 3) ? 0.0f : 0.5f;
                SetTempQuad(SpriteLerp(d.x, d.z, fx0), SpriteLerp(d.x, d.z, fx0 + 0.5f), SpriteLerp(d.y, d.w, fy0),
                            SpriteLerp(d.y, d.w, fy0 + 0.5f), SpriteLerp(u.x, u.z, fx0),
                            SpriteLerp(u.x, u.z, fx0 + 0.5f), SpriteLerp(u.y, u.w, fy0),
                            SpriteLerp(u.y, u.w, fy0 + 0.5f));
                // The diagonally opposite corner of each quarter is the centre of the sprite: for
                // the bottom-left quarter it is entry 2, its top-right.
                const int corner = (i + 2) % 4;
                const float k = static_cast<float>(m_Invert ? corner : 3 - corner);
                // Each quarter takes its share in turn. At 0.6 the product is 2.4: top-left and
                // bottom-left get 1, bottom-right gets 0.4 and top-right nothing. Inverted, the
                // order is top-right, bottom-right, bottom-left, top-left.
                const float amount = SpriteClamp01(4.0f * m_FillAmount - k);
                if (RadialCut(amount, m_Invert, corner))
                    AddTempQuad(verts, uvs, cols, c);
            }
            return;
        }
    }
    AddTempQuad(verts, uvs, cols, c);
}

void UISpriteBase::AdvancedFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols)
{
    VornaEngine::Texture* t = GetMainTexture();
    if (!SpriteObject::IsAlive(t))
        return;
    const float pixelSize = GetPixelSize();
    const Vector4 b = GetBorder() * pixelSize;
    if (b.x == 0.0f && b.y == 0.0f && b.z == 0.0f && b.w == 0.0f)
    {
        SimpleFill(verts, uvs, cols);
        return;
    }
    const Color32 c = GetDrawingColor();
    Vector2 s(m_InnerUV.width * static_cast<float>(t->get_width()) * pixelSize,
              m_InnerUV.height * static_cast<float>(t->get_height()) * pixelSize);
    // Small tiles are raised to one unit instead of being refused as in TiledFill. The loops below
    // step by these sizes and would not end with a step of zero.
    s.x = std::max(s.x, 1.0f);
    s.y = std::max(s.y, 1.0f);
    BuildGrid(b);
    // These point into the shared arrays, so nothing may refill them until the last cell is drawn;
    // AddQuad leaves them alone.
    const Vector2* p = tempPositions;
    const Vector2* u = tempUVs;

    // Tiles along x over [x0, x1) at the rows y0..y1 / vB..vT, textured uL..uR and cut at x1.
    auto tileRow = [&](float y0, float y1, float vB, float vT) {
        for (float x = p[1].x; x < p[2].x; x += s.x)
        {
            float right = x + s.x;
            float uRight = u[2].x;
            if (right > p[2].x)
            {
                uRight = SpriteLerp(u[1].x, u[2].x, (p[2].x - x) / s.x);
                right = p[2].x;
            }
            AddQuad(verts, uvs, cols, x, right, y0, y1, u[1].x, uRight, vB, vT, c);
        }
    };
    auto tileColumn = [&](float x0, float x1, float uL, float uR) {
        // The upright counterpart of tileRow. The condition comes first, so an empty span between
        // the grid lines draws nothing.
        for (float y = p[1].y; y < p[2].y; y += s.y)
        {
            float top = y + s.y;
            float vTop = u[2].y;
            if (top > p[2].y)
            {
                vTop = SpriteLerp(u[1].y, u[2].y, (p[2].y - y) / s.y);
                top = p[2].y;
            }
            AddQuad(verts, uvs, cols, x0, x1, y, top, uL, uR, u[1].y, vTop, c);
        }
    };
    auto cell = [&](int x, int y) {
        AddQuad(verts, uvs, cols, p[x].x, p[x + 1].x, p[y].y, p[y + 1].y, u[x].x, u[x + 1].x, u[y].y, u[y + 1].y, c);
    };

    for (int x = 0; x < 3; ++x)
    {
        for (int y = 0; y < 3; ++y)
        {
            const bool xEdge = x != 1;
            const bool yEdge = y != 1;
            // The four corner cells are drawn once, stretched between their grid lines, whatever
            // the side types say.
            if (xEdge && yEdge)
            {
                cell(x, y);
            }
            else if (!xEdge && !yEdge)
            {
                // An Invisible centre matches neither branch and adds no quads.
                if (centerType == AdvancedType::Sliced)
                    cell(x, y);
                else if (centerType == AdvancedType::Tiled)
                {
                    for (float y0 = p[1].y; y0 < p[2].y; y0 += s.y)
                    {
                        float top = y0 + s.y;
                        float vTop = u[2].y;
                        if (top > p[2].y)
                        {
                            vTop = SpriteLerp(u[1].y, u[2].y, (p[2].y - y0) / s.y);
                            top = p[2].y;
                        }
                        // The last row is cut in height here and in width by tileRow, so the tile
                        // in the top right corner may be cut both ways.
                        tileRow(y0, top, u[1].y, vTop);
                    }
                }
            }
            else if (!xEdge)
            {
                // A tiled side repeats along its length only; across the border it is one strip.
                // The sides are those on screen: with a vertical flip, bottomType still governs
                // the lower edge, though its texture comes from the top.
                const AdvancedType type = (y == 0 ? bottomType : topType);
                if (type == AdvancedType::Sliced)
                    cell(x, y);
                else if (type == AdvancedType::Tiled)
                    tileRow(p[y].y, p[y + 1].y, u[y].y, u[y + 1].y);
            }
            else
            {
                const AdvancedType type = (x == 0 ? leftType : rightType);
                if (type == AdvancedType::Sliced)
                    cell(x, y);
                else if (type == AdvancedType::Tiled)
                    tileColumn(p[x].x, p[x + 1].x, u[x].x, u[x + 1].x);
            }
        }
    }
}

// The registered names are separate from the C++ ones: renaming a member leaves its string as it
// is, and changing a string changes the name under which the field is known.
DORVAN_DEFINE_CLASS(UISpriteBase, "", "UISpriteBase", kKitAssemblyName, UIElement)
{
    c.Flags(dorvan::kTypeAbstract);
    c.Field("type", &UISpriteBase::m_Type, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().FormerName("mType");
    c.Field("fillDirection", &UISpriteBase::m_FillDirection, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().FormerName("mFillDirection");
    c.Field("fillAmount", &UISpriteBase::m_FillAmount, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().FormerName("mFillAmount").Range(0.0f, 1.0f);
    c.Field("invert", &UISpriteBase::m_Invert, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().FormerName("mInvert");
    c.Field("flip", &UISpriteBase::m_Flip, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().FormerName("mFlip");
    // Neither rectangle is serialized, since each call of Fill supplies them anew.
    c.Field("innerUV", &UISpriteBase::m_InnerUV, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("outerUV", &UISpriteBase::m_OuterUV, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("centerType", &UISpriteBase::centerType);
    c.Field("leftType", &UISpriteBase::leftType);
    c.Field("rightType", &UISpriteBase::rightType);
    c.Field("bottomType", &UISpriteBase::bottomType);
    c.Field("topType", &UISpriteBase::topType);
    c.Constructor<&UISpriteBase::Ctor>();
    c.Method<&UISpriteBase::GetSpriteType>("get_type", dorvan::kMethodVirtual);
    c.Method<&UISpriteBase::SetSpriteType>("set_type", dorvan::kMethodVirtual);
    c.Method<&UISpriteBase::GetPremultipliedAlpha>("get_premultipliedAlpha", dorvan::kMethodVirtual);
    c.Method<&UISpriteBase::GetPixelSize>("get_pixelSize", dorvan::kMethodVirtual);
    c.Method<&UISpriteBase::GetFlip>("get_flip");
    c.Method<&UISpriteBase::SetFlip>("set_flip");
    c.Method<&UISpriteBase::GetFillDirection>("get_fillDirection");
    c.Method<&UISpriteBase::SetFillDirection>("set_fillDirection");
    c.Method<&UISpriteBase::GetFillAmount>("get_fillAmount");
    c.Method<&UISpriteBase::SetFillAmount>("set_fillAmount");
    c.Method<&UISpriteBase::GetInvert>("get_invert");
    c.Method<&UISpriteBase::SetInvert>("set_invert");
    c.Method<&UISpriteBase::GetMinWidth>("get_minWidth", dorvan::kMethodVirtual);
    c.Method<&UISpriteBase::GetMinHeight>("get_minHeight", dorvan::kMethodVirtual);
    c.Method<&UISpriteBase::GetHasBorder>("get_hasBorder");
    c.Method<&UISpriteBase::GetDrawingUVs>("get_drawingUVs");
    c.Method<&UISpriteBase::GetDrawingColor>("get_drawingColor");
    c.Method<&UISpriteBase::Fill>("Fill", dorvan::kMethodFamily);
}
}  // namespace Kiru

// These numbers repeat the enum in the header and have to change together with it, as do those of
// the three enums below.
DORVAN_DEFINE_ENUM(Kiru::UISpriteBase::Type, "UISpriteBase", "Type", Kiru::kKitAssemblyName)
{
    c.Constant("Simple", 0, dorvan::kFieldPublic);
    c.Constant("Sliced", 1, dorvan::kFieldPublic);
    c.Constant("Tiled", 2, dorvan::kFieldPublic);
    c.Constant("Filled", 3, dorvan::kFieldPublic);
    c.Constant("Advanced", 4, dorvan::kFieldPublic);
}

DORVAN_DEFINE_ENUM(Kiru::UISpriteBase::FillDirection, "UISpriteBase", "FillDirection", Kiru::kKitAssemblyName)
{
    c.Constant("Horizontal", 0, dorvan::kFieldPublic);
    c.Constant("Vertical", 1, dorvan::kFieldPublic);
    c.Constant("Radial90", 2, dorvan::kFieldPublic);
    c.Constant("Radial180", 3, dorvan::kFieldPublic);
    c.Constant("Radial360", 4, dorvan::kFieldPublic);
}

DORVAN_DEFINE_ENUM(Kiru::UISpriteBase::Flip, "UISpriteBase", "Flip", Kiru::kKitAssemblyName)
{
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("Horizontal", 1, dorvan::kFieldPublic);
    c.Constant("Vertical", 2, dorvan::kFieldPublic);
    c.Constant("Both", 3, dorvan::kFieldPublic);
}

// Zero means Invisible, so the centre and side fields depend on Ctor to start as Sliced.
DORVAN_DEFINE_ENUM(Kiru::UISpriteBase::AdvancedType, "UISpriteBase", "AdvancedType", Kiru::kKitAssemblyName)
{
    c.Constant("Invisible", 0, dorvan::kFieldPublic);
    c.Constant("Sliced", 1, dorvan::kFieldPublic);
    c.Constant("Tiled", 2, dorvan::kFieldPublic);
}
