/*
 * Drives the alpha or the whole colour of whichever drawable an object has. Begin takes the
 * current value as the start and the argument as the end; OnUpdate then blends the two for the
 * factor it is given and passes the result to SetValue. GetValue and SetValue both go through
 * Cache on first use, which picks the target by a fixed order of preference and is not repeated.
 * With no target, reads return a default and writes do nothing.
 */
#include "Scripts/Kit/Tween/TweenColor.h"

#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Kit/KitAssembly.h"

#include <algorithm>

namespace Kiru
{
namespace
{
using TweenColorObject = VornaEngine::Object;

// Clamps the factor, so one outside 0..1 holds the nearer end instead of overshooting: from 0.2 to
// 0.8, a factor of 0.5 gives 0.5 and one of 1.2 gives 0.8.
float TweenColorLerp(float a, float b, float t)
{
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}
}  // namespace

void TweenAlpha::Ctor()
{
    UITween::Ctor();
    from = 1.0f;
    to = 1.0f;
}

// Looks for a rectangle and a sprite renderer on the object and keeps both; the rectangle wins
// while it is alive. The renderer's material is tried when neither exists, and a rectangle among
// the children comes last.
void TweenAlpha::Cache()
{
    // Set before the search, so an object with nothing to drive is not searched again on each read
    // and write. A component added after the first use goes unnoticed for the same reason.
    m_Cached = true;
    VornaEngine::GameObject* go = GetGameObject();
    m_Rect = go->GetComponent<UIRectBase>();
    m_SpriteRenderer = go->GetComponent<VornaEngine::SpriteRenderer>();
    if (!TweenColorObject::IsAlive(m_Rect) && !TweenColorObject::IsAlive(m_SpriteRenderer))
    {
        VornaEngine::Renderer* renderer = go->GetComponent<VornaEngine::Renderer>();
        if (TweenColorObject::IsAlive(renderer))
            m_Material = renderer->get_material();
        if (!TweenColorObject::IsAlive(m_Material))
            m_Rect = go->GetComponentInChildren<UIRectBase>();
    }
}

// Asks the targets in the same order as SetValue, so a value read here is the one a later write
// replaces. Without a target it reports 1, fully opaque.
float TweenAlpha::GetValue()
{
    if (!m_Cached)
        Cache();
    if (TweenColorObject::IsAlive(m_Rect))
        return m_Rect->GetAlpha();
    if (TweenColorObject::IsAlive(m_SpriteRenderer))
        return m_SpriteRenderer->get_color().a;
    return TweenColorObject::IsAlive(m_Material) ? m_Material->GetColor().a : 1.0f;
}

void TweenAlpha::SetValue(float value)
{
    if (!m_Cached)
        Cache();
    if (TweenColorObject::IsAlive(m_Rect))
        m_Rect->SetAlpha(value);
    else if (TweenColorObject::IsAlive(m_SpriteRenderer))
    {
        // The colour is read back first so that just its alpha changes and the red, green and blue
        // set elsewhere survive.
        VornaEngine::Color c = m_SpriteRenderer->get_color();
        c.a = value;
        m_SpriteRenderer->set_color(c);
    }
    else if (TweenColorObject::IsAlive(m_Material))
    {
        VornaEngine::Color c = m_Material->GetColor();
        c.a = value;
        m_Material->SetColor(c);
    }
}

void TweenAlpha::OnUpdate(float factor, bool)
{
    SetValue(TweenColorLerp(from, to, factor));
}

// The start is read from the object, so a fade begun halfway through another continues from the
// alpha on show.
TweenAlpha* TweenAlpha::Begin(VornaEngine::GameObject* go, float duration, float alpha)
{
    TweenAlpha* comp = UITween::Begin<TweenAlpha>(go, duration);
    comp->from = comp->GetValue();
    comp->to = alpha;
    // A zero or negative duration has nothing to play: the end is sampled at once and the
    // component disabled.
    if (duration <= 0.0f)
    {
        comp->Sample(1.0f, true);
        comp->SetEnabled(false);
    }
    return comp;
}

void TweenColor::Ctor()
{
    UITween::Ctor();
    from = Color(1.0f, 1.0f, 1.0f, 1.0f);
    to = Color(1.0f, 1.0f, 1.0f, 1.0f);
}

// Stops at the first match: widget, sprite renderer, renderer material, light, then a widget among
// the children. At most one target is therefore set, which is why GetValue and SetValue may test
// them in a different order.
void TweenColor::Cache()
{
    m_Cached = true;
    VornaEngine::GameObject* go = GetGameObject();
    m_Widget = go->GetComponent<UIElement>();
    if (TweenColorObject::IsAlive(m_Widget))
        return;
    m_SpriteRenderer = go->GetComponent<VornaEngine::SpriteRenderer>();
    if (TweenColorObject::IsAlive(m_SpriteRenderer))
        return;
    VornaEngine::Renderer* renderer = go->GetComponent<VornaEngine::Renderer>();
    // A renderer ends the search even if it yields no material, so neither the light nor the
    // children are tried after it.
    if (TweenColorObject::IsAlive(renderer))
    {
        m_Material = renderer->get_material();
        return;
    }
    m_Light = go->GetComponent<VornaEngine::Light>();
    if (!TweenColorObject::IsAlive(m_Light))
        m_Widget = go->GetComponentInChildren<UIElement>();
}

VornaEngine::Color TweenColor::GetValue()
{
    if (!m_Cached)
        Cache();
    if (TweenColorObject::IsAlive(m_Widget))
        return m_Widget->GetColor();
    if (TweenColorObject::IsAlive(m_Material))
        return m_Material->GetColor();
    if (TweenColorObject::IsAlive(m_SpriteRenderer))
        return m_SpriteRenderer->get_color();
    if (TweenColorObject::IsAlive(m_Light))
        return m_Light->GetColor();
    // The default without a target is opaque black, which also becomes the start colour when Begin
    // finds nothing to read.
    return Color(0.0f, 0.0f, 0.0f, 1.0f);
}

void TweenColor::SetValue(Color value)
{
    if (!m_Cached)
        Cache();
    if (TweenColorObject::IsAlive(m_Widget))
        m_Widget->SetColor(value);
    else if (TweenColorObject::IsAlive(m_Material))
        m_Material->SetColor(value);
    else if (TweenColorObject::IsAlive(m_SpriteRenderer))
        m_SpriteRenderer->set_color(value);
    else if (TweenColorObject::IsAlive(m_Light))
    {
        m_Light->SetColor(value);
        // A light faded to near black is switched off, and comes back on once the sum passes 0.01:
        // (0.003, 0.003, 0.003) adds up to 0.009 and is off. Alpha plays no part.
        m_Light->SetEnabled(value.r + value.g + value.b > 0.01f);
    }
}

// Blends the four channels separately, each with the same clamped factor.
void TweenColor::OnUpdate(float factor, bool)
{
    SetValue(Color(TweenColorLerp(from.r, to.r, factor), TweenColorLerp(from.g, to.g, factor),
                   TweenColorLerp(from.b, to.b, factor), TweenColorLerp(from.a, to.a, factor)));
}

TweenColor* TweenColor::Begin(VornaEngine::GameObject* go, float duration, Color color)
{
    TweenColor* comp = UITween::Begin<TweenColor>(go, duration);
    comp->from = comp->GetValue();
    comp->to = color;
    if (duration <= 0.0f)
    {
        comp->Sample(1.0f, true);
        comp->SetEnabled(false);
    }
    return comp;
}

DORVAN_DEFINE_CLASS(TweenAlpha, "", "TweenAlpha", kKitAssemblyName, UITween)
{
    c.Field("from", &TweenAlpha::from);
    c.Field("to", &TweenAlpha::to);
    // The lookup results and their flag are registered as not serialized, so they are not stored
    // with the tween's from and to.
    c.Field("cached", &TweenAlpha::m_Cached, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("rect", &TweenAlpha::m_Rect, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("material", &TweenAlpha::m_Material, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("spriteRenderer", &TweenAlpha::m_SpriteRenderer, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&TweenAlpha::Ctor>();
    c.Method<&TweenAlpha::GetValue>("get_value");
    c.Method<&TweenAlpha::SetValue>("set_value");
    c.Method<&TweenAlpha::GetValue>("get_alpha");
    c.Method<&TweenAlpha::SetValue>("set_alpha");
    c.Method<&TweenAlpha::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
    c.Method<&TweenAlpha::SetStartToCurrentValue>("SetStartToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenAlpha::SetEndToCurrentValue>("SetEndToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenAlpha::Begin>("Begin");
}

DORVAN_DEFINE_CLASS(TweenColor, "", "TweenColor", kKitAssemblyName, UITween)
{
    c.Field("from", &TweenColor::from);
    c.Field("to", &TweenColor::to);
    c.Field("cached", &TweenColor::m_Cached, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("widget", &TweenColor::m_Widget, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("material", &TweenColor::m_Material, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("light", &TweenColor::m_Light, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("spriteRenderer", &TweenColor::m_SpriteRenderer, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&TweenColor::Ctor>();
    c.Method<&TweenColor::GetValue>("get_value");
    c.Method<&TweenColor::SetValue>("set_value");
    // get_color and set_color are second names for the value accessors, so both pairs reach the
    // same target.
    c.Method<&TweenColor::GetValue>("get_color");
    c.Method<&TweenColor::SetValue>("set_color");
    c.Method<&TweenColor::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
    c.Method<&TweenColor::SetStartToCurrentValue>("SetStartToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenColor::SetEndToCurrentValue>("SetEndToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenColor::SetCurrentValueToStart>("SetCurrentValueToStart");
    c.Method<&TweenColor::SetCurrentValueToEnd>("SetCurrentValueToEnd");
    c.Method<&TweenColor::Begin>("Begin");
}
}  // namespace Kiru
