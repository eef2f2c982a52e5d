/*
 * Adapts input messages to delegates that other code can subscribe to. A caller obtains an
 * object's relay through Get and adds its targets to the delegate fields; when the input code
 * sends a message by name, the matching handler runs and invokes its delegate if one is set.
 * Handlers keep no state and do not depend on one another, so the order of events is the sender's.
 * The class registration matters as much as the bodies, because a message finds its handler by the
 * registered name. The second component is independent of the relay and tags its object when it
 * starts.
 */
#include "Scripts/Kit/Events/UIEventRelay.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Kit/KitAssembly.h"

namespace Kiru
{
// Repeated calls on one object share a single relay, so subscribers should add to its delegates
// rather than assign over them. NullCheck covers the first use of the pointer, so the later
// AddComponent call can use it directly.
UIEventRelay* UIEventRelay::Get(GameObject* gameObject)
{
    UIEventRelay* relay = dorvan::NullCheck(gameObject)->GetComponent<UIEventRelay>();
    // Covers both a missing relay and one that has already been destroyed.
    if (!VornaEngine::Object::IsAlive(relay))
        relay = gameObject->AddComponent<UIEventRelay>();
    return relay;
}

void UIEventRelay::OnSubmit()
{
    // A delegate nobody subscribed to is null, so the message ends here. The same test opens the
    // other handlers.
    if (onSubmit != nullptr)
        onSubmit->Invoke(GetGameObject());
}

void UIEventRelay::OnClick()
{
    if (onClick != nullptr)
        onClick->Invoke(GetGameObject());
}

void UIEventRelay::OnDoubleClick()
{
    if (onDoubleClick != nullptr)
        onDoubleClick->Invoke(GetGameObject());
}

void UIEventRelay::OnHover(bool isOver)
{
    if (onHover != nullptr)
        onHover->Invoke(GetGameObject(), isOver);
}

void UIEventRelay::OnPress(bool isPressed)
{
    if (onPress != nullptr)
        onPress->Invoke(GetGameObject(), isPressed);
}

void UIEventRelay::OnSelect(bool selected)
{
    if (onSelect != nullptr)
        onSelect->Invoke(GetGameObject(), selected);
}

void UIEventRelay::OnScroll(float delta)
{
    if (onScroll != nullptr)
        onScroll->Invoke(GetGameObject(), delta);
}

void UIEventRelay::OnDragStart()
{
    if (onDragStart != nullptr)
        onDragStart->Invoke(GetGameObject());
}

void UIEventRelay::OnDrag(VornaEngine::Vector2 delta)
{
    if (onDrag != nullptr)
        onDrag->Invoke(GetGameObject(), delta);
}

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

void UIEventRelay::OnDrop(GameObject* dropped)
{
    // The first argument is the object dropped on, which carries this relay; the second is the
    // object that came with the message.
    if (onDrop != nullptr)
        onDrop->Invoke(GetGameObject(), dropped);
}

void UIEventRelay::OnKey(VornaEngine::KeyCode key)
{
    if (onKey != nullptr)
        onKey->Invoke(GetGameObject(), key);
}

void UIEventRelay::OnTooltip(bool show)
{
    if (onTooltip != nullptr)
        onTooltip->Invoke(GetGameObject(), show);
}

// The strings are a contract with the senders. UICamera sends with DontRequireReceiver, so a
// misspelt name loses the event without an error.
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
    // UICamera sends drag start, over, out and end under these very names, so they have no second
    // entry below. A sender must use one of a handler's two names, not both, or the delegate runs
    // twice.
    c.Method<&UIEventRelay::OnSubmit>("OnSubmit", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnClick>("OnClick", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDoubleClick>("OnDoubleClick", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnHover>("OnHover", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnPress>("OnPress", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnSelect>("OnSelect", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnScroll>("OnScroll", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDragStart>("OnDragStart", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDrag>("OnDrag", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDragOver>("OnDragOver", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDragOut>("OnDragOut", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDragEnd>("OnDragEnd", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDrop>("OnDrop", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnKey>("OnKey", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnTooltip>("OnTooltip", dorvan::kMethodPrivate);
    // The same handlers under the names the kit's event camera sends.
    c.Method<&UIEventRelay::OnClick>("OnClicked", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDoubleClick>("OnDoubleClicked", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnHover>("OnHoverChange", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnPress>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnSelect>("OnSelectChange", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnScroll>("OnScrolled", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDrag>("OnDragMove", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnDrop>("OnDropped", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnKey>("OnKeyPressed", dorvan::kMethodPrivate);
    c.Method<&UIEventRelay::OnTooltip>("OnTooltipChange", dorvan::kMethodPrivate);
}

void UISnapshot::Ctor()
{
    ScriptBehaviour::Ctor();
    isOrthographic = true;
    // The clip planes lie on both sides of the object, -100 to 100, giving a depth range of 200.
    nearClip = -100.0f;
    farClip = 100.0f;
    fieldOfView = 35;
    orthoSize = 30.0f;
}

void UISnapshot::Start()
{
    dorvan::String* tag = dorvan::NewStringUtf8(kSnapshotTag);
    // The tag is written just when it differs, so an object already tagged is left untouched.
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
