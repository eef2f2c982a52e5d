/*
 * Draws one sprite of an atlas and derives border, minimum size, drawn corners and natural size
 * from it. The atlas and the sprite name are the lasting state; m_Sprite is a cached lookup and
 * m_SpriteResolved tells whether it may be trusted. A new atlas or name drops the cache,
 * ResolveSprite fills it on demand, and OnUpdate drops it again after a change. The size methods
 * go through ResolveSprite, whereas OnFill does its own lookup and passes texture rectangles to
 * the inherited Fill.
 */
#include "Scripts/Kit/UI/UISpriteWidget.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"

#include <algorithm>
#include <cmath>

namespace Kiru
{
namespace
{
using SpriteWidgetObject = VornaEngine::Object;

// Adds one to an odd size and leaves an even one alone: 21 becomes 22, 22 stays 22.
int32_t SpriteWidgetEvenUp(int32_t value)
{
    return value + (value & 1);
}

// For these two types the padding scales with the widget, and MakePixelPerfect applies even when
// the sprite has a border.
bool SpriteWidgetSimpleOrFilled(UISpriteBase::Type type)
{
    return type == UISpriteBase::Type::Simple ||
           type == UISpriteBase::Type::Filled;
}
}  // namespace

void UISpriteWidget::Ctor()
{
    UISpriteBase::Ctor();
    storedFillCenter = true;
}

void UISpriteWidget::SetAtlas(UISpriteAtlas* value)
{
    if (m_Atlas == value)
        return;
    RemoveFromPanel();
    m_Atlas = value;
    m_SpriteResolved = false;
    m_Sprite = nullptr;
    if (dorvan::IsNullOrEmpty(m_SpriteName))
    {
        if (SpriteWidgetObject::IsAlive(value))
        {
            dorvan::List<UISpriteInfo*>* list = value->GetSpriteList();
            if (list != nullptr && list->Count() > 0)
            {
                UseSprite(list->Get(0));
                m_SpriteName = m_Sprite != nullptr ? m_Sprite->name : nullptr;
            }
        }
    }
    // Also right after the first sprite was taken: the name is applied again through the setter.
    if (!dorvan::IsNullOrEmpty(m_SpriteName))
    {
        dorvan::String* name = m_SpriteName;
        // SetSpriteName returns at once when handed the name already stored. Replacing the stored
        // name first lets the call go on to drop the cached sprite and raise m_Changed.
        m_SpriteName = dorvan::NewStringUtf8("");
        SetSpriteName(name);
        MarkAsChanged();
    }
}

// Stores the name without asking the atlas, so an unknown name shows up only when the sprite is
// next looked up.
void UISpriteWidget::SetSpriteName(dorvan::String* value)
{
    if (dorvan::IsNullOrEmpty(value))
    {
        if (dorvan::IsNullOrEmpty(m_SpriteName))
            return;
        m_SpriteName = dorvan::NewStringUtf8("");
    }
    else
    {
        if (dorvan::StringEquals(m_SpriteName, value))
            return;
        m_SpriteName = value;
    }
    m_Sprite = nullptr;
    m_Changed = true;
    m_SpriteResolved = false;
}

// Caches a sprite that was already found and copies its name, so the two agree. Given null, it
// keeps the name of the sprite being dropped, if there was one, which lets ResolveSprite find it
// again.
void UISpriteWidget::UseSprite(UISpriteInfo* info)
{
    m_Changed = true;
    m_SpriteResolved = true;
    if (info != nullptr)
    {
        m_Sprite = info;
        m_SpriteName = info->name;
    }
    else
    {
        m_SpriteName = m_Sprite != nullptr ? m_Sprite->name : dorvan::NewStringUtf8("");
        m_Sprite = nullptr;
    }
}

UISpriteInfo* UISpriteWidget::ResolveSprite()
{
    // An unresolved cache may belong to an earlier atlas or name, so it is dropped. A resolved
    // cache holding null does not count as an answer and is looked up again.
    if (!m_SpriteResolved)
        m_Sprite = nullptr;
    else if (m_Sprite != nullptr)
        return m_Sprite;
    if (!SpriteWidgetObject::IsAlive(m_Atlas))
        return m_Sprite;
    if (!dorvan::IsNullOrEmpty(m_SpriteName))
    {
        UISpriteInfo* info = m_Atlas->GetSprite(m_SpriteName);
        // An unknown name gives no sprite rather than the first one. m_Sprite is null at this
        // point, so the next call asks the atlas again.
        if (info == nullptr)
            return nullptr;
        UseSprite(info);
    }
    if (m_Sprite == nullptr)
    {
        dorvan::List<UISpriteInfo*>* list = m_Atlas->GetSpriteList();
        if (list != nullptr && list->Count() > 0)
        {
            UISpriteInfo* first = list->Get(0);
            if (first == nullptr)
                return nullptr;
            UseSprite(first);
            m_SpriteName = first->name;
        }
    }
    return m_Sprite;
}

// Compares visibility, not the type, so switching on a centre that already shows keeps its type.
// Switching off and on again ends with Sliced.
void UISpriteWidget::SetDrawsCenter(bool value)
{
    if ((centerType != AdvancedType::Invisible) == value)
        return;
    centerType = value ? AdvancedType::Sliced : AdvancedType::Invisible;
    MarkAsChanged();
}

VornaEngine::Material* UISpriteWidget::GetMaterial()
{
    return SpriteWidgetObject::IsAlive(m_Atlas) ? m_Atlas->GetMaterial() : nullptr;
}

float UISpriteWidget::GetPixelSize()
{
    return SpriteWidgetObject::IsAlive(m_Atlas) ? m_Atlas->GetPixelSize() : 1.0f;
}

bool UISpriteWidget::GetPremultipliedAlpha()
{
    return SpriteWidgetObject::IsAlive(m_Atlas) && m_Atlas->GetPremultipliedAlpha();
}

// The order is left, bottom, right, top, so the methods below use x + z for the width and y + w
// for the height.
VornaEngine::Vector4 UISpriteWidget::GetBorder()
{
    UISpriteInfo* sprite = ResolveSprite();
    if (sprite == nullptr)
        return UISpriteBase::GetBorder();
    return Vector4(static_cast<float>(sprite->borderLeft), static_cast<float>(sprite->borderBottom),
                   static_cast<float>(sprite->borderRight), static_cast<float>(sprite->borderTop));
}

// Keeps a Sliced or Advanced sprite at least as wide as its side borders plus padding. The border
// is scaled and rounded, then the padding is added and an odd sum raised: borders of 10 and 11 at
// pixel size 1 without padding give 22.
int32_t UISpriteWidget::GetMinWidth()
{
    const Type type = GetSpriteType();
    if (type != Type::Sliced && type != Type::Advanced)
        return UISpriteBase::GetMinWidth();
    const Vector4 b = GetBorder() * GetPixelSize();
    int32_t m = static_cast<int32_t>(std::nearbyint(b.x + b.z));
    if (UISpriteInfo* sprite = ResolveSprite())
        m += sprite->paddingLeft + sprite->paddingRight;
    return std::max(UISpriteBase::GetMinWidth(), SpriteWidgetEvenUp(m));
}

int32_t UISpriteWidget::GetMinHeight()
{
    const Type type = GetSpriteType();
    if (type != Type::Sliced && type != Type::Advanced)
        return UISpriteBase::GetMinHeight();
    const Vector4 b = GetBorder() * GetPixelSize();
    int32_t m = static_cast<int32_t>(std::nearbyint(b.y + b.w));
    if (UISpriteInfo* sprite = ResolveSprite())
        m += sprite->paddingBottom + sprite->paddingTop;
    return std::max(UISpriteBase::GetMinHeight(), SpriteWidgetEvenUp(m));
}

VornaEngine::Vector4 UISpriteWidget::GetDrawingDimensions()
{
    const Vector2 po = GetPivotOffset();
    float x0 = -po.x * static_cast<float>(m_Width);
    float y0 = -po.y * static_cast<float>(m_Height);
    float x1 = x0 + static_cast<float>(m_Width);
    float y1 = y0 + static_cast<float>(m_Height);
    UISpriteInfo* sprite = ResolveSprite();
    const Type type = GetSpriteType();
    if (sprite != nullptr && type != Type::Tiled)
    {
        int32_t pl = sprite->paddingLeft, pr = sprite->paddingRight, pt = sprite->paddingTop, pb = sprite->paddingBottom;
        const int32_t w = sprite->width + pl + pr;
        const int32_t h = sprite->height + pt + pb;
        float sx = 1.0f, sy = 1.0f;
        if (w > 0 && h > 0 && SpriteWidgetSimpleOrFilled(type))
        {
            // An odd full size gets one more unit of padding on the right or top, while w and h
            // stay as they were. For a sprite 30 wide with padding 2 and 1, w is 33 and pr becomes
            // 2; on a widget 66 wide both sides then move in by 4.
            if ((w & 1) != 0)
                ++pr;
            if ((h & 1) != 0)
                ++pt;
            sx = static_cast<float>(m_Width) / static_cast<float>(w);
            sy = static_cast<float>(m_Height) / static_cast<float>(h);
        }
        const bool flipX = m_Flip == Flip::Horizontal || m_Flip == Flip::Both;
        const bool flipY = m_Flip == Flip::Vertical || m_Flip == Flip::Both;
        if (flipX)
        {
            x0 += static_cast<float>(pr) * sx;
            x1 -= static_cast<float>(pl) * sx;
        }
        else
        {
            x0 += static_cast<float>(pl) * sx;
            x1 -= static_cast<float>(pr) * sx;
        }
        if (flipY)
        {
            y0 += static_cast<float>(pt) * sy;
            y1 -= static_cast<float>(pb) * sy;
        }
        else
        {
            y0 += static_cast<float>(pb) * sy;
            y1 -= static_cast<float>(pt) * sy;
        }
    }
    const Vector4 br = SpriteWidgetObject::IsAlive(m_Atlas) ? GetBorder() * GetPixelSize() : Vector4(0, 0, 0, 0);
    const float fw = br.x + br.z;
    const float fh = br.y + br.w;
    const Vector4& r = m_DrawRegion;
    auto lerp = [](float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); };
    // Each edge slides in a range that leaves room for both borders. With x0 = 0, x1 = 100 and fw
    // = 20, setting r.x and r.z to 0.5 puts the edges at 40 and 60, exactly the border width
    // apart.
    return Vector4(lerp(x0, x1 - fw, r.x), lerp(y0, y1 - fh, r.y), lerp(x0 + fw, x1, r.z), lerp(y0 + fh, y1, r.w));
}

