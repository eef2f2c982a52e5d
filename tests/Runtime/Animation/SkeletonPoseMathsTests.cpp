/*
 * Tests the pose maths that turns local node transforms into global ones and back, for whole
 * poses, parent chains and single nodes, along with the quaternion helpers, the pose copies and
 * the index maps. Scramble gives a rig varied rotations, scales and offsets, the global pose is
 * computed from it, and the other forms are held against that result. A single-node global call
 * needs the parent's global value in the target pose beforehand.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"
#include "tests/Runtime/Animation/HumanRigSupport.h"

#include <cmath>
#include <limits>

using namespace sorvik;

namespace
{
void ExpectNear4(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}
// q and -q pass as equal here; ExpectNear4 would reject them.
void ExpectSameRotation(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(std::fabs(Dot4(a, b)), 1.0f, tolerance);
}

// A posed rig: every local value turned, moved and scaled a little.
void Scramble(human_rig::Rig& rig, SkeletonPose& local)
{
    SkeletonPoseCopy(*rig.defaultPose, local);
    for (int i = 0; i < rig.nodeCount; ++i)
    {
        xform& x = local.m_X[i];
        x.q = human_rig::AxisAngle(1.0f, float(i % 3) - 1.0f, 0.5f, 0.3f + 0.07f * float(i));
        // Scales differ per axis, and x also differs between neighbours (node 3 has 1.03), so a
        // scale applied to the wrong axis or node changes the result.
        x.s = {1.0f + 0.01f * float(i % 4), 0.9f, 1.1f, 1.0f};
        x.t.x += 0.01f * float(i % 5);
    }
}
}

TEST(PoseMaths, QuaternionConventions)
{
    // A quarter turn about Z takes X to Y; the product composes right to left on vectors.
    const float4 qz = human_rig::AxisAngle(0, 0, 1, float(M_PI) / 2);
    const float4 qx = human_rig::AxisAngle(1, 0, 0, float(M_PI) / 2);
    ExpectNear4(QuatRotate(qz, {1, 0, 0, 0}), {0, 1, 0, 0});
    // qz takes X to Y and qx takes Y to Z, so both sides are Z. In the other order X would stay
    // put under qx and end at Y.
    ExpectNear4(QuatRotate(QuatMul(qx, qz), {1, 0, 0, 0}), QuatRotate(qx, QuatRotate(qz, {1, 0, 0, 0})));
    ExpectNear4(QuatRotate(ShortestArc({1, 0, 0, 0}, {0, 0, 2, 0}), {1, 0, 0, 0}), {0, 0, 1, 0});
    // Zero quaternions and vectors normalise to the identity and zero; the reciprocal of zero is infinite.
    EXPECT_EQ(QuatNormalize({0, 0, 0, 0}), kQuatIdentity);
    EXPECT_EQ(Vec3Normalize({0, 0, 0, 0}), (float4{0, 0, 0, 0}));
    EXPECT_TRUE(std::isinf(Reciprocal(0.0f)));
    EXPECT_EQ(Length3({0, 0, 0, 5}), 0.0f);
    EXPECT_NEAR(Length3({3, 4, 0, 0}), 5.0f, 1e-6f);
}

TEST(SkeletonPoseMaths, GlobalLocalRoundTrip)
{
    auto rig = human_rig::MakeRig({.fingers = true});
    SkeletonPose* local = rig->NewPose();
    SkeletonPose* global = rig->NewPose();
    SkeletonPose* back = rig->NewPose();
    Scramble(*rig, *local);
    SkeletonPoseComputeGlobal(*rig->skeleton, *local, *global);

    // The chain form agrees with the whole-pose form.
    SkeletonPose* chain = rig->NewPose();
    // The last bone of the last finger, 4 · 3 + 2, at the end of a long parent chain.
    const int tip = rig->leftHand->m_HandBoneIndex[14];
    SkeletonPoseComputeGlobal(*rig->skeleton, *local, *chain, tip, 0);
    // Follows the parents from the tip to the root, whose parent is -1. Other nodes were not asked
    // for, so they are not compared.
    for (int n = tip; n != -1; n = rig->skeleton->m_Node[n].m_ParentId)
    {
        ExpectNear4(chain->m_X[n].t, global->m_X[n].t);
        ExpectNear4(chain->m_X[n].q, global->m_X[n].q);
    }

    // Every chain back to local reproduces the local values, and once more to global the global ones.
    for (int n = rig->nodeCount - 1; n > 0; --n)
        SkeletonPoseComputeLocal(*rig->skeleton, *global, *back, n, n);
    SkeletonPoseComputeLocal(*rig->skeleton, *global, *back, 0, 0);
    for (int n = 0; n < rig->nodeCount; ++n)
    {
        // Positions get a wider tolerance because rounding is carried through the parents'
        // rotations and scales; rotations may come back negated.
        ExpectNear4(back->m_X[n].t, local->m_X[n].t, 1e-4f);
        ExpectSameRotation(back->m_X[n].q, local->m_X[n].q);
        ExpectNear4(back->m_X[n].s, local->m_X[n].s);
    }
    SkeletonPose* again = rig->NewPose();
    SkeletonPoseComputeGlobal(*rig->skeleton, *back, *again);
    for (int n = 0; n < rig->nodeCount; ++n)
        ExpectNear4(again->m_X[n].t, global->m_X[n].t, 1e-4f);

    // Rotation-only forms leave t and s alone.
    SkeletonPose* rotations = rig->NewPose();
    SkeletonPoseComputeGlobalQ(*rig->skeleton, *local, *rotations, tip, 0);
    ExpectSameRotation(rotations->m_X[tip].q, global->m_X[tip].q);
    // The pose was new, so its translation is still the starting zero, and the scale checked below
    // is still one.
    EXPECT_EQ(rotations->m_X[tip].t, (float4{0, 0, 0, 0}));
    SkeletonPose* localQ = rig->NewPose();
    SkeletonPoseComputeLocalQ(*rig->skeleton, *global, *localQ, tip, 0);
    ExpectSameRotation(localQ->m_X[tip].q, local->m_X[tip].q);
    EXPECT_EQ(localQ->m_X[tip].s, (float4{1, 1, 1, 1}));
}

TEST(SkeletonPoseMaths, OneNodeChainsAndZeroScale)
{
    auto rig = human_rig::MakeRig();
    SkeletonPose* local = rig->NewPose();
    SkeletonPose* global = rig->NewPose();
    Scramble(*rig, *local);
    SkeletonPoseComputeGlobal(*rig->skeleton, *local, *global);

    // node == stop touches exactly that node.
    SkeletonPose* target = rig->NewPose();
    const int hand = rig->Node(kLeftHand);
    SkeletonPoseComputeLocal(*rig->skeleton, *global, *target, hand, hand);
    for (int n = 0; n < rig->nodeCount; ++n)
    {
        if (n != hand)
        {
            EXPECT_EQ(target->m_X[n], xform());
        }
    }
    SkeletonPose* single = rig->NewPose();
    const int parent = rig->skeleton->m_Node[hand].m_ParentId;
    // The single-node call reads the parent from the pose it writes to, so the parent's global
    // value goes in first.
    single->m_X[parent] = global->m_X[parent];
    SkeletonPoseComputeGlobal(*rig->skeleton, *local, *single, hand, hand);
    ExpectNear4(single->m_X[hand].t, global->m_X[hand].t);
    // The grandparent is still at its default: the call did not climb past the hand.
    EXPECT_EQ(single->m_X[rig->skeleton->m_Node[parent].m_ParentId], xform());

    // A zero parent scale gives infinite child translation and scale but a finite rotation.
    global->m_X[parent].s = {0, 0, 0, 1};
    SkeletonPoseComputeLocal(*rig->skeleton, *global, *target, hand, hand);
    EXPECT_TRUE(std::isinf(target->m_X[hand].s.x));
    // A zero offset times infinity is NaN, not infinity, so this asks only for a value that is not
    // finite. No scale enters the rotation, which therefore stays finite.
    EXPECT_FALSE(std::isfinite(target->m_X[hand].t.x));
    EXPECT_TRUE(std::isfinite(target->m_X[hand].q.x) && std::isfinite(target->m_X[hand].q.w));
}

TEST(SkeletonPoseMaths, CopiesAndIndexMaps)
{
    human_rig::Arena arena;
    auto rig = human_rig::MakeRig();
    Skeleton small;
    human_rig::Fill(arena, small.m_Node, std::vector<Node>{{-1, -1}, {0, -1}, {1, -1}});
    // 1003 is the ID of rig node 3 and appears twice; 7 does not occur in the rig.
    human_rig::Fill(arena, small.m_ID, std::vector<uint32_t>{1003u, 7u, 1003u});
    EXPECT_EQ(SkeletonFindNodeIndex(small, 1003u), 0);
    EXPECT_EQ(SkeletonFindNodeIndex(small, 99u), -1);

    std::vector<int32_t> forward(3), reverse(size_t(rig->nodeCount));
    SkeletonBuildIndexArray(forward.data(), small, *rig->skeleton);
    EXPECT_EQ(forward, (std::vector<int32_t>{3, -1, 3}));
    SkeletonBuildReverseIndexArray(reverse.data(), forward.data(), small, *rig->skeleton);
    for (int n = 0; n < rig->nodeCount; ++n)
        EXPECT_EQ(reverse[n], n == 3 ? 2 : -1);  // the later source wins

    SkeletonPose* created = CreateSkeletonPose(small, arena);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->m_X.m_Count, 3u);
    EXPECT_EQ(created->m_X[2], xform());
    Skeleton empty;
    SkeletonPose* none = CreateSkeletonPose(empty, arena);
    EXPECT_EQ(none->m_X.m_Count, 0u);
    EXPECT_TRUE(none->m_X.m_Data.IsNull());
    DestroySkeletonPose(nullptr, arena);

    SkeletonPose* big = rig->NewPose();
    // x holds the node number, so a copied value tells where it came from.
    for (int n = 0; n < rig->nodeCount; ++n)
        big->m_X[n].t = {float(n), 0, 0, 0};
    created->m_X[2].t = {-1, 0, 0, 0};
    SkeletonPoseCopy(*big, *created);  // only the common prefix
    EXPECT_EQ(created->m_X[2].t.x, 2.0f);
    SkeletonPose* wide = rig->NewPose();
    SkeletonPoseCopy(*created, *wide);
    EXPECT_EQ(wide->m_X[2].t.x, 2.0f);
    EXPECT_EQ(wide->m_X[3].t.x, 0.0f);
    const int32_t index[3] = {5, 0, 9};
    // Source node i goes to index[i]: nodes 0, 1 and 2 land on 5, 0 and 9.
    SkeletonPoseCopyIndexed(*created, *wide, 3, index);
    EXPECT_EQ(wide->m_X[5].t.x, 0.0f);
    EXPECT_EQ(wide->m_X[9].t.x, 2.0f);
    EXPECT_EQ(wide->m_X[0].t.x, 1.0f);
    // With a count of 0 there is nothing to look up, so the index may be null.
    SkeletonPoseCopyIndexed(*big, *wide, 0, nullptr);
}
