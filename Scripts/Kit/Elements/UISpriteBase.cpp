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

// The working corners of the current quad, or the grid lines of a sliced fill.
Vector2 s_TempPositions[4];
Vector2 s_TempUVs[4];

float SpriteClamp01(float t)
{
    return std::clamp(t, 0.0f, 1.0f);
}

float SpriteLerp(float a, float b, float t)
{
    return a + (b - a) * SpriteClamp01(t);
}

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

// The working quad as it stands (corner order bottom-left, top-left, top-right, bottom-right).
void AddTempQuad(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols, Color32 c)
{
    for (int i = 0; i < 4; ++i)
    {
        verts->Add(Vector3(s_TempPositions[i].x, s_TempPositions[i].y, 0.0f));
        uvs->Add(s_TempUVs[i]);
        cols->Add(c);
    }
}

void SetTempQuad(float x0, float x1, float y0, float y1, float uL, float uR, float vB, float vT)
{
    s_TempPositions[0] = Vector2(x0, y0);
    s_TempPositions[1] = Vector2(x0, y1);
    s_TempPositions[2] = Vector2(x1, y1);
    s_TempPositions[3] = Vector2(x1, y0);
    s_TempUVs[0] = Vector2(uL, vB);
    s_TempUVs[1] = Vector2(uL, vT);
    s_TempUVs[2] = Vector2(uR, vT);
    s_TempUVs[3] = Vector2(uR, vB);
}

// Cuts the working quad to the fraction of a quarter turn about the corner; false when nothing is left.
bool RadialCut(float fill, bool invert, int corner)
{
    return VornaEngine::CutQuadRadially(s_TempPositions, s_TempUVs, fill, invert, corner);
}

bool FlipsHorizontally(int32_t flip)
{
    return flip == static_cast<int32_t>(UISpriteBase::Flip::Horizontal) ||
           flip == static_cast<int32_t>(UISpriteBase::Flip::Both);
}

bool FlipsVertically(int32_t flip)
{
    return flip == static_cast<int32_t>(UISpriteBase::Flip::Vertical) ||
           flip == static_cast<int32_t>(UISpriteBase::Flip::Both);
}

int32_t SpriteEvenUp(int32_t value)
{
    return value + (value & 1);
}
}  // namespace

void UISpriteBase::Ctor()
{
    UIElement::Ctor();
    m_FillDirection = static_cast<int32_t>(FillDirection::Radial360);
    m_FillAmount = 1.0f;
    centerType = static_cast<int32_t>(AdvancedType::Sliced);
    leftType = centerType;
    rightType = centerType;
    bottomType = centerType;
    topType = centerType;
}

bool UISpriteBase::IsPremultipliedShader(VornaEngine::Shader* shader)
{
    return SpriteObject::IsAlive(shader) && dorvan::Contains(shader->GetName(), dorvan::NewStringUtf8(kPremultipliedMarker));
}

void UISpriteBase::SetSpriteType(int32_t value)
{
    if (m_Type == value)
        return;
    m_Type = value;
    MarkAsChanged();
}

void UISpriteBase::SetFlip(int32_t value)
{
    if (m_Flip == value)
        return;
    m_Flip = value;
    MarkAsChanged();
}

void UISpriteBase::SetFillDirection(int32_t value)
{
    if (m_FillDirection == value)
        return;
    m_FillDirection = value;
    m_Changed = true;
}

void UISpriteBase::SetFillAmount(float value)
{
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
    const int32_t type = GetSpriteType();
    return type == static_cast<int32_t>(Type::Sliced) || type == static_cast<int32_t>(Type::Advanced);
}

int32_t UISpriteBase::GetMinWidth()
{
    if (!IsSlicedOrAdvanced())
        return UIElement::GetMinWidth();
    const Vector4 b = GetBorder() * GetPixelSize();
    const int32_t d = SpriteEvenUp(static_cast<int32_t>(std::nearbyint(b.x + b.z)));
    return std::max(UIElement::GetMinWidth(), d);
}