void UISpriteWidget::MakePixelPerfect()
{
    UISpriteInfo* sprite = ResolveSprite();
    if (sprite == nullptr)
        return;
    UIElement::MakePixelPerfect();
    const Type type = GetSpriteType();
    if (type == Type::Tiled || !SpriteWidgetObject::IsAlive(GetMainTexture()))
        return;
    if (SpriteWidgetSimpleOrFilled(type) || !sprite->GetHasBorder())
    {
        // A full width of 35 at pixel size 0.5 is 17.5, which rounds to 18 in the default mode; at
        // pixel size 1 it is 35 and becomes 36.
        const float pixelSize = GetPixelSize();
        const int32_t w = SpriteWidgetEvenUp(static_cast<int32_t>(
            std::nearbyint(pixelSize * static_cast<float>(sprite->width + sprite->paddingLeft + sprite->paddingRight))));
        const int32_t h = SpriteWidgetEvenUp(static_cast<int32_t>(
            std::nearbyint(pixelSize * static_cast<float>(sprite->height + sprite->paddingTop + sprite->paddingBottom))));
        SetWidth(w);
        SetHeight(h);
    }
}

void UISpriteWidget::OnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols)
{
    VornaEngine::Texture* texture = GetMainTexture();
    if (!SpriteWidgetObject::IsAlive(texture))
        return;
    // The atlas is asked directly because ResolveSprite would go through UseSprite and raise
    // m_Changed during the fill. This path has no fallback to the first sprite.
    if (m_Sprite == nullptr && SpriteWidgetObject::IsAlive(m_Atlas))
        m_Sprite = m_Atlas->GetSprite(m_SpriteName);
    if (m_Sprite == nullptr)
        return;
    const UISpriteInfo* s = m_Sprite;
    VornaEngine::Rect outer(static_cast<float>(s->x), static_cast<float>(s->y), static_cast<float>(s->width),
                            static_cast<float>(s->height));
    // The top border is added to y, so y runs down from the sprite's top edge. A sprite at x = 10,
    // 40 wide, with side borders 5 and 7 has its inner part at 15, 28 wide.
    VornaEngine::Rect inner(static_cast<float>(s->x + s->borderLeft), static_cast<float>(s->y + s->borderTop),
                            static_cast<float>(s->width - s->borderLeft - s->borderRight),
                            static_cast<float>(s->height - s->borderBottom - s->borderTop));
    const int32_t tw = texture->get_width();
    const int32_t th = texture->get_height();
    outer = KiruMathUtil::ConvertToTexCoords(outer, tw, th);
    inner = KiruMathUtil::ConvertToTexCoords(inner, tw, th);
    // Taken before Fill appends, so the callback knows where this widget's vertices begin.
    const int32_t offset = verts->count;
    Fill(verts, uvs, cols, outer, inner);
    if (onPostFill != nullptr)
        onPostFill->Invoke(this, offset, verts, uvs, cols);
}

