/*
 * Turns UI messages that reach a game object into delegate calls that other code can subscribe to.
 * UIEventRelay::Get finds or adds the relay, the caller fills the delegate slots it cares about,
 * and each handler forwards its event with the relay's own game object as the first argument.
 * UISnapshot is independent of that: it carries projection defaults and makes sure its object has
 * the snapshot tag. The define blocks register both classes under the kit's assembly name.
 */
#include "Scripts/Kit/Internal/UIEventRelay.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Kit/KitAssembly.h"

namespace Kiru
{
// Repeated calls for one object return the same living relay, so callers share its slots, and
// assigning a slot replaces what another caller put there. The null check on the first use also
// covers the AddComponent call below.
UIEventRelay* UIEventRelay::Get(GameObject* gameObject)
{
    UIEventRelay* relay = dorvan::NullCheck(gameObject)->GetComponent<UIEventRelay>();
    // IsAlive decides rather than a plain null test, so a relay that is no longer alive is
    // replaced by a new one.
    if (!VornaEngine::Object::IsAlive(relay))
        relay = gameObject->AddComponent<UIEventRelay>();
    return relay;
}

// An empty slot means the event is dropped silently; the other handlers follow the same pattern.
void UIEventRelay::OnSubmit()
{
    if (onSubmit != nullptr)
        onSubmit->Invoke(GetGameObject());
}

void UIEventRelay::OnClicked()
{
    if (onClick != nullptr)
        onClick->Invoke(GetGameObject());
}

void UIEventRelay::OnDoubleClicked()
{
    if (onDoubleClick != nullptr)
        onDoubleClick->Invoke(GetGameObject());
}

void UIEventRelay::OnHoverChange(bool isOver)
{
    if (onHover != nullptr)
        onHover->Invoke(GetGameObject(), isOver);
}

void UIEventRelay::OnPressChange(bool isPressed)
{
    if (onPress != nullptr)
        onPress->Invoke(GetGameObject(), isPressed);
}

void UIEventRelay::OnSelectChange(bool selected)
{
    if (onSelect != nullptr)
        onSelect->Invoke(GetGameObject(), selected);
}

void UIEventRelay::OnScrolled(float delta)
{
    if (onScroll != nullptr)
        onScroll->Invoke(GetGameObject(), delta);
}

void UIEventRelay::OnDragStart()
{
    if (onDragStart != nullptr)
        onDragStart->Invoke(GetGameObject());
}

void UIEventRelay::OnDragMove(VornaEngine::Vector2 delta)
{
    if (onDrag != nullptr)
        onDrag->Invoke(GetGameObject(), delta);
}

// The object passed in is ignored: receivers get only the object that owns this relay. OnDragOut
// does the same, while OnDropped passes its argument on.
void UIEventRelay::OnDragOver(GameObject*)
{
    if (onDragOver != nullptr)
        onDragOver->Invoke(GetGameObject());
}

void UIEventRelay::OnDragOut(GameObject*)
{
    if (onDragOut != nullptr)
        onDragOut->Invoke(GetGameObject());
}

void UIEventRelay::OnDragEnd()
{
    if (onDragEnd != nullptr)
        onDragEnd->Invoke(GetGameObject());
}

void UIEventRelay::OnDropped(GameObject* dropped)
{
    if (onDrop != nullptr)
        onDrop->Invoke(GetGameObject(), dropped);
}

void UIEventRelay::OnKeyPressed(VornaEngine::KeyCode key)
{
    if (onKey != nullptr)
        onKey->Invoke(GetGameObject(), key);
}

void UIEventRelay::OnTooltipChange(bool show)
{
    if (onTooltip != nullptr)
        onTooltip->Invoke(GetGameObject(), show);
}

// The strings are the registered names and do not follow a C++ rename. Handler and slot names
// differ in places, for example OnDragMove fires onDrag and OnPressChange fires onPress. No
// handler passes parameter on; a receiver has to read it from the relay.
DORVAN_DEFINE_CLASS(UIEventRelay, "", "UIEventRelay", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("parameter", &UIEventRelay::parameter);
    c.Field("onSubmit", &UIEventRelay::onSubmit);
    c.Field("onClick", &UIEventRelay::onClick);
    c.Field("onDoubleClick", &UIEventRelay::onDoubleClick);
    c.Field("onHover", &UIEventRelay::onHover);
    c.Field("onPress", &UIEventRelay::onPress);
    c.Field("onSelect", &UIEventRelay::onSelect);
    c.Field("onScroll", &UIEventRelay::onScroll);
    c.Field("onDragStart", &UIEventRelay::onDragStart);
    c.Field("onDrag", &UIEventRelay::onDrag);
    c.Field("onDragOver", &UIEventRelay::onDragOver);
    c.Field("onDragOut", &UIEventRelay::onDragOut);
    c.Field("onDragEnd", &UIEventRelay::onDragEnd);
    c.Field("onDrop", &UIEventRelay::onDrop);
    c.Field("onKey", &UIEventRelay::onKey);
    c.Field("onTooltip", &UIEventRelay::onTooltip);
    c.Method<&UIEventRelay::OnSubmit>("OnSubmit", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnClicked>("OnClicked", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDoubleClicked>("OnDoubleClicked", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnHoverChange>("OnHoverChange", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnPressChange>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnSelectChange>("OnSelectChange", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnScrolled>("OnScrolled", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDragStart>("OnDragStart", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDragMove>("OnDragMove", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDragOver>("OnDragOver", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDragOut>("OnDragOut", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDragEnd>("OnDragEnd", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDropped>("OnDropped", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnKeyPressed>("OnKeyPressed", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnTooltipChange>("OnTooltipChange", dorvan::kMethodPrivate);
}

// The clip defaults span 200 units around zero. A negative near plane makes sense only with an
// orthographic projection, which is the default here, so change the two together.
void UISnapshot::Ctor()
{
    ScriptBehaviour::Ctor();
    isOrthographic = true;
    nearClip = -100.0f;
    farClip = 100.0f;
    fieldOfView = 35;
    orthoSize = 30.0f;
}

// The tag is written only when its text differs, so running this again changes nothing.
void UISnapshot::Start()
{
    dorvan::String* tag = dorvan::NewStringUtf8(kSnapshotTag);
    if (!dorvan::StringEquals(GetTag(), tag))
        SetTag(tag);
}

DORVAN_DEFINE_CLASS(UISnapshot, "", "UISnapshot", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("isOrthographic", &UISnapshot::isOrthographic);
    c.Field("nearClip", &UISnapshot::nearClip);
    c.Field("farClip", &UISnapshot::farClip);
    c.Field("fieldOfView", &UISnapshot::fieldOfView);
    c.Field("orthoSize", &UISnapshot::orthoSize);
    c.Constructor<&UISnapshot::Ctor>();
    c.Method<&UISnapshot::Start>("Start", dorvan::kMethodPrivate);
}
}  // namespace Kiru
