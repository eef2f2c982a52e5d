/*
 * Checks how single states of the legacy animation component wrap, fade and stop, and how the
 * component plays, queues and cross-fades them. Most tests build a small scene with the fixture's
 * helpers, start a state, move the clock with Advance and then read weights, times or the root's x
 * position. Unless told otherwise a clip moves x linearly from 0 to 1 in one second, so x equals
 * the wrapped clip time while one state has full weight. Nothing plays by itself: a state moves on
 * only when Advance, UpdateState or the manager's Update is called.
 */
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"

#include <cmath>
#include <limits>

namespace legacystatetest
{
namespace
{
// Stands for the stop time of a state that does not end by itself; its sign follows the direction
// of play.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Adds nothing to the fixture. It exists because TEST_F takes the suite name from the class, which
// keeps these tests in a suite of their own.
class LegacyStateTest : public LegacyAnimationTest
{
};

// The clip-local time of each wrap mode over the range [1, 3], and where a state stops by itself.
TEST_F(LegacyStateTest, WrapModeTableMapsTimesAndStopTimes)
{
    struct Case
    {
        int mode;
        float t;
        float wrapped;
    };
    // The range is two seconds long. Mode 2 at 3.5 lies 2.5 past the start, and 2.5 modulo 2
    // leaves 0.5, so 1.5; at 0.5 the offset of -0.5 comes round to 1.5, so 2.5. Mode 4 runs
    // backwards on every second pass: 5.5 lies 4.5 past the start, which is 0.5 into the third
    // pass, so 1.5. Modes 1 and 8 clamp, and mode 0 returns the time unchanged even outside the
    // range. At exactly 3.0 mode 2 is already back at the start.
    const Case cases[] = {
        {0, 0.5f, 0.5f},  {0, 3.5f, 3.5f},   {1, 0.5f, 1.0f},  {1, 3.5f, 3.0f},  {1, 2.0f, 2.0f},
        {8, 3.5f, 3.0f},  {8, 0.0f, 1.0f},   {2, 2.0f, 2.0f},  {2, 3.0f, 1.0f},  {2, 3.5f, 1.5f},
        {2, 0.5f, 2.5f},  {2, -2.5f, 1.5f},  {4, 2.0f, 2.0f},  {4, 3.5f, 2.5f},  {4, 5.5f, 1.5f},
        {4, 0.5f, 1.5f},  {4, 7.0f, 3.0f},
    };
    AnimationClip& clip = Clip("range", 0, 1.0f, 3.0f);
    for (const Case& c : cases)
    {
        // The mode given to Init decides, not the clip's own mode 0, so one clip serves all the
        // cases.
        AnimationState state;
        state.Init("range", &clip, c.mode, false, m_Now);
        EXPECT_FLOAT_EQ(state.WrapTime(c.t), c.wrapped) << "mode " << c.mode << " at " << c.t;
    }

    struct StopCase
    {
        int mode;
        float speed;
        float stop;
    };
    // Only the sign of the speed counts, not its size: speed 2 still stops at 3 and speed -0.5
    // still stops at 1. Modes 2, 4 and 8 have no end, so their stop time is infinite.
    const StopCase stops[] = {{0, 1, 3}, {0, -1, 1}, {1, 2, 3}, {1, -0.5f, 1}, {2, 1, kInf},
                              {2, -1, -kInf}, {4, 1, kInf}, {8, 1, kInf}, {8, -1, -kInf}};
    for (const StopCase& c : stops)
    {
        AnimationState state;
        state.Init("range", &clip, c.mode, false, m_Now);
        // Set after Init, so the stop time has to follow the current speed and not the one the
        // state began with.
        state.SetSpeed(c.speed);
        EXPECT_EQ(state.GetStopTime(), c.stop) << "mode " << c.mode << " speed " << c.speed;
    }
}

// Clamped and unclamped states both stop at the end and leave the last pose; clamp-forever keeps playing
// at the end; repeat keeps its accumulated local time inside the range.
TEST_F(LegacyStateTest, StatesStopAtTheirEndWithAFinalSampleOrPlayOn)
{
    struct Case
    {
        int mode;
        bool playingAfter;
        float x;
    };
    // The second step brings the local time to 1.2 on a range of one second. Modes 0, 1 and 8 show
    // the end pose at 1.0, mode 2 wraps to 0.2, and mode 4 is 0.2 into its way back, at 0.8.
    const Case cases[] = {{0, false, 1.0f}, {1, false, 1.0f}, {8, true, 1.0f}, {2, true, 0.2f}, {4, true, 0.8f}};
    for (const Case& c : cases)
    {
        // A new object for each case, so that a pose left by the previous mode cannot satisfy the
        // checks of the next.
        GameObject& root = Node("root");
        AnimationClip& clip = Clip("move", c.mode);
        Animation& animation = AddAnimation(root, {&clip});
        animation.Play("move", Animation::kStopSameLayer);
        // Still inside the range, where the known wrap modes agree, so the pose is the same for
        // each case.
        Advance(animation, 0.6);
        EXPECT_NEAR(X(root), 0.6f, 1e-5f) << "mode " << c.mode;
        Advance(animation, 0.6);
        EXPECT_EQ(animation.IsPlaying("move"), c.playingAfter) << "mode " << c.mode;
        EXPECT_NEAR(X(root), c.x, 1e-5f) << "mode " << c.mode;
        AnimationState* state = animation.GetState("move");
        if (!c.playingAfter)
        {
            // Stopped: time back to 0, the weight left as it faded (to 0 without an end fade-out).
            EXPECT_EQ(state->GetTime(), 0.0);
            EXPECT_FALSE(state->GetEnabled());
        }
    }
}

// With speed -1 and clamping the state stops at the range start; its end fade-out begins once the time
// goes below start + fade length.
TEST_F(LegacyStateTest, ReversedClampedStateFadesOutTowardsItsStart)
{
    GameObject& root = Node("root");
    AnimationClip& clip = Clip("move", 1);
    Animation& animation = AddAnimation(root, {&clip});
    AnimationState& state = *animation.GetState("move");
    // The cross-fade gives the state the 0.4 second fade length that its end fade-out uses. The
    // weight, speed and time are set after it, so that starting the state cannot undo them.
    animation.CrossFadeState(state, 0.4f, Animation::kStopSameLayer, true);
    state.SetWeightNow(1.0f, false);
    state.SetSpeed(-1.0f);
    state.SetTime(1.0);
    EXPECT_EQ(state.GetStopTime(), 0.0f);
    Advance(animation, 0.5);  // time 0.5: above 0.4
    EXPECT_FLOAT_EQ(state.GetWeight(), 1.0f);
    Advance(animation, 0.2);  // time 0.3: 0.1 into the fade-out
    EXPECT_TRUE(state.GetEnabled());
    EXPECT_LT(state.GetWeight(), 1.0f);
    // The time is about 0.3 here, so the state should reach 0 in three or four steps. The limit of
    // ten keeps a state that fails to stop from hanging the test.
    for (int i = 0; i < 10 && state.GetEnabled(); ++i)
        Advance(animation, 0.1);
    EXPECT_FALSE(state.GetEnabled());
    // The end fade-out has run down to its target by the time the state stops, so no weight is
    // left over.
    EXPECT_EQ(state.GetWeight(), 0.0f);
}

// Drives one state by hand, without adding it to the component, which is only passed along as an
// argument. Mode 2 has no stop time, so a stop can come from the fade alone.
TEST_F(LegacyStateTest, FadesEndAtTheirTargetAndAFadeOverNoDistanceEndsOnTheNextStep)
{
    AnimationClip& clip = Clip("move");
    AnimationState state;
    state.Init("move", &clip, 2, false, m_Now);
    state.SetEnabled(true);
    state.SetWeightTarget(1.0f, 1.0f, false);
    GameObject& root = Node("root");
    Animation& animation = AddAnimation(root, {&clip});
    // The times passed are absolute, and m_Now itself stays put. Half a second into a one second
    // fade from 0 to 1 gives weight 0.5. The result is false as long as the step does not stop the
    // state.
    EXPECT_FALSE(state.UpdateState(animation, m_Now + 0.5));
    EXPECT_FLOAT_EQ(state.GetWeight(), 0.5f);
    EXPECT_FALSE(state.UpdateState(animation, m_Now + 1.1));
    EXPECT_FLOAT_EQ(state.GetWeight(), 1.0f);
    EXPECT_FALSE(state.HasFlag(AnimationState::kFading));

    // The weight is already 1, so the fade has no distance to cover. It still counts as fading
    // until the next step, which ends it without waiting for the 2 seconds. The last argument asks
    // for a stop at the end of the fade.
    state.SetWeightTarget(1.0f, 2.0f, true);
    EXPECT_TRUE(state.HasFlag(AnimationState::kFading));
    EXPECT_TRUE(state.UpdateState(animation, m_Now + 1.2)) << "ends and stops at once";
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_FLOAT_EQ(state.GetWeight(), 1.0f) << "stopping leaves the weight";
}

TEST_F(LegacyStateTest, AnUnknownWrapModeIsReportedOnEveryAdvanceAndPlaysUnwrapped)
{
    GameObject& root = Node("root");
    AnimationClip& clip = Clip("move", 3);
    Animation& animation = AddAnimation(root, {&clip});
    animation.Play("move", 0);
    Advance(animation, 0.25);
    Advance(animation, 0.25);
    // Exactly one report for each of the two updates, which also shows that creating and playing
    // the state report nothing.
    EXPECT_EQ(Reports().CountReports("Unknown wrapMode"), 2);
    EXPECT_FLOAT_EQ(animation.GetState("move")->GetWrappedTime(), 0.5f);
    EXPECT_TRUE(animation.IsPlaying("move"));
}

// Playing stops the other states of the layer (mode 0) or of every layer (mode 4); a state played again
// right after stopping starts from time 0.
TEST_F(LegacyStateTest, PlayModesStopTheStatesOfTheLayerOrOfAll)
{
    GameObject& root = Node("root");
    AnimationClip& a = Clip("a", 2);
    AnimationClip& b = Clip("b", 2);
    AnimationClip& c = Clip("c", 2);
    Animation& animation = AddAnimation(root, {&a, &b, &c});
    // Moves c out of the layer that a and b share; the mode 0 calls below depend on this.
    animation.GetState("c")->SetLayer(1);
    animation.Play("a", 0);
    animation.Play("c", 0);
    Advance(animation, 0.3);
    animation.Play("b", 0);
    EXPECT_FALSE(animation.IsPlaying("a"));
    EXPECT_TRUE(animation.IsPlaying("b"));
    EXPECT_TRUE(animation.IsPlaying("c")) << "another layer";
    EXPECT_EQ(animation.GetState("a")->GetWeight(), 0.0f);
    // State a had run for 0.3 seconds before b stopped it, so the time of 0 checked below is a
    // real restart.
    animation.Play("a", 4);
    EXPECT_FALSE(animation.IsPlaying("b"));
    EXPECT_FALSE(animation.IsPlaying("c"));
    EXPECT_EQ(animation.GetState("a")->GetTime(), 0.0);
    EXPECT_EQ(animation.GetState("a")->GetWeight(), 1.0f);
}

// A queued play starts in the update in which the last state of its layer reaches its stop time; behind
// wrap modes 2, 4 and 8 it waits for ever.
TEST_F(LegacyStateTest, QueuedPlaysStartWhenTheirLayerRunsOut)
{
    for (int mode : {0, 1})
    {
        GameObject& root = Node("root");
        AnimationClip& first = Clip("first", mode);
        // Moves x from 5 to 6 where the first clip moves it from 0 to 1, so the pose tells which
        // of the two is playing.
        AnimationClip& second = Clip("second", 2, 0.0f, 1.0f, 5.0f, 6.0f);
        Animation& animation = AddAnimation(root, {&first, &second});
        animation.Play("first", 0);
        animation.Play("second", Animation::kQueue);
        animation.Play("second", Animation::kQueue);
        EXPECT_EQ(animation.GetQueueLength(), 2u);
        // Each queued play adds a clone of its own: two states for the clips plus two clones.
        EXPECT_EQ(animation.GetStateCount(), 4);
        EXPECT_FALSE(animation.IsPlaying("second"));
        Advance(animation, 0.5);
        EXPECT_FALSE(animation.IsPlaying("second"));
        // The time reaches 1.1 and passes the end at 1. The first state stops and a clone starts
        // in this same update, at its first pose, x = 5.
        Advance(animation, 0.6);
        EXPECT_TRUE(animation.IsPlaying("second")) << "mode " << mode;
        EXPECT_FALSE(animation.IsPlaying("first"));
        EXPECT_EQ(animation.GetQueueLength(), 1u) << "the next entry waits behind the repeating clone";
        EXPECT_NEAR(X(root), 5.0f, 1e-3f) << "the final sample of the stopped state counts for almost nothing";
    }
    for (int mode : {2, 4, 8})
    {
        GameObject& root = Node("root");
        AnimationClip& first = Clip("first", mode);
        AnimationClip& second = Clip("second", 1);
        Animation& animation = AddAnimation(root, {&first, &second});
        animation.Play("first", 0);
        animation.Play("second", Animation::kQueue);
        // Five seconds in all, five times the length of the clip, without the first state running
        // out.
        for (int i = 0; i < 20; ++i)
            Advance(animation, 0.25);
        EXPECT_FALSE(animation.IsPlaying("second")) << "mode " << mode;
        EXPECT_EQ(animation.GetQueueLength(), 1u);
    }
}

// A clone stopped while playing is deleted by the next update; play mode 4 clears every queue entry, play
// mode 0 only those of its layer.
TEST_F(LegacyStateTest, PlayingClearsQueueEntriesOfItsLayerOrOfAll)
{
    GameObject& root = Node("root");
    AnimationClip& a = Clip("a", 2);
    AnimationClip& b = Clip("b", 1);
    AnimationClip& other = Clip("other", 2);
    Animation& animation = AddAnimation(root, {&a, &b, &other});
    animation.GetState("other")->SetLayer(1);
    animation.Play("a", 0);
    animation.Play("b", Animation::kQueue);
    animation.Play("other", Animation::kQueue);
    ASSERT_EQ(animation.GetQueueLength(), 2u);
    // Playing a again, although it already plays, still drops the queued clone of b, which is in
    // the same layer. The clone of other took layer 1 from its source.
    animation.Play("a", 0);
    EXPECT_EQ(animation.GetQueueLength(), 1u) << "the layer-1 entry stays";
    Advance(animation, 0.1);
    // Three states for the clips plus the clone in layer 1. The count is read after an update
    // because a dropped clone stays in the list until then.
    EXPECT_EQ(animation.GetStateCount(), 4) << "the removed clone is gone";
    animation.Play("a", 4);
    EXPECT_EQ(animation.GetQueueLength(), 0u);
    Advance(animation, 0.1);
    EXPECT_EQ(animation.GetStateCount(), 3);

    // The second argument starts the clone at once: it plays before any update has run. State b
    // itself was never started, so the answer for "b" comes from the clone.
    AnimationState* clone = animation.QueueState(*animation.GetState("b"), true, 0, 0.0f);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetName(), "b - Queued Clone");
    EXPECT_TRUE(animation.IsPlaying("b")) << "a playing clone counts for its source";
    clone->Stop();
    EXPECT_TRUE(clone->IsMarkedForDestruction());
    // This update deletes the clone, so the pointer must not be used after it.
    Advance(animation, 0.1);
    EXPECT_EQ(animation.GetStateCount(), 3);
}

TEST_F(LegacyStateTest, CrossFadeMovesWeightsOverTheFadeLength)
{
    GameObject& root = Node("root");
    AnimationClip& a = Clip("a", 2);
    AnimationClip& b = Clip("b", 2);
    Animation& animation = AddAnimation(root, {&a, &b});
    animation.Play("a", 0);
    // Fades b in from 0 and a out from 1 over one second, so both stand at 0.5 halfway. After 1.1
    // seconds the fade is over and a has been stopped by reaching 0.
    animation.CrossFadeState(*animation.GetState("b"), 1.0f, 0, true);
    Advance(animation, 0.5);
    EXPECT_NEAR(animation.GetState("a")->GetWeight(), 0.5f, 1e-5f);
    EXPECT_NEAR(animation.GetState("b")->GetWeight(), 0.5f, 1e-5f);
    Advance(animation, 0.6);
    EXPECT_FALSE(animation.IsPlaying("a"));
    EXPECT_EQ(animation.GetState("b")->GetWeight(), 1.0f);
}

// What the failures report, and what they answer.
TEST_F(LegacyStateTest, FailuresAreReportedWithTheComponentsOwnTexts)
{
    GameObject& root = Node("root");
    AnimationClip& a = Clip("a");
    AnimationClip& generic = Clip("generic");
    generic.m_AnimationType = AnimationClip::kGeneric;
    AnimationClip& notListed = Clip("notListed");
    // The list holds one usable clip, an empty slot and a clip of the wrong type, and the default
    // clip is not in the list. Only the first gives a state, and the empty slot is passed over.
    Animation& animation = AddAnimation(root, {&a, nullptr, &generic}, &notListed);

    // The answer is true even though no such state exists; the failure shows only in the report.
    EXPECT_TRUE(animation.Play("missing", 0));
    EXPECT_EQ(Reports().CountReports(
                  "The animation state missing could not be played because it couldn't be found!\nPlease attach an "
                  "animation clip with the name 'missing' or call this function only for existing animations."),
              1);
    EXPECT_EQ(Reports().CountReports(
                  "The AnimationClip 'generic' used by the Animation component 'root' must be marked as Legacy."),
              1);
    EXPECT_EQ(animation.GetStateCount(), 1);
    EXPECT_FALSE(animation.PlayDefault(0));
    EXPECT_EQ(Reports().CountReports("Default clip could not be found in attached animations list."), 1);

    // Refers to a clip of the component but was never added to it. Membership goes by the state
    // and not by its clip, so both calls refuse it, which makes two reports.
    AnimationState stranger;
    stranger.Init("stranger", &a, 0, false, m_Now);
    animation.CrossFadeState(stranger, 0.0f, 0, true);
    EXPECT_EQ(animation.QueueState(stranger, false, 0, 0.0f), nullptr);
    EXPECT_EQ(Reports().CountReports(
                  "The animation state stranger could not be played because it is not attached to the animation "
                  "component!\nYou have to provide an animation state that is attached to the same animation "
                  "component."),
              2);
    EXPECT_FALSE(stranger.GetEnabled());

    Animation& empty = AddAnimation(Node("empty"), {});
    EXPECT_FALSE(empty.PlayDefault(0)) << "no default clip: false without a message";
}

// Only legacy clips get states; a component without states is in no update list, and a component
// culled by renderers with none in its hierarchy is never updated.
TEST_F(LegacyStateTest, ManagerListsHoldOnlyComponentsThatCanPlay)
{
    // Hides the name manager that the fixture's Attach uses to look up script assets.
    LegacyAnimationManager* manager = GetLegacyAnimationManager();
    ASSERT_NE(manager, nullptr);
    AnimationClip& generic = Clip("generic");
    generic.m_AnimationType = AnimationClip::kHumanoid;
    Animation& none = AddAnimation(Node("none"), {&generic});
    EXPECT_EQ(none.GetStateCount(), 0);
    // Asked twice on purpose: a component left without states looks at its clips again, so the
    // message checked below is counted twice.
    EXPECT_EQ(none.GetStateCount(), 0);
    EXPECT_FALSE(none.ManagerNode().IsLinked());
    EXPECT_EQ(Reports().CountReports(
                  "The AnimationClip 'generic' used by the Animation component 'none' must be marked as Legacy."),
              2);

    AnimationClip& clip = Clip("move");
    GameObject& frameObject = Node("frame");
    Animation& frame = AddAnimation(frameObject, {&clip});
    frame.Play("move", 0);
    GameObject& physicsObject = Node("physics");
    Animation& physics = AddAnimation(physicsObject, {&clip});
    physics.SetAnimatePhysics(true);
    physics.Play("move", 0);
    GameObject& culledObject = Node("culled");
    Animation& culled = AddAnimation(culledObject, {&clip});
    culled.SetCullingType(Animation::kBasedOnRenderers);
    culled.Play("move", 0);
    EXPECT_TRUE(frame.ManagerNode().IsLinked());
    EXPECT_TRUE(physics.ManagerNode().IsLinked());
    EXPECT_FALSE(culled.ManagerNode().IsLinked());

    // Only the clock moves here. The poses change when the manager runs the components on its
    // lists.
    Tick(0.5);
    manager->Update();  // the frame pass
    EXPECT_NEAR(X(frameObject), 0.5f, 1e-5f);
    // The component is linked, but its list belongs to the physics pass, so the frame pass leaves
    // it at 0.
    EXPECT_EQ(X(physicsObject), 0.0f);
    EXPECT_EQ(X(culledObject), 0.0f);
    frame.SetEnabled(false);
    EXPECT_FALSE(frame.ManagerNode().IsLinked());
}

// After deactivation and activation the playing states are stopped and the default clip plays again.
TEST_F(LegacyStateTest, ReactivationPlaysTheDefaultClipAgain)
{
    GameObject& root = Node("root");
    AnimationClip& a = Clip("a", 2);
    AnimationClip& b = Clip("b", 2);
    Animation& animation = AddAnimation(root, {&a, &b}, &a);
    // AddAnimation sets the default clip after adding the component, so the load step is run by
    // hand to start it.
    animation.PostLoad(kAwakeFromCode);
    EXPECT_TRUE(animation.IsPlaying("a"));
    animation.Play("b", 0);
    Advance(animation, 0.3);
    // Stops the states but keeps the component linked, whereas disabling the component itself
    // takes it off its list.
    root.SetActive(false);
    EXPECT_FALSE(animation.IsAnyStatePlaying());
    EXPECT_TRUE(animation.ManagerNode().IsLinked()) << "an inactive component stays in its update list";
    // Kept to show that the pose reached by b stays as it was, and is not reset, while the clock
    // runs on.
    const float x = X(root);
    Tick(0.5);
    GetLegacyAnimationManager()->Update();
    EXPECT_EQ(X(root), x) << "its updates do nothing while no state plays";
    root.SetActive(true);
    EXPECT_TRUE(animation.ManagerNode().IsLinked());
    EXPECT_TRUE(animation.IsPlaying("a"));
    EXPECT_FALSE(animation.IsPlaying("b"));
}
}  // namespace
}  // namespace legacystatetest
