// The kit's animation driver over a legacy Animation whose clip moves the object's x from 0 to 10 in one
// second: frames on the unscaled clock (the game's time scale is 0), directions, toggling, activation
// rules, the finish notification and the deactivation after a chosen direction.

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Scripts/Engine/Animation/Animation.h"
#include "Scripts/Kit/Interaction/UIPlayTriggers.h"
#include "Scripts/Kit/Tween/ActiveAnimation.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Kiru::ActiveAnimation;
using Kiru::Direction;
using Kiru::DisableCondition;
using Kiru::EnableCondition;

// The finish callback is a plain function without arguments, so its record lives in one static
// list. The list outlives each test, and SetUp empties it.
std::vector<std::string>& DriverLog()
{
    static std::vector<std::string> log;
    return log;
}

void DriverFinished()
{
    // The driver is known only through s_Current while the notification runs. The entry also
    // records whether the object is active at that moment, which fixes the order of notification
    // and deactivation.
    ActiveAnimation* current = ActiveAnimation::s_Current;
    DriverLog().push_back(current == nullptr ? "finished without current"
                                             : "finished " + std::string(dorvan::ToUtf8(current->GetGameObject()->GetName())) +
                                                   (current->GetGameObject()->GetActiveSelf() ? " active" : " inactive"));
}

class AnimationDriverTest : public kittest::KitSceneTest
{
protected:
    void RegisterFixtureClasses() override
    {
        KitSceneTest::RegisterFixtureClasses();
        RegisterAnimationClasses();
    }
    void SetUp() override
    {
        KitSceneTest::SetUp();
        // Only a class that has no script asset yet gets one, so none is given a second.
        for (dorvan::Class* klass : {ActiveAnimation::StaticClass(), Kiru::UIPlayAnimation::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        DriverLog().clear();
        ActiveAnimation::s_Current = nullptr;
        // With scaled time stopped, movement in these tests can come only from the unscaled clock.
        time->SetTimeScale(0.0f);
        for (int i = 0; i < 4; ++i)
            RunFrame(0.25);
    }
    void TearDown() override
    {
        time->SetTimeScale(1.0f);
        KitSceneTest::TearDown();
    }
    // An object whose Animation holds one clip "slide": x from 0 to 10 over one second.
    VornaEngine::Animation* Animated(const char* name)
    {
        VornaEngine::GameObject* go = Make(name);
        AnimationClip* clip = Produce<AnimationClip>();
        clip->SetName("slide");
        Vector3Curve record;
        // An empty path binds the curve to the object that carries the Animation, not to a child.
        record.path = "";
        // Both tangents equal the rise of 10 over one second, so the curve is a straight line and
        // x is ten times the clip's time: 2.5 after 0.25 s.
        const Vector3f slope(10, 0, 0);
        record.curve.m_Curve.push_back(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), slope, slope));
        record.curve.m_Curve.push_back(KeyframeTpl<Vector3f>(1.0f, Vector3f(10, 0, 0), slope, slope));
        // The keys were put straight into the curve's array, so anything cached for it has to be
        // dropped before it is evaluated.
        record.curve.InvalidateCache();
        clip->m_PositionCurves.push_back(record);
        clip->PostLoad(kAwakeFromCode);
        VornaEngine::Animation* anim = go->AddComponent<VornaEngine::Animation>();
        ::Animation& native = ScriptingObjectToObjectOrThrow<::Animation>(static_cast<DorvanObject*>(anim));
        // The clip is handed to the native component behind the managed wrapper, by a reference
        // made from its instance ID.
        PPtr<AnimationClip> reference;
        reference.SetInstanceID(clip->GetInstanceID());
        native.SetClips({reference});
        // The default clip is what the calls below play when they pass null or no clip name.
        native.SetDefaultClip(reference);
        return anim;
    }
    static float X(VornaEngine::Animation* anim) { return anim->GetGameObject()->GetTransform()->GetLocalPosition().x; }
};

