/*
 * Converts bone rotations to and from muscle values, moves twist between neighbouring bones and
 * poses the fingers. The axes-level pair holds the maths; the skeleton functions look up a node's
 * axes and apply that maths to one local rotation. The twist functions gather a chain's rotation
 * in a scratch pose, which they overwrite, change the upper bone, then derive the lower bone again
 * so that its overall orientation stays put.
 */
#include "Runtime/Animation/sorvik/MuscleSpace.h"

#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"

#include <cmath>

namespace sorvik
{
namespace
{
    // Scales a muscle value to radians by the limit on its side of zero: with a minimum of -0.8,
    // -0.5 gives 0.5 * -0.8 = -0.4. A zero limit holds that side at 0, and a limit of the opposite
    // sign passes the value through unscaled.
    float LimitProject(float value, float minimum, float maximum)
    {
        if (value < 0.0f)
            return minimum < 0.0f ? -value * minimum : (minimum > 0.0f ? value : 0.0f);
        return maximum > 0.0f ? value * maximum : (maximum < 0.0f ? value : 0.0f);
    }
    // Undoes LimitProject case by case: -0.4 against a minimum of -0.8 returns to -0.5. A zero
    // limit gives 0 and so never reaches Reciprocal.
    float LimitUnproject(float angle, float minimum, float maximum)
    {
        if (angle < 0.0f)
            return minimum < 0.0f ? -angle * Reciprocal(minimum) : (minimum > 0.0f ? angle : 0.0f);
        return maximum > 0.0f ? angle * Reciprocal(maximum) : (maximum < 0.0f ? angle : 0.0f);
    }
    // tan of a half angle by the runtime's rational approximation.
    float HalfTangent(float angle)
    {
        float h = angle * 0.5f;
        // The denominator below nears zero at these bounds and changes sign a little further out,
        // so an unclamped angle past about ±π could come back with the wrong sign.
        h = h < -1.5707954f ? -1.5707954f : (h > 1.5707973f ? 1.5707973f : h);
        const float h2 = h * h;
        return h * (1.0f - 0.0957823f * h2) * Reciprocal(1.0f + h2 * (-0.4291162f + 0.009709937f * h2));
    }
    float Signed(float value, float sign) { return std::signbit(sign) ? -value : value; }

