/*
 * Drives an item's icon, label texts and start-up pause, and separately keeps an idle animation
 * changing. In AnimatedItemIcon the animator's speed doubles as the state: Start sets it to 0,
 * Update counts time only while it is 0 and then sets it to 1. The item's name, compared with a
 * fixed list, decides whether Start loads a picture and whether it pauses at all.
 * RandomIdleAnimator runs its own timer in Update and calls Randomize each time the interval has
 * passed. Both look up their animator in Start, so Start must run before the methods that use it.
 */
#include "Scripts/Game/Items/AnimatedItemIcon.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Animation/Animator.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UITextureWidget.h"

#include <string>

namespace FarmGame
{
namespace
{
VornaEngine::Texture2D* LoadItemPicture(dorvan::String* path)
{
    return dorvan::As<VornaEngine::Texture2D>(
        VornaEngine::Resources::Load(path, VornaEngine::TypeOf<VornaEngine::Texture2D>()));
}

// Labels are addressed by position, 0 and 1, so the array needs at least two entries.
Kiru::UILabel* ItemLabel(dorvan::Array<Kiru::UILabel*>* labels, size_t index)
{
    return (*dorvan::NullCheck(labels))[index];
}
}  // namespace

void AnimatedItemIcon::Start()
{
    animator = GetComponent<VornaEngine::Animator>();
    const std::string name = dorvan::ToUtf8(GetGameObject()->GetName());
    // Names in slots 0 to 3 leave before the speed is touched: no picture is loaded and there is
    // no pause.
    for (int i = 0; i < 4; ++i)
        if (name == Literals::kAnimatedItemNames[i])
            return;
    // Slots 4 and 5 keep the picture their icon already has but still pause below. Their icon may
    // be null, since it is checked only inside this branch.
    if (name != Literals::kAnimatedItemNames[4] && name != Literals::kAnimatedItemNames[5])
    {
        Kiru::UITextureWidget* widget = dorvan::NullCheck(icon);
        widget->SetMainTexture(LoadItemPicture(dorvan::NewStringUtf8(Literals::kItemPicturePrefix + name)));
        widget->SetWidth(Literals::kItemIconSize);
        widget->SetHeight(Literals::kItemIconSize);
    }
    dorvan::NullCheck(animator)->SetSpeed(0.0f);
}

void AnimatedItemIcon::Update()
{
    VornaEngine::Animator* held = dorvan::NullCheck(animator);
    // A non-zero speed means the pause is over or never began, so no time is counted.
    if (held->GetSpeed() != 0.0f)
        return;
    // The timer is not reset on release, so setting the speed to 0 again later lasts only until
    // the next Update.
    holdTimer += VornaEngine::Time::GetDeltaTime();
    if (holdTimer >= Literals::kItemHoldSeconds)
        held->SetSpeed(1.0f);
}

// No method of this class turns a hidden object back on, so a text set on a label hidden earlier
// stays out of sight.
void AnimatedItemIcon::ShowText(dorvan::String* text, bool first)
{
    if (first)
    {
        ItemLabel(labels, 0)->set_text(text);
        dorvan::NullCheck(ItemLabel(labels, 1))->GetGameObject()->SetActive(false);
        return;
    }
    dorvan::NullCheck(ItemLabel(labels, 1))->set_text(text);
    dorvan::NullCheck(icon)->GetGameObject()->SetActive(false);
    dorvan::NullCheck(ItemLabel(labels, 0))->GetGameObject()->SetActive(false);
}

void AnimatedItemIcon::ShowTextWithIcon(dorvan::String* text, dorvan::String* picturePath)
{
    dorvan::NullCheck(ItemLabel(labels, 0))->set_text(text);
    dorvan::NullCheck(ItemLabel(labels, 1))->GetGameObject()->SetActive(false);
    // With an empty path the icon keeps its current picture.
    if (dorvan::NullCheck(picturePath)->Length() == 0)
        return;
    dorvan::NullCheck(icon)->SetMainTexture(LoadItemPicture(picturePath));
}

void AnimatedItemIcon::PlayState()
{
    dorvan::NullCheck(animator)->Play(dorvan::NewStringUtf8(Literals::kItemAnimationState));
}

void AnimatedItemIcon::DestroySelf()
{
    // Passing the game object rather than this component removes the whole item, not just the
    // script.
    VornaEngine::Object::Destroy(GetGameObject());
}

void RandomIdleAnimator::Start()
{
    animator = GetComponent<VornaEngine::Animator>();
}

void RandomIdleAnimator::Update()
{
    idleTimer += VornaEngine::Time::GetDeltaTime();
    if (idleTimer >= idleInterval)
    {
        Randomize();
        // Restarting from zero drops the overshoot: with an interval of 2 and a timer at 2.03, the
        // next change comes 2 seconds later, not 1.97. An interval of 0 randomizes on every frame.
        idleTimer = 0.0f;
    }
}

void RandomIdleAnimator::Randomize()
{
    // The upper bound 2 is excluded, and the same value may be drawn twice in a row.
    dorvan::NullCheck(animator)->SetIntegerString(dorvan::NewStringUtf8(Literals::kIdleParameterName),
                                                  VornaEngine::Random::RandomRangeInt(0, 2));
}

void ComponentShower::Show()
{
    dorvan::NullCheck(component)->GetGameObject()->SetActive(true);
}

void ComponentShower::ShowAgain()
{
    Show();
}

DORVAN_DEFINE_CLASS(AnimatedItemIcon, "", "AnimatedItemIcon", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    // Start and Update manage the private fields; labels and icon are assigned by no method here
    // and must be filled from outside.
    c.Field("holdTimer", &AnimatedItemIcon::holdTimer, dorvan::kFieldPrivate);
    c.Field("labels", &AnimatedItemIcon::labels);
    c.Field("icon", &AnimatedItemIcon::icon);
    c.Field("animator", &AnimatedItemIcon::animator, dorvan::kFieldPrivate);
    c.Method<&AnimatedItemIcon::Start>("Start");
    c.Method<&AnimatedItemIcon::Update>("Update");
    c.Method<&AnimatedItemIcon::ShowText>("ShowText");
    c.Method<&AnimatedItemIcon::ShowTextWithIcon>("ShowTextWithIcon");
    c.Method<&AnimatedItemIcon::PlayState>("PlayState");
    c.Method<&AnimatedItemIcon::DestroySelf>("DestroySelf");
}

DORVAN_DEFINE_CLASS(RandomIdleAnimator, "", "RandomIdleAnimator", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("animator", &RandomIdleAnimator::animator, dorvan::kFieldPrivate);
    c.Field("idleTimer", &RandomIdleAnimator::idleTimer, dorvan::kFieldPrivate);
    c.Field("idleInterval", &RandomIdleAnimator::idleInterval);
    c.Method<&RandomIdleAnimator::Start>("Start");
    c.Method<&RandomIdleAnimator::Update>("Update");
    c.Method<&RandomIdleAnimator::Randomize>("Randomize");
    c.Method<&RandomIdleAnimator::OnDisable>("OnDisable");
}

DORVAN_DEFINE_CLASS(ComponentShower, "", "ComponentShower", kGameAssemblyName, dorvan::Object)
{
    c.Field("component", &ComponentShower::component);
    c.Method<&ComponentShower::Show>("Show");
    c.Method<&ComponentShower::ShowAgain>("ShowAgain");
}
}  // namespace FarmGame
