/*
 * Implements a sprite widget that draws from its own texture, material or shader. A texture or
 * shader change goes straight to the draw call when the widget is alone in it; otherwise the
 * setter takes the widget out of the panel and marks it as changed. OnUpdate turns the aspect
 * setting into m_DrawRegion, GetDrawingDimensions turns that region into corner positions, and
 * OnFill turns m_TextureRegion and m_Border into texture coordinates for the base class's Fill.
 */
#include "Scripts/Kit/UI/UITextureWidget.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/KitAssembly.h"

#include <algorithm>

namespace Kiru
{
namespace
{
using TextureWidgetObject = VornaEngine::Object;

// Rounds an odd size up to the next even one: 101 gives 102, while 100 stays 100.
int32_t TextureWidgetEvenUp(int32_t value)
{
    return value + (value & 1);
}

float TextureWidgetLerp(float a, float b, float t)
{
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}
}  // namespace

void UITextureWidget::Ctor()
{
    UISpriteBase::Ctor();
    m_TextureRegion = VornaEngine::Rect(0.0f, 0.0f, 1.0f, 1.0f);
    // -1 means not worked out yet; a zero here would already read as a settled "not
    // premultiplied".
    premultipliedCache = -1;
}

// The draw call must have this widget as its sole user, so that changing it cannot alter another
// widget. A live material rules the shortcut out, since GetShader then answers from the material
// and not from m_Shader.
bool UITextureWidget::AloneInDrawCall()
{
    return drawCall != nullptr && drawCall->widgetCount == 1 && !TextureWidgetObject::IsAlive(m_Material);
}

VornaEngine::Texture* UITextureWidget::GetMainTexture()
{
    if (TextureWidgetObject::IsAlive(m_Texture))
        return m_Texture;
    return TextureWidgetObject::IsAlive(m_Material) ? m_Material->GetMainTexture() : nullptr;
}

void UITextureWidget::SetMainTexture(VornaEngine::Texture* value)
{
    if (m_Texture == value)
        return;
    if (AloneInDrawCall())
    {
        m_Texture = value;
        drawCall->SetMainTexture(value);
        return;
    }
    // Runs while the old texture is still set, so the widget leaves the panel in the state it was
    // drawn with.
    RemoveFromPanel();
    m_Texture = value;
    premultipliedCache = -1;
    MarkAsChanged();
}

void UITextureWidget::SetMaterial(VornaEngine::Material* value)
{
    if (m_Material == value)
        return;
    RemoveFromPanel();
    // A live material decides the shader, so the separate one is dropped; if the material is
    // cleared later, GetShader looks the default up again.
    m_Shader = nullptr;
    m_Material = value;
    premultipliedCache = -1;
    MarkAsChanged();
}

// A live material decides the shader. Otherwise m_Shader is used, and when that is missing or
// destroyed the default is looked up by name and stored there, so this getter can change state.
VornaEngine::Shader* UITextureWidget::GetShader()
{
    if (TextureWidgetObject::IsAlive(m_Material))
        return m_Material->GetShader();
    if (!TextureWidgetObject::IsAlive(m_Shader))
        m_Shader = VornaEngine::Shader::Find(dorvan::NewStringUtf8(kDefaultShaderName));
    return m_Shader;
}

void UITextureWidget::SetShader(VornaEngine::Shader* value)
{
    if (m_Shader == value)
        return;
    if (AloneInDrawCall())
    {
        m_Shader = value;
        drawCall->SetShader(value);
        return;
    }
    RemoveFromPanel();
    // An explicit shader replaces the material, which would otherwise go on deciding what
    // GetShader returns.
    m_Material = nullptr;
    m_Shader = value;
    premultipliedCache = -1;
    MarkAsChanged();
}

// Keeps the answer as 1 or 0 until a setter puts the cache back to -1. Without a live material the
// answer is 0, whatever m_Shader holds.
bool UITextureWidget::GetPremultipliedAlpha()
{
    if (premultipliedCache == -1)
    {
        VornaEngine::Material* material = GetMaterial();
        premultipliedCache =
            TextureWidgetObject::IsAlive(material) && IsPremultipliedShader(material->GetShader()) ? 1 : 0;
    }
    return premultipliedCache == 1;
}

void UITextureWidget::SetBorder(Vector4 value)
{
    if (!(m_Border != value))
        return;
    m_Border = value;
    MarkAsChanged();
}

void UITextureWidget::SetTextureRegion(VornaEngine::Rect value)
{
    if (m_TextureRegion == value)
        return;
    m_TextureRegion = value;
    MarkAsChanged();
}

void UITextureWidget::SetKeepAspect(bool value)
{
    if (m_KeepAspect == value)
        return;
    m_KeepAspect = value;
    // Puts the full region back, because with the setting off OnUpdate no longer writes it and a
    // narrowed region would stay.
    m_DrawRegion = Vector4(0.0f, 0.0f, 1.0f, 1.0f);
    MarkAsChanged();
}

VornaEngine::Vector4 UITextureWidget::GetDrawingDimensions()
{
    const Vector2 po = GetPivotOffset();
    float x0 = -po.x * static_cast<float>(m_Width);
    float y0 = -po.y * static_cast<float>(m_Height);
    float x1 = x0 + static_cast<float>(m_Width);
    float y1 = y0 + static_cast<float>(m_Height);
    const Type type = GetSpriteType();
    if (TextureWidgetObject::IsAlive(m_Texture) && type != Type::Tiled)
    {
        const int32_t w = m_Texture->get_width();
        const int32_t h = m_Texture->get_height();
        int32_t pr = 0, pt = 0;
        float sx = 1.0f, sy = 1.0f;
        // An odd texture size counts as one texel of padding, matching the even size
        // MakePixelPerfect gives. A texture 101 wide on a widget 102 wide loses 102 / 101, about
        // 1.01 units, leaving about 101 for the picture. The padding comes off the right or top
        // edge, or off the opposite edge when that axis is flipped.
        if (w > 0 && h > 0 &&
            (type == Type::Simple || type == Type::Filled))
        {
            pr = w & 1;
            pt = h & 1;
            sx = static_cast<float>(m_Width) / static_cast<float>(w);
            sy = static_cast<float>(m_Height) / static_cast<float>(h);
        }
        if (m_Flip == Flip::Horizontal || m_Flip == Flip::Both)
            x0 += static_cast<float>(pr) * sx;
        else
            x1 -= static_cast<float>(pr) * sx;
        if (m_Flip == Flip::Vertical || m_Flip == Flip::Both)
            y0 += static_cast<float>(pt) * sy;
        else
            y1 -= static_cast<float>(pt) * sy;
    }
    // Keeps room for both borders however narrow the draw region gets. With edges at 0 and 100 and
    // borders of 10 each, the left edge moves within 0 to 80 and the right within 20 to 100, so a
    // region from 0.5 to 0.5 still spans 40 to 60.
    const float fw = m_KeepAspect ? 0.0f : m_Border.x + m_Border.z;
    const float fh = m_KeepAspect ? 0.0f : m_Border.y + m_Border.w;
    const Vector4& r = m_DrawRegion;
    return Vector4(TextureWidgetLerp(x0, x1 - fw, r.x), TextureWidgetLerp(y0, y1 - fh, r.y),
                   TextureWidgetLerp(x0 + fw, x1, r.z), TextureWidgetLerp(y0 + fh, y1, r.w));
}

void UITextureWidget::MakePixelPerfect()
{
    UIElement::MakePixelPerfect();
    if (GetSpriteType() == Type::Tiled)
        return;
    VornaEngine::Texture* texture = GetMainTexture();
    if (!TextureWidgetObject::IsAlive(texture))
        return;
    const Type type = GetSpriteType();
    // Simple and filled widgets take the texture's size; the remaining types do so only without a
    // border, and otherwise keep the size they have.
    if (type == Type::Simple || type == Type::Filled || !GetHasBorder())
    {
        SetWidth(TextureWidgetEvenUp(texture->get_width()));
        SetHeight(TextureWidgetEvenUp(texture->get_height()));
    }
}

void UITextureWidget::OnUpdate()
{
    UISpriteBase::OnUpdate();
    if (!m_KeepAspect)
        return;
    VornaEngine::Texture* texture = GetMainTexture();
    if (!TextureWidgetObject::IsAlive(texture))
        return;
    // Uses the same even sizes as MakePixelPerfect, so a widget sized by it gets the full region
    // even for an odd texture.
    const float tw = static_cast<float>(TextureWidgetEvenUp(texture->get_width()));
    const float th = static_cast<float>(TextureWidgetEvenUp(texture->get_height()));
    const float textureAspect = tw / th;
    const float widgetAspect = static_cast<float>(m_Width) / static_cast<float>(m_Height);
    const float w = static_cast<float>(m_Width), h = static_cast<float>(m_Height);
    // The texture is narrower in proportion than the widget, so margins go left and right. A
    // square texture on a 200 by 100 widget gives x = (200 - 100) / 200 * 0.5 = 0.25, and the
    // region 0.25 to 0.75 is 100 wide. The other branch does the same for top and bottom, with y =
    // 0 when the proportions are equal.
    if (textureAspect < widgetAspect)
    {
        const float x = (w - h * textureAspect) / w * 0.5f;
        SetDrawRegion(Vector4(x, 0.0f, 1.0f - x, 1.0f));
    }
    else
    {
        const float y = (h - w / textureAspect) / h * 0.5f;
        SetDrawRegion(Vector4(0.0f, y, 1.0f, 1.0f - y));
    }
}

void UITextureWidget::OnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols)
{
    VornaEngine::Texture* texture = GetMainTexture();
    if (!TextureWidgetObject::IsAlive(texture))
        return;
    const float W = static_cast<float>(texture->get_width());
    const float H = static_cast<float>(texture->get_height());
    const VornaEngine::Rect& region = m_TextureRegion;
    // The region is in fractions but the border is in texels, so the insets are made in texels and
    // converted back afterwards. With a texture 200 wide, a region from 0.5 to 1 and a left border
    // of 10, outer starts at 100 and inner at 110, which become 0.5 and 0.55.
    VornaEngine::Rect outer(region.x * W, region.y * H, W * region.width, H * region.height);
    VornaEngine::Rect inner = outer;
    inner.set_xMin(outer.xMin() + m_Border.x);
    inner.set_yMin(outer.yMin() + m_Border.y);
    inner.set_xMax(outer.xMax() - m_Border.z);
    inner.set_yMax(outer.yMax() - m_Border.w);
    auto toTexCoords = [W, H](VornaEngine::Rect r) {
        return VornaEngine::Rect(r.x / W, r.y / H, r.width / W, r.height / H);
    };
    outer = toTexCoords(outer);
    inner = toTexCoords(inner);
    // Taken before Fill appends, so the callback knows where this widget's vertices begin in the
    // shared buffers.
    const int32_t offset = verts->count;
    Fill(verts, uvs, cols, outer, inner);
    if (onPostFill != nullptr)
        onPostFill->Invoke(this, offset, verts, uvs, cols);
}

