/*
 * Drives animator state machines frame by frame and compares their memory and output with values
 * worked out by hand. The first test passes single conditions straight to EvaluateTransition; the
 * others build a controller description, hand it to runtime_test::Animator, set parameters and
 * call Frame, so a check depends on the frames run before it. ThreeStates and SpeedAbove supply
 * the common setup, which some tests then change before Build. Parameters are written by slot
 * index, so these indices have to agree with where the support code places Speed, Blend, Jump and
 * Flag.
 */
#include <gtest/gtest.h>

#include "tests/Runtime/Animation/AnimatorRuntimeSupport.h"

#include <cmath>

using namespace sorvik;
using runtime_test::Condition;
using runtime_test::ControllerDesc;
using runtime_test::TransitionDesc;

namespace
{
// Three states playing clips 0, 1 and 2 (one-second clips, so normalized time advances by the delta).
ControllerDesc ThreeStates(std::vector<TransitionDesc> transitions)
{
    ControllerDesc desc;
    desc.clips.resize(3);
    for (auto& clip : desc.clips)
        clip.curves = {{0.0f, 1.0f}}, clip.f0 = 0;
    // One state machine whose state i plays clip i, so the state indices in the checks are also
    // clip indices.
    desc.stateMachines = {{{{0}}, {{1}}, {{2}}}};
    // A single default layer; a test that needs more replaces this list after the call.
    desc.layers = {runtime_test::LayerDesc()};
    // Order matters: in the tests below m_TransitionId reports the position in this list, and an
    // earlier entry is preferred to a later one.
    desc.transitions = std::move(transitions);
    return desc;
}

// Builds a transition that fires while Speed is greater than the threshold (condition mode 3). A
// from of -1 means any state. The atomic default shields a running transition from interruption,
// so the interruption tests pass false where they need to.
TransitionDesc SpeedAbove(int from, uint32_t to, float threshold, float duration, bool atomic = true)
{
    TransitionDesc t;
    t.from = from;
    t.to = to;
    t.duration = duration;
    t.atomic = atomic;
    t.conditions = {Condition(3, "Speed", threshold)};
    return t;
}
}

// Evaluates one condition at a time without a state machine. Exit times depend on the step from
// the previous to the current normalized time, so those rows carry both; parameter rows leave both
// at 0 because their result comes from the values stored here.
TEST(AnimatorTransitionConditions, ExitTimesAndModes)
{
    human_rig::Arena arena;
    ValueArrayConstant* parameters = runtime_test::BuildParameters(arena);
    ValueArray* values = CreateValueArray(parameters, arena);
    values->m_FloatValues[0] = 0.5f;    // Speed
    values->m_BoolValues[1] = true;     // Flag
    values->m_IntValues[0] = 2;         // Stage

    struct Case
    {
        ConditionConstant condition;
        float previous, current;
        bool fires;
        // How far the current time lies past the exit time; compared when the case fires.
        float offset;
    };
    // Mode 5 is an exit time: from 0.7 to 1.2 the point 0.75 was passed 0.45 ago, which is the
    // offset. Below one loop it repeats, so 1.74 to 1.76 passes 1.75 with offset 0.01. Modes 1 and
    // 2 want a bool true or false, 3 and 4 compare greater and less, 6 and 7 equal and not equal.
    // Modes 0 and 8 and an unknown parameter do not fire.
    const Case cases[] = {
        {Condition(5, nullptr, 0, 0.75f), 0.7f, 1.2f, true, 0.45f},  // crossed through the loop end
        {Condition(5, nullptr, 0, 0.75f), 0.5f, 0.74f, false, 0.0f},
        {Condition(5, nullptr, 0, 0.75f), 0.74f, 0.76f, true, 0.01f},
        {Condition(5, nullptr, 0, 0.75f), 1.74f, 1.76f, true, 0.01f},  // every loop
        {Condition(5, nullptr, 0, 2.5f), 2.0f, 2.4f, false, 0.0f},
        {Condition(5, nullptr, 0, 2.5f), 2.4f, 2.6f, true, 0.1f},    // beyond one loop: once
        {Condition(5, nullptr, 0, 2.5f), 3.4f, 3.6f, false, 0.0f},
        {Condition(1, "Flag"), 0, 0, true, 0},
        {Condition(2, "Flag"), 0, 0, false, 0},
        {Condition(1, "Jump"), 0, 0, false, 0},
        {Condition(3, "Speed", 0.4f), 0, 0, true, 0},
        {Condition(4, "Speed", 0.4f), 0, 0, false, 0},
        {Condition(3, "Stage", 1.5f), 0, 0, true, 0},  // integers compare as floats
        {Condition(3, "Flag", -1.0f), 0, 0, false, 0}, // a bool has no magnitude
        {Condition(6, "Stage", 2.0f), 0, 0, true, 0},
        {Condition(7, "Stage", 2.0f), 0, 0, false, 0},
        {Condition(1, "Missing"), 0, 0, false, 0},
        {Condition(8, "Flag"), 0, 0, false, 0},
        {Condition(0, "Flag"), 0, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << c.condition.m_ConditionMode << " from " << c.previous << " to " << c.current);
        TransitionConstant transition;
        // The transition reaches its conditions through an array of pointers, so the row's
        // condition is copied into arena storage.
        ConditionConstant* stored = runtime_test::PointerArray(arena, transition.m_ConditionConstantArray, 1);
        *stored = c.condition;
        // TransitionInput takes the current time before the previous one, the reverse of the order
        // in Case.
        const TransitionResult result = EvaluateTransition(transition, TransitionInput{values, c.current, c.previous}, *parameters);
        EXPECT_EQ(result.m_Fires, c.fires);
        if (c.fires)
            EXPECT_NEAR(result.m_Offset, c.offset, 1e-5f);
    }
    // A transition without conditions does not fire, even over a step that covers a whole loop.
    TransitionConstant none;
    EXPECT_FALSE(EvaluateTransition(none, TransitionInput{values, 1.0f, 0.0f}, *parameters).m_Fires);
}

