// Placing 100 human poses on a 24-bone skeleton with fingers (muscles to rotations, mass centre, body
// orientation, global pose), beside a plain loop doing the same per-bone work with library trigonometry
// and exact square roots on the same data. The placement should cost at most 1.5x the baseline. The IK
// pass with two goals and look-at is reported beside them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Animation/sorvik/HumanIK.h"
#include "Runtime/Animation/sorvik/HumanPoseOps.h"
#include "Runtime/Animation/sorvik/MuscleSpace.h"
#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"
#include "tests/Runtime/Animation/HumanRigSupport.h"

namespace
{
using namespace sorvik;

// One iteration places all of these poses, so the reported time is per 100 poses while the item
// rate is per pose.
const int kPoseCount = 100;

// The fixed seed gives both placement benchmarks the same poses. Muscles lie between -1 and 1. The
// root quaternion has only y and w set, so the body turns about the vertical axis alone: y = 1
// with w = 1 normalises to a 90 degree turn, the largest possible here.
std::vector<HumanPose> MakePoses()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<HumanPose> poses(kPoseCount);
    for (HumanPose& pose : poses)
    {
        for (float& muscle : pose.m_DoFArray)
            muscle = value(random);
        for (int i = 0; i < kHandMuscleCount; ++i)
        {
            pose.m_LeftHandPose.m_DoFArray[i] = value(random);
            pose.m_RightHandPose.m_DoFArray[i] = value(random);
        }
        pose.m_RootX.t = {value(random), 1.0f, value(random), 0.0f};
        pose.m_RootX.q = QuatNormalize({0.0f, value(random), 0.0f, 1.0f});
    }
    return poses;
}

