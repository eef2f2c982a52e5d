/*
 * Bends a posed human skeleton toward a look-at target and limb goals by editing the local pose,
 * with the global pose as a working copy. HumanSolveIK drives the rest: it limits the look target,
 * turns spine, chest, neck, head and eyes in that order, then solves limb positions and finally
 * end rotations. A turn updates only that node's own global transform, so
 * SkeletonPoseComputeGlobal has to run before nodes further down reflect it. On entry the globals
 * up to the head must match the local pose; on return the result is in local, and global may lag
 * behind.
 */
#include "Runtime/Animation/sorvik/HumanIK.h"

#include "Runtime/Animation/sorvik/MuscleSpace.h"
#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"

#include <algorithm>
#include <cmath>

namespace sorvik
{
namespace
{
    float4 Splat(float value) { return {value, value, value, value}; }
    float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

    // Midpoint of the eyes in the head's frame, or the head's position without both eyes.
    float4 EyeCentre(const Human& human, const SkeletonPose& global, int32_t head, int32_t leftEye, int32_t rightEye)
    {
        const xform& h = global.m_X[head];
        if (leftEye < 0 || rightEye < 0)
            return h.t;
        // The eye offsets come from the human's stored pose, not the current one, so turning the
        // eyes does not move this point.
        const SkeletonPose& defaults = *human.m_SkeletonPose;
        const float4 offset = (defaults.m_X[leftEye].t + defaults.m_X[rightEye].t) * 0.5f;
        return h.t + QuatRotate(h.q, h.s * offset);
    }