void UISpriteWidget::OnInit()
{
    // Turns an off flag into an invisible centre once. Setting the flag back keeps a later OnInit
    // from overriding a centerType chosen since.
    if (!storedFillCenter)
    {
        storedFillCenter = true;
        centerType = AdvancedType::Invisible;
    }
    UISpriteBase::OnInit();
}

void UISpriteWidget::OnUpdate()
{
    UISpriteBase::OnUpdate();
    // An unresolved sprite alone also counts as a change. Marking it resolved with a null pointer
    // still leads to a new lookup, as ResolveSprite returns early only for a non-null sprite.
    if (m_Changed || !m_SpriteResolved)
    {
        m_SpriteResolved = true;
        m_Sprite = nullptr;
        m_Changed = true;
    }
}

DORVAN_DEFINE_CLASS(UISpriteWidget, "", "UISpriteWidget", kKitAssemblyName, UISpriteBase)
{
    c.Field("atlas", &UISpriteWidget::m_Atlas, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("spriteName", &UISpriteWidget::m_SpriteName, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("storedFillCenter", &UISpriteWidget::storedFillCenter, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    // The cache and its flag are not serialized; atlas and name are enough to rebuild them.
    c.Field("spriteInfo", &UISpriteWidget::m_Sprite, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("spriteResolved", &UISpriteWidget::m_SpriteResolved, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UISpriteWidget::Ctor>();
    c.Method<&UISpriteWidget::GetAtlas>("get_atlas");
    c.Method<&UISpriteWidget::SetAtlas>("set_atlas");
    c.Method<&UISpriteWidget::GetSpriteName>("get_spriteName");
    c.Method<&UISpriteWidget::SetSpriteName>("set_spriteName");
    c.Method<&UISpriteWidget::GetHasSprite>("get_hasSprite");
    c.Method<&UISpriteWidget::ResolveSprite>("ResolveSprite");
    c.Method<&UISpriteWidget::UseSprite>("UseSprite");
    c.Method<&UISpriteWidget::DrawsCenter>("get_drawCenter");
    c.Method<&UISpriteWidget::SetDrawsCenter>("set_drawCenter");
    c.Method<&UISpriteWidget::GetMaterial>("get_material", dorvan::kMethodVirtual);
    c.Method<&UISpriteWidget::GetPixelSize>("get_pixelSize", dorvan::kMethodVirtual);
    c.Method<&UISpriteWidget::GetPremultipliedAlpha>("get_premultipliedAlpha", dorvan::kMethodVirtual);
    c.Method<&UISpriteWidget::GetBorder>("get_border", dorvan::kMethodVirtual);
    c.Method<&UISpriteWidget::GetMinWidth>("get_minWidth", dorvan::kMethodVirtual);
    c.Method<&UISpriteWidget::GetMinHeight>("get_minHeight", dorvan::kMethodVirtual);
    c.Method<&UISpriteWidget::GetDrawingDimensions>("get_drawingDimensions", dorvan::kMethodVirtual);
    c.Method<&UISpriteWidget::MakePixelPerfect>("MakePixelPerfect", dorvan::kMethodVirtual);
    c.Method<&UISpriteWidget::OnFill>("OnFill", dorvan::kMethodVirtual);
    c.Method<&UISpriteWidget::OnInit>("OnInit", dorvan::kMethodVirtual);
    c.Method<&UISpriteWidget::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
}
}  // namespace Kiru
