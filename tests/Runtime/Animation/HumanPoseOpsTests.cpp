/*
 * Checks the arithmetic on human poses and the step that puts a pose on a skeleton. The first
 * tests work on HumanPose values alone: mirroring, difference, sum, weighting, masked copies and
 * blends, largely on poses from MakePose, whose values vary with a seed. The later ones build a
 * rig and follow a pose through missing-bone fixes, mass centre, body orientation and final
 * placement.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/sorvik/HumanPoseOps.h"
#include "Runtime/Animation/sorvik/MuscleSpace.h"
#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"
#include "tests/Runtime/Animation/HumanRigSupport.h"

#include <cmath>

using namespace sorvik;

namespace
{
// Compares lane by lane, so a quaternion and its negation count as different. Tests that accept
// either sign compare the absolute Dot4 with 1 instead.
void ExpectNear4(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}
void ExpectNearX(const xform& a, const xform& b, float tolerance = 1e-5f)
{
    ExpectNear4(a.t, b.t, tolerance);
    ExpectNear4(a.q, b.q, tolerance);
    ExpectNear4(a.s, b.s, tolerance);
}

// Every value of the pose set to something distinct.
HumanPose MakePose(float seed)
{
    HumanPose pose;
    pose.m_RootX.t = {seed, 0.5f, -0.25f, 0};
    pose.m_RootX.q = human_rig::AxisAngle(0.2f, 1, 0.1f, seed);
    for (int k = 0; k < kLastGoal; ++k)
    {
        pose.m_GoalArray[k].m_X.t = {0.1f * float(k) + seed, 0.2f, 0.3f, 0};
        pose.m_GoalArray[k].m_X.q = human_rig::AxisAngle(1, float(k), 0.5f, 0.4f + seed);
        // Not the default weight, so that tests can see whether an operation touches goal weights.
        pose.m_GoalArray[k].m_WeightT = 0.5f;
    }
    // Starts at -seed and rises by 0.01 per muscle: with seed 0.3, muscle 34 is 0.04 and muscle 43
    // is 0.13.
    for (int i = 0; i < kBodyMuscleCount; ++i)
        pose.m_DoFArray[i] = 0.01f * float(i) - seed;
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = 0.02f * float(i) + seed;
        pose.m_RightHandPose.m_DoFArray[i] = -0.03f * float(i);
    }
    pose.m_LookAtWeight = {1, 1, 1, 1};
    return pose;
}
}

TEST(HumanPoseOps, TablesAndDefaults)
{
    EXPECT_STREQ(HumanBoneName(kLeftLowerArm), "LeftLowerArm");
    EXPECT_STREQ(HumanMuscleName(51), "Right Hand In-Out");
    // Every body muscle drives exactly one bone axis.
    int uses[kBodyMuscleCount] = {};
    // A negative entry marks a bone axis that no muscle drives. Counting the rest catches both a
    // muscle left out (0) and one listed twice (2).
    for (const auto& bone : kHumanBoneMuscles)
        for (int8_t m : bone)
            if (m >= 0)
                ++uses[m];
    for (int count : uses)
        EXPECT_EQ(count, 1);
    Human human;
    float total = 0.0f;
    for (float mass : human.m_HumanBoneMass)
        total += mass;
    EXPECT_NEAR(total, 1.0f, 1e-5f);
    EXPECT_NEAR(human.m_HumanBoneMass[kHips], 12.0f / 82.5f, 1e-6f);
    EXPECT_EQ(human.m_HumanBoneIndex[kJaw], -1);
    EXPECT_TRUE(HumanPoseMaskHasLegMuscles(kFullHumanPoseMask));
    // Clearing a single bit is enough for a false result. The 34 is a bit position in the mask,
    // not a muscle index; muscle bits are offset by kMaskFirstMuscleBit.
    EXPECT_FALSE(HumanPoseMaskHasLegMuscles(kFullHumanPoseMask & ~HumanPoseMaskBit(34)));
}

TEST(HumanPoseOps, MirrorSubAddWeight)
{
    const HumanPose original = MakePose(0.3f);
    HumanPose pose = original;
    HumanPoseMirror(pose);
    // The two sides trade places: slot 34 now holds the 0.13 that slot 43 had.
    EXPECT_EQ(pose.m_DoFArray[34], original.m_DoFArray[43]);
    EXPECT_EQ(pose.m_DoFArray[12], original.m_DoFArray[12]);  // eyes stay
    EXPECT_EQ(pose.m_DoFArray[1], -original.m_DoFArray[1]);
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[3], original.m_RightHandPose.m_DoFArray[3]);
    EXPECT_EQ(pose.m_RootX.t.x, -original.m_RootX.t.x);
    // Mirroring twice has to give back the start. The goal rotations are compared without regard
    // to sign, since either sign is the same rotation.
    HumanPoseMirror(pose);
    for (int i = 0; i < kBodyMuscleCount; ++i)
        EXPECT_EQ(pose.m_DoFArray[i], original.m_DoFArray[i]);
    ExpectNearX(pose.m_RootX, original.m_RootX);
    for (int k = 0; k < kLastGoal; ++k)
    {
        ExpectNear4(pose.m_GoalArray[k].m_X.t, original.m_GoalArray[k].m_X.t);
        EXPECT_NEAR(std::fabs(Dot4(pose.m_GoalArray[k].m_X.q, original.m_GoalArray[k].m_X.q)), 1.0f, 1e-5f);
    }

    HumanPose difference;
    HumanPoseSub(difference, original, original);
    ExpectNearX(difference.m_RootX, xform());
    for (const HumanGoal& goal : difference.m_GoalArray)
        ExpectNearX(goal.m_X, xform());
    for (float value : difference.m_DoFArray)
        EXPECT_EQ(value, 0.0f);

    // a − b then b + (a − b) brings back a (unit scales).
    const HumanPose other = MakePose(-0.6f);
    HumanPose sum;
    HumanPoseSub(difference, original, other);
    // The base goes first and the difference second; rotations do not commute, so swapping them
    // would not in general bring back the original.
    HumanPoseAdd(sum, other, difference);
    ExpectNearX(sum.m_RootX, original.m_RootX, 1e-4f);
    ExpectNear4(sum.m_GoalArray[2].m_X.t, original.m_GoalArray[2].m_X.t, 1e-4f);
    EXPECT_NEAR(sum.m_DoFArray[20], original.m_DoFArray[20], 1e-6f);

    HumanPose weighted;
    // Weight 0 gives the neutral pose: identity for the root rather than zeroed lanes, and zero
    // muscles.
    HumanPoseWeight(weighted, original, 0.0f);
    ExpectNearX(weighted.m_RootX, xform());
    EXPECT_EQ(weighted.m_DoFArray[5], 0.0f);
    HumanPoseWeight(weighted, original, 0.5f);
    EXPECT_NEAR(weighted.m_RootX.t.x, 0.15f, 1e-6f);
    EXPECT_EQ(weighted.m_GoalArray[0].m_WeightT, 0.0f);  // weights untouched
}

TEST(HumanPoseOps, MaskedCopiesAndBlends)
{
    const HumanPose source = MakePose(0.2f);
    HumanPose pose = MakePose(0.7f);
    // An empty mask selects nothing, and a masked copy resets what it does not select: the root to
    // identity, muscles to 0. Goal weights are left alone, hence the 0.5 still there.
    HumanPoseCopyMasked(pose, source, 0);
    ExpectNearX(pose.m_RootX, xform());
    EXPECT_EQ(pose.m_DoFArray[10], 0.0f);
    EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[10], 0.0f);
    EXPECT_EQ(pose.m_GoalArray[1].m_WeightT, 0.5f);

    // Selects the root, muscle 10, the whole left hand and goal 2; muscle 11, the right hand and
    // goal 3 serve as unselected neighbours.
    const uint64_t mask = HumanPoseMaskBit(kMaskRootBit) | HumanPoseMaskBit(kMaskFirstMuscleBit + 10) | HumanPoseMaskBit(kMaskLeftHandBit) |
                          HumanPoseMaskBit(kMaskFirstGoalBit + 2);
    HumanPoseCopyMasked(pose, source, mask);
    EXPECT_EQ(pose.m_RootX, source.m_RootX);
    EXPECT_EQ(pose.m_DoFArray[10], source.m_DoFArray[10]);
    EXPECT_EQ(pose.m_DoFArray[11], 0.0f);
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[4], source.m_LeftHandPose.m_DoFArray[4]);
    EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[4], 0.0f);
    EXPECT_EQ(pose.m_GoalArray[2].m_X, source.m_GoalArray[2].m_X);
    EXPECT_EQ(pose.m_GoalArray[3].m_X, xform());

    // Override: 0.5 halfway, above 1 copies, 0 nothing; unselected values stay.
    HumanPose target;
    HumanPose from;
    from.m_DoFArray[10] = 1.0f;
    from.m_DoFArray[11] = 1.0f;
    HumanPoseOverrideMasked(target, from, mask, 0.5f);
    EXPECT_EQ(target.m_DoFArray[10], 0.5f);
    EXPECT_EQ(target.m_DoFArray[11], 0.0f);
    // Extrapolating from 0.5 would give 0.5 + 1.5 * 0.5 = 1.25; the expected 1.0 shows that the
    // weight stops at 1.
    HumanPoseOverrideMasked(target, from, mask, 1.5f);
    EXPECT_EQ(target.m_DoFArray[10], 1.0f);
    HumanPoseOverrideMasked(target, source, mask, 0.0f);
    EXPECT_EQ(target.m_DoFArray[10], 1.0f);

    HumanPose layered;
    // Adding to a default pose at weight 1 yields the selected source values themselves.
    HumanPoseAddMasked(layered, source, mask, 1.0f);
    EXPECT_EQ(layered.m_DoFArray[10], source.m_DoFArray[10]);
    ExpectNear4(layered.m_RootX.t, source.m_RootX.t);
    EXPECT_EQ(layered.m_GoalArray[0].m_X, xform());

    // A weighted sum of 0.25 + 0.25 fills the other half of each rotation with the identity.
    HumanPose a, b, blended;
    a.m_RootX.q = human_rig::AxisAngle(0, 1, 0, 1.0f);
    b.m_RootX.q = a.m_RootX.q;
    const HumanPose* poses[2] = {&a, &b};
    const float weights[2] = {0.25f, 0.25f};
    // For a turn of 1 radian about Y the sum is (0, 0.240, 0, 0.439 + 0.5), which normalises to
    // (0, 0.247, 0, 0.969), a turn of 0.5 radian. The scale gets no such filling: 0.25 + 0.25 =
    // 0.5.
    HumanPoseBlend(blended, poses, weights, 2);
    ExpectNear4(blended.m_RootX.q, QuatNormalize(a.m_RootX.q * 0.5f + float4{0, 0, 0, 0.5f}));
    EXPECT_EQ(blended.m_RootX.s.x, 0.5f);
    // Opposite signs of one rotation still add up.
    b.m_RootX.q = -a.m_RootX.q;
    const float halves[2] = {0.5f, 0.5f};
    // Summed as they are, 0.5q and -0.5q would cancel to zero, so the blend has to bring the
    // rotations to one sign first.
    HumanPoseBlend(blended, poses, halves, 2);
    ExpectNear4(blended.m_RootX.q, a.m_RootX.q);
}

TEST(HumanToSkeleton, MissingBonesAndMassCenter)
{
    auto rig = human_rig::MakeRig({.chest = false, .neck = false, .leftShoulder = false, .rightShoulder = true});
    HumanPose pose;
    for (int i = 0; i < kBodyMuscleCount; ++i)
        pose.m_DoFArray[i] = 0.1f;
    // Muscles of absent bones pass to bones that exist: muscles 0 and 9 rise from 0.1 to 0.2 while
    // 3 and 6 drop to 0. For the missing left shoulder, 36 and 37 gain just 0.015 and 0.028125.
    // Muscle 43 stays because the right shoulder exists.
    HumanFixMissingBones(*rig->human, pose);
    EXPECT_NEAR(pose.m_DoFArray[9], 0.2f, 1e-6f);
    EXPECT_EQ(pose.m_DoFArray[6], 0.0f);
    EXPECT_NEAR(pose.m_DoFArray[0], 0.2f, 1e-6f);
    EXPECT_EQ(pose.m_DoFArray[3], 0.0f);
    EXPECT_NEAR(pose.m_DoFArray[36], 0.1f + 0.015f, 1e-6f);
    EXPECT_NEAR(pose.m_DoFArray[37], 0.1f + 0.028125f, 1e-6f);
    EXPECT_EQ(pose.m_DoFArray[34], 0.0f);
    EXPECT_EQ(pose.m_DoFArray[43], 0.1f);

    SkeletonPose* global = rig->NewPose();
    SkeletonPoseComputeGlobal(*rig->skeleton, *rig->defaultPose, *global);
    const Human& human = *rig->human;
    auto pos = [&](int bone) { return global->m_X[human.m_HumanBoneIndex[bone]].t; };
    // The factors 0.1 + 0.45 + 0.45 sum to 1, which keeps the point a weighted mean of joint
    // positions.
    ExpectNear4(HumanGetBoneMassPoint(human, *global, kSpine), pos(kSpine) * 0.1f + (pos(kLeftUpperArm) + pos(kRightUpperArm)) * 0.45f);
    // Kept as authored: left forearm from upper arm to hand, right from forearm to hand.
    ExpectNear4(HumanGetBoneMassPoint(human, *global, kLeftLowerArm), (pos(kLeftUpperArm) + pos(kLeftHand)) * 0.5f);
    ExpectNear4(HumanGetBoneMassPoint(human, *global, kRightLowerArm), (pos(kRightLowerArm) + pos(kRightHand)) * 0.5f);

    Human massless;
    massless.m_Skeleton.Set(rig->skeleton);
    for (int bone = 0; bone < kHumanBoneCount; ++bone)
    {
        massless.m_HumanBoneIndex[bone] = human.m_HumanBoneIndex[bone];
        massless.m_HumanBoneMass[bone] = 0.0f;
    }
    // With a total mass of 0 there is nothing to divide by, so the hips' position stands in for
    // the centre.
    ExpectNear4(HumanComputeMassCenter(massless, *global), pos(kHips));
    // The rig stands upright facing +Z: identity body orientation.
    ExpectNear4(HumanComputeBodyOrientation(human, *global), kQuatIdentity, 1e-4f);
}

TEST(HumanToSkeleton, PlacesPoseOnSkeleton)
{
    auto rig = human_rig::MakeRig({.fingers = true});
    Human& human = *rig->human;
    SkeletonPose* local = rig->NewPose();
    SkeletonPose* global = rig->NewPose();
    HumanPose pose, work;
    pose.m_RootX.t = {0.5f, 0.9f, 0.0f, 0};
    pose.m_RootX.q = human_rig::AxisAngle(0, 1, 0, 0.7f);
    pose.m_GoalArray[kLeftFootGoal].m_X.t = {-0.1f, 0.1f, 0.0f, 0};
    pose.m_GoalArray[kLeftHandGoal].m_X.t = {-0.6f, 1.3f, 0.0f, 0};
    xform avatar;
    avatar.t = {1, 0, 2, 0};
    human.m_Scale = 2.0f;
    HumanPoseToSkeletonPose(human, pose, nullptr, avatar, work, *local, *global);

    // All muscles 0: zero-muscle rotations; the root carries the body transform.
    for (int bone = 1; bone < kHumanBoneCount; ++bone)
    {
        const int node = human.m_HumanBoneIndex[bone];
        const Axes& axes = *SkeletonNodeAxes(*rig->skeleton, node);
        EXPECT_NEAR(std::fabs(Dot4(local->m_X[node].q, QuatMul(axes.m_PreQ, QuatConj(axes.m_PostQ)))), 1.0f, 1e-5f);
    }
    // Body position times scale plus avatar offset: 0.5 * 2 + 1 = 2, 0.9 * 2 + 0 = 1.8 and 0 * 2 +
    // 2 = 2.
    ExpectNear4(local->m_X[0].t, {2.0f, 1.8f, 2.0f, 0});
    ExpectNear4(local->m_X[0].q, pose.m_RootX.q);
    // Goals doubled, then moved by the avatar; the foot goal moves back by the foot's length.
    ExpectNear4(work.m_GoalArray[kLeftHandGoal].m_X.t, {-0.2f, 2.6f, 2.0f, 0});
    // x goes -0.1 * 2 + 1 = 0.8, then back by 0.1, the m_Length that MakeRig gives its axes; the
    // scale does not double that length.
    ExpectNear4(work.m_GoalArray[kLeftFootGoal].m_X.t, {0.8f - 0.1f, 0.2f, 2.0f, 0});

    // After placement the body's mass centre lies at the root and its orientation is the root's.
    SkeletonPoseComputeGlobal(*rig->skeleton, *local, *global);
    // Node 0 has no parent, so its local transform is also its global one and can be compared with
    // the measured centre.
    ExpectNear4(HumanComputeMassCenter(human, *global), local->m_X[0].t, 1e-4f);
    EXPECT_NEAR(std::fabs(Dot4(HumanComputeBodyOrientation(human, *global), local->m_X[0].q)), 1.0f, 1e-4f);

    // A second pose brings its muscles and goals, the hips keep the first placement.
    HumanPose second;
    second.m_DoFArray[22] = 0.5f;
    second.m_LeftHandPose.m_DoFArray[0] = 0.4f;
    second.m_GoalArray[kRightHandGoal].m_X.t = {1, 1, 1, 0};
    // Copied before the second call, because local is reused as its output.
    const xform hips = local->m_X[human.m_HumanBoneIndex[kHips]];
    HumanPoseToSkeletonPose(human, pose, &second, avatar, work, *local, *global);
    EXPECT_EQ(local->m_X[human.m_HumanBoneIndex[kHips]], hips);
    // Reading the rotations back as muscles shows whose values were used: pose has 0 in both
    // places, second has 0.5 and 0.4.
    EXPECT_NEAR(SkeletonRotationToMuscles(*rig->skeleton, *local, human.m_HumanBoneIndex[kLeftLowerLeg]).x, 0.5f, 1e-4f);
    EXPECT_NEAR(SkeletonRotationToMuscles(*rig->skeleton, *local, rig->leftHand->m_HandBoneIndex[0]).z, 0.4f, 1e-4f);
    ExpectNear4(work.m_GoalArray[kRightHandGoal].m_X.t, {3, 2, 4, 0});
}