TEST(AnimatorStateMachine, TransitionRunsAndFinishes)
{
    runtime_test::Animator animator;
    animator.Build(ThreeStates({SpeedAbove(0, 1, 0.1f, 0.5f)}));
    // The reference is kept across frames, so later checks read what the latest Frame left in the
    // machine's memory.
    StateMachineMemory& machine = animator.Machine();

    animator.Frame(0.1f);
    EXPECT_FALSE(machine.m_InTransition);
    EXPECT_NEAR(animator.MachineOutput().m_CurrentState.m_StateTime, 0.1f, 1e-6f);

    animator.Parameters().m_FloatValues[0] = 1.0f;
    animator.Frame(0.1f);  // starts: no progress in the frame it starts
    ASSERT_TRUE(machine.m_InTransition);
    EXPECT_EQ(machine.m_NextStateIndex, 1u);
    EXPECT_EQ(machine.m_TransitionId, 0u);
    EXPECT_FLOAT_EQ(animator.MachineOutput().m_BlendFactor, 0.0f);
    EXPECT_NEAR(animator.MachineOutput().m_NextState.m_StateTime, 0.0f, 1e-6f);

    animator.Frame(0.1f);  // 0.1 of the source state over a duration of 0.5
    EXPECT_NEAR(animator.MachineOutput().m_BlendFactor, 0.2f, 1e-5f);
    EXPECT_NEAR(animator.MachineOutput().m_NextState.m_StateTime, 0.1f, 1e-5f);
    // Three more frames bring the progress to 0.4 / 0.5 = 0.8, still short of the end; the fifth
    // frame of progress completes it.
    for (int i = 0; i < 3; ++i)
        animator.Frame(0.1f);
    EXPECT_TRUE(machine.m_InTransition);
    animator.Frame(0.1f);
    EXPECT_FALSE(machine.m_InTransition);
    // On completion the next state becomes the current one, and the blend factor of 1 stands for
    // that state alone.
    EXPECT_EQ(machine.m_CurrentStateIndex, 1u);
    EXPECT_FLOAT_EQ(animator.MachineOutput().m_BlendFactor, 1.0f);
    EXPECT_NEAR(machine.m_CurrentStatePreviousTime, 0.5f, 1e-5f);  // the next state keeps its time
}

TEST(AnimatorStateMachine, ZeroDurationAndSelfTransitions)
{
    // State 0 -> itself without permission (ignored), then state 0 -> 2 with no duration.
    TransitionDesc self = SpeedAbove(0, 0, 0.1f, 0.25f);
    // Both transitions fire at Speed 1 and the self transition comes first in the list, so
    // reaching state 2 proves that it was passed over. With no duration the change completes
    // within the starting frame, hence no running transition afterwards.
    TransitionDesc toTwo = SpeedAbove(0, 2, 0.1f, 0.0f);
    runtime_test::Animator animator;
    animator.Build(ThreeStates({self, toTwo}));
    animator.Parameters().m_FloatValues[0] = 1.0f;
    animator.Frame(0.1f);
    EXPECT_FALSE(animator.Machine().m_InTransition);
    EXPECT_EQ(animator.Machine().m_CurrentStateIndex, 2u);
    EXPECT_FLOAT_EQ(animator.MachineOutput().m_BlendFactor, 1.0f);

    // With permission, a state transitions into itself.
    TransitionDesc allowed = SpeedAbove(0, 0, 0.1f, 0.25f);
    allowed.toSelf = true;
    runtime_test::Animator again;
    again.Build(ThreeStates({allowed}));
    again.Parameters().m_FloatValues[0] = 1.0f;
    again.Frame(0.1f);
    EXPECT_TRUE(again.Machine().m_InTransition);
    EXPECT_EQ(again.Machine().m_NextStateIndex, 0u);
}

