/*
 * Pushes a stored alpha or colour onto the components of the same object in every LateUpdate,
 * which runs after the frame's Update calls and so after scripts have changed the field there.
 * OnEnable finds the targets and applies the value at once, so they must be on the object by then.
 */
#include "Scripts/Kit/Tween/UIColorDrivers.h"

#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/KitAssembly.h"

namespace Kiru
{
void UIAlphaDriver::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    // Full alpha by default, so adding the driver does not hide its widget.
    alpha = 1.0f;
}

void UIAlphaDriver::OnEnable()
{
    m_Widget = GetGameObject()->GetComponent<UIElement>();
    m_Panel = GetGameObject()->GetComponent<UIPanel>();
    LateUpdate();
}

void UIAlphaDriver::LateUpdate()
{
    // Either target may be missing: an object may carry a widget, a panel, both or neither.
    if (VornaEngine::Object::IsAlive(m_Widget))
        m_Widget->SetAlpha(alpha);
    if (VornaEngine::Object::IsAlive(m_Panel))
        m_Panel->SetAlpha(alpha);
}

void UIColorDriver::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    color = VornaEngine::Color(1.0f, 1.0f, 1.0f, 1.0f);
}

void UIColorDriver::OnEnable()
{
    m_Widget = GetGameObject()->GetComponent<UIElement>();
    LateUpdate();
}

void UIColorDriver::LateUpdate()
{
    // Unlike the alpha driver, this one requires a widget, and checks it on every call.
    dorvan::NullCheck(m_Widget)->SetColor(color);
}

DORVAN_DEFINE_CLASS(UIAlphaDriver, "", "UIAlphaDriver", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("alpha", &UIAlphaDriver::alpha);
    c.Field("widget", &UIAlphaDriver::m_Widget, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("panel", &UIAlphaDriver::m_Panel, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIAlphaDriver::Ctor>();
    c.Method<&UIAlphaDriver::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIAlphaDriver::LateUpdate>("LateUpdate", dorvan::kMethodPrivate);
}

DORVAN_DEFINE_CLASS(UIColorDriver, "", "UIColorDriver", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("color", &UIColorDriver::color);
    c.Field("widget", &UIColorDriver::m_Widget, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIColorDriver::Ctor>();
    c.Method<&UIColorDriver::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIColorDriver::LateUpdate>("LateUpdate", dorvan::kMethodPrivate);
}
}  // namespace Kiru
