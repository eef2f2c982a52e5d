#pragma once

// Wires any UI event of an object to saved actions: the trigger receives every event kind and invokes
// the actions of its entries registered for that kind, passing the event data. The trigger number of a
// kind is stored in scenes: number n is event kind n.

#include "Scripts/Engine/Events/SerializedEvent.h"
#include "Scripts/UI/EventSystem/Receivers.h"

namespace VornaEngine::UI
{
enum class TriggerEventType : int32_t
{
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    DragPrepare = 5,
    DragBegin = 6,
    Drag = 7,
    DragEnd = 8,
    Drop = 9,
    Scroll = 10,
    UpdateSelected = 11,
    Select = 12,
    Deselect = 13,
    Move = 14,
    Submit = 15,
    Cancel = 16,
};
}  // namespace VornaEngine::UI

DORVAN_DECLARE_ENUM(VornaEngine::UI::TriggerEventType)

namespace VornaEngine::UI
{
// The saved actions of one entry, invoked with the event data.
class TriggerAction : public SerializedEventOf<EventDataBase*>
{
    DORVAN_CLASS(TriggerAction)
public:
    static TriggerAction* New();
};

class TriggerEntry : public dorvan::Object
{
    DORVAN_CLASS(TriggerEntry)
public:
    TriggerEventType eventType;
    TriggerAction* action;

    void Ctor();
    static TriggerEntry* New();
};

class EventTrigger : public ScriptBehaviour,
                     public IPointerEnterReceiver,
                     public IPointerExitReceiver,
                     public IPointerDownReceiver,
                     public IPointerUpReceiver,
                     public IPointerClickReceiver,
                     public IDragPrepareReceiver,
                     public IDragBeginReceiver,
                     public IDragReceiver,
                     public IDragEndReceiver,
                     public IDropReceiver,
                     public IScrollReceiver,
                     public IUpdateSelectedReceiver,
                     public ISelectReceiver,
                     public IDeselectReceiver,
                     public IMoveReceiver,
                     public ISubmitReceiver,
                     public ICancelReceiver
{
    DORVAN_CLASS(EventTrigger)
public:
    dorvan::List<TriggerEntry*>* entries;  // null when made from code until set

    dorvan::List<TriggerEntry*>* get_entries() const { return entries; }
    void set_entries(dorvan::List<TriggerEntry*>* value) { entries = value; }

    void HandlePointerEnter(PointerEventInfo* eventData) override;
    void HandlePointerExit(PointerEventInfo* eventData) override;
    void HandleDragPrepare(PointerEventInfo* eventData) override;
    void HandleDragBegin(PointerEventInfo* eventData) override;
    void HandlePointerDown(PointerEventInfo* eventData) override;
    void HandlePointerUp(PointerEventInfo* eventData) override;
    void HandlePointerClick(PointerEventInfo* eventData) override;
    void HandleDrop(PointerEventInfo* eventData) override;
    void HandleScroll(PointerEventInfo* eventData) override;
    void HandleDrag(PointerEventInfo* eventData) override;
    void HandleSelectedTick(EventDataBase* eventData) override;
    void HandleDragEnd(PointerEventInfo* eventData) override;
    void HandleSelect(EventDataBase* eventData) override;
    void HandleDeselect(EventDataBase* eventData) override;
    void HandleMove(AxisEventInfo* eventData) override;
    void HandleSubmit(EventDataBase* eventData) override;
    void HandleCancel(EventDataBase* eventData) override;

    void Fire(TriggerEventType number, EventDataBase* eventData);
};
}  // namespace VornaEngine::UI