// The first transition starts while Flag is still false; Flag is then raised so that the second
// one fires during the blend. Both last 1.0, so a frame of 0.1 cannot finish the first and hide
// the outcome. Among any-state transitions the earlier one keeps its place.
TEST(AnimatorStateMachine, InterruptionRules)
{
    struct Case
    {
        const char* name;
        bool atomic;
        bool fromAnyState;
        bool interrupted;
    };
    const Case cases[] = {
        {"atomic transitions run to their end", true, false, false},
        {"any-state transitions interrupt the state's own", false, false, true},
        {"a later any-state transition cannot interrupt an earlier one", false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // First: state 0 -> 1 on Speed > 0.1 (or any state -> 1). Second: any state -> 2 on Flag.
        TransitionDesc first = SpeedAbove(c.fromAnyState ? -1 : 0, 1, 0.1f, 1.0f, c.atomic);
        TransitionDesc second;
        second.from = -1;
        second.to = 2;
        second.duration = 1.0f;
        second.conditions = {Condition(1, "Flag")};
        runtime_test::Animator animator;
        animator.Build(ThreeStates({first, second}));
        animator.Parameters().m_FloatValues[0] = 1.0f;
        animator.Frame(0.1f);
        ASSERT_TRUE(animator.Machine().m_InTransition);
        animator.Parameters().m_BoolValues[1] = true;
        animator.Frame(0.1f);
        EXPECT_EQ(animator.Machine().m_NextStateIndex, c.interrupted ? 2u : 1u);
        EXPECT_EQ(animator.Machine().m_InInterruptedTransition, c.interrupted);
    }

    // Within the state's own list only earlier transitions interrupt.
    TransitionDesc early = SpeedAbove(0, 2, 5.0f, 1.0f, false);
    // At Speed 1 just this one fires, because the earlier one needs more than 5. At Speed 6 both
    // conditions hold, and the one with index 0 takes over from index 1.
    TransitionDesc late = SpeedAbove(0, 1, 0.1f, 1.0f, false);
    runtime_test::Animator animator;
    animator.Build(ThreeStates({early, late}));
    animator.Parameters().m_FloatValues[0] = 1.0f;
    animator.Frame(0.1f);
    ASSERT_EQ(animator.Machine().m_TransitionId, 1u);
    animator.Parameters().m_FloatValues[0] = 6.0f;
    animator.Frame(0.1f);
    EXPECT_EQ(animator.Machine().m_TransitionId, 0u);
    EXPECT_EQ(animator.Machine().m_NextStateIndex, 2u);
}

TEST(AnimatorStateMachine, TriggersResetWhenTheTransitionFinishes)
{
    TransitionDesc jump;
    jump.from = 0;
    jump.to = 1;
    // One frame starts the transition, the next brings it to 0.1 / 0.15, about 0.67, and the third
    // passes the end. That leaves one frame in which the trigger can be seen still set and the
    // transition running.
    jump.duration = 0.15f;
    jump.conditions = {Condition(1, "Jump")};
    runtime_test::Animator animator;
    animator.Build(ThreeStates({jump}));
    animator.Parameters().m_BoolValues[0] = true;
    animator.Frame(0.1f);
    ASSERT_TRUE(animator.Machine().m_InTransition);
    EXPECT_TRUE(animator.Parameters().m_BoolValues[0]) << "a starting transition leaves its trigger set";
    animator.Frame(0.1f);
    ASSERT_TRUE(animator.Machine().m_InTransition);
    animator.Frame(0.1f);
    ASSERT_FALSE(animator.Machine().m_InTransition);
    EXPECT_FALSE(animator.Parameters().m_BoolValues[0]);
    EXPECT_FALSE(animator.Parameters().m_BoolValues[1]) << "bools that are not triggers stay";
}

TEST(AnimatorStateMachine, GotoStateFoundOrPending)
{
    runtime_test::Animator animator;
    animator.Build(ThreeStates({}));
    // A reference into the animator's input, so the changes made below are seen by the next Frame
    // without passing the request again.
    StateMachineGotoRequest& request = animator.input->m_LayerRequests[0];
    request.m_StateID = runtime_test::ID("Nowhere");
    request.m_TransitionDuration = 0.5f;
    animator.Machine().m_ActiveGotoState = true;
    animator.Frame(0.1f);
    EXPECT_TRUE(animator.Machine().m_ActiveGotoState) << "an unknown state keeps the request pending";
    EXPECT_FALSE(animator.Machine().m_InTransition);

    // The request is still active from the frame before; giving it a known state is enough for it
    // to be taken up.
    request.m_StateID = runtime_test::ID("Base.S2");
    request.m_NormalizedTime = 0.25f;
    animator.Frame(0.1f);
    EXPECT_FALSE(animator.Machine().m_ActiveGotoState);
    ASSERT_TRUE(animator.Machine().m_InTransition);
    EXPECT_EQ(animator.Machine().m_NextStateIndex, 2u);
    EXPECT_EQ(animator.Machine().m_TransitionId, kGotoStateTransition);
    // Unlike a transition started by a condition, this one advances in its starting frame: 0.25 +
    // 0.1 = 0.35 for the state time and 0.1 / 0.5 = 0.2 for the blend.
    EXPECT_NEAR(animator.MachineOutput().m_NextState.m_StateTime, 0.35f, 1e-5f);
    EXPECT_NEAR(animator.MachineOutput().m_BlendFactor, 0.2f, 1e-5f);
    // The lookup also accepts the ID of the state name without its layer prefix.
    EXPECT_EQ(StateMachineFindStateIndex(*animator.controller->m_StateMachineArray[0], runtime_test::ID("S1")), 1);
}

TEST(AnimatorStateMachine, LeavesOfReversedAndMirroredStates)
{
    ControllerDesc desc = ThreeStates({});
    // Two clips make the state a blend: with Blend at 0.25 the first clip weighs 0.75 and the
    // second 0.25.
    desc.stateMachines[0][0].clips = {0, 1};
    desc.stateMachines[0][0].speed = -1.0f;
    desc.stateMachines[0][0].mirror = true;
    runtime_test::Animator animator;
    animator.Build(desc);
    animator.Parameters().m_FloatValues[1] = 0.25f;  // Blend
    animator.Frame(0.1f);
    const StateLeafList& list = animator.MachineOutput().m_CurrentState.m_LeafLists[0];
    ASSERT_EQ(list.m_Count, 2u);
    EXPECT_EQ(list.m_ClipIndexArray[0], 0u);
    EXPECT_EQ(list.m_ClipIndexArray[1], 1u);
    EXPECT_NEAR(list.m_WeightArray[0], 0.75f, 1e-6f);
    EXPECT_TRUE(list.m_ReverseArray[0]);
    EXPECT_TRUE(list.m_MirrorArray[0]);
    // The state's time still runs forward at speed -1; the reversal is carried by the leaf flags.
    EXPECT_NEAR(animator.MachineOutput().m_CurrentState.m_StateTime, 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(animator.Machine().m_MotionSetAutoWeightArray.Get()[0], 1.0f);
}

TEST(AnimatorStateMachine, SynchronizedLayerWeights)
{
    ControllerDesc desc = ThreeStates({});
    // One state machine with three motion sets, of which each layer below uses a different one.
    desc.motionSetCounts = {3};
    runtime_test::LayerDesc timing;
    timing.motionSet = 1;
    timing.weight = 0.4f;
    timing.syncedTiming = true;
    // Same weight as the layer before, but without synced timing its motion set has no say in the
    // state's duration, so its timing weight is 0 and not 0.4.
    runtime_test::LayerDesc still = timing;
    still.motionSet = 2;
    still.syncedTiming = false;
    desc.layers = {runtime_test::LayerDesc(), timing, still};
    runtime_test::Animator animator;
    animator.Build(desc);
    animator.Frame(0.1f);
    const float* weights = animator.Scratch().m_MotionSetWeights;
    EXPECT_FLOAT_EQ(weights[0], 1.0f);
    EXPECT_FLOAT_EQ(weights[1], 0.4f);
    EXPECT_FLOAT_EQ(weights[2], 0.0f);
    // Later motion sets cover the duration of earlier ones by their weights: 1 x (1 - 0.4) x 1 + 0.4 x 1 + 0.
    EXPECT_NEAR(animator.Machine().m_CurrentStateDuration, 1.0f, 1e-6f);
}
