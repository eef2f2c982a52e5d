/*
 * Eases an object to a target, in local or world space and on the scaled or unscaled clock, until
 * the distance left is small next to the one it began with. Begin sets the goal and enables the
 * component; Update measures the stopping threshold when it has none, moves the transform, and on
 * arrival notifies the listeners and then disables the component. A threshold of 0 means not
 * measured yet, which is how Begin makes a stopped spring measure again.
 */
#include "Scripts/Kit/Tween/SpringPosition.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Interaction/UIScrollView.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"

#include <algorithm>

namespace Kiru
{
SpringPosition* SpringPosition::s_Current = nullptr;

void SpringPosition::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    strength = 10.0f;
}

// The scroll view is looked up just here, so updateScrollView has to be set before Start runs.
void SpringPosition::Start()
{
    m_Transform = GetTransform();
    if (updateScrollView)
        m_ScrollView = KiruTools::FindInParents<UIScrollView>(GetGameObject());
}

void SpringPosition::Update()
{
    if (m_Transform == nullptr)
        m_Transform = GetTransform();
    const float delta = ignoreTimeScale ? VornaEngine::Time::GetUnscaledDeltaTime() : VornaEngine::Time::GetDeltaTime();
    const Vector3 current = worldSpace ? m_Transform->GetPosition() : m_Transform->GetLocalPosition();
    // The threshold is a squared distance. A local move of 100 units gives 10000 * 0.00001 = 0.1,
    // so it snaps within about 0.32 units; in world space the same move gives 10, about 3.2 units.
    if (m_Threshold == 0.0f)
        m_Threshold = Vector3::SqrMagnitude(target - current) * (worldSpace ? 0.001f : 0.00001f);
    const float t = std::clamp(KiruMathUtil::SpringLerp(strength, delta), 0.0f, 1.0f);
    const Vector3 moved = current + (target - current) * t;
    // Equality counts as arrival, so a spring that starts on its target, with a threshold of 0,
    // still finishes at once.
    const bool arrived = m_Threshold >= Vector3::SqrMagnitude(target - moved);
    const Vector3 next = arrived ? target : moved;
    if (worldSpace)
        m_Transform->SetPosition(next);
    else
        m_Transform->SetLocalPosition(next);
    if (arrived)
    {
        NotifyListeners();
        SetEnabled(false);
    }
    if (VornaEngine::Object::IsAlive(m_ScrollView))
        m_ScrollView->UpdateScrollbars(true);
}

// Calls the delegate first, then sends the named message with this spring as its argument;
// s_Current names the spring to handlers of both.
void SpringPosition::NotifyListeners()
{
    s_Current = this;
    if (onFinished != nullptr)
        onFinished->Invoke();
    if (VornaEngine::Object::IsAlive(eventReceiver) && !dorvan::IsNullOrEmpty(callWhenFinished))
        eventReceiver->SendMessage(callWhenFinished, this, VornaEngine::SendMessageOptions::DontRequireReceiver);
    s_Current = nullptr;
}

SpringPosition* SpringPosition::Begin(VornaEngine::GameObject* go, Vector3 pos, float springStrength)
{
    SpringPosition* sp = go->GetComponent<SpringPosition>();
    if (!VornaEngine::Object::IsAlive(sp))
        sp = go->AddComponent<SpringPosition>();
    sp->target = pos;
    sp->strength = springStrength;
    sp->onFinished = nullptr;
    // A spring still running keeps the threshold measured for its earlier target; a stopped one
    // measures afresh on its next Update.
    if (!sp->GetEnabled())
    {
        sp->m_Threshold = 0.0f;
        sp->SetEnabled(true);
    }
    return sp;
}

DORVAN_DEFINE_CLASS(SpringPosition, "", "SpringPosition", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("target", &SpringPosition::target);
    c.Field("strength", &SpringPosition::strength);
    c.Field("worldSpace", &SpringPosition::worldSpace);
    c.Field("ignoreTimeScale", &SpringPosition::ignoreTimeScale);
    c.Field("updateScrollView", &SpringPosition::updateScrollView);
    c.Field("onFinished", &SpringPosition::onFinished);
    c.Field("eventReceiver", &SpringPosition::eventReceiver);
    c.Field("callWhenFinished", &SpringPosition::callWhenFinished);
    c.Field("cachedTransform", &SpringPosition::m_Transform, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("threshold", &SpringPosition::m_Threshold, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mScrollView", &SpringPosition::m_ScrollView, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("current", &SpringPosition::s_Current);
    c.Constructor<&SpringPosition::Ctor>();
    c.Method<&SpringPosition::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&SpringPosition::Update>("Update", dorvan::kMethodPrivate);
    c.Method<&SpringPosition::Begin>("Begin");
}
}  // namespace Kiru