    // pivot's global rotation turned by r on the left, then its local rotation from the globals.
    void TurnGlobal(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t node, const float4& r)
    {
        global.m_X[node].q = QuatNormalize(QuatMul(r, global.m_X[node].q));
        // Derives the local rotation from the globals, so the parent's global must be current. The
        // node's children keep their old globals until the caller refreshes them.
        SkeletonPoseComputeLocalQ(skeleton, global, local, node, node);
    }
}

// goal indexes the table without a range test, so it must lie from 0 to kLastGoal - 1.
float4 HumanGetGoalOrientation(int goal)
{
    static constexpr float4 kOrientations[kLastGoal] = {
        {0.5f, -0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f, 0.5f}, {0.707107f, 0.0f, 0.707107f, 0.0f}, {0.0f, 0.707107f, 0.0f, 0.707107f}};
    return kOrientations[goal];
}

float4 HumanLookAtRotation(const xform& pivot, const float4& eyePosition, const float4& axesRotation, const float4& lookAxis,
                           const float4& target, const float4& weight)
{
    const float d = Length3(target - eyePosition);
    // The point the eye looks at now, at the target's distance. The subtraction makes the gaze run
    // against lookAxis, so callers pass the opposite of the viewing direction.
    const float4 look = eyePosition - QuatRotate(axesRotation, lookAxis * d);
    const float4 q = ShortestArc(look - pivot.t, target - pivot.t);
    // Scales only the vector part, then normalizes: weight 1 keeps the full turn and a smaller one
    // shortens it, though not in proportion. A 90 degree turn at weight 0.5 becomes about 53
    // degrees, as the tangent of the half angle is halved. Only weight.x is read.
    return QuatNormalize({q.x * weight.x, q.y * weight.x, q.z * weight.x, q.w});
}

// Lengthens both bones by one factor as the target nears or passes the limb's reach. Only local
// translations change, so the caller must recompute the globals from top down.
void HumanStretchLimb(const Skeleton&, int32_t top, int32_t mid, int32_t end, const float4& target, const float4& stretch,
                      SkeletonPose& local, SkeletonPose& global)
{
    const float s = stretch.x;
    const float4 topT = global.m_X[top].t;
    const float length = Length3(global.m_X[mid].t - topT) + Length3(global.m_X[end].t - global.m_X[mid].t);
    // Also keeps both divisions below away from zero.
    if (s <= 0.0f || length == 0.0f)
        return;
    const float ratio = Length3(target - topT) * Reciprocal(length);
    if (ratio <= 1.0f - s)
        return;
    // Eases in from ratio 1 - s and is full at 1 + s. With s = 0.1, a ratio of 1.0 gives x = 0.5
    // and f = 1.025, while 1.1 gives x = 1 and f = 1.1, just enough to reach; beyond that f stays
    // at 1.1.
    const float x = Clamp01((ratio - (1.0f - s)) * Reciprocal(2.0f * s));
    const float f = 1.0f + s * x * x;
    local.m_X[mid].t = local.m_X[mid].t * f;
    local.m_X[end].t = local.m_X[end].t * f;
}

// Sets the middle joint's angle so that the limb spans the distance to the goal, then swings the
// whole limb from the top joint to point at it. The globals from top to end must be current on
// entry and have to be recomputed afterwards.
void SkeletonTwoBoneIK(const Skeleton& skeleton, int32_t top, int32_t mid, int32_t end, const float4& goal, SkeletonPose& local,
                       SkeletonPose& global, const float4& weight)
{
    const float w = weight.x;
    xform* g = global.m_X.m_Data.Get();
    // A limb with coincident joints has no angle to solve.
    if (Length3(g[mid].t - g[top].t) == 0.0f || Length3(g[end].t - g[mid].t) == 0.0f)
        return;
    // Saved before anything is changed, because the weighted blends below start from the incoming
    // rotations.
    const float4 topIn = local.m_X[top].q;
    const float4 midIn = local.m_X[mid].q;

    float4 v = SkeletonRotationToMuscles(skeleton, local, mid);
    // The middle joint loses its y muscle value and a tenth of its z value, and the angles are
    // then measured on this adjusted pose.
    v = {v.x, 0.0f, 0.9f * v.z, 0.0f};
    SkeletonMusclesToRotation(skeleton, local, v, mid);
    SkeletonPoseComputeGlobal(skeleton, local, global, end, mid);

    const float4 topT = g[top].t;
    const float a = Length3(g[mid].t - topT);
    const float b = Length3(g[end].t - g[mid].t);
    const float c = Length3(g[end].t - topT);
    const float d = Length3(goal - topT);
    const float inverse = Reciprocal(2.0f * a * b);
    // Law of cosines for the angle at the middle joint, alpha as it is and beta as needed. With a
    // = b = 1, c = 1.414 and d = 1 they are 90 and 60 degrees, so the joint bends 30 degrees
    // further. The clamp turns an unreachable goal into a straight limb and one that is too close
    // into a fully folded one.
    const float alpha = std::acos(std::clamp((a * a + b * b - c * c) * inverse, -1.0f, 1.0f));
    const float beta = std::acos(std::clamp((a * a + b * b - d * d) * inverse, -1.0f, 1.0f));
    const float4 axis = Vec3Normalize(Cross(g[mid].t - topT, g[end].t - g[mid].t));
    const float half = (alpha - beta) * 0.5f;
    const float s = std::sin(half);
    g[mid].q = QuatNormalize(QuatMul({axis.x * s, axis.y * s, axis.z * s, std::cos(half)}, g[mid].q));
    SkeletonPoseComputeLocal(skeleton, global, local, mid, mid);
    local.m_X[mid].q = QuatLerp(midIn, local.m_X[mid].q, w);
    SkeletonPoseComputeGlobal(skeleton, local, global, end, mid);

    // Runs after the middle joint has been blended and refreshed, so it aims the limb as actually
    // bent, not as fully solved.
    g[top].q = QuatNormalize(QuatMul(ShortestArc(g[end].t - topT, goal - topT), g[top].q));
    SkeletonPoseComputeLocal(skeleton, global, local, top, top);
    // The share of the old top rotation falls off quickly: a weight of 0.5 keeps only 0.0625 of
    // it, 0 keeps all and 1 none.
    const float keep = (1.0f - w) * (1.0f - w) * (1.0f - w) * (1.0f - w);
    local.m_X[top].q = QuatLerp(local.m_X[top].q, topIn, keep);
}

// Turns a global rotation into the end bone's local one, so the parent's global must be current,
// and then passes end and middle bone to HumanTransferEndTwist. The global pose is not updated.
void HumanSetGoalRotation(const Human& human, const float4& rotation, int goal, SkeletonPose& local, SkeletonPose& global,
                          SkeletonPose& scratch)
{
    const HumanGoalChain& chain = kHumanGoalChains[goal];
    const int32_t end = human.m_HumanBoneIndex[chain.end];
    const int32_t parent = human.m_Skeleton->m_Node[end].m_ParentId;
    // An end bone that is a root of its own (a loaded skeleton may hold several) takes the rotation as is.
    local.m_X[end].q = QuatNormalize(parent < 0 ? rotation : QuatMul(QuatConj(global.m_X[parent].q), rotation));
    HumanTransferEndTwist(human, local, scratch, chain.middle, chain.end);
}

void HumanSolveIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t* bones = human.m_HumanBoneIndex;
    const int32_t hips = bones[kHips], spine = bones[kSpine], chest = bones[kChest], neck = bones[kNeck], head = bones[kHead];
    const int32_t eyes[2] = {bones[kLeftEye], bones[kRightEye]};
    // The look-at weight holds four separate strengths: x limits the target's angle, y drives
    // spine and chest, z neck and head, w the eyes.
    const float wc = Clamp01(pose.m_LookAtWeight.x), wb = Clamp01(pose.m_LookAtWeight.y);
    const float wh = Clamp01(pose.m_LookAtWeight.z), we = Clamp01(pose.m_LookAtWeight.w);
    float4 target = pose.m_LookAtPosition;
    const float4 up{0.0f, 1.0f, 0.0f, 0.0f};
    // A lambda and not a stored value, so that each use sees the head rotation of that moment.
    auto headAxes = [&] { return HumanToAxesRotation(human, head, global.m_X[head].q); };