DORVAN_DEFINE_CLASS(UITextureWidget, "", "UITextureWidget", kKitAssemblyName, UISpriteBase)
{
    c.Field("textureRegion", &UITextureWidget::m_TextureRegion, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("texture", &UITextureWidget::m_Texture, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("material", &UITextureWidget::m_Material, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("shader", &UITextureWidget::m_Shader, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("border", &UITextureWidget::m_Border, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("keepAspect", &UITextureWidget::m_KeepAspect, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("premultipliedCache", &UITextureWidget::premultipliedCache, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UITextureWidget::Ctor>();
    c.Method<&UITextureWidget::GetMainTexture>("get_mainTexture", dorvan::kMethodVirtual);
    c.Method<&UITextureWidget::SetMainTexture>("set_mainTexture", dorvan::kMethodVirtual);
    c.Method<&UITextureWidget::GetMaterial>("get_material", dorvan::kMethodVirtual);
    c.Method<&UITextureWidget::SetMaterial>("set_material", dorvan::kMethodVirtual);
    c.Method<&UITextureWidget::GetShader>("get_shader", dorvan::kMethodVirtual);
    c.Method<&UITextureWidget::SetShader>("set_shader", dorvan::kMethodVirtual);
    c.Method<&UITextureWidget::GetPremultipliedAlpha>("get_premultipliedAlpha", dorvan::kMethodVirtual);
    c.Method<&UITextureWidget::GetBorder>("get_border", dorvan::kMethodVirtual);
    c.Method<&UITextureWidget::SetBorder>("set_border");
    c.Method<&UITextureWidget::GetTextureRegion>("get_textureRegion");
    c.Method<&UITextureWidget::SetTextureRegion>("set_textureRegion");
    c.Method<&UITextureWidget::GetKeepAspect>("get_keepAspect");
    c.Method<&UITextureWidget::SetKeepAspect>("set_keepAspect");
    c.Method<&UITextureWidget::GetDrawingDimensions>("get_drawingDimensions", dorvan::kMethodVirtual);
    c.Method<&UITextureWidget::MakePixelPerfect>("MakePixelPerfect", dorvan::kMethodVirtual);
    c.Method<&UITextureWidget::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
    c.Method<&UITextureWidget::OnFill>("OnFill", dorvan::kMethodVirtual);
}
}  // namespace Kiru
