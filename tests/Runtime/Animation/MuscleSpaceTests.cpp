/*
 * Checks the conversion between muscle values and joint rotations, and the twist and hand code
 * built on it. A test builds a rig for an axes type, writes muscle values into a local pose with
 * SkeletonMusclesToRotation and reads them back with SkeletonRotationToMuscles. The twist test
 * moves rotation between neighbouring arm bones and compares products of local rotations, and the
 * hand tests run a HandPose through the finger nodes. Within a test, later steps build on the pose
 * that earlier ones left.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/sorvik/MuscleSpace.h"
#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"
#include "tests/Runtime/Animation/HumanRigSupport.h"

#include <cmath>
#include <cstring>

using namespace sorvik;

namespace
{
// q and -q are the same turn, hence the absolute value. Both inputs must be unit length. The dot
// product is the cosine of half the angle between them, so 1e-4 lets through about 0.028 rad.
bool SameRotation(const float4& a, const float4& b, float tolerance = 1e-4f) { return std::fabs(std::fabs(Dot4(a, b)) - 1.0f) < tolerance; }
// With zero muscles nothing is left between the pre and post rotations, so the joint rotation is
// m_PreQ times the inverse of m_PostQ.
float4 ZeroMuscleRotation(const Axes& axes) { return QuatNormalize(QuatMul(axes.m_PreQ, QuatConj(axes.m_PostQ))); }
}

TEST(MuscleSpace, RoundTripsForEveryType)
{
    // Each axis gets values of both signs, because the two signs are scaled by different limits,
    // and some lie close to the ends of the range.
    const float4 samples[] = {{0.3f, -0.5f, 0.7f, 0}, {-0.9f, 0.2f, -0.4f, 0}, {0.05f, 0.95f, -0.99f, 0}};
    // Type 3 is left out because its round trip depends on the limits, which the next test covers.
    for (uint32_t type : {0u, 1u, 2u, 4u})
    {
        auto rig = human_rig::MakeRig({.axesType = type});
        SkeletonPose* local = rig->NewPose();
        for (int node = 1; node < rig->nodeCount; ++node)
        {
            for (const float4& v : samples)
            {
                SkeletonMusclesToRotation(*rig->skeleton, *local, v, node);
                const float4 back = SkeletonRotationToMuscles(*rig->skeleton, *local, node);
                EXPECT_NEAR(back.x, v.x, 1e-4f) << "type " << type << " node " << node;
                EXPECT_NEAR(back.y, v.y, 1e-4f) << "type " << type << " node " << node;
                EXPECT_NEAR(back.z, v.z, 1e-4f) << "type " << type << " node " << node;
                EXPECT_EQ(back.w, 0.0f);
            }
            // Zero muscles give the zero-muscle rotation.
            SkeletonMusclesToRotation(*rig->skeleton, *local, {0, 0, 0, 0}, node);
            EXPECT_TRUE(SameRotation(local->m_X[node].q, ZeroMuscleRotation(*SkeletonNodeAxes(*rig->skeleton, node))));
        }
    }
    // The plain tangent vector of types 0 and above 3: twist (0.5 of 0.8 rad) alone is a rotation about X.
    Axes plain;
    plain.m_Type = 7;
    plain.m_Sgn = {1, 1, 1, 1};
    plain.m_Limit.m_Min = {-1, -1, -1, 0};
    plain.m_Limit.m_Max = {0.8f, 1, 1, 0};
    // 0.5 × 0.8 = 0.4 rad, and a quaternion stores the half angle, so x is sin 0.2 ≈ 0.199 and w
    // is cos 0.2 ≈ 0.980.
    const float4 q = AxesMusclesToRotation(&plain, {0.5f, 0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(q.x, std::sin(0.2f), 1e-4f);
    EXPECT_NEAR(q.w, std::cos(0.2f), 1e-4f);
    // Limits of zero and of the wrong sign.
    plain.m_Limit.m_Min = {0, 0, 0, 0};
    plain.m_Limit.m_Max = {-1, -1, -1, 0};
    // The negative x is scaled by the minimum of 0 and vanishes. The positive y still turns by 0.5
    // rad with a maximum of -1, so the size of that limit counts and not its sign.
    const float4 clipped = AxesMusclesToRotation(&plain, {-1.0f, 0.5f, 0.0f, 0.0f});
    EXPECT_NEAR(clipped.x, 0.0f, 1e-6f);
    EXPECT_NEAR(clipped.y, std::sin(0.25f), 1e-4f);
}

TEST(MuscleSpace, NodesWithoutAxesAndTypeThree)
{
    auto rig = human_rig::MakeRig({.axesType = 3});
    SkeletonPose* local = rig->NewPose();
    // The root has no axes.
    SkeletonMusclesToRotation(*rig->skeleton, *local, {0.2f, 0.0f, 0.0f, 0.0f}, 0);
    // The value goes in as the vector part beside w = 1 and is then normalised, a turn of
    // 2·atan(0.2) ≈ 0.395 rad. The way back returns zeros, not the 0.2.
    EXPECT_TRUE(SameRotation(local->m_X[0].q, QuatNormalize({0.2f, 0, 0, 1})));
    EXPECT_EQ(SkeletonRotationToMuscles(*rig->skeleton, *local, 0), (float4{0, 0, 0, 0}));

    // Type 3 reads the values as radians and the reverse divides by the limits: no round trip.
    const int node = rig->Node(kHead);
    SkeletonMusclesToRotation(*rig->skeleton, *local, {0.3f, 0.2f, 0.1f, 0}, node);
    const float4 back = SkeletonRotationToMuscles(*rig->skeleton, *local, node);
    EXPECT_NEAR(back.x, 0.3f / 0.8f, 1e-4f);
    EXPECT_NEAR(back.z, 0.1f / 1.2f, 1e-4f);
    // With limits of ±1 radian it does.
    auto unit = human_rig::MakeRig({.axesType = 3, .limit = 1.0f});
    SkeletonPose* unitLocal = unit->NewPose();
    // node was looked up in the first rig, so this needs both rigs to number their nodes alike.
    SkeletonMusclesToRotation(*unit->skeleton, *unitLocal, {0.3f, -0.2f, 0.1f, 0}, node);
    const float4 same = SkeletonRotationToMuscles(*unit->skeleton, *unitLocal, node);
    EXPECT_NEAR(same.x, 0.3f, 1e-4f);
    EXPECT_NEAR(same.y, -0.2f, 1e-4f);
    EXPECT_NEAR(same.z, 0.1f, 1e-4f);
    // Gimbal lock: y at -π/2 puts everything into x and returns z = 0.
    SkeletonMusclesToRotation(*unit->skeleton, *unitLocal, {0.4f, -float(M_PI) / 2, 0.3f, 0}, node);
    // Here x and z turn about the same axis and only their combination is fixed, so the 0.4 and
    // 0.3 can't be told apart. The check below therefore rebuilds a rotation in a second pose and
    // compares rotations, not muscles.
    const float4 locked = SkeletonRotationToMuscles(*unit->skeleton, *unitLocal, node);
    EXPECT_EQ(locked.z, 0.0f);
    EXPECT_NEAR(locked.y, -float(M_PI) / 2, 1e-3f);
    SkeletonPose* relocked = unit->NewPose();
    SkeletonMusclesToRotation(*unit->skeleton, *relocked, locked, node);
    EXPECT_TRUE(SameRotation(relocked->m_X[node].q, unitLocal->m_X[node].q, 1e-3f));
}

TEST(MuscleSpace, TwistDistributionAndTransfer)
{
    for (uint32_t type : {1u, 2u, 3u})
    {
        auto rig = human_rig::MakeRig({.axesType = type});
        SkeletonPose* local = rig->NewPose();
        SkeletonPose* scratch = rig->NewPose();
        const int arm = rig->Node(kLeftUpperArm), fore = rig->Node(kLeftLowerArm), hand = rig->Node(kLeftHand);
        SkeletonMusclesToRotation(*rig->skeleton, *local, {0.6f, 0.3f, -0.2f, 0}, arm);
        SkeletonMusclesToRotation(*rig->skeleton, *local, {0.4f, 0.0f, 0.5f, 0}, fore);
        SkeletonMusclesToRotation(*rig->skeleton, *local, {0.0f, 0.2f, 0.3f, 0}, hand);
        const float4 armQ = local->m_X[arm].q, foreQ = local->m_X[fore].q;
        const float4 combined = QuatMul(armQ, foreQ);

        // Type 3 does not get its muscles back with this rig's limits, so an unchanged pose is not
        // expected of it.
        if (type != 3)
        {
            // Factor 1 changes nothing.
            HumanTwistDistribute(*rig->human, *local, *scratch, kLeftUpperArm, kLeftLowerArm, {1, 1, 1, 1});
            EXPECT_TRUE(SameRotation(local->m_X[arm].q, armQ)) << type;
            EXPECT_TRUE(SameRotation(local->m_X[fore].q, foreQ)) << type;
        }
        // Factor 0: the child keeps its rotation relative to the bone's parent.
        HumanTwistDistribute(*rig->human, *local, *scratch, kLeftUpperArm, kLeftLowerArm, {0, 0, 0, 0});
        EXPECT_TRUE(SameRotation(QuatMul(local->m_X[arm].q, local->m_X[fore].q), combined)) << type;
        if (type == 1)
        {
            // The upper arm's twist of 0.6 times the factor 0 is gone; the product above shows
            // that the forearm took it over.
            EXPECT_NEAR(SkeletonRotationToMuscles(*rig->skeleton, *local, arm).x, 0.0f, 1e-4f);
        }

        // The end twist moves into the mid bone: the hand keeps its rotation relative to the arm, and
        // the forearm keeps its bone axis.
        const float4 foreBefore = local->m_X[fore].q;
        const float4 endCombined = QuatMul(foreBefore, local->m_X[hand].q);
        HumanTransferEndTwist(*rig->human, *local, *scratch, kLeftLowerArm, kLeftHand);
        EXPECT_TRUE(SameRotation(QuatMul(local->m_X[fore].q, local->m_X[hand].q), endCombined)) << type;
        const Axes& axes = *SkeletonNodeAxes(*rig->skeleton, fore);
        // m_PostQ takes X to the bone axis in the node's own space. If both directions agree, the
        // forearm has only turned about its own length.
        const float4 before = QuatRotate(QuatMul(foreBefore, axes.m_PostQ), {1, 0, 0, 0});
        const float4 after = QuatRotate(QuatMul(local->m_X[fore].q, axes.m_PostQ), {1, 0, 0, 0});
        EXPECT_NEAR(Dot3(before, after), 1.0f, 1e-4f) << type;
    }
    auto rig = human_rig::MakeRig();
    SkeletonPose* local = rig->NewPose();
    SkeletonPose* scratch = rig->NewPose();
    HumanApplyTwistSettings(*rig->human, *local, *scratch);
    for (int node = 0; node < rig->nodeCount; ++node)
        EXPECT_NEAR(Dot4(local->m_X[node].q, local->m_X[node].q), 1.0f, 1e-5f);
}

TEST(HandRecords, NamesDefaultsAndCopies)
{
    EXPECT_STREQ(HandFingerName(0), "Thumb");
    EXPECT_STREQ(HandFingerName(4), "Little");
    EXPECT_STREQ(HandPhalanxName(1), "Intermediate");
    EXPECT_STREQ(HandFingerMuscleName(1), "Spread");
    EXPECT_STREQ(HandFingerMuscleName(3), "3 Stretched");
    HandPose pose;
    EXPECT_EQ(pose.m_GrabX, xform());
    for (float value : pose.m_DoFArray)
        EXPECT_EQ(value, 0.0f);
    HandPose source;
    source.m_DoFArray[7] = 0.5f;
    source.m_GrabX.t = {1, 2, 3, 0};
    source.m_Grab = 1.0f;
    // Only the muscle values travel: the target keeps its own m_GrabX and m_Grab, though the
    // source has both set.
    HandPoseCopy(source, pose);
    EXPECT_EQ(pose.m_DoFArray[7], 0.5f);
    EXPECT_EQ(pose.m_GrabX, xform());
    EXPECT_EQ(pose.m_Grab, 0.0f);
    Hand hand;
    for (int32_t index : hand.m_HandBoneIndex)
        EXPECT_EQ(index, -1);
}

TEST(HandRecords, FingerRotations)
{
    auto rig = human_rig::MakeRig({.fingers = true});
    SkeletonPose* local = rig->NewPose();
    HandPose pose;
    for (int i = 0; i < kHandMuscleCount; ++i)
        pose.m_DoFArray[i] = 0.05f * float(i) - 0.4f;
    HandSetSkeletonRotations(*rig->skeleton, *rig->leftHand, pose, *local);
    // Three bones per finger: finger 2 starts at entry 6 and its last bone is entry 8.
    const int middleProximal = rig->leftHand->m_HandBoneIndex[3 * 2 + 0];
    const int middleDistal = rig->leftHand->m_HandBoneIndex[3 * 2 + 2];
    const float4 proximal = SkeletonRotationToMuscles(*rig->skeleton, *local, middleProximal);
    EXPECT_NEAR(proximal.x, 0.0f, 1e-5f);
    // Four muscles per finger, so finger 2 owns 8 to 11: 8 turns the proximal bone about z, 9
    // spreads it about y, and 11 turns the distal bone, which gets no spread.
    EXPECT_NEAR(proximal.y, pose.m_DoFArray[9], 1e-4f);
    EXPECT_NEAR(proximal.z, pose.m_DoFArray[8], 1e-4f);
    const float4 distal = SkeletonRotationToMuscles(*rig->skeleton, *local, middleDistal);
    EXPECT_NEAR(distal.y, 0.0f, 1e-5f);
    EXPECT_NEAR(distal.z, pose.m_DoFArray[11], 1e-4f);
    // The other hand is untouched.
    EXPECT_EQ(local->m_X[rig->rightHand->m_HandBoneIndex[0]].q, kQuatIdentity);
}
