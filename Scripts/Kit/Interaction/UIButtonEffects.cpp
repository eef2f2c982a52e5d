/*
 * Gives buttons separate reactions to input notifications: activating an object, moving, turning
 * or scaling a target, swapping an image, or forwarding a message. The three motion effects work
 * alike: Start records the target's rest value once, the handlers compute goals from that record,
 * TweenTo animates towards them, and OnDisable snaps back. The image button derives its sprite
 * from its collider and the UICamera focus, while the message button compares each notification
 * with its trigger before Send passes it on.
 */
#include "Scripts/Kit/Interaction/UIButtonEffects.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tween/TweenPosition.h"
#include "Scripts/Kit/Tween/TweenRotation.h"
#include "Scripts/Kit/Tween/TweenSize.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"

namespace Kiru
{
using VornaEngine::Quaternion;
using VornaEngine::Vector3;

// ---- activate ----

void UIButtonActivate::OnClick()
{
    // A missing or destroyed target makes the click do nothing. The state is a fixed setting, not
    // a toggle, so repeated clicks ask for the same result.
    if (VornaEngine::Object::IsAlive(target))
        KiruTools::SetActive(target, state);
}

// ---- offset ----

void UIButtonOffset::Ctor()
{
    // A press shifts the target by 2 along x and -2 along y: from a rest position of (10, 20, 0)
    // it goes to (12, 18, 0).
    pressed = Vector3(2, -2, 0);
    duration = 0.2f;
}

// Runs its body once, although the handlers call it too. A notification can arrive before the
// engine's own Start call, and the rest position must be read before the first tween moves the
// target; read later, it would take a shifted position for the rest one.
void UIButtonOffset::Start()
{
    if (started)
        return;
    started = true;
    if (!VornaEngine::Object::IsAlive(tweenTarget))
        tweenTarget = GetTransform();
    startPosition = tweenTarget->GetLocalPosition();
}

void UIButtonOffset::OnEnable()
{
    // Until Start has run there is no rest position to compute from, so an earlier enable does
    // nothing. Later ones refresh the hover, because focus may have changed while the component
    // was off.
    if (started)
        OnHover(UICamera::IsFocusTarget(GetGameObject()));
}

void UIButtonOffset::OnDisable()
{
    if (!started || !VornaEngine::Object::IsAlive(tweenTarget))
        return;
    // Puts the target back without animation and stops the tween, so that it is not left between
    // two positions. Without a TweenPosition component this effect has not moved the target and
    // there is nothing to undo.
    TweenPosition* tween = tweenTarget->GetGameObject()->GetComponent<TweenPosition>();
    if (VornaEngine::Object::IsAlive(tween))
    {
        tween->SetValue(startPosition);
        tween->SetEnabled(false);
    }
}

// Goals are absolute local positions built from startPosition, so repeated or interrupted tweens
// do not add up to a drift.
void UIButtonOffset::TweenTo(Vector3 goal)
{
    TweenPosition::Begin(tweenTarget->GetGameObject(), duration, goal)->easing = UITween::EaseInOut;
}

void UIButtonOffset::OnPress(bool isPressed)
{
    if (!GetEnabled())
        return;
    Start();
    if (isPressed)
        TweenTo(startPosition + pressed);
    else
        TweenTo(UICamera::IsFocusTarget(GetGameObject()) ? startPosition + hover : startPosition);
}

void UIButtonOffset::OnHover(bool isOver)
{
    if (!GetEnabled())
        return;
    Start();
    TweenTo(isOver ? startPosition + hover : startPosition);
}

void UIButtonOffset::OnSelect(bool isSelected)
{
    // Losing the selection ends the hover under any input scheme, but gaining it starts one only
    // with the controller.
    if (GetEnabled() && (!isSelected || UICamera::inputScheme == UICamera::kSchemeController))
        OnHover(isSelected);
}

// ---- rotation ----

void UIButtonRotation::Start()
{
    if (started)
        return;
    started = true;
    if (!VornaEngine::Object::IsAlive(tweenTarget))
        tweenTarget = GetTransform();
    startRotation = tweenTarget->GetLocalRotation();
}

void UIButtonRotation::OnEnable()
{
    // Skips an enable that comes before the rest rotation is known, which would otherwise tween
    // towards an unset goal.
    if (started)
        OnHover(UICamera::IsFocusTarget(GetGameObject()));
}

void UIButtonRotation::OnDisable()
{
    if (!started || !VornaEngine::Object::IsAlive(tweenTarget))
        return;
    // Sets the rest rotation directly and switches the tween off, so disabling the component in
    // mid-turn does not leave the target tilted.
    TweenRotation* tween = tweenTarget->GetGameObject()->GetComponent<TweenRotation>();
    if (VornaEngine::Object::IsAlive(tween))
    {
        tween->SetValue(startRotation);
        tween->SetEnabled(false);
    }
}

void UIButtonRotation::TweenTo(Quaternion goal)
{
    TweenRotation::Begin(tweenTarget->GetGameObject(), duration, goal)->easing = UITween::EaseInOut;
}

void UIButtonRotation::OnPress(bool isPressed)
{
    if (!GetEnabled())
        return;
    Start();
    // The Euler angles become a quaternion that is combined with the rest rotation, not with the
    // current one, so a second press does not turn the target further. The order of the factors
    // matters, since quaternion multiplication does not commute.
    if (isPressed)
        TweenTo(startRotation * Quaternion::Euler(pressed));
    else if (UICamera::IsFocusTarget(GetGameObject()))
        TweenTo(startRotation * Quaternion::Euler(hover));
    else
        TweenTo(startRotation);
}

void UIButtonRotation::OnHover(bool isOver)
{
    if (!GetEnabled())
        return;
    Start();
    TweenTo(isOver ? startRotation * Quaternion::Euler(hover) : startRotation);
}

void UIButtonRotation::OnSelect(bool isSelected)
{
    // The same filter as in the other motion effects: a deselection passes under any scheme, a
    // selection only with the controller.
    if (GetEnabled() && (!isSelected || UICamera::inputScheme == UICamera::kSchemeController))
        OnHover(isSelected);
}

// ---- scale ----

void UIButtonScale::Ctor()
{
    // These are factors on the rest scale, not sizes. Pressed lies between rest and hover, so a
    // hovered button shrinks slightly when pressed and grows again on a release that keeps the
    // focus.
    hover = Vector3(1.1f, 1.1f, 1.1f);
    pressed = Vector3(1.05f, 1.05f, 1.05f);
    duration = 0.2f;
}

// Captures the rest scale a single time. Taken again during a hover, the enlarged scale would
// become the base and each round would multiply it once more.
void UIButtonScale::Start()
{
    if (started)
        return;
    started = true;
    if (!VornaEngine::Object::IsAlive(tweenTarget))
        tweenTarget = GetTransform();
    startScale = tweenTarget->GetLocalScale();
}

void UIButtonScale::OnEnable()
{
    if (started)
        OnHover(UICamera::IsFocusTarget(GetGameObject()));
}

void UIButtonScale::OnDisable()
{
    if (!started || !VornaEngine::Object::IsAlive(tweenTarget))
        return;
    // Restores the recorded scale at once and stops the tween, leaving no partly scaled target
    // behind.
    TweenScale* tween = tweenTarget->GetGameObject()->GetComponent<TweenScale>();
    if (VornaEngine::Object::IsAlive(tween))
    {
        tween->SetValue(startScale);
        tween->SetEnabled(false);
    }
}

void UIButtonScale::TweenTo(Vector3 goal)
{
    TweenScale::Begin(tweenTarget->GetGameObject(), duration, goal)->easing = UITween::EaseInOut;
}

void UIButtonScale::OnPress(bool isPressed)
{
    if (!GetEnabled())
        return;
    Start();
    // Scale multiplies component by component: a rest scale of (2, 2, 1) gives (2.1, 2.1, 1.05)
    // when pressed and (2.2, 2.2, 1.1) on hover with the default factors. A rest component of zero
    // stays zero.
    if (isPressed)
        TweenTo(Vector3::Scale(startScale, pressed));
    else
        TweenTo(UICamera::IsFocusTarget(GetGameObject()) ? Vector3::Scale(startScale, hover) : startScale);
}

void UIButtonScale::OnHover(bool isOver)
{
    if (!GetEnabled())
        return;
    Start();
    TweenTo(isOver ? Vector3::Scale(startScale, hover) : startScale);
}

void UIButtonScale::OnSelect(bool isSelected)
{
    if (GetEnabled() && (!isSelected || UICamera::inputScheme == UICamera::kSchemeController))
        OnHover(isSelected);
}

// ---- image button ----

bool UIImageButton::GetIsEnabled()
{
    VornaEngine::Collider* collider = GetGameObject()->GetComponent<VornaEngine::Collider>();
    return VornaEngine::Object::IsAlive(collider) && collider->GetEnabled();
}

void UIImageButton::SetIsEnabled(bool value)
{
    VornaEngine::Collider* collider = GetGameObject()->GetComponent<VornaEngine::Collider>();
    // Leaves early when there is no collider to switch or it already has the wanted value, so the
    // image is refreshed only on a real change.
    if (!VornaEngine::Object::IsAlive(collider) || collider->GetEnabled() == value)
        return;
    // The collider has to be switched before the refresh, because UpdateImage asks GetIsEnabled,
    // which reads it.
    collider->SetEnabled(value);
    UpdateImage();
}

void UIImageButton::OnEnable()
{
    // A target assigned beforehand is kept; the search runs only when there is none. If it finds
    // nothing, UpdateImage returns without effect.
    if (!VornaEngine::Object::IsAlive(target))
        target = GetGameObject()->GetComponentInChildren<UISpriteWidget>();
    UpdateImage();
}

void UIImageButton::OnValidate()
{
    if (!VornaEngine::Object::IsAlive(target))
        return;
    // Loops over the addresses of the fields, so the assignment fills the fields themselves. A
    // name left empty takes the sprite the target shows now, and names already set are untouched.
    for (dorvan::String** name : {&normalSprite, &hoverSprite, &pressedSprite, &disabledSprite})
        if (dorvan::IsNullOrEmpty(*name))
            *name = target->GetSpriteName();
}

// Works out the image from the current collider and focus instead of a remembered state, so it can
// be called after any change.
void UIImageButton::UpdateImage()
{
    if (!VornaEngine::Object::IsAlive(target))
        return;
    if (GetIsEnabled())
        SetSprite(UICamera::IsFocusTarget(GetGameObject()) ? hoverSprite : normalSprite);
    else
        SetSprite(disabledSprite);
}

void UIImageButton::OnHover(bool isOver)
{
    if (GetIsEnabled() && VornaEngine::Object::IsAlive(target))
        SetSprite(isOver ? hoverSprite : normalSprite);
}

void UIImageButton::OnPress(bool isPressed)
{
    if (isPressed)
        SetSprite(pressedSprite);
    else
        UpdateImage();
}

void UIImageButton::SetSprite(dorvan::String* spriteName)
{
    if (!VornaEngine::Object::IsAlive(target) || dorvan::IsNullOrEmpty(spriteName))
        return;
    UISpriteAtlas* atlas = target->GetAtlas();
    // A name the atlas does not hold is ignored and the present image stays, as it does for an
    // empty name. Unlike UIButton, this does not compare with the sprite already shown, so
    // pixelPerfect applies again on each call.
    if (!VornaEngine::Object::IsAlive(atlas) || atlas->GetSprite(spriteName) == nullptr)
        return;
    target->SetSpriteName(spriteName);
    if (pixelPerfect)
        target->MakePixelPerfect();
}

// ---- message ----

void UIButtonMessage::OnEnable()
{
    // Goes through OnHover, so enabling the component can itself send the message: with the
    // HoverOver trigger when the button has the focus, with HoverOut when it has not.
    if (started)
        OnHover(UICamera::IsFocusTarget(GetGameObject()));
}

void UIButtonMessage::OnHover(bool isOver)
{
    if (GetEnabled() && ((isOver && trigger == HoverOver) || (!isOver && trigger == HoverOut)))
        Send();
}

void UIButtonMessage::OnPress(bool isPressed)
{
    // Each component serves a single trigger. With Press the message leaves on the way down and
    // the release is silent; with Release it is the reverse.
    if (GetEnabled() && ((isPressed && trigger == Press) || (!isPressed && trigger == Release)))
        Send();
}

void UIButtonMessage::OnSelect(bool isSelected)
{
    // Selection is passed on as hover, so HoverOver also fires for a controller selection and
    // HoverOut for a deselection under any scheme.
    if (GetEnabled() && (!isSelected || UICamera::inputScheme == UICamera::kSchemeController))
        OnHover(isSelected);
}

void UIButtonMessage::OnClick()
{
    if (GetEnabled() && trigger == Click)
        Send();
}

void UIButtonMessage::OnDoubleClick()
{
    if (GetEnabled() && trigger == DoubleClick)
        Send();
}

void UIButtonMessage::Send()
{
    if (dorvan::IsNullOrEmpty(functionName))
        return;
    // The fallback is stored in the field, so after the first send the button's own object remains
    // the target for as long as it is alive.
    if (!VornaEngine::Object::IsAlive(target))
        target = GetGameObject();
    // Receivers are optional: an object without a method of that name is passed over without
    // complaint.
    const auto options = VornaEngine::SendMessageOptions::DontRequireReceiver;
    if (!includeChildren)
    {
        // The argument is the button's object, not the target, so a receiver can tell which button
        // sent the message.
        target->SendMessage(functionName, GetGameObject(), options);
        return;
    }
    // Transforms are collected merely as a way to reach the game objects, and each of those gets
    // the same message and argument. A null array ends the loop before its length is read.
    dorvan::Array<VornaEngine::Transform*>* transforms = target->GetComponentsInChildren<VornaEngine::Transform>();
    for (size_t i = 0; transforms != nullptr && i < transforms->Length(); ++i)
        transforms->Data()[i]->GetGameObject()->SendMessage(functionName, GetGameObject(), options);
}

DORVAN_DEFINE_CLASS(UIButtonActivate, "", "UIButtonActivate", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("target", &UIButtonActivate::target);
    c.Field("state", &UIButtonActivate::state);
    c.Constructor<&UIButtonActivate::Ctor>();
    c.Method<&UIButtonActivate::OnClick>("OnClicked");
}

// The handlers are registered as private yet under the notification names, which is what they are
// called by. The rest position and the started flag stay out of serialization, so Start reads the
// position from the target anew.
DORVAN_DEFINE_CLASS(UIButtonOffset, "", "UIButtonOffset", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("tweenTarget", &UIButtonOffset::tweenTarget);
    c.Field("hover", &UIButtonOffset::hover);
    c.Field("pressed", &UIButtonOffset::pressed);
    c.Field("duration", &UIButtonOffset::duration);
    c.Field("startPosition", &UIButtonOffset::startPosition, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("started", &UIButtonOffset::started, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIButtonOffset::Ctor>();
    c.Method<&UIButtonOffset::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIButtonOffset::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIButtonOffset::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UIButtonOffset::OnPress>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIButtonOffset::OnHover>("OnHoverChange", dorvan::kMethodPrivate);
    c.Method<&UIButtonOffset::OnSelect>("OnSelectChange", dorvan::kMethodPrivate);
}

DORVAN_DEFINE_CLASS(UIButtonRotation, "", "UIButtonRotation", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("tweenTarget", &UIButtonRotation::tweenTarget);
    c.Field("hover", &UIButtonRotation::hover);
    c.Field("pressed", &UIButtonRotation::pressed);
    c.Field("duration", &UIButtonRotation::duration);
    c.Field("startRotation", &UIButtonRotation::startRotation, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("started", &UIButtonRotation::started, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIButtonRotation::Ctor>();
    c.Method<&UIButtonRotation::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIButtonRotation::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIButtonRotation::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UIButtonRotation::OnPress>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIButtonRotation::OnHover>("OnHoverChange", dorvan::kMethodPrivate);
    c.Method<&UIButtonRotation::OnSelect>("OnSelectChange", dorvan::kMethodPrivate);
}

DORVAN_DEFINE_CLASS(UIButtonScale, "", "UIButtonScale", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("tweenTarget", &UIButtonScale::tweenTarget);
    c.Field("hover", &UIButtonScale::hover);
    c.Field("pressed", &UIButtonScale::pressed);
    c.Field("duration", &UIButtonScale::duration);
    c.Field("startScale", &UIButtonScale::startScale, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("started", &UIButtonScale::started, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIButtonScale::Ctor>();
    c.Method<&UIButtonScale::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIButtonScale::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIButtonScale::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UIButtonScale::OnPress>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIButtonScale::OnHover>("OnHoverChange", dorvan::kMethodPrivate);
    c.Method<&UIButtonScale::OnSelect>("OnSelectChange", dorvan::kMethodPrivate);
}

DORVAN_DEFINE_CLASS(UIImageButton, "", "UIImageButton", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("target", &UIImageButton::target);
    c.Field("normalSprite", &UIImageButton::normalSprite);
    c.Field("hoverSprite", &UIImageButton::hoverSprite);
    c.Field("pressedSprite", &UIImageButton::pressedSprite);
    c.Field("disabledSprite", &UIImageButton::disabledSprite);
    c.Field("pixelPerfect", &UIImageButton::pixelPerfect);
    c.Constructor<&UIImageButton::Ctor>();
    c.Method<&UIImageButton::GetIsEnabled>("get_isEnabled");
    c.Method<&UIImageButton::SetIsEnabled>("set_isEnabled");
    c.Method<&UIImageButton::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIImageButton::OnValidate>("OnValidate", dorvan::kMethodPrivate);
    c.Method<&UIImageButton::UpdateImage>("UpdateImage", dorvan::kMethodPrivate);
    c.Method<&UIImageButton::OnHover>("OnHoverChange", dorvan::kMethodPrivate);
    c.Method<&UIImageButton::OnPress>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIImageButton::SetSprite>("SetSprite", dorvan::kMethodPrivate);
}

DORVAN_DEFINE_CLASS(UIButtonMessage, "", "UIButtonMessage", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("target", &UIButtonMessage::target);
    c.Field("functionName", &UIButtonMessage::functionName);
    // Serialized, unlike the started flag below, so the choice of trigger is kept with the
    // component.
    c.Field("trigger", &UIButtonMessage::trigger);
    c.Field("includeChildren", &UIButtonMessage::includeChildren);
    c.Field("started", &UIButtonMessage::started, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIButtonMessage::Ctor>();
    c.Method<&UIButtonMessage::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIButtonMessage::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIButtonMessage::OnHover>("OnHoverChange", dorvan::kMethodPrivate);
    c.Method<&UIButtonMessage::OnPress>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIButtonMessage::OnSelect>("OnSelectChange", dorvan::kMethodPrivate);
    c.Method<&UIButtonMessage::OnClick>("OnClicked", dorvan::kMethodPrivate);
    c.Method<&UIButtonMessage::OnDoubleClick>("OnDoubleClicked", dorvan::kMethodPrivate);
    c.Method<&UIButtonMessage::Send>("Send", dorvan::kMethodPrivate);
}
}  // namespace Kiru

// Because a trigger field is serialized, renumbering these constants could change which
// notification an already saved button answers to; new ones are best added after 5.
DORVAN_DEFINE_ENUM(Kiru::UIButtonMessage::MessageTrigger, "UIButtonMessage", "MessageTrigger", Kiru::kKitAssemblyName)
{
    c.Constant("Click", 0, dorvan::kFieldPublic);
    c.Constant("HoverOver", 1, dorvan::kFieldPublic);
    c.Constant("HoverOut", 2, dorvan::kFieldPublic);
    c.Constant("Press", 3, dorvan::kFieldPublic);
    c.Constant("Release", 4, dorvan::kFieldPublic);
    c.Constant("DoubleClick", 5, dorvan::kFieldPublic);
}