    if (wc > 0.0f)
    {
        const float4 centre = EyeCentre(human, global, head, eyes[0], eyes[1]);
        const float4 e = target - centre;
        const float4 l = QuatRotate(headAxes(), {0.0f, -Length3(e), 0.0f, 0.0f});
        float4 q = ShortestArc(l, e);
        // q and -q are the same rotation; a non-negative w makes the comparison with c valid and
        // keeps c above zero where it is divided by.
        if (q.w < 0.0f)
            q = -q;
        // Cosine of half the allowed turn. A wc of 0.5 gives 0.707, so targets up to 90 degrees
        // off the gaze stay put. Past that the target is drawn back toward the front, and one
        // straight behind (q.w = 0, t = 1) ends up straight ahead.
        const float c = std::cos((1.0f - wc) * 180.0f * 0.017453292f * 0.5f);
        float4 u = q;
        if (c > q.w)
        {
            const float t = (c - q.w) * Reciprocal(c);
            u = {q.x * (1.0f - t), q.y * (1.0f - t), q.z * (1.0f - t), c + (1.0f - c) * t};
        }
        target = centre + QuatRotate(u, l);
    }
    if (wb > 0.0f)
    {
        // With a chest the spine takes half the weight, and the chest then turns at full weight
        // from the refreshed pose.
        const float w1 = chest < 0 ? wb : wb * 0.5f;
        TurnGlobal(skeleton, local, global, spine,
                   HumanLookAtRotation(global.m_X[spine], global.m_X[head].t, headAxes(), up, target, Splat(w1)));
        if (chest >= 0)
        {
            SkeletonPoseComputeGlobal(skeleton, local, global, head, spine);
            TurnGlobal(skeleton, local, global, chest,
                       HumanLookAtRotation(global.m_X[chest], global.m_X[head].t, headAxes(), up, target, Splat(wb)));
        }
    }
    if (wh > 0.0f)
    {
        SkeletonPoseComputeGlobal(skeleton, local, global, head, spine);
        if (neck >= 0)
            TurnGlobal(skeleton, local, global, neck,
                       HumanLookAtRotation(global.m_X[neck], EyeCentre(human, global, head, eyes[0], eyes[1]), headAxes(), up, target,
                                           Splat(wh * 0.5f)));
        // The head turns about its joint while the gaze starts between the eyes, so one turn does
        // not land exactly. Repeating it narrows the error; the weight is squared, so a wh of 0.5
        // gives 0.25 per pass.
        for (int pass = 0; pass < 3; ++pass)
        {
            TurnGlobal(skeleton, local, global, head,
                       HumanLookAtRotation(global.m_X[head], EyeCentre(human, global, head, eyes[0], eyes[1]), headAxes(), up, target,
                                           Splat(wh * wh)));
            SkeletonPoseComputeGlobal(skeleton, local, global, head, head);
        }
    }
    if (we > 0.0f)
    {
        for (int32_t eye : eyes)
        {
            if (eye < 0)
                continue;
            SkeletonPoseComputeGlobal(skeleton, local, global, eye, spine);
            const float4 axes = HumanToAxesRotation(human, eye, global.m_X[eye].q);
            // Here the eye is both pivot and viewpoint, so a single turn at full weight points it
            // at the target. Its gaze runs along +x of its axes, hence the negative axis.
            TurnGlobal(skeleton, local, global, eye,
                       HumanLookAtRotation(global.m_X[eye], global.m_X[eye].t, axes, {-1.0f, 0.0f, 0.0f, 0.0f}, target, Splat(we)));
        }
    }

