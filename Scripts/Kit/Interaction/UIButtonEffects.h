/*
 * Declares button feedback components whose handlers mostly take a bool, true on entering a state
 * and false on leaving it. The offset, rotation and scale components share one shape: a transform
 * to tween, a hover and a pressed value, a duration, and the start value kept beside a started
 * flag, with a private TweenTo that takes the goal. The image component holds one sprite name per
 * state and reports its enabled state through a getter and setter. The message component pairs a
 * function name with a single trigger.
 */
#pragma once

// Small components giving a button its feedback or a simple action from the event camera's
// notifications on their object: offset, rotation and scale tweens on hover and press, a sprite per
// state, activating an object on a click, and a message sent on a chosen trigger.

#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/GameObject.h"

namespace Kiru
{
class UISpriteWidget;

class UIButtonActivate : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIButtonActivate)
public:
    VornaEngine::GameObject* target;
    bool state;

    void Ctor() { state = true; }
    void OnClick();
};

class UIButtonOffset : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIButtonOffset)
public:
    using Vector3 = VornaEngine::Vector3;

    VornaEngine::Transform* tweenTarget;
    Vector3 hover;
    Vector3 pressed;
    float duration;
    Vector3 startPosition;
    bool started;

    void Ctor();
    void Start();
    void OnEnable();
    void OnDisable();
    void OnPress(bool isPressed);
    void OnHover(bool isOver);
    void OnSelect(bool isSelected);

private:
    void TweenTo(Vector3 goal);
};

class UIButtonRotation : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIButtonRotation)
public:
    using Vector3 = VornaEngine::Vector3;
    using Quaternion = VornaEngine::Quaternion;

    VornaEngine::Transform* tweenTarget;
    // Hover and pressed are Vector3 values while the start and the goal of TweenTo are
    // quaternions, so they have to be turned into a rotation before they can be passed on.
    Vector3 hover;
    Vector3 pressed;
    float duration;
    Quaternion startRotation;
    bool started;

    // Sets nothing but the duration; hover and pressed get no default here.
    void Ctor() { duration = 0.2f; }
    void Start();
    void OnEnable();
    void OnDisable();
    void OnPress(bool isPressed);
    void OnHover(bool isOver);
    void OnSelect(bool isSelected);

private:
    void TweenTo(Quaternion goal);
};

class UIButtonScale : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIButtonScale)
public:
    using Vector3 = VornaEngine::Vector3;

    VornaEngine::Transform* tweenTarget;
    Vector3 hover;
    Vector3 pressed;
    float duration;
    Vector3 startScale;
    bool started;

    void Ctor();
    void Start();
    void OnEnable();
    void OnDisable();
    void OnPress(bool isPressed);
    void OnHover(bool isOver);
    void OnSelect(bool isSelected);

private:
    void TweenTo(Vector3 goal);
};

class UIImageButton : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIImageButton)
public:
    UISpriteWidget* target;
    dorvan::String* normalSprite;
    dorvan::String* hoverSprite;
    dorvan::String* pressedSprite;
    dorvan::String* disabledSprite;
    bool pixelPerfect;

    void Ctor() { pixelPerfect = true; }
    // The enabled state lives on the object's collider.
    bool GetIsEnabled();
    void SetIsEnabled(bool value);
    void OnEnable();
    void OnValidate();
    void UpdateImage();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
    void SetSprite(dorvan::String* spriteName);
};

class UIButtonMessage : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIButtonMessage)
public:
    // The numbers are written out, so a trigger can be added at the end without shifting the
    // existing ones. Hover and press have separate values for their two ends.
    enum MessageTrigger : int32_t
    {
        Click = 0,
        HoverOver = 1,
        HoverOut = 2,
        Press = 3,
        Release = 4,
        DoubleClick = 5,
    };

    VornaEngine::GameObject* target;
    dorvan::String* functionName;
    MessageTrigger trigger;
    bool includeChildren;
    bool started;

    void Ctor() {}
    // Raises the flag and does nothing else; code that runs before Start cannot rely on it being
    // set.
    void Start() { started = true; }
    void OnEnable();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
    void OnSelect(bool isSelected);
    void OnClick();
    void OnDoubleClick();
    void Send();
};
}  // namespace Kiru
DORVAN_DECLARE_ENUM(Kiru::UIButtonMessage::MessageTrigger)
