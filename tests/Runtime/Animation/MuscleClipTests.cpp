#include <gtest/gtest.h>

#include "Runtime/Animation/clip/ClipBuilder.h"
#include "Runtime/Animation/sorvik/HumanPoseOps.h"
#include "Runtime/Animation/sorvik/MuscleClip.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "tests/Runtime/Animation/AnimationTestFixtures.h"
#include "tests/Runtime/Animation/HumanRigSupport.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

using namespace sorvik;

namespace
{
void ExpectNear4(const float4& a, const float4& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}
void ExpectSameXform(const xform& a, const xform& b, float tolerance = 1e-4f)
{
    ExpectNear4(a.t, b.t, tolerance);
    EXPECT_NEAR(std::fabs(Dot4(a.q, b.q)), 1.0f, tolerance);
}

// A one-second clip sampled densely at 100 frames per second from the given curves: walks 2 units along
// X while turning `turn` radians about Y, feet below the root, muscle 5 and the left hand goal moving.
struct ClipFixture
{
    human_rig::Arena arena;
    ClipMuscleConstant* constant = nullptr;
    ClipMemory* memory = nullptr;
    std::vector<float> values;
    ClipOutput output;
    float turn;

    struct Curve
    {
        int slot;
        std::function<float(float)> f;
    };
    std::vector<Curve> curves;