int32_t UISpriteBase::GetMinHeight()
{
    if (!IsSlicedOrAdvanced())
        return UIElement::GetMinHeight();
    const Vector4 b = GetBorder() * GetPixelSize();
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
    c.a = finalAlpha;
    if (GetPremultipliedAlpha() && c.a != 1.0f)
    {
        c.r *= c.a;
        c.g *= c.a;
        c.b *= c.a;
    }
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
    m_OuterUV = outer;
    m_InnerUV = inner;
    switch (static_cast<Type>(GetSpriteType()))
    {
    case Type::Simple: SimpleFill(verts, uvs, cols); break;
    case Type::Sliced: SlicedFill(verts, uvs, cols); break;
    case Type::Tiled: TiledFill(verts, uvs, cols); break;
    case Type::Filled: FilledFill(verts, uvs, cols); break;
    case Type::Advanced: AdvancedFill(verts, uvs, cols); break;
    default: break;
    }
}

void UISpriteBase::SimpleFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols)
{
    const Vector4 d = GetDrawingDimensions();
    const Vector4 u = GetDrawingUVs();
    AddQuad(verts, uvs, cols, d.x, d.z, d.y, d.w, u.x, u.z, u.y, u.w, GetDrawingColor());
}

void UISpriteBase::BuildGrid(Vector4 b)
{
    const Vector4 d = GetDrawingDimensions();
    s_TempPositions[0] = Vector2(d.x, d.y);
    s_TempPositions[3] = Vector2(d.z, d.w);
    if (FlipsHorizontally(m_Flip))
    {
        s_TempPositions[1].x = d.x + b.z;
        s_TempPositions[2].x = d.z - b.x;
        s_TempUVs[0].x = m_OuterUV.xMax();
        s_TempUVs[1].x = m_InnerUV.xMax();
        s_TempUVs[2].x = m_InnerUV.xMin();
        s_TempUVs[3].x = m_OuterUV.xMin();
    }
    else
    {
        s_TempPositions[1].x = d.x + b.x;
        s_TempPositions[2].x = d.z - b.z;
        s_TempUVs[0].x = m_OuterUV.xMin();
        s_TempUVs[1].x = m_InnerUV.xMin();
        s_TempUVs[2].x = m_InnerUV.xMax();
        s_TempUVs[3].x = m_OuterUV.xMax();
    }
    if (FlipsVertically(m_Flip))
    {
        s_TempPositions[1].y = d.y + b.w;
        s_TempPositions[2].y = d.w - b.y;
        s_TempUVs[0].y = m_OuterUV.yMax();
        s_TempUVs[1].y = m_InnerUV.yMax();
        s_TempUVs[2].y = m_InnerUV.yMin();
        s_TempUVs[3].y = m_OuterUV.yMin();
    }
    else
    {
        s_TempPositions[1].y = d.y + b.y;
        s_TempPositions[2].y = d.w - b.w;
        s_TempUVs[0].y = m_OuterUV.yMin();
        s_TempUVs[1].y = m_InnerUV.yMin();
        s_TempUVs[2].y = m_InnerUV.yMax();
        s_TempUVs[3].y = m_OuterUV.yMax();
    }
}

void UISpriteBase::SlicedFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols)
{
    const Vector4 b = GetBorder() * GetPixelSize();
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
            if (x == 1 && y == 1 && centerType == static_cast<int32_t>(AdvancedType::Invisible))
                continue;
            AddQuad(verts, uvs, cols, s_TempPositions[x].x, s_TempPositions[x + 1].x, s_TempPositions[y].y,
                    s_TempPositions[y + 1].y, s_TempUVs[x].x, s_TempUVs[x + 1].x, s_TempUVs[y].y, s_TempUVs[y + 1].y, c);
        }
    }
}

