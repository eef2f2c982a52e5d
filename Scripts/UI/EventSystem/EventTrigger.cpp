/*
 * Turns received UI events into configurable actions, so an object can react to them without a
 * receiver class of its own. EventDispatch calls a handler, the handler passes its event kind and
 * the data to Fire, and Fire invokes the action of each entry set to that kind. An entry pairs one
 * kind with one action, and several entries may share a kind. The registrations at the end
 * describe the types, their stored fields and the numbers of the kinds.
 */
#include "Scripts/UI/EventSystem/EventTrigger.h"

#include "Scripts/Engine/Records/Attributes.h"

namespace VornaEngine::UI
{
// Allocation and construction are separate steps; an action made with dorvan::New alone would not
// have had its Ctor run.
TriggerAction* TriggerAction::New()
{
    auto* action = dorvan::New<TriggerAction>();
    action->Ctor();
    return action;
}

// A new entry listens for clicks and already owns an action, so listeners can be added without
// creating one first.
void TriggerEntry::Ctor()
{
    eventType = TriggerEventType::PointerClick;
    action = TriggerAction::New();
}

TriggerEntry* TriggerEntry::New()
{
    auto* entry = dorvan::New<TriggerEntry>();
    entry->Ctor();
    return entry;
}

// Runs matching entries in list order and passes the same record to each, so a change one action
// makes to it is seen by the next. Nothing is caught here: an exception that leaves an action
// skips the remaining entries and passes to the caller.
void EventTrigger::Fire(TriggerEventType number, EventDataBase* eventData)
{
    // A trigger without a list has nothing configured and ignores the event.
    if (entries == nullptr)
        return;
    // The count is read once, so an entry that an action appends during this pass first runs at
    // the next event.
    const int32_t count = entries->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        TriggerEntry* entry = (*entries)[i];
        // Null entries and entries without an action are skipped, so a half-configured list
        // doesn't stop the others.
        if (entry != nullptr && entry->eventType == number && entry->action != nullptr)
            entry->action->Invoke(eventData);
    }
}

// The action's parameter is the base type, so a listener that needs the position or button must
// convert the record back to PointerEventInfo. That holds for the other pointer and drag handlers
// too.
void EventTrigger::HandlePointerEnter(PointerEventInfo* eventData)
{
    Fire(TriggerEventType::PointerEnter, eventData);
}

void EventTrigger::HandlePointerExit(PointerEventInfo* eventData)
{
    Fire(TriggerEventType::PointerExit, eventData);
}

void EventTrigger::HandleDragPrepare(PointerEventInfo* eventData)
{
    Fire(TriggerEventType::DragPrepare, eventData);
}

void EventTrigger::HandleDragBegin(PointerEventInfo* eventData)
{
    Fire(TriggerEventType::DragBegin, eventData);
}

void EventTrigger::HandlePointerDown(PointerEventInfo* eventData)
{
    Fire(TriggerEventType::PointerDown, eventData);
}

void EventTrigger::HandlePointerUp(PointerEventInfo* eventData)
{
    Fire(TriggerEventType::PointerUp, eventData);
}

void EventTrigger::HandlePointerClick(PointerEventInfo* eventData)
{
    Fire(TriggerEventType::PointerClick, eventData);
}

void EventTrigger::HandleDrop(PointerEventInfo* eventData)
{
    Fire(TriggerEventType::Drop, eventData);
}

void EventTrigger::HandleScroll(PointerEventInfo* eventData)
{
    Fire(TriggerEventType::Scroll, eventData);
}

void EventTrigger::HandleDrag(PointerEventInfo* eventData)
{
    Fire(TriggerEventType::Drag, eventData);
}

// Passes on the base record exactly as dispatched. updateSelectedCall does not check it, so a null
// record reaches the actions as null.
void EventTrigger::HandleSelectedTick(EventDataBase* eventData)
{
    Fire(TriggerEventType::UpdateSelected, eventData);
}

void EventTrigger::HandleDragEnd(PointerEventInfo* eventData)
{
    Fire(TriggerEventType::DragEnd, eventData);
}

void EventTrigger::HandleSelect(EventDataBase* eventData)
{
    Fire(TriggerEventType::Select, eventData);
}

void EventTrigger::HandleDeselect(EventDataBase* eventData)
{
    Fire(TriggerEventType::Deselect, eventData);
}

// The record here is an AxisEventInfo; listeners convert to that type to read the direction.
void EventTrigger::HandleMove(AxisEventInfo* eventData)
{
    Fire(TriggerEventType::Move, eventData);
}

void EventTrigger::HandleSubmit(EventDataBase* eventData)
{
    Fire(TriggerEventType::Submit, eventData);
}

void EventTrigger::HandleCancel(EventDataBase* eventData)
{
    Fire(TriggerEventType::Cancel, eventData);
}

