#pragma once

#include "Runtime/Animation/sorvik/AvatarConstant.h"
#include "Runtime/Animation/sorvik/HumanPose.h"
#include "Runtime/Animation/sorvik/PoseMaths.h"

#include <cstdint>

// Operations on whole human poses, and the placement of a human pose on its avatar's skeleton. Look-at
// values and goal weights are never touched except by the constructor.
namespace sorvik
{
    // Per human bone, the body muscles driving its x (twist), y and z axes; -1 = none.
    extern const int8_t kHumanBoneMuscles[kHumanBoneCount][3];

    inline const char* HumanBoneName(int bone) { return GetHumanBoneName(bone); }
    inline const char* HumanMuscleName(int muscle) { return kBodyMuscleNames[muscle]; }
    // The bone's muscle vector from a pose, 0 where the bone has no muscle.
    float4 HumanBoneMuscles(const HumanPose& pose, int bone);

    void HumanPoseClear(HumanPose& pose);
    // Flag bit 0 clear: the root and goal transforms too. Always the body and finger muscles.
    void HumanPoseCopy(HumanPose& destination, const HumanPose& source, uint32_t flags = 0);
    void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, uint64_t mask);
    void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b);
    void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b);
    void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float weight);
    void HumanPoseMirror(HumanPose& pose);
    void HumanPoseBlend(HumanPose& destination, const HumanPose* const* poses, const float* weights, uint32_t count);
    void HumanPoseOverrideMasked(HumanPose& destination, const HumanPose& source, uint64_t mask, float weight);
    void HumanPoseAddMasked(HumanPose& destination, const HumanPose& source, uint64_t mask, float weight);
    bool HumanPoseMaskHasLegMuscles(uint64_t mask);

    // Placing a pose on the skeleton: the poses are of the human's skeleton.
    void HumanFixMissingBones(const Human& human, HumanPose& pose);
    void HumanSetBoneRotation(const Human& human, const HumanPose& pose, SkeletonPose& local, int bone);
    void HumanSetSkeletonRotations(const Human& human, const HumanPose& pose, SkeletonPose& local);
    float4 HumanGetBoneMassPoint(const Human& human, const SkeletonPose& global, int bone);
    // Over zero total mass, the hips' position.
    float4 HumanComputeMassCenter(const Human& human, const SkeletonPose& global);
    float4 HumanComputeBodyOrientation(const Human& human, const SkeletonPose& global);
    // secondPose (may be null) supplies the muscles and goals instead of pose; x is the avatar transform.
    void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* secondPose, const xform& x,
                                 HumanPose& work, SkeletonPose& local, SkeletonPose& global);
}
