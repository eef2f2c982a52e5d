/*
 * Runs whole animator frames and checks the values that the layers blend together. Each test
 * describes clips, states, layers and transitions in a ControllerDesc, Build turns that into an
 * animator, and Frame advances it by a number of seconds. Results are read from the output values
 * and from the scratch records, which hold the evaluated clips, the leaf weights and the masks.
 * Parameters are written by index between frames, so the order of parameter writes and Frame calls
 * decides when a transition starts.
 */
#include <gtest/gtest.h>

#include "tests/Runtime/Animation/AnimatorRuntimeSupport.h"

#include <cmath>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

using namespace sorvik;
using runtime_test::ClipDesc;
using runtime_test::Condition;
using runtime_test::ControllerDesc;
using runtime_test::LayerDesc;
using runtime_test::TransitionDesc;

namespace
{
// A clip holding F0 constant at the value.
ClipDesc ConstantF0(float value)
{
    ClipDesc clip;
    // A curve is given as its first and last value, so two equal values keep it flat at any clip
    // time. Setting f0 to 0 makes curve 0 drive float value 0; -1 would leave that value without a
    // curve.
    clip.curves = {{value, value}};
    clip.f0 = 0;
    return clip;
}

// All states go into one state machine played by one default layer, so the from and to numbers of
// a transition are positions in the states list.
ControllerDesc OneLayer(std::vector<ClipDesc> clips, std::vector<runtime_test::StateDesc> states, std::vector<TransitionDesc> transitions = {})
{
    ControllerDesc desc;
    desc.clips = std::move(clips);
    desc.stateMachines = {std::move(states)};
    desc.layers = {LayerDesc()};
    desc.transitions = std::move(transitions);
    return desc;
}

// The condition reads the Flag parameter, which the tests raise through m_BoolValues[1]. The
// duration is a fraction of the state's length, and atomic is cleared because a test interrupts
// this transition midway.
TransitionDesc OnFlag(int from, uint32_t to, float duration)
{
    TransitionDesc t;
    t.from = from;
    t.to = to;
    t.duration = duration;
    t.atomic = false;
    t.conditions = {Condition(1, "Flag")};
    return t;
}
}