    explicit ClipFixture(float turnAngle = 0.0f, bool motionCurves = false, bool loop = false) : turn(turnAngle)
    {
        curves = {
            {7, [](float t) { return 2.0f * t; }},
            {8, [](float) { return 1.0f; }},
            {11, [this](float t) { return std::sin(0.5f * turn * t); }},
            {13, [this](float t) { return std::cos(0.5f * turn * t); }},
            {14, [](float) { return -0.1f; }},
            {15, [](float t) { return -0.9f + 0.1f * t; }},
            {21, [](float) { return 0.1f; }},
            {22, [](float) { return -1.0f; }},
            {28, [](float t) { return 0.5f * t; }},
            {kFirstMuscleSlot + 5, [](float t) { return t; }},
        };
        if (motionCurves)
            curves.push_back({0, [](float t) { return 3.0f * t; }});
        ClipContent content;
        content.denseFrameCount = 101;
        content.denseCurveCount = uint32_t(curves.size());
        content.denseSampleRate = 100.0f;
        for (int frame = 0; frame <= 100; ++frame)
            for (const Curve& curve : curves)
                content.denseSamples.push_back(curve.f(float(frame) / 100.0f));
        Clip* clip = CreateClip(content, arena);
        constant = new (arena.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
        constant->m_Clip.Set(clip);
        for (size_t i = 0; i < curves.size(); ++i)
            constant->m_IndexArray[curves[i].slot] = int32_t(i);
        constant->m_LoopTime = loop;
        memory = CreateClipMemory(*clip, GetClipCurveCount(*constant), arena);
        values.resize(curves.size());
        output.m_Values = values.data();

        // Start and stop bodies and feet, and the delta pose that relates them.
        constant->m_StartX = Root(0.0f);
        constant->m_LeftFootStartX = EvaluateClipGoalX(*constant, *memory, 0, 0.0f);
        constant->m_RightFootStartX = EvaluateClipGoalX(*constant, *memory, 1, 0.0f);
        constant->m_DeltaPose.m_RootX = XformInvMul(Root(1.0f), Root(0.0f));
        for (int g = 0; g < kLastGoal; ++g)
            constant->m_DeltaPose.m_GoalArray[g].m_X =
                XformInvMul(EvaluateClipGoalX(*constant, *memory, g, 1.0f), EvaluateClipGoalX(*constant, *memory, g, 0.0f));
        constant->m_DeltaPose.m_DoFArray[5] = -1.0f;
        constant->m_MotionStartX = EvaluateClipMotionX(*constant, *memory, 0.0f);
        constant->m_MotionStopX = EvaluateClipMotionX(*constant, *memory, 1.0f);
    }
    xform Root(float time) { return EvaluateClipRootX(*constant, *memory, time); }

    // One humanoid leaf evaluation in the pipeline's order.
    void Step(const ClipMuscleInput& input, MotionOutput& motion, HumanPose& pose)
    {
        GetClipPreviousRootAndFeet(*constant, input, motion, *memory);
        float value;
        const float time = ComputeClipTime(constant->m_LoopTime, input.m_Reverse, value, input.m_Time, constant->m_StartTime,
                                           constant->m_StopTime, constant->m_CycleOffset + input.m_CycleOffset);
        EvaluateClip(*constant->m_Clip, time, *memory, output);
        ComputeHumanClipPoseAndMotion(*constant, input, output, motion, pose, *memory);
    }
};
}

// The slot names come from the Animator's start hook, as in the running player.
using MuscleClipSlotTable = AnimationObjectTest;

TEST_F(MuscleClipSlotTable, NamesAndSortedIDs)
{
    CreateFieldRenameRegistry();
    CallClassInitializeHooks();
    DestroyFieldRenameRegistry();
    EXPECT_STREQ(GetMuscleCurveName(0), "MotionT.x");
    EXPECT_STREQ(GetMuscleCurveName(13), "RootQ.w");
    EXPECT_STREQ(GetMuscleCurveName(14), "LeftFootT.x");
    EXPECT_STREQ(GetMuscleCurveName(41), "RightHandQ.w");
    EXPECT_STREQ(GetMuscleCurveName(42), "Spine Front-Back");
    EXPECT_STREQ(GetMuscleCurveName(94), "LeftHand.Thumb.1 Stretched");
    EXPECT_STREQ(GetMuscleCurveName(113), "LeftHand.Little.3 Stretched");
    EXPECT_STREQ(GetMuscleCurveName(133), "RightHand.Little.3 Stretched");
    const MuscleCurveID* ids = GetMuscleCurveIDs();
    EXPECT_EQ(ids[0].m_Slot, 92u);
    EXPECT_STREQ(GetMuscleCurveName(92), "Right Hand Down-Up");
    for (int i = 1; i < kClipMuscleSlotCount; ++i)
        EXPECT_LT(ids[i - 1].m_ID, ids[i].m_ID);
    bool found = false;
    for (int i = 0; i < kClipMuscleSlotCount; ++i)
        if (ids[i].m_Slot == 0)
            found = ids[i].m_ID == 0x0934fea1u;  // the standard CRC-32 of "MotionT.x"
    EXPECT_TRUE(found);
}

TEST(MuscleClipSlots, ClipTimeRule)
{
    struct Case
    {
        bool loop, reverse;
        float time, offset, value;
    };
    const Case cases[] = {
        {false, true, 0.25f, 0.0f, 0.75f},   {true, false, 1.25f, 0.5f, 0.75f}, {false, false, 1.25f, 0.5f, 1.0f},
        {true, false, -0.25f, 0.0f, -0.25f}, {false, false, -3.0f, 0.0f, 0.0f}, {true, true, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        float value = 99.0f;
        const float time = ComputeClipTime(c.loop, c.reverse, value, c.time, 2.0f, 4.0f, c.offset);
        EXPECT_FLOAT_EQ(value, c.value);
        EXPECT_FLOAT_EQ(time, 2.0f + 2.0f * c.value);
    }
}

TEST(MuscleClipSlots, GenericRootMotionFrames)
{
    ClipFixture f(0.0f, true, true);
    ClipMuscleConstant& c = *f.constant;
    c.m_KeepOriginalPositionY = false;
    MotionOutput out;
    ClipMuscleInput input;
    input.m_PreviousTime = 0.2f;
    input.m_Time = 0.3f;
    ComputeGenericRootMotion(c, input, out, *f.memory);
    ExpectNear4(out.m_DX.t, {0.3f, 0, 0, 0});
    ExpectNear4(out.m_MotionX.t, {0.9f, 0, 0, 0});

    // Wrapping forward from 0.9 to 0.1 passes through the stop and the start.
    input.m_PreviousTime = 0.9f;
    input.m_Time = 1.1f;
    ComputeGenericRootMotion(c, input, out, *f.memory);
    ExpectNear4(out.m_DX.t, {0.6f, 0, 0, 0});
    // Wrapping backwards from 0.1 to 0.95 passes through the start and the stop.
    input.m_PreviousTime = 0.1f;
    input.m_Time = 0.95f;
    ComputeGenericRootMotion(c, input, out, *f.memory);
    EXPECT_NEAR(out.m_DX.t.x, -0.3f - 3.0f + 2.85f, 1e-4f);

    // An orientation offset of 90 degrees turns the frames but not the delta's rotation.
    c.m_OrientationOffsetY = 90.0f;
    input.m_PreviousTime = 0.2f;
    input.m_Time = 0.3f;
    ComputeGenericRootMotion(c, input, out, *f.memory);
    ExpectNear4(out.m_MotionX.q, human_rig::AxisAngle(0, 1, 0, float(M_PI) / 2));
    ExpectNear4(out.m_MotionStartX.q, human_rig::AxisAngle(0, 1, 0, float(M_PI) / 2));
    ExpectNear4(out.m_DX.q, kQuatIdentity);
    ExpectNear4(out.m_DX.t, {0, 0, 0.3f, 0});  // in the turned previous frame
    // Beyond ±180 the offset saturates at a half turn.
    for (float degrees : {270.0f, 360.0f})
    {
        c.m_OrientationOffsetY = degrees;
        ComputeGenericRootMotion(c, input, out, *f.memory);
        EXPECT_NEAR(std::fabs(out.m_MotionX.q.y), 1.0f, 1e-3f);
    }
    c.m_OrientationOffsetY = 0.0f;

    // Non-looping times beyond 1 give equal frames.
    c.m_LoopTime = false;
    input.m_PreviousTime = 1.2f;
    input.m_Time = 1.5f;
    ComputeGenericRootMotion(c, input, out, *f.memory);
    ExpectSameXform(out.m_DX, xform());

    // Without "MotionT.x" only m_DX and m_MotionX are written, as identities.
    ClipFixture none;
    out.m_TargetX.t = {5, 5, 5, 0};
    out.m_MotionStartX.t = {6, 6, 6, 0};
    ComputeGenericRootMotion(*none.constant, input, out, *none.memory);
    EXPECT_EQ(out.m_DX, xform());
    EXPECT_EQ(out.m_MotionX, xform());
    EXPECT_EQ(out.m_TargetX.t.x, 5.0f);
    EXPECT_EQ(out.m_MotionStartX.t.x, 6.0f);
    EXPECT_FALSE(ClipHasMotionCurves(*none.constant));
}

TEST(HumanoidClipStep, TimesAndRootMotion)
{
    ClipFixture f(0.6f, false, true);
    MotionOutput motion;
    HumanPose pose;
    ClipMuscleInput input;
    input.m_PreviousTime = input.m_Time = 0.4f;
    f.Step(input, motion, pose);
    ExpectSameXform(motion.m_DX, xform());
    EXPECT_NEAR(pose.m_DoFArray[5], 0.4f, 1e-5f);
    // The root lies at the motion frame's origin in x and z, turned only off the vertical.
    EXPECT_NEAR(pose.m_RootX.t.x, 0.0f, 1e-5f);
    EXPECT_NEAR(pose.m_RootX.t.z, 0.0f, 1e-5f);

    // A step forward moves by the root's travel expressed in the previous frame; a wrap from 0.9 to 0.1
    // travels forwards through the stop and start frames.
    input.m_PreviousTime = 0.4f;
    input.m_Time = 0.5f;
    f.Step(input, motion, pose);
    const float forward = Length3(motion.m_DX.t);
    EXPECT_NEAR(forward, 0.2f, 1e-3f);
    input.m_PreviousTime = 0.9f;
    input.m_Time = 1.1f;
    f.Step(input, motion, pose);
    // Two legs of 0.2 whose directions differ by the clip's whole turn.
    EXPECT_NEAR(Length3(motion.m_DX.t), 0.4f * std::cos(0.3f), 1e-3f);
    EXPECT_GT(motion.m_DX.t.x, 0.0f);
    EXPECT_GE(motion.m_DX.q.w, 0.0f);
    EXPECT_NEAR(motion.m_DX.q.y, std::sin(0.5f * 0.6f * 0.2f), 1e-3f);
    // Previous feet stay below the previous root in the previous motion frame.
    EXPECT_NEAR(motion.m_PrevRightFootX.t.y, 0.0f, 1e-4f);  // root height 1 kept off: foot at −1 + 1
}

TEST(HumanoidClipStep, LoopBlendAndTargets)
{
    ClipFixture f(0.6f, false, true);
    f.constant->m_LoopBlend = true;
    MotionOutput motion;
    HumanPose atStart, atStop;
    ClipMuscleInput input;
    // At normalized 0 nothing is added.
    f.Step(input, motion, atStart);
    EXPECT_NEAR(atStart.m_DoFArray[5], 0.0f, 1e-6f);
    // At 1 (reverse at time 0) Y applies in full: the stop body seen from its frame becomes the start
    // body seen from its frame, and the muscles take the delta in full.
    input.m_Reverse = true;
    f.Step(input, motion, atStop);
    ExpectSameXform(atStop.m_RootX, atStart.m_RootX);
    EXPECT_NEAR(atStop.m_DoFArray[5], 0.0f, 1e-5f);
    ExpectNear4(atStop.m_GoalArray[kLeftHandGoal].m_X.t, atStart.m_GoalArray[kLeftHandGoal].m_X.t);

    // Target time exactly 1 uses the stop body; 0.999 samples the curves close to it.
    ClipFixture g(0.6f);
    input = ClipMuscleInput();
    input.m_Time = input.m_PreviousTime = 0.5f;
    input.m_TargetIndex = 1;
    input.m_TargetTime = 1.0f;
    HumanPose pose;
    g.Step(input, motion, pose);
    const xform stop = XformMul(g.constant->m_StartX, XformInverse(g.constant->m_DeltaPose.m_RootX));
    ExpectSameXform(motion.m_TargetX, XformInvMul(motion.m_MotionX, stop));
    const xform atOne = motion.m_TargetX;
    input.m_TargetTime = 0.999f;
    g.Step(input, motion, pose);
    ExpectSameXform(motion.m_TargetX, atOne, 1e-2f);
    // The left hand target.
    input.m_TargetIndex = 4;
    input.m_TargetTime = 1.0f;
    g.Step(input, motion, pose);
    ExpectSameXform(motion.m_TargetX, XformInvMul(motion.m_MotionX, XformMul(stop, EvaluateClipGoalX(*g.constant, *g.memory, 2, 1.0f))));
}

TEST(HumanoidClipStep, Mirroring)
{
    ClipFixture f(0.6f);
    ClipMuscleInput input;
    input.m_PreviousTime = 0.3f;
    input.m_Time = 0.5f;
    input.m_TargetIndex = 3;  // right foot
    input.m_TargetTime = 0.8f;
    MotionOutput plain, mirrored, twice;
    HumanPose plainPose, mirroredPose, twicePose;
    f.Step(input, plain, plainPose);

    // Mirror in both the clip and the leaf: no mirroring.
    f.constant->m_Mirror = true;
    input.m_Mirror = true;
    f.Step(input, twice, twicePose);
    ExpectSameXform(twice.m_DX, plain.m_DX);
    ExpectSameXform(twice.m_TargetX, plain.m_TargetX);
    EXPECT_EQ(twicePose.m_DoFArray[5], plainPose.m_DoFArray[5]);

    // A mirrored request for the left foot gives the mirrored right foot turned by a half turn about Y.
    input.m_Mirror = false;
    input.m_TargetIndex = 2;
    f.Step(input, mirrored, mirroredPose);
    xform expected = plain.m_TargetX;
    expected.t.x = -expected.t.x;
    expected.q = QuatMul({expected.q.x, -expected.q.y, -expected.q.z, expected.q.w}, {0, 1, 0, 0});
    ExpectSameXform(mirrored.m_TargetX, expected);
    EXPECT_NEAR(mirrored.m_DX.t.x, -plain.m_DX.t.x, 1e-5f);
    EXPECT_NEAR(mirrored.m_DX.q.y, -plain.m_DX.q.y, 1e-5f);
    ExpectSameXform(mirrored.m_MotionX, plain.m_MotionX);  // not mirrored
    EXPECT_NEAR(mirrored.m_PrevLeftFootX.t.x, -plain.m_PrevRightFootX.t.x, 1e-5f);
    HumanPose back = mirroredPose;
    HumanPoseMirror(back);
    ExpectSameXform(back.m_RootX, plainPose.m_RootX);
}

TEST(HumanoidClipStep, StartValuesAndHeightFromFeet)
{
    ClipFixture f;
    human_rig::Fill(f.arena, f.constant->m_ValueArrayDelta, std::vector<ValueDelta>(f.curves.size(), ValueDelta{0.25f, 0.5f}));
    HumanPose pose;
    pose.m_GoalArray[1].m_X.s = {2, 2, 2, 1};
    GetHumanPoseFromStartValues(*f.constant, f.constant->m_ValueArrayDelta, pose);
    EXPECT_EQ(pose.m_RootX.t.x, 0.25f);
    EXPECT_EQ(pose.m_DoFArray[5], 0.25f);
    EXPECT_EQ(pose.m_DoFArray[6], 0.0f);
    EXPECT_EQ(pose.m_GoalArray[1].m_X.s.x, 2.0f);  // scale left as it was

    // Heights from the feet: the lower foot (right, 1 below the root) sets the motion frame's height, so
    // that foot's goal sits at height 0 in motion space.
    f.constant->m_HeightFromFeet = true;
    f.constant->m_KeepOriginalPositionY = false;
    MotionOutput motion;
    ClipMuscleInput input;
    input.m_Time = input.m_PreviousTime = 0.5f;
    f.Step(input, motion, pose);
    EXPECT_NEAR(motion.m_MotionX.t.y, 0.0f, 1e-5f);
    EXPECT_NEAR(pose.m_GoalArray[kRightFootGoal].m_X.t.y, 0.0f, 1e-5f);
}

TEST(HumanoidClipStep, RootTransformSettings)
{
    ClipMuscleInput input;
    input.m_PreviousTime = 0.3f;
    input.m_Time = 0.5f;
    MotionOutput motion;
    HumanPose pose;
    // Without motion curves the frame follows the root: loop-blend settings mask the delta.
    ClipFixture f(0.6f);
    f.constant->m_LoopBlendOrientation = true;
    f.constant->m_LoopBlendPositionY = true;
    f.Step(input, motion, pose);
    EXPECT_EQ(motion.m_DX.q, kQuatIdentity);
    EXPECT_EQ(motion.m_DX.t.y, 0.0f);
    EXPECT_NEAR(motion.m_DX.t.x, 0.4f, 1e-4f);  // no turn between frames: straight along X

    // With motion curves the root-transform settings change nothing.
    ClipFixture g(0.6f, true);
    MotionOutput reference;
    HumanPose referencePose;
    g.Step(input, reference, referencePose);
    g.constant->m_KeepOriginalOrientation = true;
    g.constant->m_Level = 0.5f;
    g.constant->m_HeightFromFeet = true;
    g.Step(input, motion, pose);
    EXPECT_EQ(motion.m_DX, reference.m_DX);
    EXPECT_EQ(motion.m_MotionX, reference.m_MotionX);
    EXPECT_EQ(pose.m_RootX, referencePose.m_RootX);
    ExpectNear4(motion.m_DX.t, {0.6f, 0, 0, 0});
}

// A looping clip's normalized value is the fractional part std::modf takes of time + offset, to the bit:
// signed zeros of whole and negative times, values near and past 2^23, infinities and NaN.
TEST(MuscleClipSlots, LoopingClipTimeIsTheFractionalPartToTheBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, -0.0f, 0.25f, -0.25f, 1.0f, -1.0f, -3.0f, 2.5f, -2.5f, 0.999999f, -0.999999f, 1e-45f, -1e-45f, 1.17549435e-38f,
                            8388607.5f, -8388607.5f, 8388608.0f, -8388608.0f, 8388609.0f, 16777217.0f, 3.0e9f, -3.0e9f, 1e38f, inf, -inf,
                            std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof(u));
        return u;
    };
    for (const float time : values)
        for (const float offset : {0.0f, -0.0f, 0.5f})
            for (const bool reverse : {false, true})
            {
                SCOPED_TRACE(testing::Message() << time << " + " << offset << (reverse ? " reversed" : ""));
                float whole = 0.0f;
                float expected = std::modf(time + offset, &whole);
                if (reverse)
                    expected = 1.0f - expected;
                float value = 99.0f;
                const float clipTime = ComputeClipTime(true, reverse, value, time, 2.0f, 4.0f, offset);
                EXPECT_EQ(bits(value), bits(expected));
                EXPECT_EQ(bits(clipTime), bits(2.0f + (4.0f - 2.0f) * expected));
            }
}
