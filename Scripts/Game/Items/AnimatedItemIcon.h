#pragma once

// Two small animation components of the game's scenes. AnimatedItemIcon sits on an item object named
// after its item: it shows the item's picture in its icon widget, holds its animation still for the
// first second, and can set its two texts, play its animation state or remove the object.
// RandomIdleAnimator sets its animator's idle parameter to a random 0 or 1 at a fixed interval.

#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Kit/KitForward.h"

namespace VornaEngine
{
class Animator;
class GameObject;
}  // namespace VornaEngine

namespace FarmGame
{
class AnimatedItemIcon : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(AnimatedItemIcon)
public:
    float holdTimer;
    dorvan::Array<Kiru::UILabel*>* labels;
    Kiru::UITextureWidget* icon;
    VornaEngine::Animator* animator;

    void Start();
    void Update();
    // first: the first label shows the text and the second label's object hides; otherwise the second
    // shows it and the icon's and the first label's objects hide.
    void ShowText(dorvan::String* text, bool first);
    // The first label shows the text, the second hides; a non-empty path loads that picture into the
    // icon (null when it is no texture), keeping the icon's size. A null path raises after the labels.
    void ShowTextWithIcon(dorvan::String* text, dorvan::String* picturePath);
    void PlayState();
    void DestroySelf();
};

class RandomIdleAnimator : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(RandomIdleAnimator)
public:
    VornaEngine::Animator* animator;
    float idleTimer;
    float idleInterval;

    void Start();
    void Update();
    void Randomize();
    void OnDisable() {}
};

// Holds a component and shows its game object.
class ComponentShower : public dorvan::Object
{
    DORVAN_CLASS(ComponentShower)
public:
    VornaEngine::Component* component;

    void Show();
    void ShowAgain();
};
}  // namespace FarmGame
