/*
 * Delivers events to receiver components, backing the templates of the header with pools, the
 * ancestor walk and error logging. Execute takes a list from the receiver pool, fills it with the
 * target's eligible components and runs one of the calls below on each. ExecuteUpHierarchy repeats
 * that along a chain until an object has a receiver. Pointer and move calls check the record's
 * type before entering the receiver; the other kinds pass the base record on. Both pools are
 * static and built on first use.
 */
#include "Scripts/UI/EventSystem/EventDispatch.h"

#include "Scripts/Engine/Diagnostics/Debug.h"

#include <string>

namespace VornaEngine::UI
{
InstancePool<EventDispatch::ComponentList>* EventDispatch::s_ReceiverPool = nullptr;
InstancePool<EventDispatch::TransformList>* EventDispatch::s_ChainPool = nullptr;

namespace
{
// CollectReceivers only appends and Execute calls whatever the list holds, so a reused list must
// be empty; a leftover component would receive an event meant for another object.
void EmptyDispatchComponentList(EventDispatch::ComponentList* list)
{
    list->Clear();
}

void EmptyDispatchTransformList(EventDispatch::TransformList* list)
{
    list->Clear();
}
}  // namespace

InstancePool<EventDispatch::ComponentList>* EventDispatch::ReceiverPool()
{
    if (s_ReceiverPool == nullptr)
    {
        StaticClass();
        using Pool = InstancePool<ComponentList>;
        s_ReceiverPool = Pool::New(nullptr, Pool::ItemAction::Bind<&EmptyDispatchComponentList>());
    }
    return s_ReceiverPool;
}

InstancePool<EventDispatch::TransformList>* EventDispatch::ChainPool()
{
    if (s_ChainPool == nullptr)
    {
        StaticClass();
        using Pool = InstancePool<TransformList>;
        s_ChainPool = Pool::New(nullptr, Pool::ItemAction::Bind<&EmptyDispatchTransformList>());
    }
    return s_ChainPool;
}

// Copies the walk into a list before any receiver runs, so a receiver that reparents an object
// doesn't change which ancestors are visited. A button in a panel in a canvas gives three entries,
// button first. A null root leaves the chain empty, and ExecuteUpHierarchy then returns null.
void EventDispatch::BuildAncestorChain(GameObject* root, TransformList* chain)
{
    chain->Clear();
    if (root == nullptr)
        return;
    for (Transform* transform = root->GetTransform(); transform != nullptr; transform = transform->GetParent())
        chain->Add(transform);
}

// Only a live behaviour is tested for being enabled; a component of another type has no such state
// and passes.
bool EventDispatch::IsEnabledIfBehaviour(Component* component)
{
    Behaviour* behaviour = dorvan::As<Behaviour>(component);
    if (behaviour == nullptr || !VornaEngine::Object::IsAlive(behaviour))
        return true;
    return behaviour->GetEnabled() && behaviour->GetIsActiveAndEnabled();
}

// The actual class comes first in the message: an axis record given to pointerDownCall names
// AxisEventInfo, then PointerEventInfo as the expected one.
void EventDispatch::RaiseWrongEventData(dorvan::Class* actual, dorvan::Class* required)
{
    const std::string message = "Invalid type: " + actual->FullName() + " passed to event expecting " + required->FullName();
    dorvan::Raise<dorvan::ArgumentException>(message.c_str());
}

// Reports a listed component that fails Execute's cast to the receiver type. It logs instead of
// raising, so Execute goes on with the next component.
void EventDispatch::LogReceiverMismatch(const char* expected, Component* component)
{
    const std::string message = std::string("Type ") + expected + " expected " + component->GetClass()->FullName() + " received.";
    // The failed conversion travels as the logged exception's inner exception.
    dorvan::Exception* conversion = dorvan::CreateException(
        dorvan::InvalidCastException::StaticClass(),
        ("Unable to cast " + component->GetClass()->FullName() + " to " + expected + ".").c_str());
    dorvan::Exception* logged = dorvan::CreateException(dorvan::Exception::StaticClass(), message.c_str());
    logged->m_InnerException = conversion;
    Debug::LogException(logged);
}

void EventDispatch::LogReceiverException(const dorvan::ManagedThrow& thrown)
{
    Debug::LogException(thrown.Get());
}

// The check runs while the argument is evaluated, so null or wrongly typed data raises before the
// receiver is entered. The other pointer calls work the same way.
void EventDispatch::pointerEnterCall(IPointerEnterReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandlePointerEnter(CheckEventData<PointerEventInfo>(eventData));
}

void EventDispatch::pointerExitCall(IPointerExitReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandlePointerExit(CheckEventData<PointerEventInfo>(eventData));
}

void EventDispatch::pointerDownCall(IPointerDownReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandlePointerDown(CheckEventData<PointerEventInfo>(eventData));
}

void EventDispatch::pointerUpCall(IPointerUpReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandlePointerUp(CheckEventData<PointerEventInfo>(eventData));
}

void EventDispatch::pointerClickCall(IPointerClickReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandlePointerClick(CheckEventData<PointerEventInfo>(eventData));
}

void EventDispatch::dragPrepareCall(IDragPrepareReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandleDragPrepare(CheckEventData<PointerEventInfo>(eventData));
}

void EventDispatch::dragBeginCall(IDragBeginReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandleDragBegin(CheckEventData<PointerEventInfo>(eventData));
}

void EventDispatch::dragCall(IDragReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandleDrag(CheckEventData<PointerEventInfo>(eventData));
}

void EventDispatch::dragEndCall(IDragEndReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandleDragEnd(CheckEventData<PointerEventInfo>(eventData));
}

void EventDispatch::dropCall(IDropReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandleDrop(CheckEventData<PointerEventInfo>(eventData));
}

void EventDispatch::scrollCall(IScrollReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandleScroll(CheckEventData<PointerEventInfo>(eventData));
}

// The base record is enough for this kind, so nothing is checked and null data reaches the
// receiver as null. Select, deselect, submit and cancel do likewise.
void EventDispatch::updateSelectedCall(IUpdateSelectedReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandleSelectedTick(eventData);
}

void EventDispatch::selectCall(ISelectReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandleSelect(eventData);
}

void EventDispatch::deselectCall(IDeselectReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandleDeselect(eventData);
}

// The one kind that needs the axis record; a pointer record raises here.
void EventDispatch::moveCall(IMoveReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandleMove(CheckEventData<AxisEventInfo>(eventData));
}

void EventDispatch::submitCall(ISubmitReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandleSubmit(eventData);
}

void EventDispatch::cancelCall(ICancelReceiver* receiver, EventDataBase* eventData)
{
    receiver->HandleCancel(eventData);
}

// Abstract and sealed together mark a static class in .NET metadata, which fits a class with
// static members only.
DORVAN_DEFINE_CLASS(EventDispatch, "VornaEngine.UI", "EventDispatch", kUIAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeAbstract | dorvan::kTypeSealed);
    c.StaticField("s_ReceiverPool", &EventDispatch::s_ReceiverPool, dorvan::kFieldPrivate);
    c.StaticField("s_ChainPool", &EventDispatch::s_ChainPool, dorvan::kFieldPrivate);
}
}  // namespace VornaEngine::UI