    float4 EulerToQuat(const float4& v)
    {
        const float4 rx{std::sin(v.x * 0.5f), 0.0f, 0.0f, std::cos(v.x * 0.5f)};
        const float4 ry{0.0f, std::sin(v.y * 0.5f), 0.0f, std::cos(v.y * 0.5f)};
        const float4 rz{0.0f, 0.0f, std::sin(v.z * 0.5f), std::cos(v.z * 0.5f)};
        return QuatMul(QuatMul(rz, ry), rx);
    }
    // Inverts the rz * ry * rx product of EulerToQuat and needs a unit q. Here s is minus half the
    // sine of the y angle. Near ±0.5 the x and z turns share one axis, so z is set to 0 and x
    // takes the combined turn; those branches also keep 2s inside the domain of asin.
    float4 QuatToEuler(const float4& q)
    {
        const float x = q.x, y = q.y, z = q.z, w = q.w;
        const float s = x * z - w * y;
        if (s >= 0.499999f)
            return {std::atan2(w * x - y * z, -x * z - w * y), -float(M_PI / 2), 0.0f, 0.0f};
        if (s <= -0.499999f)
            return {std::atan2(x * y - w * z, y * y + w * w - 0.5f), float(M_PI / 2), 0.0f, 0.0f};
        return {std::atan2(w * x + y * z, z * z + w * w - 0.5f), float(-std::asin(2.0 * double(s))),
                std::atan2(x * y + w * z, w * w + x * x - 0.5f), 0.0f};
    }
    float4 BoneAxis(const Axes& axes, const float4& rotation)
    {
        return QuatRotate(QuatNormalize(QuatMul(rotation, axes.m_PostQ)), {1.0f, 0.0f, 0.0f, 0.0f});
    }
    // Corrects direction only: the shortest arc turns about a line perpendicular to the bone axis,
    // so it adds no roll of its own about the bone.
    float4 AlignAxis(const Axes* axes, const float4& reference, const float4& q)
    {
        if (axes == nullptr)
            return q;
        return QuatNormalize(QuatMul(ShortestArc(BoneAxis(*axes, q), BoneAxis(*axes, reference)), q));
    }
}

float4 AxesMusclesToRotation(const Axes* axes, const float4& v)
{
    if (axes == nullptr)
        return QuatNormalize({v.x, v.y, v.z, 1.0f});
    float4 q0;
    // Type 3 takes the values as Euler angles in radians, with no limits or signs applied.
    if (axes->m_Type == 3)
        q0 = EulerToQuat(v);
    else
    {
        const Limit& limit = axes->m_Limit;
        const float4 e{Signed(HalfTangent(LimitProject(v.x, limit.m_Min.x, limit.m_Max.x)), axes->m_Sgn.x),
                       Signed(HalfTangent(LimitProject(v.y, limit.m_Min.y, limit.m_Max.y)), axes->m_Sgn.y),
                       Signed(HalfTangent(LimitProject(v.z, limit.m_Min.z, limit.m_Max.z)), axes->m_Sgn.z), 0.0f};
        // The components are half-angle tangents over a w of 1. With twist (e.x, 0, 0, 1) and
        // swing (0, e.y, e.z, 1), type 1 is swing * twist and type 2 is twist * swing. For e =
        // (0.5, 0.2, 0.4), type 1 gives (0.5, 0.4, 0.3, 1) before normalising.
        if (axes->m_Type == 1)
            q0 = QuatNormalize({e.x, e.y + e.x * e.z, e.z - e.x * e.y, 1.0f});
        else if (axes->m_Type == 2)
            q0 = QuatNormalize({e.x, e.y - e.x * e.z, e.z + e.x * e.y, 1.0f});
        else
            q0 = QuatNormalize({e.x, e.y, e.z, 1.0f});
    }
    return QuatNormalize(QuatMul(QuatMul(axes->m_PreQ, q0), QuatConj(axes->m_PostQ)));
}

float4 AxesRotationToMuscles(const Axes* axes, const float4& q)
{
    if (axes == nullptr)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const float4 q0 = QuatNormalize(QuatMul(QuatMul(QuatConj(axes->m_PreQ), q), axes->m_PostQ));
    float4 angles;
    if (axes->m_Type == 3)
        angles = QuatToEuler(q0);
    else
    {
        // Dividing by w gives half-angle tangents and makes q and -q read alike. A half turn has w
        // = 0, where the tiny value keeps the division finite.
        const float w = q0.w == 0.0f ? 1e-6f : q0.w;
        const float r = Reciprocal(w);
        const float X = q0.x * r, Y = q0.y * r, Z = q0.z * r;
        float ty = Y, tz = Z;
        if (axes->m_Type == 1 || axes->m_Type == 2)
        {
            // Solves the type 1 or 2 product for the swing: for type 1 with X = 0.5, Y = 0.4, Z =
            // 0.3, d is 0.8, ty is (0.4 - 0.15) * 0.8 = 0.2 and tz is (0.3 + 0.2) * 0.8 = 0.4.
            const float d = Reciprocal(1.0f + X * X);
            const float sign = axes->m_Type == 1 ? 1.0f : -1.0f;
            ty = (Y - sign * X * Z) * d;
            tz = (Z + sign * X * Y) * d;
        }
        angles = {Signed(2.0f * std::atan(X), axes->m_Sgn.x), Signed(2.0f * std::atan(ty), axes->m_Sgn.y),
                  Signed(2.0f * std::atan(tz), axes->m_Sgn.z), 0.0f};
    }
    const Limit& limit = axes->m_Limit;
    return {LimitUnproject(angles.x, limit.m_Min.x, limit.m_Max.x), LimitUnproject(angles.y, limit.m_Min.y, limit.m_Max.y),
            LimitUnproject(angles.z, limit.m_Min.z, limit.m_Max.z), 0.0f};
}

const Axes* SkeletonNodeAxes(const Skeleton& skeleton, int32_t node)
{
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    return axesId < 0 ? nullptr : &skeleton.m_AxesArray[axesId];
}

void SkeletonMusclesToRotation(const Skeleton& skeleton, SkeletonPose& local, const float4& muscles, int32_t node)
{
    local.m_X[node].q = AxesMusclesToRotation(SkeletonNodeAxes(skeleton, node), muscles);
}

float4 SkeletonRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    return AxesRotationToMuscles(SkeletonNodeAxes(skeleton, node), local.m_X[node].q);
}

