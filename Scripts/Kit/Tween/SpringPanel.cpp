/*
 * Springs a panel towards a target, a little each frame, until it lands exactly on it. Begin finds
 * or adds the component, sets its goal and enables it; Start caches the transform, panel and
 * scroll view that the steps work on. Each step moves the transform and shifts the clip offset by
 * the same amount the other way. On arrival the component is disabled before onFinished is called,
 * and s_Current is set just for the length of that call.
 */
#include "Scripts/Kit/Tween/SpringPanel.h"

#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Interaction/UIScrollView.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/RealTime.h"

#include <algorithm>

namespace Kiru
{
SpringPanel* SpringPanel::s_Current = nullptr;

void SpringPanel::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    strength = 10.0f;
}

void SpringPanel::CacheParts()
{
    m_Panel = GetComponent<UIPanel>();
    m_Drag = GetComponent<UIScrollView>();
    m_Transform = GetTransform();
}

void SpringPanel::Start()
{
    CacheParts();
}

void SpringPanel::Update()
{
    AdvanceTowardsPosition();
}

void SpringPanel::AdvanceTowardsPosition()
{
    // The parts are found in Start: a step before it has none.
    const float delta = RealTime::GetDeltaTime();
    const Vector3 before = dorvan::NullCheck(m_Transform)->GetLocalPosition();
    const float t = std::clamp(KiruMathUtil::SpringLerp(strength, delta), 0.0f, 1.0f);
    Vector3 after = before + (target - before) * t;
    bool finished = false;
    // The limit is on the squared distance, so the slide ends within 0.1 units: 0.09 away gives
    // 0.0081 and snaps, 0.2 away gives 0.04 and goes on.
    if (Vector3::SqrMagnitude(after - target) < 0.01f)
    {
        after = target;
        SetEnabled(false);
        finished = true;
    }
    m_Transform->SetLocalPosition(after);
    // Taken after the snap, so the clip offset follows the last jump too: moving from x 4 to 10
    // lowers clip.x by 6.
    const Vector3 moved = after - before;
    UIPanel* panel = dorvan::NullCheck(VornaEngine::Object::IsAlive(m_Panel) ? m_Panel : nullptr);
    const VornaEngine::Vector2 clip = panel->GetClipOffset();
    panel->SetClipOffset(VornaEngine::Vector2(clip.x - moved.x, clip.y - moved.y));
    if (VornaEngine::Object::IsAlive(m_Drag))
        m_Drag->UpdateScrollbars(false);
    // The component is already disabled here, so a handler that calls Begin on the same object
    // leaves the new slide enabled.
    if (finished && onFinished != nullptr)
    {
        s_Current = this;
        onFinished->Invoke();
        s_Current = nullptr;
    }
}

SpringPanel* SpringPanel::Begin(VornaEngine::GameObject* go, Vector3 pos, float springStrength)
{
    SpringPanel* sp = go->GetComponent<SpringPanel>();
    if (!VornaEngine::Object::IsAlive(sp))
        sp = go->AddComponent<SpringPanel>();
    sp->target = pos;
    sp->strength = springStrength;
    // A reused component drops its earlier handler, so callers assign theirs after Begin returns.
    sp->onFinished = nullptr;
    sp->SetEnabled(true);
    return sp;
}

DORVAN_DEFINE_CLASS(SpringPanel, "", "SpringPanel", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    // A spring panel moves a panel's window: the engine adds the panel with it.
    VornaEngine::RequiresComponentAttribute::Declare(c.GetClass(), {UIPanel::StaticClass()});
    c.Field("target", &SpringPanel::target);
    c.Field("strength", &SpringPanel::strength);
    c.Field("onFinished", &SpringPanel::onFinished);
    c.Field("cachedPanel", &SpringPanel::m_Panel, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("cachedTransform", &SpringPanel::m_Transform, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("cachedScrollView", &SpringPanel::m_Drag, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("current", &SpringPanel::s_Current);
    c.Constructor<&SpringPanel::Ctor>();
    c.Method<&SpringPanel::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&SpringPanel::Update>("Update", dorvan::kMethodPrivate);
    c.Method<&SpringPanel::AdvanceTowardsPosition>("AdvanceTowardsPosition", dorvan::kMethodVirtual);
    c.Method<&SpringPanel::Begin>("Begin");
}
}  // namespace Kiru