TEST(AnimatorLayerStage, SingleFullWeightLeafWritesTheOutputDirectly)
{
    ClipDesc clip;
    clip.curves = {{0.0f, 1.0f}};
    clip.f0 = 0;
    runtime_test::Animator animator;
    animator.Build(OneLayer({clip}, {{{0}}}));
    animator.Frame(0.25f);
    const ValueArray& out = *animator.output->m_Values;
    // The curve rises from 0 to 1 over one second, so after 0.25 seconds it reads 0.25.
    EXPECT_NEAR(out.m_FloatValues[0], 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(out.m_FloatValues[1], -2.0f) << "values without a curve take their defaults";
    EXPECT_EQ(out.m_IntValues[0], 7);
    EXPECT_EQ(out.m_PositionValues[0], (float4{5.0f, 5.0f, 5.0f, 0.0f}));
    // Had the clip been sampled through the leaf buffers, this slot would hold 0.25.
    EXPECT_FLOAT_EQ(animator.Scratch().m_LeafBuffers->m_Values[0]->m_FloatValues[0], 0.0f) << "no leaf slot was used";
    ASSERT_EQ(animator.Scratch().m_EvaluatedClipCount, 1u);
    const EvaluatedClipInfo& info = animator.Scratch().m_EvaluatedClips[0];
    EXPECT_EQ(info.m_ClipIndex, 0);
    EXPECT_NEAR(info.m_PreviousTime, 0.0f, 1e-6f);
    EXPECT_NEAR(info.m_Time, 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(info.m_Weight, 1.0f);
    // Entries from the count onwards are marked with clip index -1, so stale clips cannot be
    // mistaken for evaluated ones.
    EXPECT_EQ(animator.Scratch().m_EvaluatedClips[1].m_ClipIndex, -1);
}

TEST(AnimatorLayerStage, TransitionAndInterruptionBlends)
{
    // 0 -> 1 on Flag over a whole state length; any state -> 2 on Jump interrupts it.
    TransitionDesc interrupt;
    // A source of -1 stands for any state, so this transition can start while 0 -> 1 is still
    // running.
    interrupt.from = -1;
    interrupt.to = 2;
    interrupt.duration = 1.0f;
    interrupt.conditions = {Condition(1, "Jump")};
    runtime_test::Animator animator;
    animator.Build(OneLayer({ConstantF0(10), ConstantF0(20), ConstantF0(40)}, {{{0}}, {{1}}, {{2}}}, {OnFlag(0, 1, 1.0f), interrupt}));
    animator.Parameters().m_BoolValues[1] = true;
    // This frame only starts the transition: its 0.1 seconds add nothing to the blend, which is
    // why the next 0.3 seconds give a factor of exactly 0.3.
    animator.Frame(0.1f);
    animator.Parameters().m_BoolValues[1] = false;
    animator.Frame(0.3f);
    ASSERT_NEAR(animator.MachineOutput().m_BlendFactor, 0.3f, 1e-5f);
    const LeafBlendBuffers& leaves = *animator.Scratch().m_LeafBuffers;
    EXPECT_NEAR(leaves.m_Weights[0], 0.7f, 1e-5f);
    EXPECT_NEAR(leaves.m_Weights[1], 0.3f, 1e-5f);
    // 0.7 * 10 + 0.3 * 20 = 13. This is also the pose that the interruption below saves.
    EXPECT_NEAR(animator.output->m_Values->m_FloatValues[0], 13.0f, 1e-4f);
    ASSERT_EQ(animator.Scratch().m_EvaluatedClipCount, 2u);
    EXPECT_EQ(animator.Scratch().m_EvaluatedClips[1].m_ClipIndex, 1);

    // The interruption starts: the saved pose (13) keeps full weight while the new target enters at 0.
    animator.Parameters().m_BoolValues[0] = true;
    animator.Frame(0.1f);
    ASSERT_TRUE(animator.Machine().m_InInterruptedTransition);
    EXPECT_NEAR(animator.output->m_Values->m_FloatValues[0], 13.0f, 1e-4f);
    // A quarter of the way from the saved 13 to the new state's 40 gives 19.75. The saved pose
    // stands in for clips 0 and 1, so neither is sampled again.
    animator.Frame(0.25f);
    EXPECT_NEAR(animator.MachineOutput().m_BlendFactor, 0.25f, 1e-5f);
    EXPECT_NEAR(animator.output->m_Values->m_FloatValues[0], 0.75f * 13.0f + 0.25f * 40.0f, 1e-3f);
    ASSERT_EQ(animator.Scratch().m_EvaluatedClipCount, 1u) << "only the new next state is sampled";
    EXPECT_EQ(animator.Scratch().m_EvaluatedClips[0].m_ClipIndex, 2);
}

TEST(AnimatorLayerStage, AdditiveOverrideAndIntegerLayers)
{
    ClipDesc moving;
    // At 0.5 seconds this curve reads 6, which is 1 more than its first value of 5, so as an
    // additive layer it lifts the base from 10 to 11.
    moving.curves = {{5.0f, 7.0f}};
    moving.f0 = 0;
    ClipDesc reference;
    reference.curves = {{0.0f, 0.0f}};
    // An integer value takes its curve's sample as an index into the references, so a flat curve
    // at 0 selects the first one, 111 here and 333 in the copy below.
    reference.i0 = 0;
    reference.references = {111};
    ClipDesc other = reference;
    other.references = {333};

    struct Case
    {
        const char* name;
        ClipDesc upper;
        int32_t blending;
        float weight;
        float f0;
        int32_t i0;
    };
    // Blending 1 is additive and 0 is override. The override row works out as 10 + 0.25 * (30 -
    // 10) = 15. Integers cannot be mixed, so the layer either replaces them or leaves them, with
    // the change just above a weight of 0.5.
    const Case cases[] = {
        {"a still additive clip adds nothing", ConstantF0(5), 1, 1.0f, 10.0f, 111},
        {"an additive clip adds its change since its first frame", moving, 1, 1.0f, 11.0f, 111},
        {"an override at 0.25 moves a quarter of the way", ConstantF0(30), 0, 0.25f, 15.0f, 111},
        {"integers follow a layer above 0.5", other, 0, 0.6f, 10.0f, 333},
        {"integers keep the layers below at 0.5 or less", other, 0, 0.4f, 10.0f, 111},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClipDesc base;
        // The first curve holds float value 0 at 10, and the second stays at 0 to select reference
        // 111 for the integer.
        base.curves = {{10.0f, 10.0f}, {0.0f, 0.0f}};
        base.f0 = 0;
        base.i0 = 1;
        base.references = {111};
        ControllerDesc desc;
        desc.clips = {base, c.upper};
        // Each machine has one state with one clip: machine 0 plays the base and machine 1 the
        // upper clip, which the second layer picks through its stateMachine index.
        desc.stateMachines = {{{{0}}}, {{{1}}}};
        LayerDesc upper;
        upper.stateMachine = 1;
        upper.blending = c.blending;
        upper.weight = c.weight;
        desc.layers = {LayerDesc(), upper};
        runtime_test::Animator animator;
        animator.Build(desc);
        animator.Frame(0.5f);
        EXPECT_NEAR(animator.output->m_Values->m_FloatValues[0], c.f0, 1e-4f);
        EXPECT_EQ(animator.output->m_Values->m_IntValues[0], c.i0);
    }
}

TEST(AnimatorLayerStage, ClipTimeRules)
{
    ClipDesc ramp;
    ramp.curves = {{0.0f, 1.0f}};
    ramp.f0 = 0;
    ClipDesc looping = ramp;
    looping.loop = true;
    ClipDesc closing = looping;
    closing.loopBlend = true;

    struct Case
    {
        const char* name;
        ClipDesc clip;
        float speed;
        float delta;
        float f0;
    };
    // The ramp's value equals its time in seconds, so the expected numbers are clip times: 1.5
    // clamps to 1, 1.25 wraps to 0.25, and reversed 0.25 reads 1 - 0.25 = 0.75. With loop blend
    // the mismatch between end and start is 1, and half of it is taken off halfway through, so 0.5
    // - 0.5 = 0.
    const Case cases[] = {
        {"a clamped clip holds its end", ramp, 1.0f, 1.5f, 1.0f},
        {"a looping clip wraps", looping, 1.0f, 1.25f, 0.25f},
        {"loop blend spreads the end mismatch over the cycle", closing, 1.0f, 0.5f, 0.0f},
        {"a reversed leaf reads from the stop time", ramp, -1.0f, 0.25f, 0.75f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        runtime_test::StateDesc state{{0}};
        state.speed = c.speed;
        runtime_test::Animator animator;
        animator.Build(OneLayer({c.clip}, {state}));
        animator.Frame(c.delta);
        EXPECT_NEAR(animator.output->m_Values->m_FloatValues[0], c.f0, 1e-4f);
    }
}

TEST(AnimatorLayerStage, IntegerCurvesSelectOnlyReferencesThatExist)
{
    const float samples[] = {0.0f, 1.0f, 1.9f, 2.0f, -1.0f, 1e9f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity()};
    // Matched to the samples by position. The sample is cut down to a whole index, so 1.9 gives 1
    // and reference 222, while 2.0 is past the two references and gives 0. The range must be
    // checked on the float itself, because C++ leaves the conversion of NaN or a huge float to an
    // integer undefined.
    const int32_t expected[] = {111, 222, 222, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < std::size(samples); ++i)
    {
        SCOPED_TRACE(samples[i]);
        ClipDesc clip;
        clip.curves = {{samples[i], samples[i]}};
        clip.i0 = 0;
        clip.references = {111, 222};
        runtime_test::Animator animator;
        animator.Build(OneLayer({clip}, {{{0}}}));
        animator.Frame(0.1f);
        EXPECT_EQ(animator.output->m_Values->m_IntValues[0], expected[i]);
    }
}

TEST(AnimatorLayerStage, ControllerWithoutStateMachinesLeavesDefaults)
{
    ControllerDesc desc;
    desc.clips = {ConstantF0(3)};
    runtime_test::Animator animator;
    animator.Build(desc);
    // 99 differs from the clip's value of 3 and was put there by hand, so finding it after the
    // frame shows that nothing wrote to the output.
    animator.output->m_Values->m_FloatValues[0] = 99.0f;
    animator.Frame(0.1f);
    EXPECT_FLOAT_EQ(animator.output->m_Values->m_FloatValues[0], 99.0f);
    EXPECT_EQ(animator.Scratch().m_EvaluatedClipCount, 0u);
}

// Resolving a constant must not write to it: jobs of many animators read one controller at once.
TEST(AnimatorLayerStage, EvaluatesAControllerInReadOnlyMemory)
{
    // 64 KiB from mmap starts on a page boundary, which mprotect needs, as it changes the
    // protection of whole pages.
    const size_t size = 1 << 16;
    void* page = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    {
        // The inner scope destroys the animator and the allocator before munmap takes away the
        // memory that they refer to.
        memory::InPlaceAllocator constants(page, size);
        runtime_test::Animator animator;
        animator.Build(OneLayer({ConstantF0(10), ConstantF0(20)}, {{{0}}, {{0, 1}}}, {OnFlag(0, 1, 0.5f)}), nullptr, &constants);
        // From here on a write to the constants ends the process with a memory fault instead of a
        // failed expectation.
        ASSERT_EQ(mprotect(page, size, PROT_READ), 0);
        animator.Parameters().m_BoolValues[1] = true;
        animator.Parameters().m_FloatValues[1] = 0.5f;
        for (int frame = 0; frame < 4; ++frame)
            animator.Frame(0.2f);
        // The transition takes half a state length and is over by now, so only the second state
        // counts. Its Blend of 0.5 mixes the clips evenly: 0.5 * 10 + 0.5 * 20 = 15.
        EXPECT_NEAR(animator.output->m_Values->m_FloatValues[0], 15.0f, 1e-4f);
        // Write access comes back before the scope ends, so the destructors may touch the block.
        ASSERT_EQ(mprotect(page, size, PROT_READ | PROT_WRITE), 0);
    }
    munmap(page, size);
}

// Each clip's leaf binds its floats a run at a time: values bound to consecutive curves, runs of values
// without a curve, runs broken or restarting anywhere, a curve taken twice, and maps of too many runs
// for that. Two clips of different maps blend at half weight each over two frames (the second reuses
// what the first read of each map); every value, the leaf mask and the layer mask are as bound one by one.
TEST(AnimatorLayerStage, LeavesBindEveryShapeOfCurveMapAsValueByValue)
{
    // Each row gives the curve index for the eleven extra floats, with -1 for a value that has no
    // curve.
    const std::vector<std::vector<int16_t>> maps = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
        {0, 1, 2, 4, 5, 6, 7, 8, -1, -1, 3},
        {5, 6, 7, 8, 0, 1, 2, 3, -1, 9, 10},
        {3, 2, 1, 0, -1, -1, -1, -1, -1, -1, -1},
        {1, 2, 3, 3, 2, 7, 8, 9, 10, -1, 0},
        {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
        {0, -1, 1, -1, 2, -1, 3, -1, 4, -1, 5},  // more runs than are kept
        {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
    };
    const uint32_t extra = 11;
    for (size_t first = 0; first < maps.size(); ++first)
    {
        const std::vector<int16_t>& mapA = maps[first];
        // Pairs each map with the one three places on, wrapping round, so the two clips differ:
        // map 6 is blended with map (6 + 3) % 8 = 1.
        const std::vector<int16_t>& mapB = maps[(first + 3) % maps.size()];
        SCOPED_TRACE(::testing::PrintToString(mapA) + " " + ::testing::PrintToString(mapB));
        ControllerDesc desc;
        desc.extraFloats = extra;
        for (int c = 0; c < 2; ++c)
        {
            ClipDesc clip;
            for (int curve = 0; curve <= 10; ++curve)
            {
                // Clip 0 holds 100 to 110 and clip 1 holds 200 to 210, so a wrong result shows
                // both the clip and the curve it was taken from.
                const float value = float(100 * (c + 1) + curve);
                clip.curves.push_back({value, value});
            }
            // Each clip binds just one of the first two floats, so each of those is bound on one
            // side and takes its default on the other.
            clip.f0 = int16_t(c == 0 ? 10 : -1);
            clip.f1 = int16_t(c == 0 ? -1 : 9);
            clip.extra = c == 0 ? mapA : mapB;
            desc.clips.push_back(clip);
        }
        desc.stateMachines = {{runtime_test::StateDesc{{0, 1}}}};
        desc.layers = {LayerDesc()};
        runtime_test::Animator animator;
        animator.Build(desc);
        animator.Parameters().m_FloatValues[1] = 0.5f;  // Blend: both clips at half weight
        for (int frame = 0; frame < 2; ++frame)
        {
            SCOPED_TRACE(frame);
            animator.Frame(0.1f);
            const ValueArray& out = *animator.output->m_Values;
            const ValueArray& defaults = *animator.assets->defaults;
            const LeafBlendBuffers& leaves = *animator.Scratch().m_LeafBuffers;
            ASSERT_EQ(animator.Scratch().m_EvaluatedClipCount, 2u);
            ASSERT_EQ(out.m_FloatValues.m_Count, 2 + extra);
            // The full maps put the f0 and f1 bindings in front of the extra ones, so that index i
            // here matches index i in the output.
            const std::vector<int16_t> full[2] = {
                [&] { std::vector<int16_t> m{10, -1}; m.insert(m.end(), mapA.begin(), mapA.end()); return m; }(),
                [&] { std::vector<int16_t> m{-1, 9}; m.insert(m.end(), mapB.begin(), mapB.end()); return m; }()};
            for (uint32_t i = 0; i < 2 + extra; ++i)
            {
                const bool boundA = full[0][i] >= 0, boundB = full[1][i] >= 0;
                const float a = boundA ? float(100 + full[0][i]) : defaults.m_FloatValues[i];
                const float b = boundB ? float(200 + full[1][i]) : defaults.m_FloatValues[i];
                // The sum is built up in leaf order, one addition at a time, because the check
                // below is for exact equality and float addition depends on its order.
                float sum = 0.0f;
                sum = sum + a * leaves.m_Weights[0];
                sum = sum + b * leaves.m_Weights[1];
                EXPECT_EQ(out.m_FloatValues[i], boundA || boundB ? sum : defaults.m_FloatValues[i]) << i;
                // The leaf mask is reused from leaf to leaf, so after the frame it shows the
                // second clip's bindings only, while the layer mask gathers both.
                EXPECT_EQ(bool(animator.Scratch().m_LeafMask->m_FloatValues[i]), boundB) << "leaf mask " << i;
                EXPECT_EQ(bool(animator.Scratch().m_LayerMask->m_FloatValues[i]), boundA || boundB) << "layer mask " << i;
            }
        }
    }
}