    for (int k = 0; k < kLastGoal; ++k)
    {
        const HumanGoal& goal = pose.m_GoalArray[k];
        // Written as a negated comparison so that a NaN weight is skipped too.
        if (!(goal.m_WeightT > 0.0f))
            continue;
        const float w = std::min(goal.m_WeightT, 1.0f);
        const HumanGoalChain& chain = kHumanGoalChains[k];
        const int32_t top = bones[chain.upper], mid = bones[chain.middle], end = bones[chain.end];
        SkeletonPoseComputeGlobal(skeleton, local, global, end, hips);
        // A limb with coincident joints is left as it is, unstretched.
        if (Length3(global.m_X[mid].t - global.m_X[top].t) == 0.0f || Length3(global.m_X[end].t - global.m_X[mid].t) == 0.0f)
            continue;
        const float4 endT = global.m_X[end].t;
        // The stretch uses a target already blended by w, while SkeletonTwoBoneIK gets the full
        // goal and applies w itself.
        const float4 blended = endT + (goal.m_X.t - endT) * w;
        HumanStretchLimb(skeleton, top, mid, end, blended, Splat(w * (k < 2 ? human.m_LegStretch : human.m_ArmStretch)), local, global);
        // The stretch changed only local translations, and the solver measures bone lengths in the
        // globals.
        SkeletonPoseComputeGlobal(skeleton, local, global, end, top);
        SkeletonTwoBoneIK(skeleton, top, mid, end, goal.m_X.t, local, global, Splat(w));
    }
    // Runs after all limb positions are solved, since bending a limb also turns its end bone.
    for (int k = 0; k < kLastGoal; ++k)
    {
        const HumanGoal& goal = pose.m_GoalArray[k];
        if (!(goal.m_WeightR > 0.0f))
            continue;
        const float w = std::min(goal.m_WeightR, 1.0f);
        const int32_t end = bones[kHumanGoalChains[k].end];
        SkeletonPoseComputeGlobal(skeleton, local, global, end, hips);
        // The blend takes place in axes space, where the goal rotation is given, and the result is
        // converted back before it is applied.
        const float4 f = QuatLerp(HumanToAxesRotation(human, end, global.m_X[end].q), goal.m_X.q, w);
        HumanSetGoalRotation(human, HumanFromAxesRotation(human, end, f), k, local, global, scratch);
    }
}
}
