#pragma once

// The event camera's notifications turned into work without code in the screens: an event trigger runs
// one list of EventDelegate entries per notification its object receives; the legacy forwarder passes
// chosen notifications on to another object by name.

#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Events/EventDelegate.h"

namespace Kiru
{
class UIEventTrigger : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIEventTrigger)
public:
    using EntryList = EventDelegate::EntryList;

    EntryList* onHoverOver;
    EntryList* onHoverOut;
    EntryList* onPress;
    EntryList* onRelease;
    EntryList* onSelect;
    EntryList* onDeselect;
    EntryList* onClick;
    EntryList* onDoubleClick;
    EntryList* onDragStart;
    EntryList* onDragEnd;

    // The trigger whose list is running.
    static UIEventTrigger* s_Current;

    void Ctor();

    void OnHover(bool isOver) { Run(isOver ? onHoverOver : onHoverOut); }
    void OnPress(bool isPressed) { Run(isPressed ? onPress : onRelease); }
    void OnSelect(bool isSelected) { Run(isSelected ? onSelect : onDeselect); }
    void OnClick() { Run(onClick); }
    void OnDoubleClick() { Run(onDoubleClick); }
    void OnDragStart() { Run(onDragStart); }
    void OnDragEnd() { Run(onDragEnd); }

private:
    void Run(EntryList* list);
};

class UIForwardEvents : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIForwardEvents)
public:
    VornaEngine::GameObject* target;
    bool onHover;
    bool onPress;
    bool onClick;
    bool onDoubleClick;
    bool onSelect;
    bool onDrag;
    bool onDrop;
    bool onSubmit;
    bool onScroll;

    void Ctor() {}

    void OnHover(bool isOver);
    void OnPress(bool isPressed);
    void OnClick();
    void OnDoubleClick();
    void OnSelect(bool isSelected);
    void OnDrag(VornaEngine::Vector2 delta);
    void OnDrop(VornaEngine::GameObject* go);
    void OnSubmit();
    void OnScroll(float delta);

private:
    void Forward(bool wanted, const char* notification, dorvan::Object* argument);
};
}  // namespace Kiru
