/*
 * Checks that an avatar constant is consistent within itself before its indices are used, and
 * supplies the default data of a human: bone names, normalized bone masses and the list of bones a
 * humanoid needs. The check first validates each skeleton on its own, then uses the node counts as
 * bounds for the poses, index arrays, human bones, colliders and hands that refer to them. It
 * stops at the first fault and returns a string literal describing it, or null when nothing is
 * wrong. Nothing here allocates or changes the constant.
 */
#include "Runtime/Animation/sorvik/AvatarConstant.h"

#include <initializer_list>

namespace sorvik
{
namespace
{
    // Indexed by human bone number, so the order must match the bone constants and the mass table
    // below.
    const char* const kHumanBoneNames[kHumanBoneCount] = {
        "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot", "Spine", "Chest", "Neck", "Head",
        "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand", "RightHand",
        "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw"};

    // Relative weights that sum to 82.5; the constructor normalizes them. The eyes and jaw weigh
    // nothing.
    const float kDefaultHumanBoneMass[kHumanBoneCount] = {12, 10, 10, 4, 4, 0.8f, 0.8f, 2.5f, 24, 1, 4, 0.5f,
                                                          0.5f, 2, 2, 1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0, 0, 0};

    // -1 or an index below the count.
    bool IsIndexOrNone(int32_t index, uint32_t count) { return index == -1 || (index >= 0 && static_cast<uint32_t>(index) < count); }

    bool AreIndicesOrNone(const OffsetPtrArray<int32_t>& indices, uint32_t count)
    {
        for (uint32_t i = 0; i < indices.m_Count; ++i)
            if (!IsIndexOrNone(indices[i], count))
                return false;
        return true;
    }

    // An absent skeleton is not a fault; it simply counts as zero nodes in the later checks.
    const char* FindSkeletonFault(const Skeleton* skeleton)
    {
        if (skeleton == nullptr)
            return nullptr;
        if (skeleton->m_ID.m_Count != skeleton->m_Node.m_Count)
            return "a skeleton's node and ID arrays differ in length";
        for (uint32_t i = 0; i < skeleton->m_Node.m_Count; ++i)
        {
            const Node& node = skeleton->m_Node[i];
            // Parents must precede their children, so one forward pass over the nodes can rely on
            // the parent being done. Node 3 may have parent 0, 1, 2 or -1, but not 3 itself, which
            // also rules out cycles.
            if (node.m_ParentId != -1 && (node.m_ParentId < 0 || static_cast<uint32_t>(node.m_ParentId) >= i))
                return "a skeleton node does not come after its parent";
            if (!IsIndexOrNone(node.m_AxesId, skeleton->m_AxesArray.m_Count))
                return "a skeleton node names axes that do not exist";
        }
        return nullptr;
    }

    uint32_t NodeCount(const Skeleton* skeleton) { return skeleton != nullptr ? skeleton->m_Node.m_Count : 0; }

    // A pose has one transform per node of its skeleton.
    bool PoseFits(const SkeletonPose* pose, const Skeleton* skeleton)
    {
        // A null pose counts as zero transforms, so it fits only a null or empty skeleton.
        return (pose != nullptr ? pose->m_X.m_Count : 0) == NodeCount(skeleton);
    }

