/*
 * Carries an avatar from root motion to its final skeleton pose, one stage feeding the next
 * through memory, workspace and output. The advanced m_AvatarX places the human pose; the pose
 * stage writes m_BodySkeletonPose and replaces m_FinalHumanPose with its placed form, whose root
 * and goals the IK stage then uses. The IK stage stores the foot goals that StabilizeFoot starts
 * from on the next evaluation. Retargeting reads the solved body pose, so it has to come after IK.
 * The workspace poses A and B are scratch that these stages reuse.
 */
#include "Runtime/Animation/sorvik/AnimatorRuntime.h"
#include "Runtime/Animation/sorvik/HumanIK.h"
#include "Runtime/Animation/sorvik/HumanPoseOps.h"
#include "Runtime/Animation/sorvik/MuscleSpace.h"
#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"

#include <algorithm>
#include <cmath>

// The stages after the layer stage: root motion into the avatar's placement, human poses into the body
// skeleton pose with foot stabilisation, IK, the body pose retargeted onto the avatar skeleton, and the
// generic skeleton pose from the evaluated values.
namespace sorvik
{
namespace
{
    constexpr float kTranslationAllowanceFloor = 0.1f;     // m/s
    constexpr float kRotationAllowanceFloor = 0.17453292f;  // rad/s, 10 degrees
    constexpr float kRotationAllowanceDouble = 1.7453293f;  // rad/s, 100 degrees

    // tan(h) by a fixed rational approximation, h a half angle clamped just inside ±π/2.
    float ApproximateTan(float h)
    {
        // The clamp keeps h away from the poles of the tangent. For h = 0.5 the fraction is
        // 0.48803 / 0.89333 = 0.5463, which is tan(0.5) to four places.
        h = std::clamp(h, -1.5707954f, 1.5707973f);
        const float h2 = h * h;
        return h * (1.0f - 0.0957823f * h2) / (1.0f + h2 * (0.009709937f * h2 - 0.4291162f));
    }

    // Turns the limited angle vector in StabilizeFoot back into a rotation. The tangent of half an
    // angle is the ratio of a quaternion's axis part to w, so w is set to 1 and the whole
    // normalised: π/2 in x gives (1, 0, 0, 1) / √2.
    float4 AngleVectorToQuat(const float4& v)
    {
        return QuatNormalize({ApproximateTan(0.5f * v.x), ApproximateTan(0.5f * v.y), ApproximateTan(0.5f * v.z), 1.0f});
    }