void UISpriteBase::TiledFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols)
{
    VornaEngine::Texture* t = GetMainTexture();
    if (!SpriteObject::IsAlive(t))
        return;
    const float pixelSize = GetPixelSize();
    const Vector2 s(m_InnerUV.width * static_cast<float>(t->get_width()) * pixelSize,
                    m_InnerUV.height * static_cast<float>(t->get_height()) * pixelSize);
    if (s.x < 2.0f || s.y < 2.0f)
        return;
    const Color32 c = GetDrawingColor();
    const Vector4 d = GetDrawingDimensions();
    float uL = m_InnerUV.xMin(), uR = m_InnerUV.xMax(), vB = m_InnerUV.yMin(), vT = m_InnerUV.yMax();
    if (FlipsHorizontally(m_Flip))
        std::swap(uL, uR);
    if (FlipsVertically(m_Flip))
        std::swap(vB, vT);
    if (!(d.w > d.y))
        return;
    for (float y = d.y;; y += s.y)
    {
        float top = y + s.y;
        float vTop = vT;
        if (top > d.w)
        {
            top = d.w;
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
    const FillDirection direction = static_cast<FillDirection>(m_FillDirection);
    if (direction == FillDirection::Horizontal)
    {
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
    SetTempQuad(d.x, d.z, d.y, d.w, u.x, u.z, u.y, u.w);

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
            for (int i = 0; i < 2; ++i)
            {
                const float f0 = 0.5f * static_cast<float>(i);
                const float f1 = f0 + 0.5f;
                SetTempQuad(SpriteLerp(d.x, d.z, f0), SpriteLerp(d.x, d.z, f1), d.y, d.w, SpriteLerp(u.x, u.z, f0),
                            SpriteLerp(u.x, u.z, f1), u.y, u.w);
                const float k = m_Invert ? 1.0f - static_cast<float>(i) : static_cast<float>(i);
                const float amount = SpriteClamp01(2.0f * m_FillAmount - k);
                if (RadialCut(amount, !m_Invert, (i + 3) % 4))
                    AddTempQuad(verts, uvs, cols, c);
            }
            return;
        }
        if (direction == FillDirection::Radial360)
        {
            for (int i = 0; i < 4; ++i)
            {
                const float fx0 = i < 2 ? 0.0f : 0.5f;
                const float fy0 = (i == 0 || i == 3) ? 0.0f : 0.5f;
                SetTempQuad(SpriteLerp(d.x, d.z, fx0), SpriteLerp(d.x, d.z, fx0 + 0.5f), SpriteLerp(d.y, d.w, fy0),
                            SpriteLerp(d.y, d.w, fy0 + 0.5f), SpriteLerp(u.x, u.z, fx0),
                            SpriteLerp(u.x, u.z, fx0 + 0.5f), SpriteLerp(u.y, u.w, fy0),
                            SpriteLerp(u.y, u.w, fy0 + 0.5f));
                const int corner = (i + 2) % 4;
                const float k = static_cast<float>(m_Invert ? corner : 3 - corner);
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
    s.x = std::max(s.x, 1.0f);
    s.y = std::max(s.y, 1.0f);
    BuildGrid(b);
    const Vector2* p = s_TempPositions;
    const Vector2* u = s_TempUVs;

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
    auto sideType = [](int32_t type) { return static_cast<AdvancedType>(type); };

    for (int x = 0; x < 3; ++x)
    {
        for (int y = 0; y < 3; ++y)
        {
            const bool xEdge = x != 1;
            const bool yEdge = y != 1;
            if (xEdge && yEdge)
            {
                cell(x, y);
            }
            else if (!xEdge && !yEdge)
            {
                if (sideType(centerType) == AdvancedType::Sliced)
                    cell(x, y);
                else if (sideType(centerType) == AdvancedType::Tiled)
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
                        tileRow(y0, top, u[1].y, vTop);
                    }
                }
            }
            else if (!xEdge)
            {
                const AdvancedType type = sideType(y == 0 ? bottomType : topType);
                if (type == AdvancedType::Sliced)
                    cell(x, y);
                else if (type == AdvancedType::Tiled)
                    tileRow(p[y].y, p[y + 1].y, u[y].y, u[y + 1].y);
            }
            else
            {
                const AdvancedType type = sideType(x == 0 ? leftType : rightType);
                if (type == AdvancedType::Sliced)
                    cell(x, y);
                else if (type == AdvancedType::Tiled)
                    tileColumn(p[x].x, p[x + 1].x, u[x].x, u[x + 1].x);
            }
        }
    }
}

DORVAN_DEFINE_CLASS(UISpriteBase, "", "UISpriteBase", kKitAssemblyName, UIElement)
{
    c.Flags(dorvan::kTypeAbstract);
    c.Field("type", &UISpriteBase::m_Type, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().FormerName("mType");
    c.Field("fillDirection", &UISpriteBase::m_FillDirection, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().FormerName("mFillDirection");
    c.Field("fillAmount", &UISpriteBase::m_FillAmount, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().FormerName("mFillAmount");
    c.Field("invert", &UISpriteBase::m_Invert, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().FormerName("mInvert");
    c.Field("flip", &UISpriteBase::m_Flip, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().FormerName("mFlip");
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
    c.Method<&UISpriteBase::Fill>("Fill", dorvan::kMethodPrivate);
}
}  // namespace Kiru
