/*
 * Does arithmetic on whole human poses (copy, add, subtract, weight, mirror, blend) and turns a
 * pose into local node transforms of the human's skeleton. Most of the arithmetic shares small
 * visitors that pair up muscles, fingers, goals and root, for the whole pose or for the parts a
 * mask selects. Placement runs in a fixed order: muscles of absent bones are folded into their
 * neighbours, muscles become rotations, and the mass centre and body orientation that result
 * decide where the hips sit under the root. HumanPoseToSkeletonPose drives this and leaves the
 * placed root and goals in its work pose.
 */
#include "Runtime/Animation/sorvik/HumanPoseOps.h"

#include "Runtime/Animation/sorvik/MuscleSpace.h"
#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace sorvik
{
// Rows follow the human bone numbers and hold indices into m_DoFArray. Row 3, the left lower leg,
// is {22, -1, 21}: muscle 22 twists, nothing drives y, and muscle 21 stretches. Each of the 52
// muscles appears exactly once, so no muscle moves two bones.
const int8_t kHumanBoneMuscles[kHumanBoneCount][3] = {
    {-1, -1, -1}, {20, 19, 18}, {28, 27, 26}, {22, -1, 21}, {30, -1, 29}, {-1, 24, 23}, {-1, 32, 31}, {2, 1, 0},
    {5, 4, 3}, {8, 7, 6}, {11, 10, 9}, {-1, 35, 34}, {-1, 44, 43}, {38, 37, 36}, {47, 46, 45}, {40, -1, 39},
    {49, -1, 48}, {-1, 42, 41}, {-1, 51, 50}, {-1, -1, 25}, {-1, -1, 33}, {-1, 13, 12}, {-1, 15, 14}, {-1, 17, 16},
};

namespace
{
    // Muscle n sits at bit n + 1, because bit 0 is the root. The goals follow at bits 53 to 56 and
    // the hands at 57 and 58.
    bool MaskBit(uint64_t mask, int bit) { return (mask & HumanPoseMaskBit(bit)) != 0; }

    // Calls op(destinationValue, sourceValue) for each muscle and finger value the mask selects.
    template<class Op>
    void ForEachSelectedValue(HumanPose& destination, const HumanPose& source, uint64_t mask, Op op)
    {
        for (int i = 0; i < kBodyMuscleCount; ++i)
            if (MaskBit(mask, kMaskFirstMuscleBit + i))
                op(destination.m_DoFArray[i], source.m_DoFArray[i]);
        if (MaskBit(mask, kMaskLeftHandBit))
            for (int i = 0; i < kHandMuscleCount; ++i)
                op(destination.m_LeftHandPose.m_DoFArray[i], source.m_LeftHandPose.m_DoFArray[i]);
        if (MaskBit(mask, kMaskRightHandBit))
            for (int i = 0; i < kHandMuscleCount; ++i)
                op(destination.m_RightHandPose.m_DoFArray[i], source.m_RightHandPose.m_DoFArray[i]);
    }
    template<class Op>
    void ForEachSelectedXform(HumanPose& destination, const HumanPose& source, uint64_t mask, Op op)
    {
        for (int k = 0; k < kLastGoal; ++k)
            if (MaskBit(mask, kMaskFirstGoalBit + k))
                op(destination.m_GoalArray[k].m_X, source.m_GoalArray[k].m_X);
        if (MaskBit(mask, kMaskRootBit))
            op(destination.m_RootX, source.m_RootX);
    }
    // Muscles and finger values of all three poses at once.
    template<class Op>
    void ForEachValue(HumanPose& destination, const HumanPose& a, const HumanPose& b, Op op)
    {
        // Each result depends on its own index alone and is stored after op has read both inputs,
        // so destination may be the same pose as a or b. HumanPoseBlend relies on this to
        // accumulate in place.
        for (int i = 0; i < kBodyMuscleCount; ++i)
            destination.m_DoFArray[i] = op(a.m_DoFArray[i], b.m_DoFArray[i]);
        for (int i = 0; i < kHandMuscleCount; ++i)
        {
            destination.m_LeftHandPose.m_DoFArray[i] = op(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
            destination.m_RightHandPose.m_DoFArray[i] = op(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
        }
    }
    template<class Op>
    void ForEachXform(HumanPose& destination, const HumanPose& a, const HumanPose& b, Op op)
    {
        for (int k = 0; k < kLastGoal; ++k)
            destination.m_GoalArray[k].m_X = op(a.m_GoalArray[k].m_X, b.m_GoalArray[k].m_X);
        destination.m_RootX = op(a.m_RootX, b.m_RootX);
    }
    float4 MirrorT(const float4& t) { return {-t.x, t.y, t.z, t.w}; }
    // The rotation seen in the plane x = 0: a turn about x stays, turns about y and z reverse, so
    // 30 degrees about y become -30.
    float4 MirrorQ(const float4& q) { return {q.x, -q.y, -q.z, q.w}; }
    float4 BonePosition(const Human& human, const SkeletonPose& global, int bone)
    {
        return global.m_X[human.m_HumanBoneIndex[bone]].t;
    }
    bool HasBone(const Human& human, int bone) { return human.m_HumanBoneIndex[bone] >= 0; }
}

float4 HumanBoneMuscles(const HumanPose& pose, int bone)
{
    const int8_t* m = kHumanBoneMuscles[bone];
    return {m[0] < 0 ? 0.0f : pose.m_DoFArray[m[0]], m[1] < 0 ? 0.0f : pose.m_DoFArray[m[1]], m[2] < 0 ? 0.0f : pose.m_DoFArray[m[2]], 0.0f};
}

void HumanPoseClear(HumanPose& pose)
{
    pose.m_RootX = IdentityXform();
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = IdentityXform();
    std::fill(std::begin(pose.m_DoFArray), std::end(pose.m_DoFArray), 0.0f);
    std::fill(std::begin(pose.m_LeftHandPose.m_DoFArray), std::end(pose.m_LeftHandPose.m_DoFArray), 0.0f);
    std::fill(std::begin(pose.m_RightHandPose.m_DoFArray), std::end(pose.m_RightHandPose.m_DoFArray), 0.0f);
}

void HumanPoseCopy(HumanPose& destination, const HumanPose& source, uint32_t flags)
{
    // With bit 0 set the destination keeps its own root and goals. HumanPoseToSkeletonPose uses
    // that to exchange the muscles of a pose it has already placed.
    if ((flags & 1u) == 0)
    {
        destination.m_RootX = source.m_RootX;
        for (int k = 0; k < kLastGoal; ++k)
            destination.m_GoalArray[k].m_X = source.m_GoalArray[k].m_X;
    }
    std::copy(std::begin(source.m_DoFArray), std::end(source.m_DoFArray), destination.m_DoFArray);
    HandPoseCopy(source.m_LeftHandPose, destination.m_LeftHandPose);
    HandPoseCopy(source.m_RightHandPose, destination.m_RightHandPose);
}

// Parts outside the mask are reset to zero or identity. HumanPoseOverrideMasked is the variant
// that leaves them as they were.
void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, uint64_t mask)
{
    if (mask == kFullHumanPoseMask)
    {
        HumanPoseCopy(destination, source, 0);
        return;
    }
    for (int i = 0; i < kBodyMuscleCount; ++i)
        destination.m_DoFArray[i] = MaskBit(mask, kMaskFirstMuscleBit + i) ? source.m_DoFArray[i] : 0.0f;
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = MaskBit(mask, kMaskLeftHandBit) ? source.m_LeftHandPose.m_DoFArray[i] : 0.0f;
        destination.m_RightHandPose.m_DoFArray[i] = MaskBit(mask, kMaskRightHandBit) ? source.m_RightHandPose.m_DoFArray[i] : 0.0f;
    }
    for (int k = 0; k < kLastGoal; ++k)
        destination.m_GoalArray[k].m_X = MaskBit(mask, kMaskFirstGoalBit + k) ? source.m_GoalArray[k].m_X : IdentityXform();
    destination.m_RootX = MaskBit(mask, kMaskRootBit) ? source.m_RootX : IdentityXform();
}

void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    ForEachXform(destination, a, b, [](const xform& x, const xform& y) { return XformMul(x, y); });
    ForEachValue(destination, a, b, [](float x, float y) { return x + y; });
}

