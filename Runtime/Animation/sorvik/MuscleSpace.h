#pragma once

#include "Runtime/Animation/sorvik/AvatarConstant.h"
#include "Runtime/Animation/sorvik/HumanPose.h"
#include "Runtime/Animation/sorvik/PoseMaths.h"

// Muscle space: a human bone's local rotation as a twist (x) and two bends (y, z), each ±1 at the bone's
// authored limit. A node's local rotation q and its muscle-frame rotation q0 relate by
// q = m_PreQ · q0 · conj(m_PostQ).
namespace sorvik
{
    // The rotation of muscle values for one axes record, or for none (null): normalise((v.x, v.y, v.z, 1)).
    float4 AxesMusclesToRotation(const Axes* axes, const float4& muscles);
    // The inverse; (0, 0, 0, 0) without axes.
    float4 AxesRotationToMuscles(const Axes* axes, const float4& rotation);
    // The axes of a node, null when it has none.
    const Axes* SkeletonNodeAxes(const Skeleton& skeleton, int32_t node);

    void SkeletonMusclesToRotation(const Skeleton& skeleton, SkeletonPose& local, const float4& muscles, int32_t node);
    float4 SkeletonRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);
    // q turned by the shortest arc that puts its bone axis onto p's; q unchanged for a node without axes.
    float4 SkeletonAlignBoneAxis(const Skeleton& skeleton, const float4& p, float4& q, int32_t node);

    float4 HumanToAxesRotation(const Human& human, int32_t node, const float4& rotation);
    float4 HumanFromAxesRotation(const Human& human, int32_t node, const float4& rotation);

    // bone and child are human bone numbers, the child's node a child of the bone's; only rotations change.
    void HumanTwistDistribute(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int bone, int child, const float4& factor);
    void HumanApplyTwistSettings(const Human& human, SkeletonPose& local, SkeletonPose& scratch);
    void HumanTransferEndTwist(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int mid, int end);

    // Hands.
    const char* HandFingerName(int finger);
    const char* HandPhalanxName(int phalanx);
    const char* HandFingerMuscleName(int muscle);
    // The 20 finger values only.
    void HandPoseCopy(const HandPose& source, HandPose& destination);
    void HandSetSkeletonRotations(const Skeleton& skeleton, const Hand& hand, const HandPose& pose, SkeletonPose& local);
}
