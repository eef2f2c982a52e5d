/*
 * Tests the records behind one animator and the stages that work on them: which records exist for
 * each kind of avatar, how root motion is blended, and how human poses, IK goals and skeletons are
 * worked out. Some tests run whole frames, while others fill the records by hand and call a single
 * stage, so that its rule shows by itself. The stages pass data on through the shared output,
 * memory and workspace records; where they are chained, the human pose stage runs before IK and IK
 * before retargeting. The last test copies an avatar's memory into other blocks and checks that
 * its links resolve there.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/sorvik/HumanPoseOps.h"
#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"
#include "tests/Runtime/Animation/AnimatorRuntimeSupport.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace sorvik;
using runtime_test::ClipDesc;
using runtime_test::ControllerDesc;
using runtime_test::GenericAvatar;
using runtime_test::HumanoidAvatar;
using runtime_test::LayerDesc;

namespace
{
// Compares component by component, so a quaternion passed here must also agree in sign. Where the
// sign may differ, the tests compare the absolute dot product with 1 instead, because q and -q are
// the same rotation.
void ExpectRecordNear4(const float4& a, const float4& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

// Two layers run two machines that play the same clip but have 3 and 5 motion sets. The different
// counts let a test tell whether a shared buffer is sized by the largest machine, the first one or
// the sum.
ControllerDesc TwoMachines()
{
    ControllerDesc desc;
    ClipDesc clip;
    clip.curves = {{1.0f, 2.0f}};
    clip.f0 = 0;
    desc.clips = {clip};
    desc.stateMachines = {{{{0}}}, {{{0}}}};
    desc.motionSetCounts = {3, 5};
    LayerDesc second;
    second.stateMachine = 1;
    desc.layers = {LayerDesc(), second};
    return desc;
}

}

TEST(AnimatorRecords, PresentOrAbsentByAvatar)
{
    {
        SCOPED_TRACE("no avatar");
        runtime_test::Animator animator;
        animator.Build(TwoMachines());
        // An avatar constant exists even when none was given to Build, and a root-motion bone
        // index of -1 says that it has no such bone.
        EXPECT_EQ(animator.avatar->m_RootMotionBoneIndex, -1);
        EXPECT_EQ(animator.output->m_Motion, nullptr);
        EXPECT_EQ(animator.output->m_FinalHumanPose, nullptr);
        EXPECT_EQ(animator.output->m_SkeletonPose, nullptr);
        EXPECT_EQ(animator.workspace->m_RootMotionPoseA, nullptr);
        EXPECT_TRUE(animator.Controller().m_InteruptedTransitionsBlendingStateArray.Get()[0].m_MotionBlending.IsNull());
        // One weight buffer serves all machines, so it is sized for the largest, 5, and not for
        // the sum of 8.
        EXPECT_EQ(animator.Scratch().m_MotionSetWeightCount, 5u);
        EXPECT_EQ(animator.Scratch().m_EvaluatedClipCapacity, 2u * animator.set->m_LeafCapacity);
        // All entries must read as unused before the first frame, because readers tell an empty
        // entry by its clip index of -1.
        for (uint32_t i = 0; i < animator.Scratch().m_EvaluatedClipCapacity; ++i)
            EXPECT_EQ(animator.Scratch().m_EvaluatedClips[i].m_ClipIndex, -1);
        EXPECT_FLOAT_EQ(animator.memory->m_PivotWeight, 0.5f);
        EXPECT_TRUE(animator.memory->m_FirstEval);
        EXPECT_FALSE(animator.memory->m_SkeletonPoseOutputReady);
        EXPECT_EQ(animator.Parameters().m_IntValues[0], 3) << "parameters start at the controller's defaults";
        EXPECT_EQ(animator.Scratch().m_TriggerResetCount, 2u);
    }
    {
        SCOPED_TRACE("generic avatar with a root-motion bone");
        GenericAvatar avatar;
        ASSERT_EQ(avatar.constant->m_RootMotionSkeletonIndexArray.m_Count, 2u);
        EXPECT_EQ(avatar.constant->m_RootMotionSkeletonIndexArray[1], 1);
        runtime_test::Animator animator;
        animator.Build(TwoMachines(), avatar.constant);
        EXPECT_NE(animator.output->m_Motion, nullptr);
        EXPECT_EQ(animator.output->m_FinalHumanPose, nullptr);
        EXPECT_EQ(animator.output->m_SkeletonPose, nullptr) << "written through the transform hierarchy";
        // A root-motion bone brings in the motion records: the output, the workspace poses, the
        // saved state of each layer and the leaf buffers. The human records beside them stay null,
        // so code for generic avatars must not follow those pointers.
        EXPECT_NE(animator.workspace->m_RootMotionPoseA, nullptr);
        EXPECT_EQ(animator.workspace->m_BodySkeletonPose, nullptr);
        const BlendingState& state = animator.Controller().m_InteruptedTransitionsBlendingStateArray.Get()[1];
        EXPECT_FALSE(state.m_MotionBlending.IsNull());
        EXPECT_TRUE(state.m_HumanPoseBlending.IsNull());
        EXPECT_NE(animator.Scratch().m_LeafBuffers->m_Motions, nullptr);
        EXPECT_EQ(animator.Scratch().m_LeafBuffers->m_HumanPoses, nullptr);
        // There is no check after this frame; it shows that evaluation gets through with the human
        // records absent.
        animator.Frame(0.1f);
    }
    {
        SCOPED_TRACE("humanoid");
        HumanoidAvatar avatar;
        runtime_test::Animator animator;
        animator.Build(TwoMachines(), avatar.constant);
        EXPECT_NE(animator.output->m_SkeletonPose, nullptr);
        EXPECT_NE(animator.output->m_BaseHumanPose, nullptr);
        EXPECT_NE(animator.output->m_FinalHumanPose, nullptr);
        EXPECT_NE(animator.workspace->m_BodySkeletonPoseB, nullptr);
        EXPECT_NE(animator.workspace->m_HumanPose, nullptr);
        const LeafBlendBuffers& leaves = *animator.Scratch().m_LeafBuffers;
        // Any slot up to the capacity can be given to a leaf, so each one needs both its motion
        // and its human pose.
        for (uint32_t i = 0; i < leaves.m_Capacity; ++i)
            EXPECT_TRUE(leaves.m_Motions[i] != nullptr && leaves.m_HumanPoses[i] != nullptr);
        EXPECT_FALSE(animator.Controller().m_InteruptedTransitionsBlendingStateArray.Get()[0].m_HumanPoseBlending.IsNull());
        // The avatar skeleton has one more node at the front than the human skeleton: human node 0
        // is avatar node 1, and avatar node 0 has no human node, hence the -1 in the reverse
        // table.
        EXPECT_EQ(avatar.constant->m_HumanSkeletonIndexArray[0], 1);
        EXPECT_EQ(avatar.constant->m_HumanSkeletonReverseIndexArray[0], -1);
    }
}

TEST(AnimatorRecords, StatelessMachineKeepsItsMotionSetsWithZeroWeights)
{
    // An empty layer's state machine still has its motion sets: the memory carries the constant's count and
    // a weight per set, zeroed by every frame.
    ControllerDesc desc;
    // One machine without states, shared by two layers. The second layer plays motion set 1, so
    // two weights are needed although no clip can ever run.
    desc.stateMachines = {{}};
    desc.motionSetCounts = {2};
    LayerDesc synced;
    synced.motionSet = 1;
    desc.layers = {LayerDesc(), synced};
    runtime_test::Animator animator;
    animator.Build(desc);
    ASSERT_NE(animator.workspace->m_ControllerWorkspace, nullptr);
    const StateMachineMemory& machine = animator.Machine();
    EXPECT_EQ(machine.m_MotionSetCount, 2u);
    ASSERT_FALSE(machine.m_MotionSetAutoWeightArray.IsNull());
    EXPECT_EQ(animator.Scratch().m_MotionSetWeightCount, 2u);
    EXPECT_EQ(animator.MachineOutput().m_MotionSetCount, 2u);
    // Ones are planted so that the zeros found after the frame must have been written by the frame
    // and not left from construction.
    machine.m_MotionSetAutoWeightArray.Get()[0] = 1.0f;
    machine.m_MotionSetAutoWeightArray.Get()[1] = 1.0f;
    animator.Frame(0.1f);
    EXPECT_EQ(machine.m_MotionSetAutoWeightArray.Get()[0], 0.0f);
    EXPECT_EQ(machine.m_MotionSetAutoWeightArray.Get()[1], 0.0f);
    EXPECT_EQ(animator.Scratch().m_EvaluatedClipCount, 0u);
}

TEST(AnimatorMotionBlends, CopyBlendAndLerp)
{
    const float4 turn = human_rig::AxisAngle(0.0f, 1.0f, 0.0f, 0.8f);
    MotionOutput source;
    // The four transforms get the same values. The scale of 2 differs from the default of 1, so
    // the checks can tell which operations carry the scale along.
    for (xform* x : {&source.m_DX, &source.m_MotionX, &source.m_PrevRootX, &source.m_TargetX})
    {
        x->t = {4.0f, 0.0f, -2.0f, 0.0f};
        x->q = turn;
        x->s = {2.0f, 2.0f, 2.0f, 1.0f};
    }
    source.m_GravityWeight = 0.6f;
    const MotionOutput* sources[] = {&source, &source};

    MotionOutput one;
    const float full = 1.0f;
    // The arrays hold a pointer and a weight for each source, and the number after them says how
    // many to use, so only the first of the two sources counts here.
    MotionOutputBlend(one, sources, &full, 1, true, false, 0);
    ExpectRecordNear4(one.m_DX.t, source.m_DX.t);
    // The absolute dot product accepts either sign of the quaternion, since both describe the same
    // turn.
    EXPECT_NEAR(std::fabs(Dot4(one.m_DX.q, turn)), 1.0f, 1e-5f);
    EXPECT_EQ(one.m_DX.s, (float4{1.0f, 1.0f, 1.0f, 1.0f})) << "scales are not blended";

    MotionOutput quarter;
    const float weight = 0.25f;
    MotionOutputBlend(quarter, sources, &weight, 1, true, false, 0);
    // A total weight under 1 scales the translation and fills the rest of the rotation with the
    // identity: 0.25 of the turn plus 0.75 in w, then normalised. The gravity weight is divided by
    // the total instead, 0.25 * 0.6 / 0.25, and stays at 0.6.
    ExpectRecordNear4(quarter.m_DX.t, source.m_DX.t * 0.25f);
    ExpectRecordNear4(quarter.m_DX.q, QuatNormalize(turn * 0.25f + float4{0, 0, 0, 0.75f}));
    EXPECT_NEAR(quarter.m_GravityWeight, 0.6f, 1e-6f);

    MotionOutput heavy;
    // The weights add up to 1.5. The translation is a plain weighted sum and grows by that factor,
    // from 4 to 6 along x, while the gravity weight is again averaged: 0.9 / 1.5 = 0.6.
    const float weights[] = {0.75f, 0.75f};
    MotionOutputBlend(heavy, sources, weights, 2, true, false, 0);
    ExpectRecordNear4(heavy.m_DX.t, source.m_DX.t * 1.5f);
    EXPECT_NEAR(heavy.m_GravityWeight, 0.6f, 1e-6f);

    MotionOutput copy;
    // Weights above 1 behave like 1 here. The comparison covers the scale of 2 as well, which the
    // blend above leaves at 1.
    MotionOutputLerp(copy, source, true, false, 0, 1.5f);
    EXPECT_EQ(copy.m_DX, source.m_DX) << "a lerp at full weight is an exact copy";
    EXPECT_EQ(copy.m_MotionX, source.m_MotionX);

    // Selection: a humanoid body mask without one leg muscle leaves the previous root and feet; bit 0
    // without root-in-mask still mixes the delta, the gravity weight and the target.
    MotionOutput mixed;
    const uint64_t mask = kFullHumanPoseMask & ~HumanPoseMaskBit(20);
    // Without root-in-mask, the root and feet of a humanoid are taken only when the body mask is
    // complete. The other parts move halfway from their defaults: 0 to 4 gives 2, and a gravity
    // weight of 0 to 0.6 gives 0.3.
    MotionOutputLerp(mixed, source, false, true, mask, 0.5f);
    EXPECT_EQ(mixed.m_PrevRootX, xform());
    EXPECT_EQ(mixed.m_MotionX, xform());
    ExpectRecordNear4(mixed.m_DX.t, source.m_DX.t * 0.5f);
    // Unlike the blend over leaves, the lerp does mix scales, so halfway between 1 and 2 is 1.5.
    ExpectRecordNear4(mixed.m_TargetX.s, {1.5f, 1.5f, 1.5f, 1.0f});
    EXPECT_NEAR(mixed.m_GravityWeight, 0.3f, 1e-6f);

    // Additive mixing composes the weighted layer delta.
    MotionOutput base;
    base.m_DX.t = {1.0f, 0.0f, 0.0f, 0.0f};
    // The layer's delta is weighted first and then composed with the base: x is 1 + 0.5 * 4 = 3
    // and z is 0.5 * -2 = -1. The base has no rotation, so the translations simply add up.
    MixLayerMotion(source, 1, true, base, true, false, 0, 0.5f);
    ExpectRecordNear4(base.m_DX.t, {3.0f, 0.0f, -1.0f, 0.0f});
    EXPECT_NEAR(base.m_GravityWeight, 0.3f, 1e-6f);
    MotionOutput untouched;
    // At weight 0 a layer must leave the motion as it was, here the identity.
    MixLayerMotion(source, 1, false, untouched, true, false, 0, 0.0f);
    EXPECT_EQ(untouched.m_DX, xform());
}

TEST(AnimatorHumanStages, RootMotionAccumulates)
{
    GenericAvatar avatar;
    AvatarInput input;
    AvatarOutput output;
    MotionOutput motion;
    // The output refers to a record on the stack, so the motion has to outlive the calls that read
    // it.
    output.m_Motion = &motion;
    AvatarMemory memory;
    AvatarWorkspace workspace;
    motion.m_DX.t = {0.0f, 0.0f, 1.0f, 0.0f};
    motion.m_DX.q = human_rig::AxisAngle(0, 1, 0, 1.5707964f);
    // The transform is kept in the memory record between calls. The first call steps from the
    // origin to z = 1 and turns; the second applies the same local step, which now points along x.
    AccumulateAvatarX(avatar.constant, input, output, memory, workspace);
    AccumulateAvatarX(avatar.constant, input, output, memory, workspace);
    // One step forward, a quarter turn, one step along the turned forward axis.
    ExpectRecordNear4(memory.m_AvatarX.t, {1.0f, 0.0f, 1.0f, 0.0f});
    EXPECT_NEAR(std::fabs(Dot4(memory.m_AvatarX.q, human_rig::AxisAngle(0, 1, 0, 3.1415927f))), 1.0f, 1e-5f);
}

TEST(AnimatorHumanStages, FootStabilisationAllowances)
{
    HumanoidAvatar avatar;
    // Without spacing, only the stabilisation rule can move the goal in the cases below.
    avatar.rig->human->m_FeetSpacing = 0.0f;
    struct Case
    {
        const char* name;
        bool stabilize;
        bool firstEval;
        float delta;
        float speedT, speedQ;
        float moveT, angle;
        float expectT, expectAngle;
    };
    // The allowance is foot speed times frame time: 0.6 * 0.1 = 0.06 of the 0.1 asked for. At 1.2
    // m/s it doubles to 2 * 1.2 * 0.1 = 0.24, and turning at 2 rad/s gives 4 * 0.1 = 0.4 rad. The
    // last three rows skip the rule, so the goal ends where the animation put it.
    const Case cases[] = {
        {"0.6 m/s allows 0.06 m of a 0.1 m step in 0.1 s", true, false, 0.1f, 0.6f, 0.0f, 0.1f, 0.0f, 0.06f, 0.0f},
        {"below 0.1 m/s the foot stays planted", true, false, 0.1f, 0.05f, 0.0f, 0.1f, 0.0f, 0.0f, 0.0f},
        {"above 1 m/s the allowance doubles", true, false, 0.1f, 0.6f + 0.6f, 0.0f, 0.5f, 0.0f, 0.24f, 0.0f},
        {"2 rad/s is doubled to 4 rad/s", true, false, 0.1f, 0.0f, 2.0f, 0.0f, 1.0f, 0.0f, 0.4f},
        {"without stabilisation the goal keeps its animated place", false, false, 0.1f, 0.0f, 0.0f, 0.1f, 0.3f, 0.1f, 0.3f},
        {"the first evaluation keeps the goal", true, true, 0.1f, 0.0f, 0.0f, 0.1f, 0.3f, 0.1f, 0.3f},
        {"no time passed keeps the goal", true, false, 0.0f, 0.0f, 0.0f, 0.1f, 0.3f, 0.1f, 0.3f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AvatarInput input;
        input.m_StabilizeFeet = c.stabilize;
        input.m_DeltaTime = c.delta;
        // A new memory has the previous foot at the origin without rotation, so moveT and angle
        // are the whole step from there to the animated goal.
        AvatarMemory memory;
        memory.m_FirstEval = c.firstEval;
        AvatarWorkspace workspace;
        workspace.m_LeftFootSpeedT = c.speedT;
        workspace.m_LeftFootSpeedQ = c.speedQ;
        HumanPose pose;
        pose.m_GoalArray[kLeftFootGoal].m_X.t = {c.moveT, 0.0f, 0.0f, 0.0f};
        pose.m_GoalArray[kLeftFootGoal].m_X.q = human_rig::AxisAngle(0, 1, 0, c.angle);
        AvatarOutput output;
        output.m_FinalHumanPose = &pose;
        // The first argument picks the foot: 1 is the left and 0 the right.
        StabilizeFoot(1, *avatar.constant, input, memory, workspace, output);
        const HumanGoal& goal = pose.m_GoalArray[kLeftFootGoal];
        EXPECT_NEAR(goal.m_X.t.x, c.expectT, 1e-5f);
        // The angle comes from w = cos(angle / 2). The absolute value allows for either sign, and
        // the clamp keeps rounding above 1 from making acos return NaN. The tolerance is wide
        // because acos is very steep near 1.
        EXPECT_NEAR(2.0f * std::acos(std::min(1.0f, std::fabs(goal.m_X.q.w))), c.expectAngle, 2e-3f);
        // The stage also sets both weights of the foot's goal to 1, so that the IK pass applies it
        // in full.
        EXPECT_FLOAT_EQ(goal.m_WeightT, 1.0f);
        EXPECT_FLOAT_EQ(goal.m_WeightR, 1.0f);
    }

    // The feet spacing moves each goal sideways along its own z axis, scaled by the avatar's scale.
    avatar.rig->human->m_FeetSpacing = 0.1f;
    avatar.rig->human->m_Scale = 2.0f;
    AvatarInput input;
    AvatarMemory memory;
    // The avatar's scale multiplies the rig's own: 0.1 spacing * 2 * 3 = 0.6, towards -z for the
    // left foot and +z for the right.
    memory.m_AvatarX.s = {3.0f, 3.0f, 3.0f, 1.0f};
    AvatarWorkspace workspace;
    HumanPose pose;
    AvatarOutput output;
    output.m_FinalHumanPose = &pose;
    StabilizeFoot(1, *avatar.constant, input, memory, workspace, output);
    StabilizeFoot(0, *avatar.constant, input, memory, workspace, output);
    ExpectRecordNear4(pose.m_GoalArray[kLeftFootGoal].m_X.t, {0.0f, 0.0f, -0.6f, 0.0f});
    ExpectRecordNear4(pose.m_GoalArray[kRightFootGoal].m_X.t, {0.0f, 0.0f, 0.6f, 0.0f});
}

TEST(AnimatorHumanStages, HumanIKAndRetargetKeepTheBodyInPlace)
{
    HumanoidAvatar avatar;
    ControllerDesc desc = TwoMachines();
    runtime_test::Animator animator;
    animator.Build(desc, avatar.constant);
    // The avatar is moved and turned away from the origin, so mixing up world space and avatar
    // space would show in the positions compared below.
    animator.memory->m_AvatarX.t = {1.0f, 0.0f, 2.0f, 0.0f};
    animator.memory->m_AvatarX.q = human_rig::AxisAngle(0, 1, 0, 0.5f);
    animator.Frame(0.1f);
    AccumulateAvatarX(animator.avatar, *animator.input, *animator.output, *animator.memory, *animator.workspace);
    HumanPose& final = *animator.output->m_FinalHumanPose;
    // One muscle and the left hand goal are changed by hand between the stages, so the human pose
    // and IK stages have real work to do.
    final.m_DoFArray[kBodyMuscleCount - 2] = 0.3f;
    final.m_GoalArray[kLeftHandGoal].m_WeightT = 0.5f;
    final.m_GoalArray[kLeftHandGoal].m_X.t = {0.3f, 1.2f, 0.3f, 0.0f};
    // The human pose stage must run first, because it prepares the body pose and the goals that
    // the IK stage then works on.
    EvaluateHumanPoseStage(animator.avatar, *animator.input, *animator.output, *animator.memory, *animator.workspace, animator.controller);
    EvaluateIKStage(animator.avatar, *animator.input, *animator.output, *animator.memory, *animator.workspace, animator.controller);
    for (const HumanGoal& goal : final.m_GoalArray)
        EXPECT_TRUE(goal.m_WeightT == 0.0f && goal.m_WeightR == 0.0f) << "goals apply to one IK pass";
    // The left foot goal is kept in the memory as the previous foot, which stabilisation compares
    // with in the next frame.
    EXPECT_EQ(animator.memory->m_LeftFootX, final.m_GoalArray[kLeftFootGoal].m_X);

    const Skeleton& humanSkeleton = *avatar.rig->human->m_Skeleton;
    SkeletonPose* bodyGlobal = avatar.rig->NewPose();
    // The body is taken to global space before retargeting, so the avatar is compared with what
    // went into that stage.
    SkeletonPoseComputeGlobal(humanSkeleton, *animator.workspace->m_BodySkeletonPose, *bodyGlobal);
    EvaluateRetargetStage(animator.avatar, *animator.input, *animator.output, *animator.memory, *animator.workspace, animator.controller);

    SkeletonPose* avatarGlobal = avatar.rig->arena.Construct<SkeletonPose>(16);
    // The global pose needs its own array with one transform for each node of the output pose
    // before it can be filled.
    runtime_test::Fill(avatar.rig->arena, avatarGlobal->m_X, std::vector<xform>(animator.output->m_SkeletonPose->m_X.m_Count));
    SkeletonPoseComputeGlobal(*avatar.constant->m_AvatarSkeleton, *animator.output->m_SkeletonPose, *avatarGlobal);
    const int hips = avatar.rig->Node(kHips);
    // The avatar skeleton has an extra root, so human node n is avatar node n + 1. The local
    // transforms differ between the two skeletons, which is why the hips are compared in global
    // space.
    ExpectRecordNear4(avatarGlobal->m_X[uint32_t(hips + 1)].t, bodyGlobal->m_X[uint32_t(hips)].t);
    EXPECT_NEAR(std::fabs(Dot4(avatarGlobal->m_X[uint32_t(hips + 1)].q, bodyGlobal->m_X[uint32_t(hips)].q)), 1.0f, 1e-4f);
    // Node 0 carries the avatar's placement in the world. Node 1 keeps the position from the
    // avatar's own pose, so the body's movement does not change the length of that bone.
    EXPECT_EQ(animator.output->m_SkeletonPose->m_X[0], animator.memory->m_AvatarX);
    ExpectRecordNear4(animator.output->m_SkeletonPose->m_X[1].t, avatar.avatarPose->m_X[1].t);
}

TEST(AnimatorHumanStages, PivotFollowsTheFasterFoot)
{
    struct Case
    {
        const char* name;
        bool leftFootMoves;
        float weight;
    };
    // Both expected weights agree with (left + 0.25) / (left + right + 0.5), where left and right
    // are the foot speeds: still feet give 0.25 / 0.5 = 0.5, and a left foot at 1 m/s gives 1.25 /
    // 1.5, about 0.83.
    const Case cases[] = {{"both feet still", false, 0.5f}, {"the left foot at 1 m/s, the right still", true, 1.25f / 1.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanoidAvatar avatar;
        ControllerDesc desc = TwoMachines();
        // Cut down to one layer and one machine, so a single clip decides how the feet move.
        desc.layers.resize(1);
        desc.stateMachines.resize(1);
        desc.motionSetCounts = {1};
        desc.clips[0].curves = {{0.0f, 1.0f}};
        desc.clips[0].loop = true;
        // The assets are built apart from the animator because the clip's index table has to be
        // changed before Attach uses them.
        auto assets = std::make_shared<runtime_test::Assets>();
        assets->Build(desc);
        // The clip's curve drives the left foot goal along x: one metre per second of clip time.
        if (c.leftFootMoves)
            assets->set->m_ClipArray[0].m_Clip->m_IndexArray[kFirstGoalSlot] = 0;
        runtime_test::Animator animator;
        animator.Attach(assets, avatar.constant);
        animator.Frame(0.1f);
        animator.Frame(0.1f);
        EXPECT_NEAR(animator.workspace->m_LeftFootSpeedT, c.leftFootMoves ? 1.0f : 0.0f, 1e-3f);
        EXPECT_NEAR(animator.workspace->m_RightFootSpeedT, 0.0f, 1e-6f);
        EXPECT_NEAR(animator.memory->m_PivotWeight, c.weight, 1e-3f);
    }
}

TEST(AnimatorHumanStages, RetargetSkipsHumanNodesTheAvatarLacks)
{
    HumanoidAvatar avatar;
    runtime_test::Animator animator;
    animator.Build(TwoMachines(), avatar.constant);
    animator.Frame(0.1f);
    const uint32_t last = avatar.constant->m_HumanSkeletonIndexArray.m_Count - 1;
    // Read before the entry is overwritten, since afterwards nothing else tells which avatar node
    // this human node belonged to.
    const int32_t lostNode = avatar.constant->m_HumanSkeletonIndexArray[last];
    // An entry of -1 says that the avatar has no bone for this human node. The stage must test for
    // it, since as an array index it would point outside the pose.
    avatar.constant->m_HumanSkeletonIndexArray[last] = -1;
    EvaluateHumanPoseStage(animator.avatar, *animator.input, *animator.output, *animator.memory, *animator.workspace, animator.controller);
    EvaluateIKStage(animator.avatar, *animator.input, *animator.output, *animator.memory, *animator.workspace, animator.controller);
    EvaluateRetargetStage(animator.avatar, *animator.input, *animator.output, *animator.memory, *animator.workspace, animator.controller);
    // The node no longer receives a human transform, so it falls back to the avatar's own pose and
    // does not keep an old value.
    EXPECT_EQ(animator.output->m_SkeletonPose->m_X[uint32_t(lostNode)], avatar.avatarPose->m_X[uint32_t(lostNode)]);
}

TEST(AnimatorHumanStages, GenericSkeletonFromValues)
{
    GenericAvatar avatar;
    human_rig::Arena arena;
    ValueArrayConstant* constant = runtime_test::BuildBindingConstant(arena);
    ValueArray* values = CreateValueArray(constant, arena);
    values->m_PositionValues[0] = {7.0f, 8.0f, 9.0f, 0.0f};
    // One entry for each skeleton node. Nodes 1 and 2 both read position value 0, so only the
    // human table below can make their results differ.
    SkeletonNodeValueIndices map[3];
    map[1].m_PositionIndex = 0;
    map[2].m_PositionIndex = 0;
    SkeletonPose* output = CreateSkeletonPose(*avatar.constant->m_AvatarSkeleton, arena);
    // A value of 0 or more marks the node as a human bone. Node 2 is marked, so this function must
    // skip it even though it has a value bound.
    const int32_t human[3] = {-1, -1, 4};
    // A marker that neither the values nor the avatar's pose contains, so finding it afterwards
    // shows that the node was not written.
    output->m_X[2].t = {-1.0f, -1.0f, -1.0f, 0.0f};
    BuildGenericSkeletonPose(*avatar.constant->m_AvatarSkeleton, *avatar.constant->m_AvatarSkeletonPose, *values, map, *output, human, 1);
    ExpectRecordNear4(output->m_X[1].t, {7.0f, 8.0f, 9.0f, 0.0f});
    ExpectRecordNear4(output->m_X[2].t, {-1.0f, -1.0f, -1.0f, 0.0f});  // a human bone: the retarget stage's
    // With no map and no human table, the position 7, 8, 9 from the first call must be overwritten
    // as well.
    BuildGenericSkeletonPose(*avatar.constant->m_AvatarSkeleton, *avatar.constant->m_AvatarSkeletonPose, *values, nullptr, *output, nullptr, 0);
    EXPECT_EQ(output->m_X[1], xform()) << "without a value map every node takes the avatar's pose";
}

TEST(AnimatorMemorySnapshot, CopiesResolveInsideTheirBlock)
{
    GenericAvatar avatar;
    runtime_test::Animator animator;
    animator.Build(TwoMachines(), avatar.constant);
    // A few frames fill the state times and other working data, so the copies are compared on more
    // than default values.
    for (int frame = 0; frame < 3; ++frame)
        animator.Frame(0.1f);
    animator.memory->m_AvatarX.t = {1.0f, 2.0f, 3.0f, 0.0f};
    animator.Parameters().m_FloatValues[0] = 4.5f;

    memory::SorvikAllocator heap(kMemAnimation);
    uint32_t size = 0;
    // The clone reports its size in the last argument. Later parts use that figure to prepare a
    // block that fits exactly.
    AvatarMemory* first = CloneAvatarMemory(animator.memory, heap, size);
    ASSERT_NE(first, nullptr);
    uint32_t secondSize = 0;
    AvatarMemory* second = CloneAvatarMemory(first, heap, secondSize);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(size, secondSize);
    // The two blocks lie at different addresses, so equal bytes mean that no absolute pointer into
    // a block is stored: the links must be relative.
    EXPECT_EQ(std::memcmp(first, second, size), 0) << "a snapshot of a snapshot is identical";

    // Restore in place into a block of the same size; every pointer resolves inside it.
    std::vector<uint8_t> raw(size + 16);
    // Rounds the address up to a multiple of 16. That skips at most 15 bytes, and 16 spare ones
    // were added, so size bytes still fit behind it.
    void* block = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw.data()) + 15) & ~uintptr_t(15));
    memory::InPlaceAllocator inPlace(block, size);
    uint32_t restoredSize = 0;
    AvatarMemory* restored = CloneAvatarMemory(second, inPlace, restoredSize);
    // The root record comes first in the block, so the block's address can be used as the memory's
    // address.
    ASSERT_EQ(static_cast<void*>(restored), block);
    const uint8_t* begin = static_cast<const uint8_t*>(block);
    // The end is not included: a pointer to begin + size is already outside the block.
    auto inside = [begin, size](const void* p) { return p >= begin && p < begin + size; };
    ControllerMemory* controller = restored->m_ControllerMemory.Get();
    ASSERT_TRUE(inside(controller));
    EXPECT_FLOAT_EQ(controller->m_Values->m_FloatValues[0], 4.5f);
    EXPECT_TRUE(inside(&controller->m_Values->m_FloatValues[0]));
    EXPECT_EQ(restored->m_AvatarX, animator.memory->m_AvatarX);
    for (uint32_t i = 0; i < controller->m_StateMachineCount; ++i)
    {
        StateMachineMemory* machine = controller->m_StateMachineMemory.Get()[i].Get();
        ASSERT_TRUE(inside(machine));
        EXPECT_TRUE(inside(machine->m_MotionSetAutoWeightArray.Get()));
        EXPECT_EQ(machine->m_CurrentStatePreviousTime, animator.Machine(i).m_CurrentStatePreviousTime);
    }
    for (uint32_t i = 0; i < controller->m_LayerCount; ++i)
    {
        const BlendingState& state = controller->m_InteruptedTransitionsBlendingStateArray.Get()[i];
        EXPECT_TRUE(inside(state.m_DynamicValuesBlending.Get()) && inside(state.m_DynamicValuesBlendingMask.Get()) &&
                    inside(state.m_MotionBlending.Get()));
        // A generic avatar has motion but no human pose. That null link must remain null in the
        // copy and not turn into an address in the block.
        EXPECT_TRUE(state.m_HumanPoseBlending.IsNull());
    }
    EXPECT_TRUE(inside(controller->m_LayerWeights.Get()));

    // A block that is too small answers null with the size needed; nothing is written into it.
    std::vector<uint8_t> small(64, 0xAB);
    // 64 bytes cannot hold the memory. The call still reports the full size, so a caller can get a
    // large enough block and try again, and the untouched 0xAB shows that nothing was written
    // before the failure.
    memory::InPlaceAllocator tooSmall(small.data(), small.size());
    uint32_t needed = 0;
    EXPECT_EQ(CloneAvatarMemory(animator.memory, tooSmall, needed), nullptr);
    EXPECT_EQ(needed, size);
    EXPECT_EQ(small[0], 0xAB);

    // Without a controller memory: the root record alone.
    AvatarMemory bare;
    uint32_t bareSize = 0;
    AvatarMemory* bareCopy = CloneAvatarMemory(&bare, heap, bareSize);
    // With no controller memory to follow, the size is just that of the root record, and the link
    // stays null in the copy.
    EXPECT_EQ(bareSize, sizeof(AvatarMemory));
    EXPECT_TRUE(bareCopy->m_ControllerMemory.IsNull());
    // Copies made from the heap belong to the caller. Each is one block with its nested records
    // inside, so one Deallocate frees it all. The restored copy lives in the raw vector and must
    // not be passed to the heap.
    heap.Deallocate(bareCopy);
    heap.Deallocate(first);
    heap.Deallocate(second);
}