    bool HumanStagesReady(const AvatarConstant* avatar, const AvatarOutput& output, const AvatarWorkspace& workspace)
    {
        return avatar != nullptr && AvatarIsHuman(*avatar) && output.m_FinalHumanPose != nullptr && output.m_BaseHumanPose != nullptr &&
               workspace.m_BodySkeletonPose != nullptr && workspace.m_BodySkeletonPoseA != nullptr && workspace.m_BodySkeletonPoseB != nullptr;
    }
}

void AccumulateAvatarX(const AvatarConstant* avatar, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace&)
{
    if (avatar == nullptr || output.m_Motion == nullptr)
        return;
    const bool humanoid = AvatarIsHuman(*avatar);
    if (!humanoid && !AvatarHasRootMotionBone(*avatar))
        return;
    xform delta = output.m_Motion->m_DX;
    // Humanoid motion is stored per unit of human scale: a step of 0.5 at m_Scale 0.9 moves the
    // avatar 0.45. The product below applies the step in the avatar's own frame.
    if (humanoid)
        delta.t = delta.t * avatar->m_Human->m_Scale;
    memory.m_AvatarX = XformMul(memory.m_AvatarX, delta);
}

void EvaluateHumanPoseStage(const AvatarConstant* avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                            AvatarWorkspace& workspace, const ControllerConstant* controller)
{
    if (controller == nullptr || !HumanStagesReady(avatar, output, workspace))
        return;
    const Human& human = *avatar->m_Human;
    const xform x = memory.m_AvatarX;
    HumanPose scratch;
    const HumanPose* extra = nullptr;
    if (input.m_WholeBody)
        HumanPoseCopy(*output.m_BaseHumanPose, *output.m_FinalHumanPose);
    else if (controller->m_LayerArray.m_Count >= 2)
    {
        // m_FinalHumanPose is also the work pose of the call below and is overwritten there, so
        // its muscles and goals must be set aside first. The base pose then places the body and
        // the copy drives the limbs. With a single layer the base pose supplies both.
        HumanPoseCopy(scratch, *output.m_FinalHumanPose);
        extra = &scratch;
    }
    HumanPoseToSkeletonPose(human, *output.m_BaseHumanPose, extra, x, *output.m_FinalHumanPose, *workspace.m_BodySkeletonPose,
                            *workspace.m_BodySkeletonPoseA);
    if (workspace.m_IKOnFeet)
    {
        StabilizeFoot(1, *avatar, input, memory, workspace, output);
        StabilizeFoot(0, *avatar, input, memory, workspace, output);
    }
}

void StabilizeFoot(int foot, const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace,
                   AvatarOutput& output)
{
    if (output.m_FinalHumanPose == nullptr || avatar.m_Human.IsNull())
        return;
    const bool left = foot == 1;
    HumanGoal& goal = output.m_FinalHumanPose->m_GoalArray[left ? kLeftFootGoal : kRightFootGoal];
    const float speedT = left ? workspace.m_LeftFootSpeedT : workspace.m_RightFootSpeedT;
    const float speedQ = left ? workspace.m_LeftFootSpeedQ : workspace.m_RightFootSpeedQ;
    const float delta = input.m_DeltaTime;

    const xform& moved = workspace.m_MovedAvatarX;
    const xform& avatarX = memory.m_AvatarX;
    // How far the two avatar placements lie apart, as a distance and an angle. Divided by the time
    // step, this becomes speed the foot is allowed on top of its own.
    const float rootT = Length3(QuatRotate(QuatConj(avatarX.q), moved.t - avatarX.t));
    const float rootQ = Length3(QuatToAngleVector(QuatNormalize(QuatMul(QuatConj(avatarX.q), moved.q))));

    // Set even when no stabilisation follows, so that the IK stage finds work to do and pulls the
    // feet to their goals.
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;
    // With no time passed no speed can be measured: the goal stays where the clips put it.
    if (input.m_StabilizeFeet && !memory.m_FirstEval && delta != 0.0f)
    {
        xform p = left ? memory.m_LeftFootX : memory.m_RightFootX;
        float4 h = QuatRotate(QuatConj(p.q), goal.m_X.t - p.t);
        const float distance = Length3(h);
        if (distance > 0.0f)
        {
            // The foot may move from its last place no faster than this. At or below the floor it
            // is held still, and the negated test sends a NaN there too; above 1 m/s the limit
            // doubles so the foot can catch up. With a step of 0.02 s, a distance of 0.05 and an
            // allowance of 0.8, the speed is 2.5 and h shrinks to 0.05 * 0.8 / 2.5 = 0.016.
            float allowance = rootT / delta + speedT;
            if (!(allowance > kTranslationAllowanceFloor))
                allowance = 0.0f;
            if (allowance > 1.0f)
                allowance *= 2.0f;
            const float speed = distance / delta;
            h = h * (std::min(speed, allowance) / speed);
        }
        // The same limit for the rotation, measured in radians per second.
        float4 r = QuatNormalize(QuatMul(QuatConj(p.q), goal.m_X.q));
        float4 v = QuatToAngleVector(r);
        const float angle = Length3(v);
        if (angle > 0.0f)
        {
            float allowance = rootQ / delta + speedQ;
            if (!(allowance > kRotationAllowanceFloor))
                allowance = 0.0f;
            if (allowance > kRotationAllowanceDouble)
                allowance *= 2.0f;
            const float speed = angle / delta;
            v = v * (std::min(speed, allowance) / speed);
            r = AngleVectorToQuat(v);
        }
        // The position must be updated before the rotation, because h is expressed in the frame of
        // the old p.q.
        p.t = p.t + QuatRotate(p.q, p.s * h);
        p.q = QuatNormalize(QuatMul(p.q, r));
        goal.m_X = p;
    }
    const Human& human = *avatar.m_Human;
    const float spacing = human.m_Scale * human.m_FeetSpacing;
    // Moves the feet apart along the goal's own z axis, left and right in opposite directions.
    // Clearing y keeps the height of the foot unchanged on a tilted goal.
    float4 u = QuatRotate(goal.m_X.q, {0.0f, 0.0f, left ? -spacing : spacing, 0.0f});
    u.y = 0.0f;
    goal.m_X.t = goal.m_X.t + avatarX.s * u;
}

void EvaluateIKStage(const AvatarConstant* avatar, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace,
                     const ControllerConstant* controller)
{
    if (controller == nullptr || !HumanStagesReady(avatar, output, workspace))
        return;
    const Human& human = *avatar->m_Human;
    HumanPose& pose = *output.m_FinalHumanPose;
    bool needed = pose.m_LookAtWeight.x > 0.0f || pose.m_LookAtWeight.y > 0.0f || pose.m_LookAtWeight.z > 0.0f || pose.m_LookAtWeight.w > 0.0f;
    for (const HumanGoal& goal : pose.m_GoalArray)
        needed = needed || goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f;
    SkeletonPose& body = *workspace.m_BodySkeletonPose;
    // Done even when no IK is needed, so that a root changed since the pose stage still reaches
    // the skeleton.
    if (body.m_X.m_Count != 0)
        body.m_X[0] = pose.m_RootX;
    if (needed)
    {
        // The global pose left by the pose stage predates the placed hips, and HumanSolveIK
        // expects current global transforms on entry.
        SkeletonPoseComputeGlobal(*human.m_Skeleton, body, *workspace.m_BodySkeletonPoseA);
        HumanSolveIK(human, pose, body, *workspace.m_BodySkeletonPoseA, *workspace.m_BodySkeletonPoseB);
    }
    // The next StabilizeFoot measures its step from these, so they are stored whether or not the
    // solver ran.
    memory.m_LeftFootX = pose.m_GoalArray[kLeftFootGoal].m_X;
    memory.m_RightFootX = pose.m_GoalArray[kRightFootGoal].m_X;
    // Goals and look-at set by scripts apply to one IK pass only.
    pose.m_LookAtWeight = {0.0f, 0.0f, 0.0f, 0.0f};
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = 0.0f;
}

void EvaluateRetargetStage(const AvatarConstant* avatar, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                           AvatarWorkspace& workspace, const ControllerConstant*)
{
    if (!HumanStagesReady(avatar, output, workspace) || output.m_SkeletonPose == nullptr || avatar->m_AvatarSkeleton.IsNull() ||
        avatar->m_AvatarSkeletonPose.IsNull())
        return;
    const Human& human = *avatar->m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    const Skeleton& avatarSkeleton = *avatar->m_AvatarSkeleton;
    const uint32_t humanNodes = humanSkeleton.GetNodeCount();
    const OffsetPtrArray<int32_t>& index = avatar->m_HumanSkeletonIndexArray;
    SkeletonPose& h = *workspace.m_BodySkeletonPoseA;
    SkeletonPose& o = *output.m_SkeletonPose;
    if (index.m_Count < humanNodes || humanNodes < 2 || o.m_X.m_Count < avatarSkeleton.GetNodeCount() || o.m_X.m_Count == 0)
        return;
    const int32_t b = index[0];
    if (b < 0 || uint32_t(b) >= o.m_X.m_Count)
        return;

    // Works on a copy, so the twist settings do not alter m_BodySkeletonPose.
    SkeletonPoseCopy(*workspace.m_BodySkeletonPose, h);
    HumanApplyTwistSettings(human, h, *workspace.m_BodySkeletonPoseB);
    SkeletonPoseCopy(*avatar->m_AvatarSkeletonPose, o);
    o.m_X[0] = memory.m_AvatarX;

    // Swaps the parent of human node 1 without moving it in space: it goes global under the body
    // root, node 0 is replaced by the avatar node b in global space, and node 1 goes local again
    // under that. The order matters, since h.m_X[0] must hold the global transform of b when the
    // human local is computed. Afterwards it takes b's local transform, so the copy loop writes b
    // back unchanged.
    SkeletonPoseComputeGlobal(avatarSkeleton, o, o, b, 0);
    SkeletonPoseComputeGlobal(humanSkeleton, h, h, 1, 1);
    h.m_X[0] = o.m_X[uint32_t(b)];
    SkeletonPoseComputeLocal(avatarSkeleton, o, o, b, 0);
    SkeletonPoseComputeLocal(humanSkeleton, h, h, 1, 1);
    h.m_X[0] = o.m_X[uint32_t(b)];
    // Human nodes that the avatar skeleton lacks (index -1) have nowhere to go.
    for (uint32_t k = 0; k < humanNodes && k < h.m_X.m_Count; ++k)
    {
        const int32_t target = index[k];
        if (target >= 0 && uint32_t(target) < o.m_X.m_Count)
            o.m_X[uint32_t(target)] = h.m_X[k];
    }
}

void BuildGenericSkeletonPose(const Skeleton& skeleton, const SkeletonPose& avatarPose, const ValueArray& values,
                              const SkeletonNodeValueIndices* valueMap, SkeletonPose& output, const int32_t* humanReverseIndex, uint32_t firstNode)
{
    // The smallest of the three sizes bounds the loop. valueMap and humanReverseIndex, when given,
    // need an entry for each node visited.
    const uint32_t count = std::min({skeleton.GetNodeCount(), avatarPose.m_X.m_Count, output.m_X.m_Count});
    for (uint32_t a = firstNode; a < count; ++a)
    {
        // Nodes with a human counterpart are skipped and keep what output already holds for them.
        if (humanReverseIndex != nullptr && humanReverseIndex[a] != -1)
            continue;
        const xform& fallback = avatarPose.m_X[a];
        xform& node = output.m_X[a];
        const SkeletonNodeValueIndices entry = valueMap != nullptr ? valueMap[a] : SkeletonNodeValueIndices();
        // Position, rotation and scale fall back separately: a node may take an evaluated rotation
        // and still use the avatar pose's position. An index past the end of its value array
        // counts as absent.
        node.t = entry.m_PositionIndex >= 0 && uint32_t(entry.m_PositionIndex) < values.m_PositionValues.m_Count
                     ? values.m_PositionValues[uint32_t(entry.m_PositionIndex)]
                     : fallback.t;
        node.q = entry.m_RotationIndex >= 0 && uint32_t(entry.m_RotationIndex) < values.m_QuaternionValues.m_Count
                     ? values.m_QuaternionValues[uint32_t(entry.m_RotationIndex)]
                     : fallback.q;
        node.s = entry.m_ScaleIndex >= 0 && uint32_t(entry.m_ScaleIndex) < values.m_ScaleValues.m_Count ? values.m_ScaleValues[uint32_t(entry.m_ScaleIndex)]
                                                                                                          : fallback.s;
    }
}
}
