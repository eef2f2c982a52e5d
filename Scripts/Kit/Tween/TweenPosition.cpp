/*
 * Moves an object between two points in local or world space. Begin records the current position
 * as the start, and OnUpdate blends start and end and hands the point to SetValue. SetValue
 * chooses between writing the transform and shifting an anchored rectangle, which Awake looks up.
 * The worldSpace flag governs reads and writes alike, so it has to be right before from is
 * captured.
 */
#include "Scripts/Kit/Tween/TweenPosition.h"

#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"

namespace Kiru
{
VornaEngine::Transform* TweenPosition::GetCachedTransform()
{
    // Looked up again if the stored transform is null or no longer alive.
    if (!VornaEngine::Object::IsAlive(m_Transform))
        m_Transform = GetTransform();
    return m_Transform;
}

VornaEngine::Vector3 TweenPosition::GetValue()
{
    return worldSpace ? GetCachedTransform()->GetPosition() : GetCachedTransform()->GetLocalPosition();
}

void TweenPosition::SetValue(Vector3 value)
{
    // MoveWidget takes an offset, not a position, so the current local point is subtracted: from
    // (10, 20) to (15, 20) it is asked to move by (5, 0). The z value is dropped on this path. In
    // world space the transform is written even for an anchored rectangle.
    if (VornaEngine::Object::IsAlive(m_Rect) && m_Rect->GetIsAnchored() && !worldSpace)
    {
        const Vector3 local = GetCachedTransform()->GetLocalPosition();
        KiruMathUtil::MoveWidget(m_Rect, value.x - local.x, value.y - local.y);
    }
    else if (worldSpace)
        GetCachedTransform()->SetPosition(value);
    else
        GetCachedTransform()->SetLocalPosition(value);
}

// Until this has run m_Rect is unset, and SetValue writes the transform directly.
void TweenPosition::Awake()
{
    m_Rect = GetGameObject()->GetComponent<UIRectBase>();
}

// The factor is not clamped, so a curve may overshoot: from x 0 to 100, a factor of 1.2 gives 120.
// Factors 0 and 1 give exactly from and to.
void TweenPosition::OnUpdate(float factor, bool)
{
    SetValue(Vector3(from.x * (1.0f - factor) + to.x * factor, from.y * (1.0f - factor) + to.y * factor,
                     from.z * (1.0f - factor) + to.z * factor));
}

// Leaves worldSpace as the component has it, so pos is taken in that space.
TweenPosition* TweenPosition::Begin(VornaEngine::GameObject* go, float duration, Vector3 pos)
{
    TweenPosition* comp = UITween::Begin<TweenPosition>(go, duration);
    comp->from = comp->GetValue();
    comp->to = pos;
    if (duration <= 0.0f)
    {
        comp->Sample(1.0f, true);
        comp->SetEnabled(false);
    }
    return comp;
}

TweenPosition* TweenPosition::Begin(VornaEngine::GameObject* go, float duration, Vector3 pos, bool worldSpace)
{
    TweenPosition* comp = UITween::Begin<TweenPosition>(go, duration);
    // Set before GetValue, which would otherwise read the start in the wrong space and mix local
    // and world points in one tween.
    comp->worldSpace = worldSpace;
    comp->from = comp->GetValue();
    comp->to = pos;
    if (duration <= 0.0f)
    {
        comp->Sample(1.0f, true);
        comp->SetEnabled(false);
    }
    return comp;
}

DORVAN_DEFINE_CLASS(TweenPosition, "", "TweenPosition", kKitAssemblyName, UITween)
{
    c.Field("from", &TweenPosition::from);
    c.Field("to", &TweenPosition::to);
    c.Field("worldSpace", &TweenPosition::worldSpace);
    c.Field("cachedTransform", &TweenPosition::m_Transform, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("rect", &TweenPosition::m_Rect, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&TweenPosition::Ctor>();
    c.Method<&TweenPosition::GetCachedTransform>("get_cachedTransform");
    c.Method<&TweenPosition::GetValue>("get_value");
    c.Method<&TweenPosition::SetValue>("set_value");
    c.Method<&TweenPosition::GetValue>("get_position");
    c.Method<&TweenPosition::SetValue>("set_position");
    c.Method<&TweenPosition::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&TweenPosition::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
    c.Method<&TweenPosition::SetStartToCurrentValue>("SetStartToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenPosition::SetEndToCurrentValue>("SetEndToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenPosition::SetCurrentValueToStart>("SetCurrentValueToStart");
    c.Method<&TweenPosition::SetCurrentValueToEnd>("SetCurrentValueToEnd");
    // The casts choose between the two overloads, which are registered under one name.
    c.Method<static_cast<TweenPosition* (*)(VornaEngine::GameObject*, float, Vector3)>(&TweenPosition::Begin)>("Begin");
    c.Method<static_cast<TweenPosition* (*)(VornaEngine::GameObject*, float, Vector3, bool)>(&TweenPosition::Begin)>(
        "Begin");
}
}  // namespace Kiru