// Frame by frame on the unscaled clock while the game is paused: forward, then back with deactivation.
TEST_F(AnimationDriverTest, PlaysForwardAndBackwardOnRealTimeAndDeactivatesAfterTheChosenDirection)
{
    VornaEngine::Animation* anim = Animated("window");
    struct Run
    {
        const char* what;
        Direction direction;
        std::vector<float> xs;  // after each 0.25 s frame
        const char* finished;
        bool activeAfter;
    };
    // Each frame of 0.25 s moves x by 2.5, so the fourth frame reaches the end and the fifth shows
    // that x stays there. The second run uses the same object and starts from the 10 that the
    // first one left.
    const Run runs[] = {
        {"forward", Direction::Forward, {2.5f, 5.0f, 7.5f, 10.0f, 10.0f}, "finished window active", true},
        {"backward from the end", Direction::Backward, {7.5f, 5.0f, 2.5f, 0.0f, 0.0f}, "finished window active", false},
    };
    for (const Run& run : runs)
    {
        SCOPED_TRACE(run.what);
        DriverLog().clear();
        // Both runs ask for deactivation after backward, so the forward run also shows that the
        // other direction leaves the object active.
        ActiveAnimation* driver = ActiveAnimation::Play(anim, dorvan::NewStringUtf8("slide"), run.direction,
                                                        EnableCondition::StayInactive, DisableCondition::DeactivateAfterBackward);
        ASSERT_NE(driver, nullptr);
        EXPECT_FALSE(anim->GetEnabled()) << "the driver advances the animation itself";
        // The callback is added after Play, because Play empties the list of finish entries.
        Kiru::EventDelegate::Add(driver->onFinished, Kiru::EventDelegate::Callback::Bind<&DriverFinished>());
        for (size_t i = 0; i < run.xs.size(); ++i)
        {
            RunFrame(0.25);
            EXPECT_NEAR(X(anim), run.xs[i], 1e-3) << "frame " << i;
        }
        // The end is reached in the fourth frame, and the fifth adds no second entry. The backward
        // run logs "active" although the object ends up inactive, so the notification comes before
        // the deactivation.
        EXPECT_EQ(DriverLog(), (std::vector<std::string>{run.finished})) << "once, with the driver as current";
        EXPECT_FALSE(driver->GetEnabled());
        EXPECT_EQ(anim->GetGameObject()->GetActiveSelf(), run.activeAfter);
        EXPECT_EQ(ActiveAnimation::s_Current, nullptr);
    }

    // Toggle on a fresh driver plays forward, a second toggle backward; Play empties earlier entries.
    VornaEngine::Animation* other = Animated("other");
    DriverLog().clear();
    ActiveAnimation* driver = ActiveAnimation::Play(other, Direction::Toggle);
    EXPECT_EQ(driver->m_LastDirection, Kiru::Direction::Forward);
    Kiru::EventDelegate::Add(driver->onFinished, Kiru::EventDelegate::Callback::Bind<&DriverFinished>());
    RunFrame(0.25);
    // The second toggle turns round in the middle of the clip, at x 2.5, without waiting for the
    // end.
    driver = ActiveAnimation::Play(other, Direction::Toggle);
    EXPECT_EQ(driver->m_LastDirection, Kiru::Direction::Backward);
    EXPECT_EQ(driver->onFinished->Count(), 0);
    RunFrame(0.25);
    EXPECT_NEAR(X(other), 0.0f, 1e-3) << "back from 2.5";
    // The driver did finish in this frame, so the empty log means that the entry was removed, not
    // that the end is still to come.
    EXPECT_FALSE(driver->GetEnabled());
    EXPECT_TRUE(DriverLog().empty()) << "the entry added before the second Play never runs";
}

// Inactive objects, a frame without real time, Reset and Finish.
TEST_F(AnimationDriverTest, ActivationRulesPausedFramesAndJumps)
{
    VornaEngine::Animation* anim = Animated("hidden");
    anim->GetGameObject()->SetActive(false);
    // With the default conditions an inactive object is refused: Play answers null and starts
    // nothing.
    EXPECT_EQ(ActiveAnimation::Play(anim, dorvan::NewStringUtf8("slide"), Direction::Forward), nullptr);
    EXPECT_EQ(ActiveAnimation::Play(anim, nullptr, Direction::Forward, EnableCondition::IgnoreInactive, DisableCondition::KeepActive),
              nullptr)
        << "the Animation form treats IgnoreInactive as StayInactive";
    // Neither refused call switched the object on as a side effect.
    EXPECT_FALSE(anim->GetGameObject()->GetActiveSelf());
    ActiveAnimation* driver =
        ActiveAnimation::Play(anim, nullptr, Direction::Forward, EnableCondition::ActivateThenPlay, DisableCondition::KeepActive);
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(anim->GetGameObject()->GetActiveSelf());

    RunFrame(0.25);
    EXPECT_NEAR(X(anim), 2.5f, 1e-3);
    // A frame of zero length neither advances the clip nor ends it; the driver stays enabled.
    RunFrame(0.0);
    EXPECT_NEAR(X(anim), 2.5f, 1e-3) << "no real time passed";
    EXPECT_TRUE(driver->GetEnabled());
    // Finish jumps to the end of the forward direction and Reset to its start. Sampling by hand
    // writes each pose to the transform, so the jump can be read without running a frame.
    driver->Finish();
    anim->Sample();
    EXPECT_NEAR(X(anim), 10.0f, 1e-3);
    driver->Reset();
    anim->Sample();
    EXPECT_NEAR(X(anim), 0.0f, 1e-3);
}
// A hover trigger plays each direction once: in, a repeated in (nothing), out.
TEST_F(AnimationDriverTest, AHoverTriggerPlaysForwardOnceAndBackOnLeaving)
{
    VornaEngine::Animation* anim = Animated("card");
    auto* trigger = Attach<Kiru::UIPlayAnimation>(anim->GetGameObject());
    trigger->trigger = Kiru::PlayTrigger::Hover;
    // The target is left unset, and one frame lets the trigger start and look for the Animation on
    // its own object.
    RunFrame(0.25);
    EXPECT_EQ(trigger->target, anim) << "found on its object at start";
    EXPECT_FALSE(anim->GetEnabled());
    struct Step
    {
        bool over;
        float x;  // after two 0.25 s frames
    };
    // Two frames move x by 5. The second "in" goes on from 5 to 10, where a restart would end at 5
    // again; leaving then runs back from 10 to 5.
    const Step steps[] = {{true, 5.0f}, {true, 10.0f}, {false, 5.0f}};
    for (const Step& step : steps)
    {
        trigger->OnHover(step.over);
        RunFrame(0.25);
        RunFrame(0.25);
        EXPECT_NEAR(X(anim), step.x, 1e-3) << (step.over ? "in" : "out");
    }
}
}  // namespace