float4 SkeletonAlignBoneAxis(const Skeleton& skeleton, const float4& p, float4& q, int32_t node)
{
    q = AlignAxis(SkeletonNodeAxes(skeleton, node), p, q);
    return q;
}

// A node without axes (a loaded avatar may leave a human bone without) has an identity post-rotation.
float4 HumanToAxesRotation(const Human& human, int32_t node, const float4& rotation)
{
    const Axes* axes = SkeletonNodeAxes(*human.m_Skeleton, node);
    return QuatNormalize(axes != nullptr ? QuatMul(rotation, axes->m_PostQ) : rotation);
}

float4 HumanFromAxesRotation(const Human& human, int32_t node, const float4& rotation)
{
    const Axes* axes = SkeletonNodeAxes(*human.m_Skeleton, node);
    return QuatNormalize(axes != nullptr ? QuatMul(rotation, QuatConj(axes->m_PostQ)) : rotation);
}

void HumanTwistDistribute(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int bone, int child, const float4& factor)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t b = human.m_HumanBoneIndex[bone];
    const int32_t c = human.m_HumanBoneIndex[child];
    const int32_t parent = skeleton.m_Node[b].m_ParentId;
    // Identity at the parent makes the rotations gathered in scratch relative to that parent, the
    // frame local.m_X[b].q is in.
    if (parent != -1)
        scratch.m_X[parent].q = kQuatIdentity;
    SkeletonPoseComputeGlobalQ(skeleton, local, scratch, c, b);

    const Axes* axes = SkeletonNodeAxes(skeleton, b);
    const float4 old = local.m_X[b].q;
    float4 v = AxesRotationToMuscles(axes, old);
    v.x *= factor.x;
    // Aligning to old keeps the bone pointing where it did while its roll changes.
    const float4 q = AlignAxis(axes, old, AxesMusclesToRotation(axes, v));
    local.m_X[b].q = q;
    // scratch still holds the child's rotation from before the change, so cancelling the new q
    // leaves its overall orientation as it was.
    local.m_X[c].q = QuatNormalize(QuatMul(QuatConj(q), scratch.m_X[c].q));
}