DORVAN_DEFINE_CLASS(TriggerAction, "VornaEngine.UI", "TriggerAction", kUIAssemblyName, SerializedEventOf<EventDataBase*>)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Constructor<&TriggerAction::Ctor>();
}

// The former names tie the fields to the names eventID and callback. A further rename should add
// another former name and keep these.
DORVAN_DEFINE_CLASS(TriggerEntry, "VornaEngine.UI", "TriggerEntry", kUIAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Field("eventType", &TriggerEntry::eventType).FormerName("eventID");
    c.Field("action", &TriggerEntry::action).FormerName("callback");
    c.Constructor<&TriggerEntry::Ctor>();
}

// The trigger implements all seventeen receiver kinds, whatever its entries say. While it is
// enabled on an active object, Execute therefore reports any kind as handled, even with an empty
// list, and ExecuteUpHierarchy stops there. A scroll sent up from a child of this object, for
// example, never reaches a scrolling parent above it, even if no entry is set to Scroll.
DORVAN_DEFINE_CLASS(EventTrigger, "VornaEngine.UI", "EventTrigger", kUIAssemblyName, ScriptBehaviour)
{
    c.Implements<IPointerEnterReceiver>();
    c.Implements<IPointerExitReceiver>();
    c.Implements<IPointerDownReceiver>();
    c.Implements<IPointerUpReceiver>();
    c.Implements<IPointerClickReceiver>();
    c.Implements<IDragPrepareReceiver>();
    c.Implements<IDragBeginReceiver>();
    c.Implements<IDragReceiver>();
    c.Implements<IDragEndReceiver>();
    c.Implements<IDropReceiver>();
    c.Implements<IScrollReceiver>();
    c.Implements<IUpdateSelectedReceiver>();
    c.Implements<ISelectReceiver>();
    c.Implements<IDeselectReceiver>();
    c.Implements<IMoveReceiver>();
    c.Implements<ISubmitReceiver>();
    c.Implements<ICancelReceiver>();
    c.Field("entries", &EventTrigger::entries, dorvan::kFieldPrivate)
        .Attribute<SerializeField>()
        .FormerName("m_Delegates")
        .FormerName("delegates");
    // The handlers are registered as virtual, so a derived trigger can override a single one and
    // leave the rest to Fire.
    c.Method<&EventTrigger::HandlePointerEnter>("HandlePointerEnter", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandlePointerExit>("HandlePointerExit", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandleDragPrepare>("HandleDragPrepare", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandleDragBegin>("HandleDragBegin", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandlePointerDown>("HandlePointerDown", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandlePointerUp>("HandlePointerUp", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandlePointerClick>("HandlePointerClick", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandleDrop>("HandleDrop", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandleScroll>("HandleScroll", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandleDrag>("HandleDrag", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandleSelectedTick>("HandleSelectedTick", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandleDragEnd>("HandleDragEnd", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandleSelect>("HandleSelect", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandleDeselect>("HandleDeselect", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandleMove>("HandleMove", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandleSubmit>("HandleSubmit", dorvan::kMethodVirtual);
    c.Method<&EventTrigger::HandleCancel>("HandleCancel", dorvan::kMethodVirtual);
}
}  // namespace VornaEngine::UI

// The numbers run from 0 to 16 in the order of the calls in EventDispatch. An entry holds its kind
// as such a value, 4 for PointerClick, so inserting a kind in the middle would make data saved
// with the old numbers listen for a different event. New kinds belong at the end, and the numbers
// must agree with the C++ enum that Fire compares.
DORVAN_DEFINE_ENUM(VornaEngine::UI::TriggerEventType, "VornaEngine.UI", "TriggerEventType", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("PointerEnter", 0, dorvan::kFieldPublic);
    c.Constant("PointerExit", 1, dorvan::kFieldPublic);
    c.Constant("PointerDown", 2, dorvan::kFieldPublic);
    c.Constant("PointerUp", 3, dorvan::kFieldPublic);
    c.Constant("PointerClick", 4, dorvan::kFieldPublic);
    c.Constant("DragPrepare", 5, dorvan::kFieldPublic);
    c.Constant("DragBegin", 6, dorvan::kFieldPublic);
    c.Constant("Drag", 7, dorvan::kFieldPublic);
    c.Constant("DragEnd", 8, dorvan::kFieldPublic);
    c.Constant("Drop", 9, dorvan::kFieldPublic);
    c.Constant("Scroll", 10, dorvan::kFieldPublic);
    c.Constant("UpdateSelected", 11, dorvan::kFieldPublic);
    c.Constant("Select", 12, dorvan::kFieldPublic);
    c.Constant("Deselect", 13, dorvan::kFieldPublic);
    c.Constant("Move", 14, dorvan::kFieldPublic);
    c.Constant("Submit", 15, dorvan::kFieldPublic);
    c.Constant("Cancel", 16, dorvan::kFieldPublic);
}
