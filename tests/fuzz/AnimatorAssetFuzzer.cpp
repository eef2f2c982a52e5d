// An avatar, an animator controller or an override controller (chosen by the first byte) read from the
// rest of the input as a bundle holds it: checked, its constant walked through every index the runtime
// trusts, the controller's animation set built and each blend tree weighed at a few parameter values, and
// the asset written back. A refused constant must leave an asset without one; an accepted one must never
// lead a reader outside its arrays.

#include "Runtime/Animation/animator/AnimatorController.h"
#include "Runtime/Animation/animator/Avatar.h"
#include "Runtime/Animation/binding/ControllerAnimationSet.h"
#include "Runtime/Animation/sorvik/AnimationSet.h"
#include "Runtime/Animation/sorvik/BlendTree.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
    const float kParameterValues[] = {0.0f, 0.3f, -2.0f, 1.0e6f, std::numeric_limits<float>::infinity()};

    // Reads what the pose code reads: parents, axes, poses and the human and hand mappings.
    volatile float g_Sink;

    void WalkAvatar(const sorvik::AvatarConstant& constant)
    {
        float sum = 0.0f;
        const sorvik::Skeleton& skeleton = *constant.m_AvatarSkeleton;
        for (uint32_t i = 0; i < skeleton.m_Node.m_Count; ++i)
        {
            const sorvik::Node& node = skeleton.m_Node[i];
            sum += float(skeleton.m_ID[i]);
            if (node.m_ParentId >= 0)
                sum += float(skeleton.m_Node[node.m_ParentId].m_AxesId);
            if (node.m_AxesId >= 0)
                sum += float(skeleton.m_AxesArray[node.m_AxesId].m_Type);
            sum += constant.m_DefaultPose->m_X[i].t.x;
        }
        const sorvik::Human& human = *constant.m_Human;
        for (uint32_t i = 0; i < constant.m_HumanSkeletonIndexArray.m_Count; ++i)
            if (constant.m_HumanSkeletonIndexArray[i] >= 0)
                sum += constant.m_AvatarSkeletonPose->m_X[constant.m_HumanSkeletonIndexArray[i]].q.w;
        for (int bone = 0; bone < sorvik::kHumanBoneCount; ++bone)
        {
            if (human.m_HumanBoneIndex[bone] >= 0)
                sum += human.m_SkeletonPose->m_X[human.m_HumanBoneIndex[bone]].s.x;
            if (human.m_ColliderIndex[bone] >= 0)
                sum += float(human.m_ColliderArray[human.m_ColliderIndex[bone]].m_Type);
        }
        for (const sorvik::Hand* hand : {human.m_LeftHand.Get(), human.m_RightHand.Get()})
            for (int32_t index : hand->m_HandBoneIndex)
                if (index >= 0)
                    sum += float(human.m_Skeleton->m_Node[index].m_ParentId);
        g_Sink = sum;
    }

    void WeighBlendTrees(const sorvik::ControllerConstant& constant, const sorvik::AnimationSet& set)
    {
        sorvik::memory::SorvikAllocator heap(kMemAnimation);
        sorvik::ValueArray* parameters = sorvik::CreateValueArray(constant.m_Values.Get(), heap);
        sorvik::BlendTreeOutput* output = sorvik::NewBlendTreeOutput(set.m_LeafCapacity, heap);
        for (const sorvik::OffsetPtr<sorvik::StateMachineConstant>& stateMachine : constant.m_StateMachineArray)
            for (const sorvik::OffsetPtr<sorvik::StateConstant>& state : stateMachine->m_StateConstantArray)
            {
                for (uint32_t motionSet = 0; motionSet < state->m_BlendTreeConstantIndexArray.m_Count; ++motionSet)
                {
                    const int32_t treeIndex = state->m_BlendTreeConstantIndexArray[motionSet];
                    if (treeIndex < 0)
                        continue;
                    const sorvik::BlendTreeConstant& tree = *state->m_BlendTreeConstantArray[treeIndex];
                    sorvik::GetBlendTreeMaxLeafCount(tree);
                    sorvik::BlendTreeWorkspace* workspace = sorvik::NewBlendTreeWorkspace(tree.m_NodeArray.m_Count, heap);
                    for (float value : kParameterValues)
                    {
                        for (float& parameter : parameters->m_FloatValues)
                            parameter = value;
                        sorvik::EvaluateBlendTree(tree, *constant.m_Values, *parameters, *output, *workspace, &set,
                                                  state->m_LeafInfoArray[motionSet].m_IndexOffset);
                    }
                    sorvik::DeleteBlendTreeWorkspace(workspace, heap);
                }
            }
        sorvik::DeleteBlendTreeOutput(output, heap);
        sorvik::DestroyValueArray(parameters, heap);
    }

    void ExerciseController(const sorvik::ControllerConstant& constant, const std::vector<PPtr<AnimationClip>>& clips)
    {
        sorvik::memory::SorvikAllocator heap(kMemAnimation);
        sorvik::ControllerAnimationSet* set = sorvik::BuildControllerAnimationSet(&constant, clips, heap);
        if (set != nullptr)
        {
            WeighBlendTrees(constant, *set->m_AnimationSet);
            sorvik::DestroyClipMemories(sorvik::CreateClipMemories(*set->m_AnimationSet, true, heap), heap);
        }
        sorvik::DestroyControllerAnimationSet(set, heap);
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    DynamicArray<uint8_t> written;
    switch (data[0] % 3)
    {
        case 0:
        {
            Avatar avatar(kMemAnimation);
            fuzz::ReadObject(avatar, data + 1, size - 1);
            avatar.CheckConsistency();
            avatar.IsHuman();
            if (const sorvik::AvatarConstant* constant = avatar.GetAsset())
                WalkAvatar(*constant);
            fuzz::WriteObject(avatar, written);
            break;
        }
        case 1:
        {
            AnimatorController controller(kMemAnimation);
            fuzz::ReadObject(controller, data + 1, size - 1);
            if (const sorvik::ControllerConstant* constant = controller.GetControllerConstant())
            {
                // The clips of a bundle are not loaded here: every slot plays nothing.
                ExerciseController(*constant, std::vector<PPtr<AnimationClip>>(controller.m_AnimationClips.size()));
                sorvik::ComputeLeafCapacity(*constant);
            }
            fuzz::WriteObject(controller, written);
            break;
        }
        default:
        {
            AnimatorOverrideController controller(kMemAnimation);
            fuzz::ReadObject(controller, data + 1, size - 1);
            controller.GetAnimationClips();
            controller.GetReferencedClips();
            fuzz::WriteObject(controller, written);
            break;
        }
    }
    return 0;
}
