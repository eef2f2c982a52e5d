/*
 * Exercises HumanSolveIK on a small built rig: limb goals, a hand rotation goal, stretching and
 * look-at. IKFixture places a bent pose on the skeleton in local and derives global from it. The
 * tests set goals and weights on the fixture's pose in the space of global, call Solve, then
 * measure the refreshed poses. Position reflects the last global pass, so a "before" value has to
 * be read ahead of Solve.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/sorvik/HumanIK.h"
#include "Runtime/Animation/sorvik/HumanPoseOps.h"
#include "Runtime/Animation/sorvik/MuscleSpace.h"
#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"
#include "tests/Runtime/Animation/HumanRigSupport.h"

#include <cmath>

using namespace sorvik;

namespace
{
struct IKFixture
{
    // Declared first because the initialisers of the three poses below call NewPose on it. The
    // rig's arena owns their memory, so they must not be deleted.
    std::unique_ptr<human_rig::Rig> rig;
    SkeletonPose* local;
    SkeletonPose* global;
    SkeletonPose* scratch;
    HumanPose pose;

    explicit IKFixture(const human_rig::Options& options = human_rig::Options())
        : rig(human_rig::MakeRig(options)), local(rig->NewPose()), global(rig->NewPose()), scratch(rig->NewPose())
    {
        // A slightly bent body so that no limb starts straight.
        for (int i = 0; i < kBodyMuscleCount; ++i)
            pose.m_DoFArray[i] = 0.2f;
        HumanPose work;
        HumanPoseToSkeletonPose(*rig->human, pose, nullptr, xform(), work, *local, *global);
        SkeletonPoseComputeGlobal(*rig->skeleton, *local, *global);
    }
    // The first pass brings global in line with local for the solver; the second lets Position and
    // direct reads of global see the solved joints.
    void Solve()
    {
        SkeletonPoseComputeGlobal(*rig->skeleton, *local, *global);
        HumanSolveIK(*rig->human, pose, *local, *global, *scratch);
        SkeletonPoseComputeGlobal(*rig->skeleton, *local, *global);
    }
    float4 Position(int bone) const { return global->m_X[rig->Node(bone)].t; }
};
}

TEST(HumanIK, ZeroWeightsLeaveThePose)
{
    IKFixture f;
    std::vector<xform> before(f.local->m_X.begin(), f.local->m_X.end());
    f.pose.m_LookAtPosition = {3, 2, 1, 0};
    // Goals get positions but keep weight 0, so a solver that ignored the weights would move the
    // limbs.
    for (HumanGoal& goal : f.pose.m_GoalArray)
        goal.m_X.t = {1, 1, 1, 0};
    f.Solve();
    for (int n = 0; n < f.rig->nodeCount; ++n)
        EXPECT_EQ(f.local->m_X[n], before[n]) << n;
    EXPECT_EQ(HumanGetGoalOrientation(3), (float4{0, 0.707107f, 0, 0.707107f}));
}

TEST(HumanIK, ReachableGoalsAreReached)
{
    IKFixture f;
    // Goals at 80 % of the limb's length, a little off its current direction.
    auto reachable = [&](int top, int mid, int end, const float4& offset) {
        // The distance stays below full reach, so the middle joint has to bend: the arm bones are
        // about 0.2502 long each, 0.5004 together, and the goal sits 0.4003 from the upper arm
        // joint.
        const float4 t = f.Position(top);
        const float length = Length3(f.Position(mid) - t) + Length3(f.Position(end) - f.Position(mid));
        return t + Vec3Normalize(Vec3Normalize(f.Position(end) - t) + offset) * (0.8f * length);
    };
    f.pose.m_GoalArray[kLeftHandGoal].m_X.t = reachable(kLeftUpperArm, kLeftLowerArm, kLeftHand, {0.3f, -0.4f, 0.2f, 0});
    f.pose.m_GoalArray[kLeftHandGoal].m_WeightT = 3.0f;  // acts as 1
    f.pose.m_GoalArray[kRightFootGoal].m_X.t = reachable(kRightUpperLeg, kRightLowerLeg, kRightFoot, {0.0f, 0.2f, 0.5f, 0});
    f.pose.m_GoalArray[kRightFootGoal].m_WeightT = 1.0f;
    f.Solve();
    const float4 handOff = f.Position(kLeftHand) - f.pose.m_GoalArray[kLeftHandGoal].m_X.t;
    const float4 footOff = f.Position(kRightFoot) - f.pose.m_GoalArray[kRightFootGoal].m_X.t;
    EXPECT_LT(Length3(handOff), 1e-4f);
    EXPECT_LT(Length3(footOff), 1e-4f);

    // A rotation goal turns the hand's axes frame onto the goal rotation.
    const float4 wanted = human_rig::AxisAngle(0.3f, 1.0f, -0.2f, 0.8f);
    f.pose.m_GoalArray[kRightHandGoal].m_X.q = wanted;
    // The translation weight of this goal stays 0, so the hand turns without being pulled to a
    // position.
    f.pose.m_GoalArray[kRightHandGoal].m_WeightR = 1.0f;
    f.Solve();
    const int rightHand = f.rig->Node(kRightHand);
    const float4 axes = HumanToAxesRotation(*f.rig->human, rightHand, f.global->m_X[rightHand].q);
    EXPECT_NEAR(std::fabs(Dot4(axes, wanted)), 1.0f, 1e-4f);
}

TEST(HumanIK, FarGoalStraightensAndStretchesAtMostOnePlusS)
{
    IKFixture f;
    Human& human = *f.rig->human;
    human.m_ArmStretch = 0.1f;
    // Read before Solve and used after it, so the checks also rely on the upper arm joint staying
    // put while the limb turns.
    const float4 top = f.Position(kLeftUpperArm);
    const float upper = Length3(f.Position(kLeftLowerArm) - top);
    const float lower = Length3(f.Position(kLeftHand) - f.Position(kLeftLowerArm));
    // About 5 units away against a reach of roughly 0.5, so even the 10 % stretch, 0.55 in all,
    // cannot get there.
    const float4 goal = top + float4{-5.0f, 0.5f, 0.5f, 0};
    f.pose.m_GoalArray[kLeftHandGoal].m_X.t = goal;
    f.pose.m_GoalArray[kLeftHandGoal].m_WeightT = 1.0f;
    f.Solve();
    const float4 mid = f.Position(kLeftLowerArm), end = f.Position(kLeftHand);
    const float newUpper = Length3(mid - top), newLower = Length3(end - mid);
    EXPECT_LE(newUpper, upper * 1.1f + 1e-5f);
    EXPECT_GT(newUpper, upper * 1.1f - 1e-4f);  // fully stretched
    EXPECT_NEAR(newLower / lower, newUpper / upper, 1e-4f);
    // Straight and pointing at the goal.
    EXPECT_NEAR(Length3(end - top), newUpper + newLower, 1e-4f);
    EXPECT_NEAR(Dot3(Vec3Normalize(end - top), Vec3Normalize(goal - top)), 1.0f, 1e-5f);

    // A limb with a zero bone length is left alone.
    IKFixture g;
    g.rig->defaultPose->m_X[g.rig->Node(kRightHand)].t = {0, 0, 0, 0};
    HumanPose work;
    // Placement runs again so that the zeroed rest translation is in the local pose before the
    // snapshot is taken.
    HumanPoseToSkeletonPose(*g.rig->human, g.pose, nullptr, xform(), work, *g.local, *g.global);
    std::vector<xform> before(g.local->m_X.begin(), g.local->m_X.end());
    g.pose.m_GoalArray[kRightHandGoal].m_X.t = {1, 1, 1, 0};
    g.pose.m_GoalArray[kRightHandGoal].m_WeightT = 1.0f;
    g.Solve();
    for (int n = 0; n < g.rig->nodeCount; ++n)
        EXPECT_EQ(g.local->m_X[n], before[n]) << n;
}

TEST(HumanIK, LookAtTurnsHeadAndEyes)
{
    for (bool chest : {true, false})
    {
        IKFixture f({.chest = chest, .neck = chest});
        const int head = f.rig->Node(kHead);
        const float4 target = f.Position(kHead) + float4{1.5f, 0.5f, 2.0f, 0};
        f.pose.m_LookAtPosition = target;
        // x is the clamp weight, 0 here so that the target is not pulled in; the other three are
        // at full.
        f.pose.m_LookAtWeight = {0.0f, 1.0f, 1.0f, 1.0f};
        f.Solve();
        // The head's look direction (−Y of its axes frame) from the eye centre heads for the target.
        const float4 axes = HumanToAxesRotation(*f.rig->human, head, f.global->m_X[head].q);
        const float4 look = QuatRotate(axes, {0, -1, 0, 0});
        const xform& h = f.global->m_X[head];
        const SkeletonPose& d = *f.rig->defaultPose;
        // The eyes are children of the head, so the mean of their rest translations, (0, 0.05,
        // 0.08), turned by the head's rotation and added to its position gives the point between
        // them.
        const float4 centre = h.t + QuatRotate(h.q, (d.m_X[f.rig->Node(kLeftEye)].t + d.m_X[f.rig->Node(kRightEye)].t) * 0.5f);
        EXPECT_GT(Dot3(look, Vec3Normalize(target - centre)), 0.999f) << chest;
        // Each eye looks along its +X axes direction at the target.
        const int eye = f.rig->Node(kLeftEye);
        const float4 eyeLook = QuatRotate(HumanToAxesRotation(*f.rig->human, eye, f.global->m_X[eye].q), {1, 0, 0, 0});
        EXPECT_GT(Dot3(eyeLook, Vec3Normalize(target - f.global->m_X[eye].t)), 0.999f) << chest;
    }
    // Clamp weight 0.5 allows 90 degrees: a target 30 degrees off the look direction is used as it is (the
    // pose equals the unclamped one), one 150 degrees off is pulled in.
    for (float angle : {30.0f, 150.0f})
    {
        // Both fixtures start from the same pose, so one target serves both and a difference can
        // only come from the clamp.
        IKFixture clamped, free;
        const int head = clamped.rig->Node(kHead);
        const xform& h = clamped.global->m_X[head];
        const float4 look = QuatRotate(HumanToAxesRotation(*clamped.rig->human, head, h.q), {0, -1, 0, 0});
        const float4 side = Vec3Normalize(Cross(look, {0, 1, 0, 0}));
        const float radians = angle * float(M_PI) / 180.0f;
        const SkeletonPose& d = *clamped.rig->defaultPose;
        const float4 centre = h.t + QuatRotate(h.q, (d.m_X[clamped.rig->Node(kLeftEye)].t + d.m_X[clamped.rig->Node(kRightEye)].t) * 0.5f);
        // look and side are perpendicular unit vectors, so this lands 2 units away at the given
        // angle: 1.73 along look and 1 along side for 30 degrees, -1.73 and 1 for 150.
        const float4 target = centre + (look * std::cos(radians) + side * std::sin(radians)) * 2.0f;
        clamped.pose.m_LookAtPosition = free.pose.m_LookAtPosition = target;
        clamped.pose.m_LookAtWeight = {0.5f, 0.0f, 1.0f, 0.0f};
        free.pose.m_LookAtWeight = {0.0f, 0.0f, 1.0f, 0.0f};
        clamped.Solve();
        free.Solve();
        const float same = std::fabs(Dot4(clamped.local->m_X[head].q, free.local->m_X[head].q));
        if (angle < 90.0f)
        {
            EXPECT_NEAR(same, 1.0f, 1e-5f);
        }
        else
        {
            // A dot of 0.999 corresponds to head rotations about 5 degrees apart, so the clamp
            // must change the result by more than that.
            EXPECT_LT(same, 0.999f);
        }
    }
}