    bool HandFits(const Hand* hand, uint32_t humanNodeCount)
    {
        if (hand == nullptr)
            return true;
        for (int32_t index : hand->m_HandBoneIndex)
            if (!IsIndexOrNone(index, humanNodeCount))
                return false;
        return true;
    }
}

// Out-of-range bones give an empty string rather than null, so the result can be used as a string
// without a check.
const char* GetHumanBoneName(int bone) { return bone >= 0 && bone < kHumanBoneCount ? kHumanBoneNames[bone] : ""; }

// Starts with no bone mapped and no collider assigned. Dividing by the total makes the masses add
// up to about 1; the hips, for example, get 12 / 82.5, roughly 0.145.
Human::Human()
{
    float total = 0.0f;
    for (float mass : kDefaultHumanBoneMass)
        total += mass;
    for (int bone = 0; bone < kHumanBoneCount; ++bone)
    {
        m_HumanBoneIndex[bone] = -1;
        m_HumanBoneMass[bone] = kDefaultHumanBoneMass[bone] / total;
        m_ColliderIndex[bone] = -1;
    }
}

// Chest, neck, shoulders, toes, eyes and jaw are optional. A freshly constructed human fails,
// since all its indices are -1.
bool HasRequiredHumanBones(const Human& human)
{
    static const int kRequired[] = {kHips, kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kLeftFoot, kRightFoot, kSpine,
                                    kHead, kLeftUpperArm, kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftHand, kRightHand};
    for (int bone : kRequired)
        if (human.m_HumanBoneIndex[bone] < 0)
            return false;
    return true;
}

const char* FindAvatarConstantFault(const AvatarConstant& constant)
{
    const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
    const Skeleton* rootMotionSkeleton = constant.m_RootMotionSkeleton.Get();
    const Human* human = constant.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    // This must come first: the index checks below trust the node counts, and null skeletons pass
    // through.
    for (const Skeleton* skeleton : {avatarSkeleton, rootMotionSkeleton, humanSkeleton})
        if (const char* fault = FindSkeletonFault(skeleton))
            return fault;

    const uint32_t avatarNodes = NodeCount(avatarSkeleton);
    const uint32_t humanNodes = NodeCount(humanSkeleton);
    const uint32_t rootMotionNodes = NodeCount(rootMotionSkeleton);
    if (!PoseFits(constant.m_AvatarSkeletonPose.Get(), avatarSkeleton) || !PoseFits(constant.m_DefaultPose.Get(), avatarSkeleton) ||
        !PoseFits(constant.m_RootMotionSkeletonPose.Get(), rootMotionSkeleton) ||
        (human != nullptr && !PoseFits(human->m_SkeletonPose.Get(), humanSkeleton)))
        return "a skeleton pose does not have one transform per node";
    // An empty array is accepted as absent; otherwise there must be one ID per avatar node.
    if (constant.m_SkeletonNameIDArray.m_Count != 0 && constant.m_SkeletonNameIDArray.m_Count != avatarNodes)
        return "the node name IDs do not match the skeleton";
    // The human index array is rebuilt by the consistency repair when its length is off; its entries must
    // still name avatar nodes.
    if (!AreIndicesOrNone(constant.m_HumanSkeletonIndexArray, avatarNodes))
        return "a human skeleton node maps to an avatar node that does not exist";
    // Runs from avatar nodes to human nodes, so its length is held to the avatar skeleton and its
    // entries to the human one. Without a human skeleton the bound is 0 and only -1 entries pass.
    if ((constant.m_HumanSkeletonReverseIndexArray.m_Count != 0 && constant.m_HumanSkeletonReverseIndexArray.m_Count != avatarNodes) ||
        !AreIndicesOrNone(constant.m_HumanSkeletonReverseIndexArray, humanNodes))
        return "the reverse human index array does not match the skeletons";
    if (!IsIndexOrNone(constant.m_RootMotionBoneIndex, avatarNodes))
        return "the root-motion bone does not exist";
    // One entry per root-motion node, each naming an avatar node or -1.
    if ((constant.m_RootMotionSkeletonIndexArray.m_Count != 0 && constant.m_RootMotionSkeletonIndexArray.m_Count != rootMotionNodes) ||
        !AreIndicesOrNone(constant.m_RootMotionSkeletonIndexArray, avatarNodes))
        return "the root-motion skeleton does not match the avatar skeleton";
    if (human != nullptr)
    {
        for (int bone = 0; bone < kHumanBoneCount; ++bone)
        {
            // Bone indices refer to the human's own skeleton, not the avatar's. An unmapped bone
            // passes here even if it is a required one; HasRequiredHumanBones tests that
            // separately.
            if (!IsIndexOrNone(human->m_HumanBoneIndex[bone], humanNodes))
                return "a human bone names a node that does not exist";
            if (!IsIndexOrNone(human->m_ColliderIndex[bone], human->m_ColliderArray.m_Count))
                return "a human bone names a collider that does not exist";
        }
        if (!HandFits(human->m_LeftHand.Get(), humanNodes) || !HandFits(human->m_RightHand.Get(), humanNodes))
            return "a finger bone names a node that does not exist";
    }
    return nullptr;
}
}
