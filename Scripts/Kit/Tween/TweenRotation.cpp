/*
 * Holds three tweens of the same shape, for an object's local rotation, a camera's orthographic
 * size and a camera's field of view. In each, Begin reads the present value as the start and
 * stores the end, OnUpdate turns a factor into a value between them, and SetValue writes it to a
 * component that is looked up on demand and kept. Rotation blends Euler angles with a clamped
 * factor; the camera tweens use the factor as given. Both camera tweens need a Camera on the
 * object itself before Begin is called, since Begin reads from it.
 */
#include "Scripts/Kit/Tween/TweenRotation.h"

#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/KitAssembly.h"

#include <algorithm>

namespace Kiru
{
namespace
{
// Keeps an angle between its two ends whatever the factor: from 0 to 90, a factor of 1.2 gives 90,
// not 108.
float TweenRotationLerp(float a, float b, float t)
{
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}
}  // namespace

VornaEngine::Transform* TweenRotation::GetCachedTransform()
{
    if (!VornaEngine::Object::IsAlive(m_Transform))
        m_Transform = GetTransform();
    return m_Transform;
}

VornaEngine::Quaternion TweenRotation::GetValue()
{
    return GetCachedTransform()->GetLocalRotation();
}

void TweenRotation::SetValue(Quaternion value)
{
    GetCachedTransform()->SetLocalRotation(value);
}

// Blends the three angles separately and builds the quaternion afterwards, so the turn follows the
// numbers and not the shortest way round. From y 350 to y 10, a factor of 0.5 gives 180; to turn
// through 0 instead, set to.y to 370. This also allows turns of more than 360 degrees.
void TweenRotation::OnUpdate(float factor, bool)
{
    SetValue(Quaternion::Euler(TweenRotationLerp(from.x, to.x, factor), TweenRotationLerp(from.y, to.y, factor),
                               TweenRotationLerp(from.z, to.z, factor)));
}

TweenRotation* TweenRotation::Begin(VornaEngine::GameObject* go, float duration, Quaternion rot)
{
    TweenRotation* comp = UITween::Begin<TweenRotation>(go, duration);
    // Both ends are converted from quaternions to angles, so whole extra turns can't be asked for
    // through rot; set from and to directly for those.
    comp->from = comp->GetValue().eulerAngles();
    comp->to = rot.eulerAngles();
    if (duration <= 0.0f)
    {
        comp->Sample(1.0f, true);
        comp->SetEnabled(false);
    }
    return comp;
}

void TweenOrthographicSize::Ctor()
{
    UITween::Ctor();
    from = 1.0f;
    to = 1.0f;
}

// Returns null when the object has no camera. That result is not remembered as final, so the next
// call searches again and finds a camera added since.
VornaEngine::Camera* TweenOrthographicSize::GetCachedCamera()
{
    if (!VornaEngine::Object::IsAlive(m_Camera))
        m_Camera = GetGameObject()->GetComponent<VornaEngine::Camera>();
    return m_Camera;
}

float TweenOrthographicSize::GetValue()
{
    // The lookup can come back empty, so the pointer passes through NullCheck before it is used.
    return dorvan::NullCheck(GetCachedCamera())->GetOrthographicSize();
}

void TweenOrthographicSize::SetValue(float value)
{
    dorvan::NullCheck(GetCachedCamera())->SetOrthographicSize(value);
}

// Without a clamp the size may go past its ends: from 5 to 10, a factor of 0.5 gives 7.5 and one
// of 1.2 gives 11.
void TweenOrthographicSize::OnUpdate(float factor, bool)
{
    SetValue(from * (1.0f - factor) + to * factor);
}

TweenOrthographicSize* TweenOrthographicSize::Begin(VornaEngine::GameObject* go, float duration, float size)
{
    TweenOrthographicSize* comp = UITween::Begin<TweenOrthographicSize>(go, duration);
    comp->from = comp->GetValue();
    comp->to = size;
    // With no time to play, the end size is sampled straight away and the component disabled.
    if (duration <= 0.0f)
    {
        comp->Sample(1.0f, true);
        comp->SetEnabled(false);
    }
    return comp;
}

void TweenFieldOfView::Ctor()
{
    UITween::Ctor();
    // Both ends start equal, so a tween left at its defaults holds the view at 45 instead of
    // changing it.
    from = 45.0f;
    to = 45.0f;
}

// Kept until the camera is destroyed, then looked up on the object again.
VornaEngine::Camera* TweenFieldOfView::GetCachedCamera()
{
    if (!VornaEngine::Object::IsAlive(m_Camera))
        m_Camera = GetGameObject()->GetComponent<VornaEngine::Camera>();
    return m_Camera;
}

float TweenFieldOfView::GetValue()
{
    return dorvan::NullCheck(GetCachedCamera())->GetFieldOfView();
}

void TweenFieldOfView::SetValue(float value)
{
    dorvan::NullCheck(GetCachedCamera())->SetFieldOfView(value);
}

// A plain weighted sum: from 60 to 30, a factor of 0.25 gives 45 + 7.5 = 52.5. Factors outside
// 0..1 run past the ends.
void TweenFieldOfView::OnUpdate(float factor, bool)
{
    SetValue(from * (1.0f - factor) + to * factor);
}

TweenFieldOfView* TweenFieldOfView::Begin(VornaEngine::GameObject* go, float duration, float fov)
{
    TweenFieldOfView* comp = UITween::Begin<TweenFieldOfView>(go, duration);
    // Read before the first sample, so the zoom starts from the view on screen and not from the
    // constructor's 45.
    comp->from = comp->GetValue();
    comp->to = fov;
    if (duration <= 0.0f)
    {
        comp->Sample(1.0f, true);
        comp->SetEnabled(false);
    }
    return comp;
}

DORVAN_DEFINE_CLASS(TweenRotation, "", "TweenRotation", kKitAssemblyName, UITween)
{
    c.Field("from", &TweenRotation::from);
    c.Field("to", &TweenRotation::to);
    c.Field("cachedTransform", &TweenRotation::m_Transform, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&TweenRotation::Ctor>();
    c.Method<&TweenRotation::GetCachedTransform>("get_cachedTransform");
    c.Method<&TweenRotation::GetValue>("get_value");
    c.Method<&TweenRotation::SetValue>("set_value");
    // get_rotation and set_rotation work in quaternions, while the from and to fields hold Euler
    // angles.
    c.Method<&TweenRotation::GetValue>("get_rotation");
    c.Method<&TweenRotation::SetValue>("set_rotation");
    c.Method<&TweenRotation::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
    c.Method<&TweenRotation::SetStartToCurrentValue>("SetStartToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenRotation::SetEndToCurrentValue>("SetEndToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenRotation::SetCurrentValueToStart>("SetCurrentValueToStart");
    c.Method<&TweenRotation::SetCurrentValueToEnd>("SetCurrentValueToEnd");
    c.Method<&TweenRotation::Begin>("Begin");
}

DORVAN_DEFINE_CLASS(TweenOrthographicSize, "", "TweenOrthographicSize", kKitAssemblyName, UITween)
{
    c.Field("from", &TweenOrthographicSize::from);
    c.Field("to", &TweenOrthographicSize::to);
    c.Field("cachedCamera", &TweenOrthographicSize::m_Camera, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&TweenOrthographicSize::Ctor>();
    c.Method<&TweenOrthographicSize::GetCachedCamera>("get_cachedCamera");
    c.Method<&TweenOrthographicSize::GetValue>("get_value");
    c.Method<&TweenOrthographicSize::SetValue>("set_value");
    // The size is offered under two names, both bound to the same getter and setter.
    c.Method<&TweenOrthographicSize::GetValue>("get_orthoSize");
    c.Method<&TweenOrthographicSize::SetValue>("set_orthoSize");
    c.Method<&TweenOrthographicSize::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
    c.Method<&TweenOrthographicSize::SetStartToCurrentValue>("SetStartToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenOrthographicSize::SetEndToCurrentValue>("SetEndToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenOrthographicSize::Begin>("Begin");
}

DORVAN_DEFINE_CLASS(TweenFieldOfView, "", "TweenFieldOfView", kKitAssemblyName, UITween)
{
    c.Field("from", &TweenFieldOfView::from);
    c.Field("to", &TweenFieldOfView::to);
    // Registered as not serialized: the camera is found again through GetCachedCamera when needed.
    c.Field("cachedCamera", &TweenFieldOfView::m_Camera, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&TweenFieldOfView::Ctor>();
    c.Method<&TweenFieldOfView::GetCachedCamera>("get_cachedCamera");
    c.Method<&TweenFieldOfView::GetValue>("get_value");
    c.Method<&TweenFieldOfView::SetValue>("set_value");
    c.Method<&TweenFieldOfView::GetValue>("get_fov");
    c.Method<&TweenFieldOfView::SetValue>("set_fov");
    c.Method<&TweenFieldOfView::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
    c.Method<&TweenFieldOfView::SetStartToCurrentValue>("SetStartToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenFieldOfView::SetEndToCurrentValue>("SetEndToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenFieldOfView::SetCurrentValueToStart>("SetCurrentValueToStart");
    c.Method<&TweenFieldOfView::SetCurrentValueToEnd>("SetCurrentValueToEnd");
    c.Method<&TweenFieldOfView::Begin>("Begin");
}
}  // namespace Kiru
