/*
 * Turns hover, press, drag and selection notifications into one visual state per button and shows
 * that state as a tweened colour and, on sprite widgets, as a swapped image. The handlers choose a
 * state and hand it to the virtual SetState, which stores it in m_State and has UpdateColor start
 * the tween; the UIButton override then picks the sprite. The resting colour and sprite must be
 * captured before another state is shown, so OnInit runs on demand, guarded by m_Initialised.
 * Clicks take a separate path: OnClick runs the onClick list while s_Current names the button.
 */
#include "Scripts/Kit/Interaction/UIButton.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tween/TweenColor.h"
#include "Scripts/Kit/UI/UIPlainSprite.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"

namespace Kiru
{
// ---- tint button ----

void UITintButton::Ctor()
{
    UIWidgetContainer::Ctor();
    // Channels written on a 0 to 255 scale are divided down to 0 to 1, so 225 becomes about 0.88.
    hoverColor = Color(225.0f / 255.0f, 200.0f / 255.0f, 150.0f / 255.0f, 1.0f);
    pressedColor = Color(183.0f / 255.0f, 163.0f / 255.0f, 123.0f / 255.0f, 1.0f);
    disabledColor = Color(0.5f, 0.5f, 0.5f, 1.0f);
    duration = 0.2f;
}

VornaEngine::Color UITintButton::GetDefaultColor()
{
    // A caller may ask before Awake has run, so the colour is read from the target on demand.
    if (!m_Initialised)
        OnInit();
    return m_DefaultColor;
}

void UITintButton::SetDefaultColor(Color value)
{
    // Initialising has to come first: run after the assignment, OnInit would overwrite the new
    // colour with the one found on the target.
    if (!m_Initialised)
        OnInit();
    m_DefaultColor = value;
    // Re-apply the current state so a Normal target tweens to the new colour.
    const ButtonState remembered = m_State;
    // SetState ignores a state equal to m_State, so the field is parked on Disabled to make the
    // remembered state count as a change. A button that really is Disabled skips the tween, which
    // loses nothing because disabledColor does not depend on the default colour.
    m_State = Disabled;
    SetState(remembered, false);
}

// Finds what to tint and captures its colour. The first match wins, in the order widget, renderer,
// light, so an object with both a widget and a light takes the widget's colour. A renderer without
// a live material counts as white.
void UITintButton::OnInit()
{
    m_Initialised = true;
    if (!VornaEngine::Object::IsAlive(tweenTarget))
        tweenTarget = GetGameObject();
    m_Widget = tweenTarget->GetComponent<UIElement>();
    if (VornaEngine::Object::IsAlive(m_Widget))
    {
        m_DefaultColor = m_Widget->GetColor();
    }
    else if (VornaEngine::Renderer* renderer = tweenTarget->GetComponent<VornaEngine::Renderer>();
             VornaEngine::Object::IsAlive(renderer))
    {
        VornaEngine::Material* material =
            VornaEngine::Application::GetIsPlaying() ? renderer->get_material() : renderer->get_sharedMaterial();
        m_DefaultColor = VornaEngine::Object::IsAlive(material) ? material->GetColor() : Color(1, 1, 1, 1);
    }
    else if (VornaEngine::Light* light = tweenTarget->GetComponent<VornaEngine::Light>();
             VornaEngine::Object::IsAlive(light))
    {
        m_DefaultColor = light->GetColor();
    }
    else
    {
        // Nothing tintable was found. Clearing the flag lets a later call search again, starting
        // from the button's own object because the target is now null, and the null target stops
        // the handlers and UpdateColor until then.
        tweenTarget = nullptr;
        m_Initialised = false;
        return;
    }
    // Kept apart from m_DefaultColor so that ResetDefaultColor can return to the captured colour
    // after SetDefaultColor has changed the other one.
    m_StartingColor = m_DefaultColor;
}

void UITintButton::Awake()
{
    if (!m_Initialised)
        OnInit();
}

void UITintButton::Start()
{
    // A button that begins disabled takes the disabled look at once instead of fading into it.
    if (!GetIsEnabled())
        SetState(Disabled, true);
}

void UITintButton::OnEnable()
{
    VornaEngine::GameObject* self = GetGameObject();
    if (m_Initialised)
        OnHover(UICamera::IsFocusTarget(self));
    // Picks up input already in progress when the button is enabled. The press is tested first, so
    // a source that both pressed this object and is over it gives Pressed, not Hover.
    if (UICameraInputSource* touch = UICamera::currentSource)
    {
        if (touch->pressTarget == self)
            OnPress(true);
        else if (touch->currentTarget == self)
            OnHover(true);
    }
}

void UITintButton::OnDisable()
{
    if (m_Initialised && VornaEngine::Object::IsAlive(tweenTarget))
    {
        // SetState snaps only when the state changes. If the pointer left a moment ago, m_State is
        // already Normal while the 0.2 second tween may still be running, so the code below
        // finishes and stops that tween itself; otherwise the target could be left at a
        // half-blended colour.
        SetState(Normal, true);
        TweenColor* tc = tweenTarget->GetComponent<TweenColor>();
        if (VornaEngine::Object::IsAlive(tc))
        {
            tc->SetValue(m_DefaultColor);
            tc->SetEnabled(false);
        }
    }
}

void UITintButton::OnHover(bool isOver)
{
    if (!GetIsEnabled())
        return;
    if (!m_Initialised)
        OnInit();
    // OnInit can end with a null target, so this test has to follow it.
    if (VornaEngine::Object::IsAlive(tweenTarget))
        SetState(isOver ? Hover : Normal, false);
}

void UITintButton::OnPress(bool isPressed)
{
    if (!GetIsEnabled())
        return;
    UICameraInputSource* touch = UICamera::currentSource;
    if (touch == nullptr)
        return;
    if (!m_Initialised)
        OnInit();
    if (!VornaEngine::Object::IsAlive(tweenTarget))
        return;
    if (isPressed)
    {
        SetState(Pressed, false);
        return;
    }
    // A release hovers only where a pointer stays over the button: the mouse or the controller's selection.
    VornaEngine::GameObject* self = GetGameObject();
    const int32_t scheme = UICamera::inputScheme;
    // The mouse needs both the source's target and the hit object to be this button, while the
    // controller needs only the first. A finger lifted over the button therefore gives Normal,
    // since nothing hovers after it.
    const bool stays = touch->currentTarget == self &&
                       (scheme == UICamera::kSchemeController || (scheme == UICamera::kSchemeMouse && UICamera::hitObject == self));
    SetState(stays ? Hover : Normal, false);
}

// Shows Pressed again when a drag comes back over the button; its counterpart OnDragOut goes to
// Normal, not Hover.
void UITintButton::OnDragOver()
{
    if (!GetIsEnabled())
        return;
    if (!m_Initialised)
        OnInit();
    if (VornaEngine::Object::IsAlive(tweenTarget))
        SetState(Pressed, false);
}

void UITintButton::OnDragOut()
{
    if (!GetIsEnabled())
        return;
    if (!m_Initialised)
        OnInit();
    if (VornaEngine::Object::IsAlive(tweenTarget))
        SetState(Normal, false);
}

void UITintButton::OnSelect(bool isSelected)
{
    if (!GetIsEnabled() || !VornaEngine::Object::IsAlive(tweenTarget))
        return;
    // With the controller, selection stands in for hover in both directions. Under other schemes
    // gaining selection changes nothing, and losing it clears the hover only while fewer than two
    // sources are pressed.
    if (UICamera::inputScheme == UICamera::kSchemeController)
        OnHover(isSelected);
    else if (!isSelected && UICamera::GetPressedSourceCount() < 2)
        OnHover(false);
}

// Acts only on a change, so repeated notifications do not restart the tween. It does not test
// GetIsEnabled; the handlers do that, which leaves OnDisable and Start free to set a state on a
// disabled button.
void UITintButton::SetState(ButtonState state, bool instant)
{
    if (!m_Initialised)
    {
        m_Initialised = true;
        OnInit();
    }
    if (m_State != state)
    {
        m_State = state;
        UpdateColor(instant);
    }
}

void UITintButton::UpdateColor(bool instant)
{
    if (!VornaEngine::Object::IsAlive(tweenTarget))
        return;
    Color c = m_DefaultColor;
    switch (m_State)
    {
    case Hover: c = hoverColor; break;
    case Pressed: c = pressedColor; break;
    case Disabled: c = disabledColor; break;
    default: break;
    }
    // An instant change still creates the tween, then puts it at its end value and switches it
    // off. Normal has no case above and keeps m_DefaultColor.
    TweenColor* tc = TweenColor::Begin(tweenTarget, duration, c);
    if (instant && tc != nullptr)
    {
        tc->SetValue(tc->to);
        tc->SetEnabled(false);
    }
}

DORVAN_DEFINE_CLASS(UIWidgetContainer, "", "UIWidgetContainer", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
}

// The strings are the names that notifications are matched by, and some differ from the C++ names:
// OnHover is registered as OnHoverChange and OnPress as OnPressChange. Altering a string would cut
// the handler off from its notification, while renaming the C++ method would not.
DORVAN_DEFINE_CLASS(UITintButton, "", "UITintButton", kKitAssemblyName, UIWidgetContainer)
{
    c.Field("tweenTarget", &UITintButton::tweenTarget);
    c.Field("hoverColor", &UITintButton::hoverColor);
    c.Field("pressedColor", &UITintButton::pressedColor);
    c.Field("disabledColor", &UITintButton::disabledColor);
    c.Field("duration", &UITintButton::duration);
    // The private fields are runtime state kept out of serialization; OnInit reads the colours and
    // the widget from the target again.
    c.Field("startingColor", &UITintButton::m_StartingColor, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("defaultColor", &UITintButton::m_DefaultColor, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("initialised", &UITintButton::m_Initialised, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("widget", &UITintButton::m_Widget, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("state", &UITintButton::m_State, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UITintButton::Ctor>();
    c.Method<&UITintButton::GetState>("get_state");
    c.Method<&UITintButton::SetStateProperty>("set_state");
    c.Method<&UITintButton::GetDefaultColor>("get_defaultColor");
    c.Method<&UITintButton::SetDefaultColor>("set_defaultColor");
    c.Method<&UITintButton::ResetDefaultColor>("ResetDefaultColor");
    c.Method<&UITintButton::GetIsEnabled>("get_isEnabled", dorvan::kMethodVirtual);
    c.Method<&UITintButton::SetIsEnabled>("set_isEnabled", dorvan::kMethodVirtual);
    c.Method<&UITintButton::OnInit>("OnInit", dorvan::kMethodVirtual);
    c.Method<&UITintButton::OnEnable>("OnEnable", dorvan::kMethodVirtual);
    c.Method<&UITintButton::OnDisable>("OnDisable", dorvan::kMethodVirtual);
    c.Method<&UITintButton::OnHover>("OnHoverChange", dorvan::kMethodVirtual);
    c.Method<&UITintButton::OnPress>("OnPressChange", dorvan::kMethodVirtual);
    c.Method<&UITintButton::OnDragOver>("OnDragOver", dorvan::kMethodVirtual);
    c.Method<&UITintButton::OnDragOut>("OnDragOut", dorvan::kMethodVirtual);
    c.Method<&UITintButton::OnSelect>("OnSelectChange", dorvan::kMethodVirtual);
    c.Method<&UITintButton::SetState>("SetState", dorvan::kMethodVirtual);
    c.Method<&UITintButton::UpdateColor>("UpdateColor");
    c.Method<&UITintButton::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UITintButton::Start>("Start", dorvan::kMethodPrivate);
}

// ---- button ----

UIButton* UIButton::s_Current = nullptr;

void UIButton::Ctor()
{
    onClick = EventDelegate::EntryList::New();
    UITintButton::Ctor();
}

// True when the component is on and at least one collider kind is alive and enabled. A disabled 3D
// collider does not settle it: with a 2D collider switched on the result is still true. The
// inherited handlers reach this version through the virtual call.
bool UIButton::GetIsEnabled()
{
    if (!GetEnabled())
        return false;
    VornaEngine::Collider* col = GetGameObject()->GetComponent<VornaEngine::Collider>();
    if (VornaEngine::Object::IsAlive(col) && col->GetEnabled())
        return true;
    VornaEngine::Collider2D* col2 = GetGameObject()->GetComponent<VornaEngine::Collider2D>();
    return VornaEngine::Object::IsAlive(col2) && col2->GetEnabled();
}

void UIButton::SetIsEnabled(bool value)
{
    if (GetIsEnabled() == value)
        return;
    VornaEngine::Collider* col = GetGameObject()->GetComponent<VornaEngine::Collider>();
    VornaEngine::Collider2D* col2 = GetGameObject()->GetComponent<VornaEngine::Collider2D>();
    if (VornaEngine::Object::IsAlive(col))
        col->SetEnabled(value);
    else if (VornaEngine::Object::IsAlive(col2))
        col2->SetEnabled(value);
    else
    {
        SetEnabled(value);
        return;
    }
    // A button switched back on starts at Normal even with the pointer already over it, and shows
    // Hover at the next notification.
    SetState(value ? Normal : Disabled, false);
}

void UIButton::OnInit()
{
    // The base has to run first because it finds m_Widget, which the casts below narrow to a
    // swappable kind. Whatever sprite the widget shows at this moment becomes the normal one.
    UITintButton::OnInit();
    m_SpriteWidget = dorvan::As<UISpriteWidget>(m_Widget);
    m_PlainSprite = dorvan::As<UIPlainSprite>(m_Widget);
    if (m_SpriteWidget != nullptr)
        m_NormalSprite = m_SpriteWidget->GetSpriteName();
    if (m_PlainSprite != nullptr)
        m_NormalSprite2D = m_PlainSprite->GetSprite2D();
}

// Replaces the base version without calling it. Hover is decided by input scheme: the selection
// for the controller, the hit object for the mouse, and plain Normal for anything else.
void UIButton::OnEnable()
{
    if (!GetIsEnabled())
    {
        SetState(Disabled, true);
        return;
    }
    if (!m_Initialised)
        return;
    VornaEngine::GameObject* self = GetGameObject();
    switch (UICamera::inputScheme)
    {
    case UICamera::kSchemeController: OnHover(UICamera::GetSelection() == self); break;
    case UICamera::kSchemeMouse: OnHover(UICamera::hitObject == self); break;
    default: SetState(Normal, false); break;
    }
}

bool UIButton::HeldByCurrentTouch()
{
    UICameraInputSource* touch = UICamera::currentSource;
    return touch != nullptr && touch->pressTarget == GetGameObject();
}

void UIButton::OnDragOver()
{
    // A drag that began on another object is ignored unless highlightWhileDragging is set; one
    // that began on this button counts either way.
    if (GetIsEnabled() && (highlightWhileDragging || HeldByCurrentTouch()))
        UITintButton::OnDragOver();
}

void UIButton::OnDragOut()
{
    if (GetIsEnabled() && (highlightWhileDragging || HeldByCurrentTouch()))
        UITintButton::OnDragOut();
}

void UIButton::OnClick()
{
    // One click list runs at a time. If a handler triggers a click on this or another button, the
    // inner call returns at once and s_Current goes on naming the outer button.
    if (s_Current != nullptr || !GetIsEnabled())
        return;
    s_Current = this;
    struct Reset
    {
        // The destructor clears the marker however OnClick is left, including by an exception. A
        // marker left set would block every later click.
        ~Reset() { UIButton::s_Current = nullptr; }
    } reset;
    EventDelegate::Execute(onClick);
}

void UIButton::SetState(ButtonState state, bool instant)
{
    // The base call comes first because it may run OnInit, which fills the two sprite pointers
    // tested below. The sprite is chosen even when the state did not change, and SetSprite drops
    // the repeats.
    UITintButton::SetState(state, instant);
    if (m_SpriteWidget != nullptr)
    {
        switch (state)
        {
        case Normal: SetSprite(m_NormalSprite); break;
        case Hover: SetSprite(dorvan::IsNullOrEmpty(hoverSprite) ? m_NormalSprite : hoverSprite); break;
        // Only hover falls back to the normal image. An empty pressed or disabled name is dropped
        // by SetSprite, so going from Hover to Pressed without a pressedSprite leaves the hover
        // image showing.
        case Pressed: SetSprite(pressedSprite); break;
        case Disabled: SetSprite(disabledSprite); break;
        }
    }
    else if (m_PlainSprite != nullptr)
    {
        switch (state)
        {
        case Normal: SetSprite(m_NormalSprite2D); break;
        case Hover: SetSprite(hoverSprite2D == nullptr ? m_NormalSprite2D : hoverSprite2D); break;
        case Pressed: SetSprite(pressedSprite2D); break;
        case Disabled: SetSprite(disabledSprite2D); break;
        }
    }
}

void UIButton::SetSprite(dorvan::String* spriteName)
{
    if (!VornaEngine::Object::IsAlive(m_SpriteWidget) || dorvan::IsNullOrEmpty(spriteName))
        return;
    // Leaving early for a sprite already shown also avoids another MakePixelPerfect call.
    if (dorvan::StringEquals(m_SpriteWidget->GetSpriteName(), spriteName))
        return;
    m_SpriteWidget->SetSpriteName(spriteName);
    if (pixelPerfect)
        m_SpriteWidget->MakePixelPerfect();
}

void UIButton::SetSprite(VornaEngine::Sprite* sprite)
{
    if (sprite == nullptr || !VornaEngine::Object::IsAlive(m_PlainSprite) || m_PlainSprite->GetSprite2D() == sprite)
        return;
    m_PlainSprite->SetSprite2D(sprite);
    if (pixelPerfect)
        m_PlainSprite->MakePixelPerfect();
}

dorvan::String* UIButton::GetNormalSprite()
{
    if (!m_Initialised)
        OnInit();
    return m_NormalSprite;
}

void UIButton::SetNormalSprite(dorvan::String* value)
{
    // A widget that is showing the normal sprite switches at once whatever the state: a hovered
    // button without a hoverSprite displays the normal one and so must follow it. Otherwise the
    // value is stored, and displayed now only in the Normal state.
    if (m_SpriteWidget != nullptr && !dorvan::IsNullOrEmpty(m_NormalSprite) &&
        dorvan::StringEquals(m_NormalSprite, m_SpriteWidget->GetSpriteName()))
    {
        m_NormalSprite = value;
        SetSprite(value);
        return;
    }
    m_NormalSprite = value;
    if (m_State == Normal)
        SetSprite(value);
}

VornaEngine::Sprite* UIButton::GetNormalSprite2D()
{
    if (!m_Initialised)
        OnInit();
    return m_NormalSprite2D;
}

void UIButton::SetNormalSprite2D(VornaEngine::Sprite* value)
{
    // Sprites are compared by pointer, so two nulls match as well, and a widget that had no sprite
    // shows the new one at once.
    if (m_PlainSprite != nullptr && m_PlainSprite->GetSprite2D() == m_NormalSprite2D)
    {
        m_NormalSprite2D = value;
        SetSprite(value);
        return;
    }
    m_NormalSprite2D = value;
    if (m_State == Normal)
        SetSprite(value);
}

DORVAN_DEFINE_CLASS(UIButton, "", "UIButton", kKitAssemblyName, UITintButton)
{
    c.Field("highlightWhileDragging", &UIButton::highlightWhileDragging);
    c.Field("hoverSprite", &UIButton::hoverSprite);
    c.Field("pressedSprite", &UIButton::pressedSprite);
    c.Field("disabledSprite", &UIButton::disabledSprite);
    c.Field("hoverSprite2D", &UIButton::hoverSprite2D);
    c.Field("pressedSprite2D", &UIButton::pressedSprite2D);
    c.Field("disabledSprite2D", &UIButton::disabledSprite2D);
    c.Field("pixelPerfect", &UIButton::pixelPerfect);
    c.Field("onClick", &UIButton::onClick);
    c.Field("spriteWidget", &UIButton::m_SpriteWidget, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("plainSprite", &UIButton::m_PlainSprite, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("normalSprite", &UIButton::m_NormalSprite, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("normalSprite2D", &UIButton::m_NormalSprite2D, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("current", &UIButton::s_Current);
    c.Constructor<&UIButton::Ctor>();
    c.Method<&UIButton::GetIsEnabled>("get_isEnabled", dorvan::kMethodVirtual);
    c.Method<&UIButton::SetIsEnabled>("set_isEnabled", dorvan::kMethodVirtual);
    c.Method<&UIButton::OnInit>("OnInit", dorvan::kMethodVirtual);
    c.Method<&UIButton::OnEnable>("OnEnable", dorvan::kMethodVirtual);
    c.Method<&UIButton::OnDragOver>("OnDragOver", dorvan::kMethodVirtual);
    c.Method<&UIButton::OnDragOut>("OnDragOut", dorvan::kMethodVirtual);
    c.Method<&UIButton::SetState>("SetState", dorvan::kMethodVirtual);
    c.Method<&UIButton::OnClick>("OnClicked", dorvan::kMethodPrivate);
    c.Method<&UIButton::GetNormalSprite>("get_normalSprite");
    c.Method<&UIButton::SetNormalSprite>("set_normalSprite");
    c.Method<&UIButton::GetNormalSprite2D>("get_normalSprite2D");
    c.Method<&UIButton::SetNormalSprite2D>("set_normalSprite2D");
    // Both overloads share one registered name; the cast selects which of them each line binds.
    c.Method<static_cast<void (UIButton::*)(dorvan::String*)>(&UIButton::SetSprite)>("SetSprite");
    c.Method<static_cast<void (UIButton::*)(VornaEngine::Sprite*)>(&UIButton::SetSprite)>("SetSprite");
}
}  // namespace Kiru

DORVAN_DEFINE_ENUM(Kiru::UITintButton::ButtonState, "UITintButton", "ButtonState", Kiru::kKitAssemblyName)
{
    // The numbers repeat those of ButtonState in the header, and the two have to change together.
    c.Constant("Normal", 0, dorvan::kFieldPublic);
    c.Constant("Hover", 1, dorvan::kFieldPublic);
    c.Constant("Pressed", 2, dorvan::kFieldPublic);
    c.Constant("Disabled", 3, dorvan::kFieldPublic);
}