void HumanApplyTwistSettings(const Human& human, SkeletonPose& local, SkeletonPose& scratch)
{
    const float4 foreArm{human.m_ForeArmTwist, human.m_ForeArmTwist, human.m_ForeArmTwist, human.m_ForeArmTwist};
    const float4 arm{human.m_ArmTwist, human.m_ArmTwist, human.m_ArmTwist, human.m_ArmTwist};
    const float4 leg{human.m_LegTwist, human.m_LegTwist, human.m_LegTwist, human.m_LegTwist};
    const float4 upperLeg{human.m_UpperLegTwist, human.m_UpperLegTwist, human.m_UpperLegTwist, human.m_UpperLegTwist};
    // The outer pair of each limb goes first. In the other order the lower arm would receive the
    // upper arm's surplus twist, then have it scaled by foreArm and partly passed on to the hand.
    HumanTwistDistribute(human, local, scratch, kLeftLowerArm, kLeftHand, foreArm);
    HumanTwistDistribute(human, local, scratch, kLeftUpperArm, kLeftLowerArm, arm);
    HumanTwistDistribute(human, local, scratch, kRightLowerArm, kRightHand, foreArm);
    HumanTwistDistribute(human, local, scratch, kRightUpperArm, kRightLowerArm, arm);
    HumanTwistDistribute(human, local, scratch, kLeftLowerLeg, kLeftFoot, leg);
    HumanTwistDistribute(human, local, scratch, kLeftUpperLeg, kLeftLowerLeg, upperLeg);
    HumanTwistDistribute(human, local, scratch, kRightLowerLeg, kRightFoot, leg);
    HumanTwistDistribute(human, local, scratch, kRightUpperLeg, kRightLowerLeg, upperLeg);
}

void HumanTransferEndTwist(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int mid, int end)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t m = human.m_HumanBoneIndex[mid];
    const int32_t e = human.m_HumanBoneIndex[end];
    const int32_t parent = skeleton.m_Node[m].m_ParentId;
    if (parent != -1)
        scratch.m_X[parent].q = kQuatIdentity;
    SkeletonPoseComputeGlobalQ(skeleton, local, scratch, e, m);
    const float4 target = scratch.m_X[e].q;

    const Axes* endAxes = SkeletonNodeAxes(skeleton, e);
    // The end bone's local rotation at zero muscles. candidate is the mid rotation that would
    // leave the end bone in that neutral state; aligning it then gives mid its old direction back.
    const float4 zero = endAxes != nullptr ? QuatMul(endAxes->m_PreQ, QuatConj(endAxes->m_PostQ)) : kQuatIdentity;
    const float4 candidate = QuatNormalize(QuatMul(target, QuatConj(zero)));
    const float4 q = AlignAxis(SkeletonNodeAxes(skeleton, m), local.m_X[m].q, candidate);
    local.m_X[m].q = q;
    local.m_X[e].q = QuatNormalize(QuatMul(QuatConj(q), target));
}

namespace
{
    const char* const kFingerNames[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
    const char* const kPhalanxNames[3] = {"Proximal", "Intermediate", "Distal"};
    const char* const kFingerMuscleNames[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
}

const char* HandFingerName(int finger) { return kFingerNames[finger]; }
const char* HandPhalanxName(int phalanx) { return kPhalanxNames[phalanx]; }
const char* HandFingerMuscleName(int muscle) { return kFingerMuscleNames[muscle]; }

void HandPoseCopy(const HandPose& source, HandPose& destination)
{
    for (int i = 0; i < kHandMuscleCount; ++i)
        destination.m_DoFArray[i] = source.m_DoFArray[i];
}

void HandSetSkeletonRotations(const Skeleton& skeleton, const Hand& hand, const HandPose& pose, SkeletonPose& local)
{
    // Offsets of the stretch values within a finger's four; offset 1 is the spread, which only the
    // first phalanx uses. Finger 1, phalanx 2 reads bone entry 3 * 1 + 2 = 5 and value 4 * 1 + 3 =
    // 7.
    static constexpr int kStretch[3] = {0, 2, 3};
    for (int finger = 0; finger < 5; ++finger)
        for (int phalanx = 0; phalanx < 3; ++phalanx)
        {
            const int32_t node = hand.m_HandBoneIndex[3 * finger + phalanx];
            if (node < 0)
                continue;
            const float spread = phalanx == 0 ? pose.m_DoFArray[4 * finger + 1] : 0.0f;
            const float stretch = pose.m_DoFArray[4 * finger + kStretch[phalanx]];
            SkeletonMusclesToRotation(skeleton, local, {0.0f, spread, stretch, 0.0f}, node);
        }
}
}