// Finds the pose that, added to b, gives a back, up to scale: the offset is turned into y's frame
// and y's rotation is taken off on the left. With y at (1, 0, 0) turned 90 degrees about the y
// axis and x at (1, 0, 2), r.t is (-2, 0, 0). r.s keeps its default, so the difference carries no
// scale.
void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    ForEachXform(destination, a, b, [](const xform& x, const xform& y) {
        xform r;
        r.t = QuatRotate(QuatConj(y.q), x.t - y.t);
        r.q = QuatNormalize(QuatMul(QuatConj(y.q), x.q));
        return r;
    });
    ForEachValue(destination, a, b, [](float x, float y) { return x - y; });
}

void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float weight)
{
    ForEachXform(destination, source, source, [weight](const xform& x, const xform&) { return XformWeighted(x, weight); });
    ForEachValue(destination, source, source, [weight](float x, float) { return x * weight; });
}

// Mirroring twice gives the pose back, apart from rounding: the signs are 1 or -1, the swaps undo
// themselves and the half turns on the goals cancel. Goal weights stay on their side.
void HumanPoseMirror(HumanPose& pose)
{
    static constexpr float kSpineSigns[6] = {1, -1, -1, 1, -1, -1};
    // Covers muscles 6 to 17, which keep their index and change at most their sign. The limb
    // muscles below do the reverse: they swap sides and keep their sign.
    static constexpr float kHeadSigns[12] = {1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    for (int i = 0; i < 6; ++i)
        pose.m_DoFArray[i] *= kSpineSigns[i];
    for (int i = 0; i < 12; ++i)
        pose.m_DoFArray[6 + i] *= kHeadSigns[i];
    for (int i = 0; i < 9; ++i)
        std::swap(pose.m_DoFArray[34 + i], pose.m_DoFArray[43 + i]);
    for (int i = 0; i < 8; ++i)
        std::swap(pose.m_DoFArray[18 + i], pose.m_DoFArray[26 + i]);
    std::swap(pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
    std::swap(pose.m_GoalArray[2].m_X, pose.m_GoalArray[3].m_X);
    for (int k = 0; k < kLastGoal; ++k)
    {
        xform& x = pose.m_GoalArray[k].m_X;
        x.t = MirrorT(x.t);
        // A half turn in the goal's own frame, about y for the feet and about z for the hands. The
        // swaps above stay within feet or within hands, so k < 2 still tells them apart.
        x.q = QuatNormalize(QuatMul(MirrorQ(x.q), k < 2 ? float4{0, 1, 0, 0} : float4{0, 0, 1, 0}));
    }
    pose.m_RootX.t = MirrorT(pose.m_RootX.t);
    pose.m_RootX.q = MirrorQ(pose.m_RootX.q);
    std::swap(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray);
}

// destination is zeroed before the poses are read, so it must not be one of them.
void HumanPoseBlend(HumanPose& destination, const HumanPose* const* poses, const float* weights, uint32_t count)
{
    const xform zero{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    HumanPose& d = destination;
    ForEachXform(d, d, d, [&zero](const xform&, const xform&) { return zero; });
    ForEachValue(d, d, d, [](float, float) { return 0.0f; });
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float w = weights[i];
        sum += w;
        // q and -q are the same rotation, so y.q is negated when it points away from the running
        // sum; otherwise two similar rotations could cancel out. On the first pass the dot product
        // is zero and the sign is kept.
        ForEachXform(d, d, *poses[i], [w](const xform& x, const xform& y) {
            xform r;
            r.t = x.t + y.t * w;
            r.q = x.q + (Dot4(x.q, y.q) < 0.0f ? -y.q : y.q) * w;
            r.s = x.s + y.s * w;
            return r;
        });
        ForEachValue(d, d, *poses[i], [w](float x, float y) { return x + y * w; });
    }
    // Weight missing up to one goes to the identity rotation: weights 0.5 and 0.1 leave 0.4, added
    // to w before normalising. With no poses rest is 1, which avoids normalising a zero
    // quaternion. Translations and muscles need no such term, as their neutral value is zero.
    const float rest = std::clamp(1.0f - sum, 0.0f, 1.0f);
    ForEachXform(d, d, d, [rest](const xform& x, const xform&) {
        xform r = x;
        r.q = QuatNormalize(x.q + float4{0, 0, 0, rest});
        return r;
    });
}

// A muscle at 0.2 overridden by 1.0 at weight 0.25 becomes 0.75 * 0.2 + 0.25 * 1.0 = 0.4. Weights
// above 1 act as 1, so nothing overshoots.
void HumanPoseOverrideMasked(HumanPose& destination, const HumanPose& source, uint64_t mask, float weight)
{
    if (weight <= 0.0f)
        return;
    if (weight >= 1.0f)
    {
        ForEachSelectedValue(destination, source, mask, [](float& d, float s) { d = s; });
        ForEachSelectedXform(destination, source, mask, [](xform& d, const xform& s) { d = s; });
        return;
    }
    ForEachSelectedValue(destination, source, mask, [weight](float& d, float s) { d = (1.0f - weight) * d + weight * s; });
    ForEachSelectedXform(destination, source, mask, [weight](xform& d, const xform& s) {
        d.t = d.t + (s.t - d.t) * weight;
        d.s = d.s + (s.s - d.s) * weight;
        d.q = QuatLerp(d.q, s.q, weight);
    });
}

void HumanPoseAddMasked(HumanPose& destination, const HumanPose& source, uint64_t mask, float weight)
{
    if (weight <= 0.0f)
        return;
    ForEachSelectedValue(destination, source, mask, [weight](float& d, float s) { d += weight * s; });
    ForEachSelectedXform(destination, source, mask, [weight](xform& d, const xform& s) { d = XformMul(d, XformWeighted(s, weight)); });
}

bool HumanPoseMaskHasLegMuscles(uint64_t mask)
{
    // Bits 19 to 34 hold muscles 18 to 33, eight for the left leg and eight for the right. All
    // sixteen must be set; a mask with one leg gives false.
    const uint64_t legs = ((uint64_t(1) << 16) - 1) << 19;
    return (mask & legs) == legs;
}

// Must run before the muscles become rotations, since HumanSetBoneRotation skips unmapped bones
// and their muscles would have no effect. Moved muscles are zeroed, so a second call adds nothing.
void HumanFixMissingBones(const Human& human, HumanPose& pose)
{
    float* m = pose.m_DoFArray;
    auto move = [m](int to, int from, float factor) {
        m[to] += factor * m[from];
        m[from] = 0.0f;
    };
    if (!HasBone(human, kNeck))
        move(9, 6, 1.0f), move(10, 7, 1.0f), move(11, 8, 1.0f);
    if (!HasBone(human, kChest))
        move(0, 3, 1.0f), move(1, 4, 1.0f), move(2, 5, 1.0f);
    // The upper arm takes a fraction of the shoulder's values: shoulder 0.8 and arm 0.1 down-up
    // give 0.1 + 0.15 * 0.8 = 0.22.
    if (!HasBone(human, kLeftShoulder))
        move(36, 34, 0.15f), move(37, 35, 0.28125f);
    if (!HasBone(human, kRightShoulder))
        move(45, 43, 0.15f), move(46, 44, 0.28125f);
}

void HumanSetBoneRotation(const Human& human, const HumanPose& pose, SkeletonPose& local, int bone)
{
    const int32_t node = human.m_HumanBoneIndex[bone];
    if (node >= 0)
        SkeletonMusclesToRotation(*human.m_Skeleton, local, HumanBoneMuscles(pose, bone), node);
}

void HumanSetSkeletonRotations(const Human& human, const HumanPose& pose, SkeletonPose& local)
{
    // Starts at 1 because bone 0, the hips, has no muscles. Its transform survives, which
    // HumanPoseToSkeletonPose needs when it calls this again after placing the hips.
    for (int bone = 1; bone < kHumanBoneCount; ++bone)
        HumanSetBoneRotation(human, pose, local, bone);
    const Skeleton& skeleton = *human.m_Skeleton;
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        HandSetSkeletonRotations(skeleton, *human.m_LeftHand, pose.m_LeftHandPose, local);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        HandSetSkeletonRotations(skeleton, *human.m_RightHand, pose.m_RightHandPose, local);
}

// In each case the factors add up to one, so the point is a weighted mean of bone positions.
float4 HumanGetBoneMassPoint(const Human& human, const SkeletonPose& global, int bone)
{
    auto pos = [&](int b) { return BonePosition(human, global, b); };
    auto mid = [&](int a, int b) { return (pos(a) + pos(b)) * 0.5f; };
    const float third = 0.33333334f;
    switch (bone)
    {
        case kHips: return (pos(kLeftUpperLeg) + pos(kRightUpperLeg) + pos(kSpine)) * third;
        case kLeftUpperLeg: return mid(kLeftUpperLeg, kLeftLowerLeg);
        case kRightUpperLeg: return mid(kRightUpperLeg, kRightLowerLeg);
        case kLeftLowerLeg: return mid(kLeftLowerLeg, kLeftFoot);
        case kRightLowerLeg: return mid(kRightLowerLeg, kRightFoot);
        case kSpine:
            return HasBone(human, kChest) ? mid(kSpine, kChest) : pos(kSpine) * 0.1f + (pos(kLeftUpperArm) + pos(kRightUpperArm)) * 0.45f;
        case kChest:
            if (HasBone(human, kNeck) && HasBone(human, kLeftShoulder) && HasBone(human, kRightShoulder))
                return (pos(kChest) + pos(kNeck) + pos(kLeftShoulder) + pos(kRightShoulder)) * 0.25f;
            return (pos(kChest) + pos(kLeftUpperArm) + pos(kRightUpperArm)) * third;
        case kNeck: return mid(kNeck, kHead);
        case kLeftShoulder: return mid(kLeftShoulder, kLeftUpperArm);
        case kRightShoulder: return mid(kRightShoulder, kRightUpperArm);
        case kLeftUpperArm: return mid(kLeftUpperArm, kLeftLowerArm);
        case kRightUpperArm: return mid(kRightUpperArm, kRightLowerArm);
        // Kept as authored: the left forearm's point lies between the upper arm and the hand.
        case kLeftLowerArm: return mid(kLeftUpperArm, kLeftHand);
        case kRightLowerArm: return mid(kRightLowerArm, kRightHand);
        default: return pos(bone);
    }
}

float4 HumanComputeMassCenter(const Human& human, const SkeletonPose& global)
{
    float4 sum{0, 0, 0, 0};
    float mass = 0.0f;
    for (int bone = 0; bone < kHumanBoneCount; ++bone)
    {
        // Unmapped bones add neither position nor mass, so the mean runs over the bones present.
        // Mass 1 at x = 0 and mass 3 at x = 4 give 12 / 4 = 3.
        if (!HasBone(human, bone))
            continue;
        sum = sum + HumanGetBoneMassPoint(human, global, bone) * human.m_HumanBoneMass[bone];
        mass += human.m_HumanBoneMass[bone];
    }
    if (mass == 0.0f)
        return BonePosition(human, global, kHips);
    return sum * Reciprocal(mass);
}

// Up runs from the middle of the upper legs to the middle of the upper arms; right sums the hip
// and shoulder lines, so both ends of the trunk count. The result is relative to human.m_RootX.q:
// a body standing in that rotation yields the identity.
float4 HumanComputeBodyOrientation(const Human& human, const SkeletonPose& global)
{
    auto pos = [&](int b) { return BonePosition(human, global, b); };
    const float4 up = Vec3Normalize((pos(kLeftUpperArm) + pos(kRightUpperArm)) * 0.5f - (pos(kLeftUpperLeg) + pos(kRightUpperLeg)) * 0.5f);
    const float4 right = Vec3Normalize((pos(kRightUpperLeg) - pos(kLeftUpperLeg)) + (pos(kRightUpperArm) - pos(kLeftUpperArm)));
    const float4 forward = Cross(right, up);
    const float4 side = Cross(up, forward);
    // Columns X = side, Y = up, Z = forward.
    const float m00 = side.x, m10 = side.y, m20 = side.z;
    const float m01 = up.x, m11 = up.y, m21 = up.z;
    const float m02 = forward.x, m12 = forward.y, m22 = forward.z;
    float4 q;
    // Each branch builds on a component whose term is at least 1, so the normalisation does not
    // start from a near-zero vector. No rotation gives {0, 0, 0, 4}; a half turn about y, with a
    // diagonal of -1, 1, -1, gives {0, 4, 0, 0}.
    if (m00 >= 0.0f)
        q = m11 + m22 >= 0.0f ? float4{m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22}
                              : float4{1.0f + m00 - m11 - m22, m01 + m10, m02 + m20, m21 - m12};
    else
        q = m11 - m22 >= 0.0f ? float4{m01 + m10, 1.0f - m00 + m11 - m22, m12 + m21, m02 - m20}
                              : float4{m02 + m20, m12 + m21, 1.0f - m00 - m11 + m22, m10 - m01};
    return QuatNormalize(QuatMul(QuatNormalize(q), QuatConj(human.m_RootX.q)));
}

// pose decides the root and the hips even when secondPose is given. work is overwritten first, so
// secondPose must be a different object. global is computed before the hips are placed and is not
// refreshed afterwards, so it does not match the final local pose.
void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* secondPose, const xform& x,
                             HumanPose& work, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    HumanPoseCopy(work, pose, 0);
    work.m_RootX.t = work.m_RootX.t * human.m_Scale;
    work.m_RootX = XformMul(x, work.m_RootX);

    const HumanPose& goalSource = secondPose != nullptr ? *secondPose : pose;
    for (int k = 0; k < kLastGoal; ++k)
    {
        xform goal = goalSource.m_GoalArray[k].m_X;
        goal.t = goal.t * human.m_Scale;
        goal = XformMul(x, goal);
        // Foot goals step back along their own x axis by the length of the foot's axes; hand goals
        // do not. Without a node or axes the length is 0 and the goal stays put.
        if (k < 2)
        {
            const int32_t node = human.m_HumanBoneIndex[k == 0 ? kLeftFoot : kRightFoot];
            const Axes* axes = node >= 0 ? SkeletonNodeAxes(skeleton, node) : nullptr;
            const float length = axes != nullptr ? axes->m_Length : 0.0f;
            goal.t = goal.t + QuatRotate(goal.q, goal.s * float4{-length, 0, 0, 0});
        }
        work.m_GoalArray[k].m_X = goal;
    }

    SkeletonPoseCopy(*human.m_SkeletonPose, local);
    HumanFixMissingBones(human, work);
    HumanSetSkeletonRotations(human, work, local);
    SkeletonPoseComputeGlobal(skeleton, local, global);

    const float4 center = HumanComputeMassCenter(human, global);
    const float4 body = HumanComputeBodyOrientation(human, global);
    const int32_t hips = human.m_HumanBoneIndex[kHips];
    const float4 inverseBody = QuatConj(body);
    // Expresses the hips in a frame centred on the mass centre and turned with the body. With node
    // 0 set to the root below, the root places the mass centre, and the hips hang off it.
    local.m_X[hips].t = QuatRotate(inverseBody, global.m_X[hips].t - center);
    local.m_X[hips].q = QuatNormalize(QuatMul(inverseBody, global.m_X[hips].q));
    local.m_X[hips].s = global.m_X[hips].s;

    if (secondPose != nullptr)
    {
        // Flag 1 keeps the root and goals already placed in work. The hips are not recomputed, so
        // the body stays where pose put it while the limbs take the second pose's muscles.
        HumanPoseCopy(work, *secondPose, 1);
        HumanFixMissingBones(human, work);
        HumanSetSkeletonRotations(human, work, local);
    }
    local.m_X[0] = work.m_RootX;
}
}
