/*
 * Draws an engine sprite as an interface widget and plays arrays of such sprites as animations.
 * For the widget, GetDrawingDimensions places the quad around the pivot and OnFill turns the
 * sprite's texture rectangle into coordinates for the base's Fill. The animation picks a frame in
 * Update and shows it through ShowCurrentFrame; on a widget it only stores the frame in
 * nextSprite, and the widget's own OnUpdate makes the swap. The shader's premultiplied state is
 * cached and must be reset whenever the effective shader may change.
 */
#include "Scripts/Kit/UI/UIPlainSprite.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/KitAssembly.h"

#include <algorithm>
#include <cmath>

namespace Kiru
{
namespace
{
using PlainObject = VornaEngine::Object;

// In the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t PlainNearest(float value)
{
    return static_cast<int32_t>(std::nearbyint(value));
}

// The clamp on t keeps a draw region outside 0 to 1 from pushing an edge past a or b.
float PlainLerp(float a, float b, float t)
{
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

bool PlainSimpleOrFilled(UISpriteBase::Type type)
{
    return type == UISpriteBase::Type::Simple ||
           type == UISpriteBase::Type::Filled;
}
}  // namespace

void UIPlainSprite::Ctor()
{
    UISpriteBase::Ctor();
    // -1 means not yet known; GetPremultipliedAlpha replaces it with 0 or 1 on first request.
    premultipliedState = -1;
}

void UIPlainSprite::SpriteMetrics(int32_t& left, int32_t& bottom, int32_t& right, int32_t& top, int32_t& rw, int32_t& rh)
{
    const VornaEngine::Rect r = m_Sprite->get_rect();
    const VornaEngine::Rect t = m_Sprite->get_textureRect();
    const Vector2 o = m_Sprite->get_textureRectOffset();
    left = PlainNearest(o.x);
    bottom = PlainNearest(o.y);
    // The right and top margins are what remains of the whole size after the trimmed picture and
    // its offset: 100 whole, 90 trimmed and an offset of 4 leave 100 - 90 - 4 = 6 on the right.
    right = PlainNearest(r.width - t.width - o.x);
    top = PlainNearest(r.height - t.height - o.y);
    rw = PlainNearest(r.width);
    rh = PlainNearest(r.height);
}

void UIPlainSprite::SetSprite2D(VornaEngine::Sprite* value)
{
    if (m_Sprite == value)
        return;
    // The widget leaves its panel while it still reports the old texture, and CreatePanel runs
    // once the new one is in place. Clearing nextSprite drops a waiting frame that would otherwise
    // replace this sprite at the next OnUpdate.
    RemoveFromPanel();
    m_Sprite = value;
    nextSprite = nullptr;
    CreatePanel();
}

void UIPlainSprite::SetMaterial(VornaEngine::Material* value)
{
    if (m_Material == value)
        return;
    RemoveFromPanel();
    m_Material = value;
    // The new material may bring another shader, so the cached answer no longer holds.
    premultipliedState = -1;
    MarkAsChanged();
}

VornaEngine::Shader* UIPlainSprite::GetShader()
{
    // A live material decides the shader. Without one, m_Shader is used, and the default is looked
    // up once and stored there for later calls.
    if (PlainObject::IsAlive(m_Material))
        return m_Material->GetShader();
    if (!PlainObject::IsAlive(m_Shader))
        m_Shader = VornaEngine::Shader::Find(dorvan::NewStringUtf8(kDefaultShaderName));
    return m_Shader;
}

void UIPlainSprite::SetShader(VornaEngine::Shader* value)
{
    if (m_Shader == value)
        return;
    RemoveFromPanel();
    m_Shader = value;
    // While a material is alive, GetShader ignores m_Shader, so the cached state stays valid and
    // the widget need not be marked as changed.
    if (!PlainObject::IsAlive(m_Material))
    {
        premultipliedState = -1;
        MarkAsChanged();
    }
}

VornaEngine::Texture* UIPlainSprite::GetMainTexture()
{
    // The sprite's texture takes precedence; the material's is used only when there is no live
    // sprite.
    if (PlainObject::IsAlive(m_Sprite))
        return m_Sprite->get_texture();
    return PlainObject::IsAlive(m_Material) ? m_Material->GetMainTexture() : nullptr;
}

bool UIPlainSprite::GetPremultipliedAlpha()
{
    if (premultipliedState == -1)
        premultipliedState = IsPremultipliedShader(GetShader()) ? 1 : 0;
    return premultipliedState == 1;
}

void UIPlainSprite::SetBorder(Vector4 value)
{
    if (!(m_Border != value))
        return;
    m_Border = value;
    MarkAsChanged();
}

// Returns left, bottom, right and top relative to the pivot. A 100 by 50 widget with its pivot
// offset at 0.5, 0.5 starts from -50, -25, 50, 25 before margins and draw region are applied.
VornaEngine::Vector4 UIPlainSprite::GetDrawingDimensions()
{
    const Vector2 po = GetPivotOffset();
    const float w = static_cast<float>(m_Width);
    const float h = static_cast<float>(m_Height);
    float x0 = -po.x * w;
    float y0 = -po.y * h;
    float x1 = x0 + w;
    float y1 = y0 + h;
    const Type type = GetSpriteType();
    if (PlainObject::IsAlive(m_Sprite) && type != Type::Tiled)
    {
        int32_t left, bottom, right, top, rw, rh;
        SpriteMetrics(left, bottom, right, top, rw, rh);
        // Simple and filled sprites stretch with the widget, so their margins are scaled by widget
        // size over sprite size. Other types keep the margins at their pixel size.
        float sx = 1.0f, sy = 1.0f;
        if (rw > 0 && rh > 0 && PlainSimpleOrFilled(type))
        {
            // Pairs with MakePixelPerfect, which rounds odd sizes up: a sprite 101 wide gets a
            // widget 102 wide, and the extra pixel is counted as right margin so the picture is
            // not stretched over it.
            if ((rh & 1) != 0)
                ++top;
            if ((rw & 1) != 0)
                ++right;
            sx = w / static_cast<float>(rw);
            sy = h / static_cast<float>(rh);
        }
        // A flipped picture is mirrored, so its trimmed margins change sides too.
        if (m_Flip == Flip::Horizontal || m_Flip == Flip::Both)
        {
            x0 += sx * static_cast<float>(right);
            x1 -= sx * static_cast<float>(left);
        }
        else
        {
            x0 += sx * static_cast<float>(left);
            x1 -= sx * static_cast<float>(right);
        }
        if (m_Flip == Flip::Vertical || m_Flip == Flip::Both)
        {
            y0 += sy * static_cast<float>(top);
            y1 -= sy * static_cast<float>(bottom);
        }
        else
        {
            y0 += sy * static_cast<float>(bottom);
            y1 -= sy * static_cast<float>(top);
        }
    }
    // The border is held out of the interpolation so that room for it remains even in a collapsed
    // region. With edges 0 and 100, a border sum of 20 and a region from 0.5 to 0.5, the left edge
    // is 0.5 * 80 = 40 and the right is 20 + 0.5 * 80 = 60. A fixed aspect drops this reserve, so
    // the region maps straight to the quad.
    const float bx = m_FixedAspect ? 0.0f : m_Border.x + m_Border.z;
    const float by = m_FixedAspect ? 0.0f : m_Border.y + m_Border.w;
    const Vector4& r = m_DrawRegion;
    return Vector4(PlainLerp(x0, x1 - bx, r.x), PlainLerp(y0, y1 - by, r.y), PlainLerp(x0 + bx, x1, r.z),
                   PlainLerp(y0 + by, y1, r.w));
}

void UIPlainSprite::OnUpdate()
{
    // The swap comes before the base update, so that update already works with the new sprite. If
    // several frames were stored since the last call, the last one wins. Null means nothing is
    // waiting, so nextSprite cannot be used to clear the picture.
    if (PlainObject::IsAlive(nextSprite))
    {
        if (nextSprite != m_Sprite)
            SetSprite2D(nextSprite);
        nextSprite = nullptr;
    }
    UISpriteBase::OnUpdate();
    if (!m_FixedAspect || !PlainObject::IsAlive(GetMainTexture()) || !PlainObject::IsAlive(m_Sprite))
        return;
    int32_t left, bottom, right, top, rw, rh;
    SpriteMetrics(left, bottom, right, top, rw, rh);
    const float a = static_cast<float>(left + rw + right) / static_cast<float>(bottom + rh + top);
    const float w = static_cast<float>(m_Width);
    const float h = static_cast<float>(m_Height);
    if (a >= w / h)
    {
        // The picture is wider than the widget, so equal bands are left below and above. For a 200
        // by 100 widget and a = 4, j = (100 - 200 / 4) / 100 * 0.5 = 0.25, which leaves a 200 by
        // 50 picture.
        const float j = (h - w / a) / h * 0.5f;
        SetDrawRegion(Vector4(0.0f, j, 1.0f, 1.0f - j));
    }
    else
    {
        // The picture is narrower, so the bands go left and right. For the same widget and a = 1,
        // k = (200 - 100) / 200 * 0.5 = 0.25, which leaves 100 by 100.
        const float k = (w - h * a) / w * 0.5f;
        SetDrawRegion(Vector4(k, 0.0f, 1.0f - k, 1.0f));
    }
}

void UIPlainSprite::MakePixelPerfect()
{
    UIElement::MakePixelPerfect();
    const Type type = GetSpriteType();
    if (type == Type::Tiled)
        return;
    if (!PlainObject::IsAlive(GetMainTexture()) || !PlainObject::IsAlive(m_Sprite))
        return;
    // A bordered sprite of a type other than simple or filled is meant to be resized freely, so
    // its size is left as it is.
    if (!PlainSimpleOrFilled(type) && GetHasBorder())
        return;
    const VornaEngine::Rect r = m_Sprite->get_rect();
    int32_t w = PlainNearest(r.width);
    int32_t h = PlainNearest(r.height);
    // Adding the lowest bit rounds odd sizes up to even ones: 101 becomes 102, while 100 stays.
    w += w & 1;
    h += h & 1;
    SetWidth(w);
    SetHeight(h);
}

void UIPlainSprite::OnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols)
{
    VornaEngine::Texture* texture = GetMainTexture();
    if (!PlainObject::IsAlive(texture) || !PlainObject::IsAlive(m_Sprite))
        return;
    // Both rectangles are in texture pixels. An outer one from 10 to 74 with borders of 8 gives an
    // inner one from 18 to 66.
    VornaEngine::Rect outer = m_Sprite->get_textureRect();
    VornaEngine::Rect inner = outer;
    inner.set_xMin(outer.xMin() + m_Border.x);
    inner.set_yMin(outer.yMin() + m_Border.y);
    inner.set_xMax(outer.xMax() - m_Border.z);
    inner.set_yMax(outer.yMax() - m_Border.w);
    const float W = static_cast<float>(texture->get_width());
    const float H = static_cast<float>(texture->get_height());
    // Dividing by the texture size turns pixels into the 0 to 1 range that texture coordinates
    // use.
    auto toTexCoords = [W, H](VornaEngine::Rect r) {
        return VornaEngine::Rect(r.x / W, r.y / H, r.width / W, r.height / H);
    };
    // Taken before Fill appends, so the onPostFill handler knows where this widget's vertices
    // begin in the buffer.
    const int32_t offset = verts->count;
    Fill(verts, uvs, cols, toTexCoords(outer), toTexCoords(inner));
    if (onPostFill != nullptr)
        onPostFill->Invoke(this, offset, verts, uvs, cols);
}

void UIPlainSpriteAnimation::Ctor()
{
    framesPerSecond = 20;
    ignoreTimeScale = true;
    loop = true;
}

float UIPlainSpriteAnimation::Now()
{
    // Unscaled time keeps the animation moving while the game's time scale is zero.
    return ignoreTimeScale ? VornaEngine::Time::GetUnscaledTime() : VornaEngine::Time::GetTime();
}

void UIPlainSpriteAnimation::ShowCurrentFrame()
{
    // The components are searched for again only when neither cached one is alive. If the object
    // has neither, the animation switches itself off.
    if (!PlainObject::IsAlive(m_SpriteRenderer) && !PlainObject::IsAlive(m_PlainSprite))
    {
        m_SpriteRenderer = GetGameObject()->GetComponent<VornaEngine::SpriteRenderer>();
        m_PlainSprite = GetGameObject()->GetComponent<UIPlainSprite>();
        if (!PlainObject::IsAlive(m_SpriteRenderer) && !PlainObject::IsAlive(m_PlainSprite))
        {
            SetEnabled(false);
            return;
        }
    }
    // A negative rate plays backwards, hence the absolute value: 20 and -20 both wait 0.05
    // seconds. A rate of zero is skipped to avoid dividing by it.
    if (framesPerSecond != 0)
        nextFrameTime = Now() + std::fabs(1.0f / static_cast<float>(framesPerSecond));
    // Checked: frames replaced by a shorter array raise instead of reading past it.
    VornaEngine::Sprite* frame = (*frames)[static_cast<size_t>(frameIndex)];
    // The sprite renderer wins when both components are present.
    if (PlainObject::IsAlive(m_SpriteRenderer))
        m_SpriteRenderer->set_sprite(frame);
    else
        m_PlainSprite->nextSprite = frame;
}

void UIPlainSpriteAnimation::Play()
{
    if (frames == nullptr || frames->Length() == 0)
        return;
    const int32_t count = static_cast<int32_t>(frames->Length());
    // Restarts a one-shot animation that had stopped at its end. With 4 frames, index 3 and a
    // positive rate, the next step would be 4, so play begins at 0; at index 0 with a negative
    // rate it begins at 3. One paused midway resumes where it was.
    if (!GetEnabled() && !loop)
    {
        const int32_t next = framesPerSecond > 0 ? frameIndex + 1 : frameIndex - 1;
        if (next < 0 || next >= count)
            frameIndex = framesPerSecond < 0 ? count - 1 : 0;
    }
    SetEnabled(true);
    ShowCurrentFrame();
}

void UIPlainSpriteAnimation::Rewind()
{
    if (frames == nullptr || frames->Length() == 0)
        return;
    // The first frame in playing direction is shown without enabling the component, so a paused
    // animation stays paused.
    frameIndex = framesPerSecond < 0 ? static_cast<int32_t>(frames->Length()) - 1 : 0;
    ShowCurrentFrame();
}

void UIPlainSpriteAnimation::Update()
{
    if (frames == nullptr || frames->Length() == 0)
    {
        SetEnabled(false);
        return;
    }
    if (framesPerSecond == 0)
        return;
    const float t = Now();
    if (!(t > nextFrameTime))
        return;
    // The next wait is counted from now, not from the missed deadline, so a long stall advances
    // one frame instead of racing to catch up.
    nextFrameTime = t;
    const int32_t count = static_cast<int32_t>(frames->Length());
    int32_t index = framesPerSecond > 0 ? frameIndex + 1 : frameIndex - 1;
    // The remainder of a negative number is negative in C++, so count is added before the second
    // remainder: with 4 frames, -1 becomes -1 + 4 = 3.
    if (loop)
        index = ((index % count) + count) % count;
    else if (index < 0 || index >= count)
    {
        // frameIndex is left untouched, so the last frame stays visible and Play can tell that the
        // end was reached.
        SetEnabled(false);
        return;
    }
    frameIndex = index;
    ShowCurrentFrame();
}

DORVAN_DEFINE_CLASS(UIPlainSprite, "", "UIPlainSprite", kKitAssemblyName, UISpriteBase)
{
    c.Field("sprite2D", &UIPlainSprite::m_Sprite, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("material", &UIPlainSprite::m_Material, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("shader", &UIPlainSprite::m_Shader, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("border", &UIPlainSprite::m_Border, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("fixedAspect", &UIPlainSprite::m_FixedAspect, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    // The waiting sprite and the cached shader state belong to the running widget and are not
    // saved.
    c.Field("nextSprite", &UIPlainSprite::nextSprite, dorvan::kFieldNotSerialized);
    c.Field("premultipliedState", &UIPlainSprite::premultipliedState, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIPlainSprite::Ctor>();
    c.Method<&UIPlainSprite::GetSprite2D>("get_sprite2D");
    c.Method<&UIPlainSprite::SetSprite2D>("set_sprite2D");
    c.Method<&UIPlainSprite::GetMaterial>("get_material", dorvan::kMethodVirtual);
    c.Method<&UIPlainSprite::SetMaterial>("set_material", dorvan::kMethodVirtual);
    c.Method<&UIPlainSprite::GetShader>("get_shader", dorvan::kMethodVirtual);
    c.Method<&UIPlainSprite::SetShader>("set_shader", dorvan::kMethodVirtual);
    c.Method<&UIPlainSprite::GetMainTexture>("get_mainTexture", dorvan::kMethodVirtual);
    c.Method<&UIPlainSprite::GetPremultipliedAlpha>("get_premultipliedAlpha", dorvan::kMethodVirtual);
    c.Method<&UIPlainSprite::GetDrawingDimensions>("get_drawingDimensions", dorvan::kMethodVirtual);
    c.Method<&UIPlainSprite::GetBorder>("get_border", dorvan::kMethodVirtual);
    c.Method<&UIPlainSprite::SetBorder>("set_border");
    c.Method<&UIPlainSprite::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
    c.Method<&UIPlainSprite::MakePixelPerfect>("MakePixelPerfect", dorvan::kMethodVirtual);
    c.Method<&UIPlainSprite::OnFill>("OnFill", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(UIPlainSpriteAnimation, "", "UIPlainSpriteAnimation", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("framesPerSecond", &UIPlainSpriteAnimation::framesPerSecond, dorvan::kFieldFamily).Attribute<VornaEngine::SerializeField>();
    c.Field("ignoreTimeScale", &UIPlainSpriteAnimation::ignoreTimeScale);
    c.Field("loop", &UIPlainSpriteAnimation::loop);
    c.Field("frames", &UIPlainSpriteAnimation::frames);
    // The found components and the playback position are run-time state, so they are kept out of
    // the saved data.
    c.Field("spriteRenderer", &UIPlainSpriteAnimation::m_SpriteRenderer, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("plainSprite", &UIPlainSpriteAnimation::m_PlainSprite, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("frameIndex", &UIPlainSpriteAnimation::frameIndex, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("nextFrameTime", &UIPlainSpriteAnimation::nextFrameTime, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIPlainSpriteAnimation::Ctor>();
    c.Method<&UIPlainSpriteAnimation::GetIsPlaying>("get_isPlaying");
    c.Method<&UIPlainSpriteAnimation::GetFramesPerSecond>("get_framesPerSecond");
    c.Method<&UIPlainSpriteAnimation::SetFramesPerSecond>("set_framesPerSecond");
    c.Method<&UIPlainSpriteAnimation::Play>("Play");
    c.Method<&UIPlainSpriteAnimation::Pause>("Pause");
    c.Method<&UIPlainSpriteAnimation::Rewind>("Rewind");
    c.Method<&UIPlainSpriteAnimation::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIPlainSpriteAnimation::Update>("Update", dorvan::kMethodPrivate);
}
}  // namespace Kiru
