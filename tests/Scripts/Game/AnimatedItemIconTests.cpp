// The item icon and the idle animator on a real Animator: the icon's hold released after one second
// (the fifth name keeps its icon, an unlisted name gets its picture's size, a listed name plays at
// once), its texts, and the idle animator's timer.

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Scripts/Engine/Animation/Animator.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Items/AnimatedItemIcon.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "tests/Scripts/Game/GameSceneTest.h"

namespace
{
using FarmGame::AnimatedItemIcon;
using FarmGame::RandomIdleAnimator;
namespace Literals = FarmGame::Literals;

// Builds a small item object for each test and drives its components frame by frame, so that
// speed, size, text and timer can be read back after a known amount of time. The helper makes the
// object with its animator, icon and labels and keeps them in the fixture's fields, which always
// point to the item made last. References are assigned before the first frame runs, since the
// icon's start hook works on them.
class AnimatedItemIconTest : public gametest::GameSceneTest
{
protected:
    void RegisterFixtureClasses() override
    {
        GameSceneTest::RegisterFixtureClasses();
        RegisterShaderClasses();
        RegisterAnimationClasses();
    }
    // An item object of the name with its animator, two labels and an icon of 20 x 10.
    AnimatedItemIcon* Item(const char* name)
    {
        VornaEngine::GameObject* item = Make(name);
        animator = Attach<VornaEngine::Animator>(item);
        EXPECT_NE(animator, nullptr);
        icon = Attach<Kiru::UITextureWidget>(Make("Icon", item));
        icon->SetWidth(20);
        icon->SetHeight(10);
        first = Attach<Kiru::UILabel>(Make("First", item));
        second = Attach<Kiru::UILabel>(Make("Second", item));
        AnimatedItemIcon* component = AddTo<AnimatedItemIcon>(item);
        component->icon = icon;
        // Index 0 is the label that the true flag of ShowText writes to, index 1 the one for
        // false.
        component->labels = dorvan::NewArrayOf<Kiru::UILabel*>(2);
        (*component->labels)[0] = first;
        (*component->labels)[1] = second;
        return component;
    }

    VornaEngine::Animator* animator = nullptr;
    Kiru::UITextureWidget* icon = nullptr;
    Kiru::UILabel *first = nullptr, *second = nullptr;
};

TEST_F(AnimatedItemIconTest, TheHoldIsReleasedAfterOneSecond)
{
    // Width 20 marks an icon left at the helper's 20 x 10, so the height check expects 10 for it
    // and the item icon size otherwise.
    const struct
    {
        const char* name;
        bool held;
        int32_t iconWidth;
    } cases[] = {{Literals::kAnimatedItemNames[4], true, 20},
                 {"Carrot", true, Literals::kItemIconSize},
                 {Literals::kAnimatedItemNames[0], false, 20}};
    for (const auto& c : cases)
    {
        Item(c.name);
        RunFrames(1, 0.1);  // the start hook
        EXPECT_EQ(icon->GetWidth(), c.iconWidth) << c.name;
        EXPECT_EQ(icon->GetHeight(), c.iconWidth == 20 ? 10 : Literals::kItemIconSize) << c.name;
        EXPECT_EQ(animator->GetSpeed(), c.held ? 0.0f : 1.0f) << c.name;
        // Nine frames of 0.1 make at most 0.9 seconds, so a held animator still stands at speed 0.
        // Three more make at least 1.1 even if the start frame is not counted, which is past the
        // release.
        RunFrames(8, 0.1);
        EXPECT_EQ(animator->GetSpeed(), c.held ? 0.0f : 1.0f) << c.name << " before a second";
        RunFrames(3, 0.1);
        EXPECT_EQ(animator->GetSpeed(), 1.0f) << c.name << " after a second";
    }
}

TEST_F(AnimatedItemIconTest, TextsShowAndHideTheirParts)
{
    AnimatedItemIcon* item = Item("Bean");
    item->ShowText(dorvan::NewStringUtf8("ten"), true);
    EXPECT_EQ(dorvan::ToUtf8(first->get_text()), "ten");
    EXPECT_FALSE(second->GetGameObject()->GetActiveSelf());
    item->ShowText(dorvan::NewStringUtf8("five"), false);
    EXPECT_EQ(dorvan::ToUtf8(second->get_text()), "five");
    EXPECT_FALSE(icon->GetGameObject()->GetActiveSelf());
    EXPECT_FALSE(first->GetGameObject()->GetActiveSelf());
    // The first label takes the new text although the call before had hidden its object.
    item->ShowTextWithIcon(dorvan::NewStringUtf8("six"), dorvan::NewStringUtf8(""));
    EXPECT_EQ(dorvan::ToUtf8(first->get_text()), "six");
    // The null second text throws only after the first label was written, so "seven" stays there.
    EXPECT_THROW(item->ShowTextWithIcon(dorvan::NewStringUtf8("seven"), nullptr), dorvan::ManagedThrow);
    EXPECT_EQ(dorvan::ToUtf8(first->get_text()), "seven");
    // With a single, unfilled slot there is no second label to write to, and the call throws.
    item->labels = dorvan::NewArrayOf<Kiru::UILabel*>(1);
    EXPECT_THROW(item->ShowText(dorvan::NewStringUtf8("x"), false), dorvan::ManagedThrow);
}

TEST_F(AnimatedItemIconTest, TheIdleAnimatorSwitchesOnItsInterval)
{
    VornaEngine::GameObject* holder = Make("Idler");
    Attach<VornaEngine::Animator>(holder);
    RandomIdleAnimator* idle = AddTo<RandomIdleAnimator>(holder);
    idle->idleInterval = 0.0f;
    RunFrames(3, 0.1);
    // The test never assigns this field; the component has found the holder's animator by itself.
    ASSERT_NE(idle->animator, nullptr);
    // With no interval every frame switches and starts the count again.
    EXPECT_EQ(idle->idleTimer, 0.0f);
    idle->idleInterval = 0.5f;
    RunFrames(3, 0.1);
    // Three frames of 0.1 add up to 0.3, still below 0.5, so nothing resets. The tolerance covers
    // the float sum.
    EXPECT_NEAR(idle->idleTimer, 0.3f, 1e-4f);
    RunFrames(2, 0.1);
    // The fifth frame brings the count to 0.5, which reaches the interval and sets it back to
    // exactly zero.
    EXPECT_EQ(idle->idleTimer, 0.0f);
}
}  // namespace
