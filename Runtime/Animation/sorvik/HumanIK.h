#pragma once

#include "Runtime/Animation/sorvik/AvatarConstant.h"
#include "Runtime/Animation/sorvik/HumanPose.h"
#include "Runtime/Animation/sorvik/PoseMaths.h"

// The humanoid IK pass over a skeleton pose: look-at of spine, chest, neck, head and eyes, then the four
// limb goals by position (stretch and two-bone solve) and by rotation. Works on the local pose and keeps
// the global pose current chain by chain; the poses are of the human's skeleton.
namespace sorvik
{
    // The global pose holds every node's current global xform on entry; scratch is any pose of the
    // skeleton's size. Limbs with a zero bone length are left as they are.
    void HumanSolveIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch);

    // The rotation to apply on the left of the pivot's global rotation so that the look axis of the eye
    // (in the axes rotation's frame) turns towards the target, by the weight (lane 0).
    float4 HumanLookAtRotation(const xform& pivot, const float4& eyePosition, const float4& axesRotation, const float4& lookAxis,
                               const float4& target, const float4& weight);
    void HumanStretchLimb(const Skeleton& skeleton, int32_t top, int32_t mid, int32_t end, const float4& target, const float4& stretch,
                          SkeletonPose& local, SkeletonPose& global);
    void SkeletonTwoBoneIK(const Skeleton& skeleton, int32_t top, int32_t mid, int32_t end, const float4& goal, SkeletonPose& local,
                           SkeletonPose& global, const float4& weight);
    void HumanSetGoalRotation(const Human& human, const float4& rotation, int goal, SkeletonPose& local, SkeletonPose& global,
                              SkeletonPose& scratch);
    float4 HumanGetGoalOrientation(int goal);
}
