#pragma once

// The kit's clickable controls. UITintButton keeps a visual state (normal, hover, pressed, disabled) and tints
// a target towards the state's colour with a short colour tween; UIButton binds the enabled state to the
// object's collider, swaps a sprite per state and runs its click list. Both react to the notifications the
// kit's event camera sends by name.

#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Events/EventDelegate.h"

namespace VornaEngine
{
class Sprite;
}

namespace Kiru
{
class UIElement;
class UISpriteWidget;
class UIPlainSprite;

// The common base of the kit's components that hold other widgets.
class UIWidgetContainer : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIWidgetContainer)
};

class UITintButton : public UIWidgetContainer
{
    DORVAN_CLASS(UITintButton)
public:
    using Color = VornaEngine::Color;
    enum ButtonState : int32_t
    {
        Normal = 0,
        Hover = 1,
        Pressed = 2,
        Disabled = 3,
    };

    VornaEngine::GameObject* tweenTarget;
    Color hoverColor;
    Color pressedColor;
    Color disabledColor;
    float duration;
    Color m_StartingColor;
    Color m_DefaultColor;
    bool m_Initialised;
    UIElement* m_Widget;
    ButtonState m_State;

    void Ctor();

    ButtonState GetState() { return m_State; }
    void SetStateProperty(ButtonState value) { SetState(value, false); }
    Color GetDefaultColor();
    void SetDefaultColor(Color value);
    void ResetDefaultColor() { SetDefaultColor(m_StartingColor); }

    virtual bool GetIsEnabled() { return GetEnabled(); }
    virtual void SetIsEnabled(bool value) { SetEnabled(value); }
    virtual void OnInit();
    virtual void OnEnable();
    virtual void OnDisable();
    virtual void OnHover(bool isOver);
    virtual void OnPress(bool isPressed);
    virtual void OnDragOver();
    virtual void OnDragOut();
    virtual void OnSelect(bool isSelected);
    virtual void SetState(ButtonState state, bool instant);
    void UpdateColor(bool instant);

    void Awake();
    void Start();
};

class UIButton : public UITintButton
{
    DORVAN_CLASS(UIButton)
public:
    bool highlightWhileDragging;
    dorvan::String* hoverSprite;
    dorvan::String* pressedSprite;
    dorvan::String* disabledSprite;
    VornaEngine::Sprite* hoverSprite2D;
    VornaEngine::Sprite* pressedSprite2D;
    VornaEngine::Sprite* disabledSprite2D;
    bool pixelPerfect;
    EventDelegate::EntryList* onClick;
    UISpriteWidget* m_SpriteWidget;
    UIPlainSprite* m_PlainSprite;
    dorvan::String* m_NormalSprite;
    VornaEngine::Sprite* m_NormalSprite2D;

    // The button whose click list is running.
    static UIButton* s_Current;

    void Ctor();

    bool GetIsEnabled() override;
    void SetIsEnabled(bool value) override;
    void OnInit() override;
    void OnEnable() override;
    void OnDragOver() override;
    void OnDragOut() override;
    // The event camera's current touch holds this button pressed.
    bool HeldByCurrentTouch();
    void SetState(ButtonState state, bool instant) override;
    void OnClick();

    dorvan::String* GetNormalSprite();
    void SetNormalSprite(dorvan::String* value);
    VornaEngine::Sprite* GetNormalSprite2D();
    void SetNormalSprite2D(VornaEngine::Sprite* value);
    void SetSprite(dorvan::String* spriteName);
    void SetSprite(VornaEngine::Sprite* sprite);
};
}  // namespace Kiru
DORVAN_DECLARE_ENUM(Kiru::UITintButton::ButtonState)