void BM_HumanPoseToSkeletonPose(benchmark::State& state)
{
    auto rig = human_rig::MakeRig({.fingers = true});
    SkeletonPose* local = rig->NewPose();
    SkeletonPose* global = rig->NewPose();
    std::vector<HumanPose> poses = MakePoses();
    HumanPose work;
    const xform avatar;
    for (auto _ : state)
    {
        for (const HumanPose& pose : poses)
        {
            HumanPoseToSkeletonPose(*rig->human, pose, nullptr, avatar, work, *local, *global);
            // Rebuilds the global pose from the finished local pose. The second pass of the
            // baseline does the matching work.
            SkeletonPoseComputeGlobal(*rig->skeleton, *local, *global);
            benchmark::DoNotOptimize(global->m_X[rig->nodeCount - 1]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoseCount);
}
BENCHMARK(BM_HumanPoseToSkeletonPose)->Unit(benchmark::kMicrosecond);

// The same work written plainly: per bone a library tangent per axis, the muscle-frame product and exact
// square-root normalisation; the global pose twice (before and after the hips), the mass centre over the
// human bones and the body orientation.
float4 PlainNormalize(const float4& q) { return q * (1.0f / std::sqrt(Dot4(q, q))); }
// Turns three muscle values into a bone rotation. Each value is scaled to an angle and becomes a
// half-angle tangent, the tangents form one unnormalised quaternion, and the bone's pre and post
// rotations carry it into the bone's frame. All-zero muscles leave m_PreQ times the conjugate of
// m_PostQ, the neutral rotation.
float4 PlainRotation(const Axes& axes, const float4& v)
{
    const float limits[3][2] = {{axes.m_Limit.m_Min.x, axes.m_Limit.m_Max.x}, {axes.m_Limit.m_Min.y, axes.m_Limit.m_Max.y},
                                {axes.m_Limit.m_Min.z, axes.m_Limit.m_Max.z}};
    const float in[3] = {v.x, v.y, v.z};
    const float sgn[3] = {axes.m_Sgn.x, axes.m_Sgn.y, axes.m_Sgn.z};
    float e[3];
    for (int i = 0; i < 3; ++i)
    {
        // Negative values scale towards the minimum and the others towards the maximum. With
        // limits -0.8 and 1.2, an input of -0.5 gives 0.5 * -0.8 = -0.4 and 0.5 gives 0.6.
        const float angle = in[i] < 0.0f ? -in[i] * limits[i][0] : in[i] * limits[i][1];
        // Only the sign of m_Sgn matters, not its size. The tangent grows without bound as the
        // angle nears pi, so the limits must stay inside that.
        e[i] = std::copysign(1.0f, sgn[i]) * std::tan(angle * 0.5f);
    }
    // This is the Hamilton product (0, e1, e2, 1) * (e0, 0, 0, 1) written out: the twist about x
    // acts first, then the swing about y and z. The cross terms change sign if the order is
    // swapped.
    const float4 q0 = PlainNormalize({e[0], e[1] + e[0] * e[2], e[2] - e[0] * e[1], 1.0f});
    return PlainNormalize(QuatMul(QuatMul(axes.m_PreQ, q0), QuatConj(axes.m_PostQ)));
}
// The child's offset is scaled, then rotated by the parent, then moved by the parent's position.
// Renormalising at each joint keeps rounding errors from building up along a chain.
xform PlainCompose(const xform& p, const xform& c)
{
    xform r;
    r.t = p.t + QuatRotate(p.q, p.s * c.t);
    r.q = PlainNormalize(QuatMul(p.q, c.q));
    r.s = p.s * c.s;
    return r;
}

void BM_HumanPoseToSkeletonPoseBaseline(benchmark::State& state)
{
    auto rig = human_rig::MakeRig({.fingers = true});
    const Human& human = *rig->human;
    const Skeleton& skeleton = *rig->skeleton;
    SkeletonPose* local = rig->NewPose();
    SkeletonPose* global = rig->NewPose();
    std::vector<HumanPose> poses = MakePoses();
    const int count = rig->nodeCount;
    for (auto _ : state)
    {
        for (const HumanPose& pose : poses)
        {
            // Restores the root and hips that the previous pose overwrote, and gives nodes without
            // muscles their default transforms.
            for (int n = 0; n < count; ++n)
                local->m_X[n] = rig->defaultPose->m_X[n];
            for (int bone = 1; bone < kHumanBoneCount; ++bone)
            {
                const int node = human.m_HumanBoneIndex[bone];
                local->m_X[node].q = PlainRotation(skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId], HumanBoneMuscles(pose, bone));
            }
            for (const Hand* hand : {rig->leftHand, rig->rightHand})
                for (int b = 0; b < kHandBoneCount; ++b)
                {
                    const int node = hand->m_HandBoneIndex[b];
                    const float4 v{0.0f, pose.m_LeftHandPose.m_DoFArray[b], pose.m_RightHandPose.m_DoFArray[b], 0.0f};
                    local->m_X[node].q = PlainRotation(skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId], v);
                }
            // The first pass builds the global pose with the default root and hips, measures the
            // body from it and rewrites both. The second rebuilds the global pose with them and
            // leaves before measuring again.
            for (int pass = 0; pass < 2; ++pass)
            {
                global->m_X[0] = local->m_X[0];
                // Walks the nodes in index order, so a parent must have a lower index than its
                // children for its global transform to be ready.
                for (int n = 1; n < count; ++n)
                    global->m_X[n] = PlainCompose(global->m_X[skeleton.m_Node[n].m_ParentId], local->m_X[n]);
                if (pass == 1)
                    break;
                float4 centre{0, 0, 0, 0};
                float mass = 0.0f;
                for (int bone = 0; bone < kHumanBoneCount; ++bone)
                {
                    const int node = human.m_HumanBoneIndex[bone];
                    // The next node in the array stands in for the bone's far end; the last node
                    // uses itself to stay in range. The mass then sits at the midpoint: a mass of
                    // 2 between x = 0 and x = 1 adds 2 * 0.5 = 1.
                    const int child = node + 1 < count ? node + 1 : node;
                    centre = centre + (global->m_X[node].t + global->m_X[child].t) * (0.5f * human.m_HumanBoneMass[bone]);
                    mass += human.m_HumanBoneMass[bone];
                }
                // Dividing by the total means the bone masses need not add up to 1, but they must
                // not add up to 0.
                centre = centre * (1.0f / mass);
                auto pos = [&](int bone) { return global->m_X[human.m_HumanBoneIndex[bone]].t; };
                // Up points from the legs to the arms, and right from the left limbs to the right
                // ones. The sums are not averaged because normalising removes the factor.
                float4 up = pos(kLeftUpperArm) + pos(kRightUpperArm) - pos(kLeftUpperLeg) - pos(kRightUpperLeg);
                up = up * (1.0f / std::sqrt(Dot3(up, up)));
                float4 right = pos(kRightUpperLeg) - pos(kLeftUpperLeg) + pos(kRightUpperArm) - pos(kLeftUpperArm);
                right = right * (1.0f / std::sqrt(Dot3(right, right)));
                const float4 forward = Cross(right, up);
                // Up and right are measured separately and need not be perpendicular, so the
                // sideways axis is derived again from up and forward.
                const float4 side = Cross(up, forward);
                // Reads a quaternion from the matrix whose columns are side, up and forward. An
                // upright body gives {0, 0, 0, 4}, normalised to the identity. The formula breaks
                // down near a half turn, where all four terms approach zero.
                const float4 body = PlainNormalize({up.z - forward.y, forward.x - side.z, side.y - up.x, 1.0f + side.x + up.y + forward.z});
                const int hips = human.m_HumanBoneIndex[kHips];
                // Expresses the hips relative to the mass centre and body orientation, so that the
                // root transform written to node 0 places the body itself. This works as a local
                // transform when the hips hang directly from node 0.
                local->m_X[hips].t = QuatRotate(QuatConj(body), global->m_X[hips].t - centre);
                local->m_X[hips].q = PlainNormalize(QuatMul(QuatConj(body), global->m_X[hips].q));
                local->m_X[0] = pose.m_RootX;
            }
            benchmark::DoNotOptimize(global->m_X[count - 1]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoseCount);
}
BENCHMARK(BM_HumanPoseToSkeletonPoseBaseline)->Unit(benchmark::kMicrosecond);

// One IK pass with both hand goals and look-at, per pose placed above.
void BM_HumanSolveIK(benchmark::State& state)
{
    auto rig = human_rig::MakeRig({.fingers = true});
    SkeletonPose* local = rig->NewPose();
    SkeletonPose* global = rig->NewPose();
    SkeletonPose* scratch = rig->NewPose();
    SkeletonPose* posed = rig->NewPose();
    HumanPose pose = MakePoses()[0];
    HumanPose work;
    // Places the pose once, outside the timed loop. The targets below are offsets from this global
    // pose, so it must be complete before they are set.
    HumanPoseToSkeletonPose(*rig->human, pose, nullptr, xform(), work, *posed, *global);
    SkeletonPoseComputeGlobal(*rig->skeleton, *posed, *global);
    pose.m_LookAtPosition = global->m_X[rig->Node(kHead)].t + float4{1.0f, 0.3f, 2.0f, 0.0f};
    pose.m_LookAtWeight = {0.5f, 0.5f, 1.0f, 1.0f};
    for (int goal : {kLeftHandGoal, kRightHandGoal})
    {
        // Moves the target 0.15 units away from where the end of the chain already is, so the
        // solver has a small but real correction to make.
        pose.m_GoalArray[goal].m_X.t = global->m_X[rig->Node(kHumanGoalChains[goal].end)].t + float4{0.05f, -0.1f, 0.1f, 0.0f};
        pose.m_GoalArray[goal].m_X.q = human_rig::AxisAngle(0.2f, 1.0f, 0.3f, 0.5f);
        pose.m_GoalArray[goal].m_WeightT = 1.0f;
        pose.m_GoalArray[goal].m_WeightR = 0.5f;
    }
    for (auto _ : state)
    {
        // Each pass starts again from the placed pose; otherwise it would continue from the
        // previous result. The copy and the global rebuild are therefore part of the measured
        // time.
        SkeletonPoseCopy(*posed, *local);
        SkeletonPoseComputeGlobal(*rig->skeleton, *local, *global);
        HumanSolveIK(*rig->human, pose, *local, *global, *scratch);
        benchmark::DoNotOptimize(local->m_X[rig->nodeCount - 1]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HumanSolveIK)->Unit(benchmark::kMicrosecond);
}
