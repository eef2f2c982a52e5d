/*
 * Gives input modules their common ground: registration with the event system, reusable event
 * objects, and the hover walk over the transform tree. Enabling finds the EventSystem on the same
 * game object and has it refresh its modules; the event objects created later are built with that
 * pointer, so enabling has to come first. UpdateHoverChain relies on CommonAncestor to know where
 * its exit and enter events stop.
 */
#include "Scripts/UI/InputModules/InputModuleBase.h"

#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/EventSystem.h"

namespace VornaEngine::UI
{
void InputModuleBase::Ctor()
{
    ScriptBehaviour::Ctor();
    m_RaycastResultCache = dorvan::List<RaycastInfo>::New();
}

void InputModuleBase::OnEnable()
{
    UiBehaviourBase::OnEnable();
    m_EventSystem = GetGameObject()->GetComponent<EventSystem>();
    dorvan::NullCheck(m_EventSystem)->RefreshModules();
}

void InputModuleBase::OnDisable()
{
    dorvan::NullCheck(m_EventSystem)->RefreshModules();
    UiBehaviourBase::OnDisable();
}

// Hands out one AxisEventInfo, created on first use and then reset and refilled, so a caller must
// be done with the result before asking again. moveAmount keeps the raw vector even where moveDir
// comes out as None.
AxisEventInfo* InputModuleBase::AxisDataFor(float x, float y, float deadZone)
{
    if (m_AxisEventData == nullptr)
        m_AxisEventData = AxisEventInfo::New(m_EventSystem);
    m_AxisEventData->Reset();
    m_AxisEventData->moveAmount = Vector2(x, y);
    m_AxisEventData->moveDir = MoveDirFromVector(x, y, deadZone);
    return m_AxisEventData;
}

EventDataBase* InputModuleBase::SharedBaseData()
{
    if (m_BaseEventData == nullptr)
        m_BaseEventData = EventDataBase::New(m_EventSystem);
    m_BaseEventData->Reset();
    return m_BaseEventData;
}

bool InputModuleBase::IsPointerOverUiObject(int32_t)
{
    return false;
}

bool InputModuleBase::WantsActivation()
{
    return GetEnabled() && GetGameObject()->GetActiveInHierarchy();
}

// The list's order decides: the first entry whose object is still alive wins. With no such entry
// the result is a default RaycastInfo.
RaycastInfo InputModuleBase::FirstValidHit(dorvan::List<RaycastInfo>* hits)
{
    for (int32_t i = 0; i < hits->Count(); ++i)
        if (VornaEngine::Object::IsAlive((*hits)[i].gameObject))
            return (*hits)[i];
    return RaycastInfo{};
}

// Compares squared lengths, which saves a square root. With a dead zone of 0.6, (0.5, 0.3) gives
// 0.34 against 0.36 and yields None, while (0.7, 0.2) yields Right. Equal magnitudes fall to the
// vertical axis, so (0.6, 0.6) is Up.
MoveDir InputModuleBase::MoveDirFromVector(float x, float y, float deadZone)
{
    if (x * x + y * y < deadZone * deadZone)
        return MoveDir::None;
    if (std::abs(x) > std::abs(y))
        return x > 0.0f ? MoveDir::Right : MoveDir::Left;
    return y > 0.0f ? MoveDir::Up : MoveDir::Down;
}

GameObject* InputModuleBase::CommonAncestor(GameObject* a, GameObject* b)
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    // Climbing from a and testing each step against b's whole parent chain makes the first match
    // the deepest shared object. Either argument can itself be the result, for instance when one
    // is the parent of the other.
    for (Transform* t1 = a->GetTransform(); t1 != nullptr; t1 = t1->GetParent())
        for (Transform* t2 = b->GetTransform(); t2 != nullptr; t2 = t2->GetParent())
            if (VornaEngine::Object::OpEquality(t1, t2))
                return t1->GetGameObject();
    return nullptr;
}

void InputModuleBase::UpdateHoverChain(PointerEventInfo* eventData, GameObject* newObject)
{
    if (VornaEngine::Object::OpEquality(eventData->hoverTarget, newObject))
        return;
    GameObject* commonRoot = CommonAncestor(eventData->hoverTarget, newObject);
    // Without a live common root neither loop below has a stopping point, so both run up to the
    // top of their hierarchy.
    Transform* rootTransform = VornaEngine::Object::IsAlive(commonRoot) ? commonRoot->GetTransform() : nullptr;
    if (VornaEngine::Object::IsAlive(eventData->hoverTarget))
    {
        for (Transform* t = eventData->hoverTarget->GetTransform(); VornaEngine::Object::IsAlive(t); t = t->GetParent())
        {
            if (VornaEngine::Object::IsAlive(rootTransform) && VornaEngine::Object::OpEquality(t, rootTransform))
                break;
            EventDispatch::Execute(t->GetGameObject(), eventData, &EventDispatch::pointerExitCall);
        }
    }
    if (VornaEngine::Object::IsAlive(newObject))
    {
        for (Transform* t = newObject->GetTransform(); VornaEngine::Object::IsAlive(t); t = t->GetParent())
        {
            GameObject* gameObject = t->GetGameObject();
            if (VornaEngine::Object::IsAlive(commonRoot) && VornaEngine::Object::OpEquality(gameObject, commonRoot))
                break;
            EventDispatch::Execute(gameObject, eventData, &EventDispatch::pointerEnterCall);
        }
    }
    // Written last, so receivers of the exit and enter events still find the old object in
    // hoverTarget.
    eventData->hoverTarget = newObject;
}

dorvan::String* InputModuleBase::ToString()
{
    return dorvan::NewStringUtf8(GetClass()->FullName());
}

DORVAN_DEFINE_CLASS(InputModuleBase, "VornaEngine.UI", "InputModuleBase", kUIAssemblyName, UiBehaviourBase)
{
    // OnEnable looks for the EventSystem on its own game object and null-checks it, which is why
    // the component is declared as required.
    RequiresComponentAttribute::Declare(c.GetClass(), {EventSystem::StaticClass()});
    c.Flags(dorvan::kTypeAbstract);
    c.Field("m_RaycastResultCache", &InputModuleBase::m_RaycastResultCache, dorvan::kFieldFamily);
    c.Field("m_AxisEventData", &InputModuleBase::m_AxisEventData, dorvan::kFieldPrivate);
    c.Field("m_EventSystem", &InputModuleBase::m_EventSystem, dorvan::kFieldPrivate);
    c.Field("m_BaseEventData", &InputModuleBase::m_BaseEventData, dorvan::kFieldPrivate);
    c.Constructor<&InputModuleBase::Ctor>();
}
}  // namespace VornaEngine::UI
