/*
 * Fades an audio source's volume and moves a transform towards another one, both from the eased
 * factor UITween passes to OnUpdate. The volume tween looks up its source on the object and turns
 * itself off if there is none. The transform tween reads its ends from live transforms on every
 * update, so a target that moves is followed; without a start transform it blends from the
 * placement remembered at its first update.
 */
#include "Scripts/Kit/Tween/TweenTransform.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/KitAssembly.h"

namespace Kiru
{
namespace
{
// Written as a weighted sum so that the ends are met exactly: f = 1 gives a * 0 + b. f may lie
// outside 0 to 1 if the easing curve does, and then the result goes past the ends.
VornaEngine::Vector3 TweenTransformMix(VornaEngine::Vector3 a, VornaEngine::Vector3 b, float f)
{
    return VornaEngine::Vector3(a.x * (1.0f - f) + b.x * f, a.y * (1.0f - f) + b.y * f, a.z * (1.0f - f) + b.z * f);
}
}  // namespace

void TweenVolume::Ctor()
{
    UITween::Ctor();
    from = 1.0f;
    to = 1.0f;
}

VornaEngine::AudioSource* TweenVolume::GetAudioSource()
{
    if (!VornaEngine::Object::IsAlive(m_Source))
    {
        m_Source = GetGameObject()->GetComponent<VornaEngine::AudioSource>();
        if (!VornaEngine::Object::IsAlive(m_Source))
        {
            // Logged on each call that finds no source; disabling the tween stops its further
            // updates, and so the repeats from them.
            VornaEngine::Debug::LogLevel2(dorvan::NewStringUtf8(kNoSourceError), this);
            SetEnabled(false);
        }
    }
    return m_Source;
}

float TweenVolume::GetValue()
{
    VornaEngine::AudioSource* source = GetAudioSource();
    // A missing source reads as volume 0, so SetStartToCurrentValue and Begin still get a number.
    return VornaEngine::Object::IsAlive(source) ? source->GetVolume() : 0.0f;
}

void TweenVolume::SetValue(float value)
{
    VornaEngine::AudioSource* source = GetAudioSource();
    if (!VornaEngine::Object::IsAlive(source))
        return;
    source->SetVolume(value);
    // The volume is read back from the source after setting. At 0.01 or below the source is
    // disabled, at 0.02 it is enabled, so a fade up from 0 switches it back on by itself.
    source->SetEnabled(source->GetVolume() > 0.01f);
}

void TweenVolume::OnUpdate(float factor, bool)
{
    SetValue(from * (1.0f - factor) + to * factor);
}

TweenVolume* TweenVolume::Begin(VornaEngine::GameObject* go, float duration, float targetVolume)
{
    TweenVolume* comp = UITween::Begin<TweenVolume>(go, duration);
    comp->from = comp->GetValue();
    comp->to = targetVolume;
    return comp;
}

void TweenTransform::OnUpdate(float factor, bool isFinished)
{
    // Without a living target nothing is changed, and the reparenting below is skipped too.
    if (!VornaEngine::Object::IsAlive(to))
        return;
    // The start placement is taken once, together with the cached transform; taking it on later
    // updates would read a placement that this tween has already moved.
    if (!VornaEngine::Object::IsAlive(m_Transform))
    {
        m_Transform = GetTransform();
        m_StartPosition = m_Transform->GetPosition();
        m_StartRotation = m_Transform->GetRotation();
        m_StartScale = m_Transform->GetLocalScale();
    }
    if (VornaEngine::Object::IsAlive(from))
    {
        m_Transform->SetPosition(TweenTransformMix(from->GetPosition(), to->GetPosition(), factor));
        m_Transform->SetLocalScale(TweenTransformMix(from->GetLocalScale(), to->GetLocalScale(), factor));
        m_Transform->SetRotation(Quaternion::Slerp(from->GetRotation(), to->GetRotation(), factor));
    }
    else
    {
        m_Transform->SetPosition(TweenTransformMix(m_StartPosition, to->GetPosition(), factor));
        m_Transform->SetLocalScale(TweenTransformMix(m_StartScale, to->GetLocalScale(), factor));
        m_Transform->SetRotation(Quaternion::Slerp(m_StartRotation, to->GetRotation(), factor));
    }
    // Parenting comes last, after the final placement has been written, and needs isFinished,
    // which Sample passes on from its caller.
    if (parentWhenFinished && isFinished)
        m_Transform->SetParent(to);
}

TweenTransform* TweenTransform::Begin(VornaEngine::GameObject* go, float duration, VornaEngine::Transform* target)
{
    // A null start selects the branch of OnUpdate that blends from the remembered placement.
    return Begin(go, duration, nullptr, target);
}

TweenTransform* TweenTransform::Begin(VornaEngine::GameObject* go, float duration, VornaEngine::Transform* start,
                                      VornaEngine::Transform* target)
{
    TweenTransform* comp = UITween::Begin<TweenTransform>(go, duration);
    comp->from = start;
    comp->to = target;
    // Needs from and to in place first, because Sample runs OnUpdate straight away, including the
    // reparenting when parentWhenFinished is set.
    if (duration <= 0.0f)
    {
        comp->Sample(1.0f, true);
        comp->SetEnabled(false);
    }
    return comp;
}

DORVAN_DEFINE_CLASS(TweenVolume, "", "TweenVolume", kKitAssemblyName, UITween)
{
    c.Field("from", &TweenVolume::from);
    c.Field("to", &TweenVolume::to);
    c.Field("source", &TweenVolume::m_Source, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&TweenVolume::Ctor>();
    c.Method<&TweenVolume::GetAudioSource>("get_audioSource");
    c.Method<&TweenVolume::GetValue>("get_value");
    c.Method<&TweenVolume::SetValue>("set_value");
    c.Method<&TweenVolume::GetValue>("get_volume");
    c.Method<&TweenVolume::SetValue>("set_volume");
    c.Method<&TweenVolume::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
    c.Method<&TweenVolume::SetStartToCurrentValue>("SetStartToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenVolume::SetEndToCurrentValue>("SetEndToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenVolume::Begin>("Begin");
}

DORVAN_DEFINE_CLASS(TweenTransform, "", "TweenTransform", kKitAssemblyName, UITween)
{
    c.Field("from", &TweenTransform::from);
    c.Field("to", &TweenTransform::to);
    c.Field("parentWhenFinished", &TweenTransform::parentWhenFinished);
    c.Field("cachedTransform", &TweenTransform::m_Transform, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("startPosition", &TweenTransform::m_StartPosition, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("startRotation", &TweenTransform::m_StartRotation, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("startScale", &TweenTransform::m_StartScale, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&TweenTransform::Ctor>();
    c.Method<&TweenTransform::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
    // Begin is overloaded, so the cast picks which one each registration binds.
    c.Method<static_cast<TweenTransform* (*)(VornaEngine::GameObject*, float, VornaEngine::Transform*)>(
        &TweenTransform::Begin)>("Begin");
    c.Method<static_cast<TweenTransform* (*)(VornaEngine::GameObject*, float, VornaEngine::Transform*,
                                             VornaEngine::Transform*)>(&TweenTransform::Begin)>("Begin");
}
}  // namespace Kiru
