/*
 * Receives UI notifications by name and either runs callbacks for them or sends them on. The class
 * tables at the bottom tie strings such as OnPressChange to the handlers. In the trigger, a
 * handler picks one entry list and gives it to Run, which uses the shared s_Current to let one
 * list run at a time across all triggers. In the forwarder, a handler packs its argument as an
 * object and gives it to Forward, which checks a switch and the target before sending.
 */
#include "Scripts/Kit/Interaction/UIEventTrigger.h"

#include "Scripts/Kit/KitAssembly.h"

namespace Kiru
{
// Null while no list is running. It is shared by all triggers and visible to game code as
// "current", so a callback can ask which trigger called it.
UIEventTrigger* UIEventTrigger::s_Current = nullptr;

void UIEventTrigger::Ctor()
{
    // The lists start empty rather than null, so entries can be added to a new trigger without a
    // check.
    onHoverOver = EntryList::New();
    onHoverOut = EntryList::New();
    onPress = EntryList::New();
    onRelease = EntryList::New();
    onSelect = EntryList::New();
    onDeselect = EntryList::New();
    onClick = EntryList::New();
    onDoubleClick = EntryList::New();
    onDragStart = EntryList::New();
    onDragEnd = EntryList::New();
}

void UIEventTrigger::Run(EntryList* list)
{
    // A notification raised by another trigger's list (or this one's) runs nothing.
    if (s_Current != nullptr)
        return;
    // Set before the list runs, so callbacks can read it and a nested Run stops at the test above.
    s_Current = this;
    // The destructor clears s_Current on every way out, including an exception from a callback.
    // Without it, one throwing callback would leave the mark set and silence all triggers from
    // then on.
    struct Reset
    {
        ~Reset() { UIEventTrigger::s_Current = nullptr; }
    } reset;
    EventDelegate::Execute(list);
}

void UIForwardEvents::Forward(bool wanted, const char* notification, dorvan::Object* argument)
{
    // A notification that is switched off, or whose target is gone, is dropped silently.
    if (!wanted || !VornaEngine::Object::IsAlive(target))
        return;
    // The target may have no handler of that name; the option keeps that from being reported as an
    // error.
    target->SendMessage(dorvan::NewStringUtf8(notification), argument, VornaEngine::SendMessageOptions::DontRequireReceiver);
}

void UIForwardEvents::OnHover(bool isOver)
{
    // SendMessage carries its argument as an object, so plain values are boxed. The box is made
    // before Forward looks at the switch.
    Forward(onHover, "OnHoverChange", dorvan::BoxValue(isOver));
}

void UIForwardEvents::OnPress(bool isPressed)
{
    Forward(onPress, "OnPressChange", dorvan::BoxValue(isPressed));
}

void UIForwardEvents::OnClick()
{
    Forward(onClick, "OnClicked", nullptr);
}

void UIForwardEvents::OnDoubleClick()
{
    Forward(onDoubleClick, "OnDoubleClicked", nullptr);
}

void UIForwardEvents::OnSelect(bool isSelected)
{
    Forward(onSelect, "OnSelectChange", dorvan::BoxValue(isSelected));
}

void UIForwardEvents::OnDrag(VornaEngine::Vector2 delta)
{
    Forward(onDrag, "OnDragMove", dorvan::BoxValue(delta));
}

void UIForwardEvents::OnDrop(VornaEngine::GameObject* go)
{
    // A game object is already an object reference and needs no box.
    Forward(onDrop, "OnDropped", go);
}

void UIForwardEvents::OnSubmit()
{
    Forward(onSubmit, "OnSubmit", nullptr);
}

void UIForwardEvents::OnScroll(float delta)
{
    Forward(onScroll, "OnScrolled", dorvan::BoxValue(delta));
}

// Senders find methods by the registered string, not by the C++ name: OnHoverChange reaches
// OnHover.
DORVAN_DEFINE_CLASS(UIEventTrigger, "", "UIEventTrigger", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("onHoverOver", &UIEventTrigger::onHoverOver);
    c.Field("onHoverOut", &UIEventTrigger::onHoverOut);
    c.Field("onPress", &UIEventTrigger::onPress);
    c.Field("onRelease", &UIEventTrigger::onRelease);
    c.Field("onSelect", &UIEventTrigger::onSelect);
    c.Field("onDeselect", &UIEventTrigger::onDeselect);
    c.Field("onClick", &UIEventTrigger::onClick);
    c.Field("onDoubleClick", &UIEventTrigger::onDoubleClick);
    c.Field("onDragStart", &UIEventTrigger::onDragStart);
    c.Field("onDragEnd", &UIEventTrigger::onDragEnd);
    c.StaticField("current", &UIEventTrigger::s_Current);
    c.Constructor<&UIEventTrigger::Ctor>();
    c.Method<&UIEventTrigger::OnHover>("OnHoverChange", dorvan::kMethodPrivate);
    c.Method<&UIEventTrigger::OnPress>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIEventTrigger::OnSelect>("OnSelectChange", dorvan::kMethodPrivate);
    c.Method<&UIEventTrigger::OnClick>("OnClicked", dorvan::kMethodPrivate);
    c.Method<&UIEventTrigger::OnDoubleClick>("OnDoubleClicked", dorvan::kMethodPrivate);
    c.Method<&UIEventTrigger::OnDragStart>("OnDragStart", dorvan::kMethodPrivate);
    c.Method<&UIEventTrigger::OnDragEnd>("OnDragEnd", dorvan::kMethodPrivate);
}

// These strings equal the ones the handlers pass to Forward, so a notification leaves under the
// name it came in with. Change both places together.
DORVAN_DEFINE_CLASS(UIForwardEvents, "", "UIForwardEvents", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("target", &UIForwardEvents::target);
    c.Field("onHover", &UIForwardEvents::onHover);
    c.Field("onPress", &UIForwardEvents::onPress);
    c.Field("onClick", &UIForwardEvents::onClick);
    c.Field("onDoubleClick", &UIForwardEvents::onDoubleClick);
    c.Field("onSelect", &UIForwardEvents::onSelect);
    c.Field("onDrag", &UIForwardEvents::onDrag);
    c.Field("onDrop", &UIForwardEvents::onDrop);
    c.Field("onSubmit", &UIForwardEvents::onSubmit);
    c.Field("onScroll", &UIForwardEvents::onScroll);
    c.Constructor<&UIForwardEvents::Ctor>();
    c.Method<&UIForwardEvents::OnHover>("OnHoverChange", dorvan::kMethodPrivate);
    c.Method<&UIForwardEvents::OnPress>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIForwardEvents::OnClick>("OnClicked", dorvan::kMethodPrivate);
    c.Method<&UIForwardEvents::OnDoubleClick>("OnDoubleClicked", dorvan::kMethodPrivate);
    c.Method<&UIForwardEvents::OnSelect>("OnSelectChange", dorvan::kMethodPrivate);
    c.Method<&UIForwardEvents::OnDrag>("OnDragMove", dorvan::kMethodPrivate);
    c.Method<&UIForwardEvents::OnDrop>("OnDropped", dorvan::kMethodPrivate);
    c.Method<&UIForwardEvents::OnSubmit>("OnSubmit", dorvan::kMethodPrivate);
    c.Method<&UIForwardEvents::OnScroll>("OnScrolled", dorvan::kMethodPrivate);
}
}  // namespace Kiru
