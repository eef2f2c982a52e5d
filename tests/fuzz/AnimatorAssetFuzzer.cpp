// An avatar, an animator controller or an override controller (chosen by the first byte) read from the
// rest of the input as a bundle holds it: checked, its constant walked through every index the runtime
// trusts, the controller's animation set built and each blend tree weighed at a few parameter values, and
// the asset written back. A refused constant must leave an asset without one; an accepted one must never
// lead a reader outside its arrays. A few frames are evaluated through every stage of the animator: a
// fuzzed controller on an animator without avatar, a fuzzed avatar under a one-state controller.

#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/animator/AnimatorController.h"
#include "Runtime/Animation/animator/Avatar.h"
#include "Runtime/Animation/binding/ControllerAnimationSet.h"
#include "Runtime/Animation/sorvik/AnimationSet.h"
#include "Runtime/Animation/sorvik/AnimatorRuntime.h"
#include "Runtime/Animation/sorvik/BlendTree.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

namespace
{
    // EvaluateFrames picks from this table with a remainder of 5, so that number has to follow the
    // table's length.
    const float kParameterValues[] = {0.0f, 0.3f, -2.0f, 1.0e6f, std::numeric_limits<float>::infinity()};

    // Reads what the pose code reads: parents, axes, poses and the human and hand mappings.
    volatile float g_Sink;

    // Adds up one field from each element that a stored index leads to, so that a bad index
    // becomes a real read a sanitizer can catch. Negative indexes mean "none" and are skipped.
    // Pointers are followed without null tests, so the constant must be one the avatar still holds
    // after its check.
    void WalkAvatar(const sorvik::AvatarConstant& constant)
    {
        float sum = 0.0f;
        const sorvik::Skeleton& skeleton = *constant.m_AvatarSkeleton;
        for (uint32_t i = 0; i < skeleton.m_Node.m_Count; ++i)
        {
            const sorvik::Node& node = skeleton.m_Node[i];
            // The IDs and the default pose are read with the node's own index, so both need at
            // least as many entries as there are nodes.
            sum += float(skeleton.m_ID[i]);
            if (node.m_ParentId >= 0)
                sum += float(skeleton.m_Node[node.m_ParentId].m_AxesId);
            if (node.m_AxesId >= 0)
                sum += float(skeleton.m_AxesArray[node.m_AxesId].m_Type);
            sum += constant.m_DefaultPose->m_X[i].t.x;
        }
        const sorvik::Human& human = *constant.m_Human;
        // The position in this array is a human skeleton index, and the value is the index into
        // the avatar skeleton's pose. Only the value is used here.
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
        // The store to a volatile keeps the compiler from dropping the sum and, with it, the
        // reads.
        g_Sink = sum;
    }

    // Evaluates the tree of each motion set in each state of each state machine. One parameter
    // array and one output serve all trees; the output is sized by the set's leaf capacity, which
    // therefore has to cover the largest tree. The workspace depends on the node count and is made
    // anew for each tree.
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
                    // Two indexes are in play: the tree is found through the stored treeIndex,
                    // while the leaf info further down is found by motionSet. A negative treeIndex
                    // means that the motion set has no tree.
                    const int32_t treeIndex = state->m_BlendTreeConstantIndexArray[motionSet];
                    if (treeIndex < 0)
                        continue;
                    const sorvik::BlendTreeConstant& tree = *state->m_BlendTreeConstantArray[treeIndex];
                    // Called only for the reads it makes; the result is not needed.
                    sorvik::GetBlendTreeMaxLeafCount(tree);
                    sorvik::BlendTreeWorkspace* workspace = sorvik::NewBlendTreeWorkspace(tree.m_NodeArray.m_Count, heap);
                    for (float value : kParameterValues)
                    {
                        // All float parameters get the same value, so a tree that blends on two of
                        // them sees equal inputs, and in the last round both are infinite.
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

    // One animator's records over the constants, evaluated for a few frames through every stage, its
    // memory snapshot taken, and everything freed. A null avatar stands for an animator without one.
    void EvaluateFrames(const sorvik::ControllerConstant& controller, const sorvik::AnimationSet& set, const sorvik::AvatarConstant* avatar,
                        uint8_t seed)
    {
        using namespace sorvik;
        memory::SorvikAllocator heap(kMemAnimation);
        // A runtime avatar is built only when the caller gave none. Otherwise this stays null and
        // the caller's avatar is borrowed, which is why the clean-up destroys runtimeAvatar and
        // never a.
        AvatarConstant* runtimeAvatar =
            avatar == nullptr ? BuildRuntimeAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), heap) : nullptr;
        const AvatarConstant* a = avatar != nullptr ? avatar : runtimeAvatar;
        const ValueArrayConstant* binding = set.m_AnimatedValues;
        ValueArray* defaults = CreateValueArray(binding, heap);
        AvatarInput* input = NewAvatarInput(a, heap);
        // The seed's bits choose the options below. Seed 13 is 8 + 4 + 1: this flag is on,
        // m_StabilizeFeet is off, m_WholeBody is on, the target index is 13 % 7 - 1 = 5, the first
        // request gets the nonzero state ID, and no goto is marked active.
        AvatarOutput* output = NewAvatarOutput(a, (seed & 1) != 0, heap);
        AvatarMemory* memory = NewAvatarMemory(a, heap);
        AvatarWorkspace* workspace = NewAvatarWorkspace(a, heap);
        ClipMemories* clips = CreateClipMemories(set, false, heap);
        const uint32_t layers = controller.m_LayerArray.m_Count;
        const uint32_t nodes = !a->m_AvatarSkeleton.IsNull() ? a->m_AvatarSkeleton->GetNodeCount() : 0;
        // Both vectors are sized once and not resized, since the input and the binding record
        // below keep raw pointers into them.
        std::vector<StateMachineGotoRequest> requests(layers);
        std::vector<SkeletonNodeValueIndices> valueMap(nodes);
        if (input != nullptr)
            input->m_LayerRequests = nullptr;
        // The inner records hang on the outer ones, so each is made only if its owner was
        // allocated. The test below then lets the frames run only when everything exists, and the
        // clean-up after it runs either way.
        if (output != nullptr)
            output->m_Values = CreateValueArray(binding, heap);
        if (memory != nullptr)
            memory->m_ControllerMemory.Set(NewControllerMemory(&controller, a, &set, binding, heap));
        if (workspace != nullptr)
            workspace->m_ControllerWorkspace = NewControllerWorkspace(&controller, a, &set, binding, heap);
        if (defaults != nullptr && input != nullptr && output != nullptr && output->m_Values != nullptr && memory != nullptr &&
            !memory->m_ControllerMemory.IsNull() && workspace != nullptr && workspace->m_ControllerWorkspace != nullptr && clips != nullptr)
        {
            input->m_LayerRequests = requests.data();
            input->m_StabilizeFeet = (seed & 2) != 0;
            input->m_WholeBody = (seed & 4) != 0;
            // Gives -1 to 5, so the range includes a negative index.
            input->m_TargetIndex = int32_t(seed % 7) - 1;
            if (layers != 0)
            {
                requests[0].m_StateID = seed & 8 ? 0x12345678u : 0u;
                requests[0].m_TransitionDuration = 0.25f;
                // Marks a goto as already under way in the first state machine before any frame
                // has run, so the first evaluation starts in the middle of one.
                if (memory->m_ControllerMemory->m_StateMachineCount != 0 && (seed & 16) != 0)
                    memory->m_ControllerMemory->m_StateMachineMemory.Get()[0]->m_ActiveGotoState = true;
            }
            BindingEvaluationRecord bindings{const_cast<ValueArrayConstant*>(binding), defaults, valueMap.empty() ? nullptr : valueMap.data(),
                                             nullptr, a, &controller, &set};
            // One step per frame: besides ordinary steps there is a zero step, a long one and a
            // backward one.
            const float deltas[] = {0.1f, 0.0f, 0.5f, 1.0f / 30.0f, -0.2f};
            ValueArray& parameters = *memory->m_ControllerMemory->m_Values;
            for (int frame = 0; frame < 5; ++frame)
            {
                // Frame and seed together choose the value, so parameters change from frame to
                // frame. With seed 13, frame 0 takes entry 3, which is 1.0e6, and frame 1 takes
                // entry 4, infinity. The bools flip every frame, starting from the seed's lowest
                // bit.
                for (float& parameter : parameters.m_FloatValues)
                    parameter = kParameterValues[(frame + seed) % 5];
                for (bool& flag : parameters.m_BoolValues)
                    flag = ((frame + seed) & 1) != 0;
                input->m_DeltaTime = deltas[frame];
                // The stages hand their results on through the same output, memory and workspace,
                // so their order matters: state machines run before the layers, and the human
                // pose, IK and retarget stages follow.
                EvaluateStateMachines(a, *input, *output, *memory, *workspace, &controller, &set);
                EvaluateLayers(bindings, *input, *output, *memory, *workspace, *clips);
                AccumulateAvatarX(a, *input, *output, *memory, *workspace);
                EvaluateHumanPoseStage(a, *input, *output, *memory, *workspace, &controller);
                EvaluateIKStage(a, *input, *output, *memory, *workspace, &controller);
                EvaluateRetargetStage(a, *input, *output, *memory, *workspace, &controller);
                // Needs a skeleton with nodes, a pose for it and a place to write. The reverse
                // index array is passed only if it has an entry for every node; a shorter one is
                // replaced by null so that it is not read past its end.
                if (output->m_SkeletonPose != nullptr && nodes != 0 && !a->m_AvatarSkeletonPose.IsNull())
                    BuildGenericSkeletonPose(*a->m_AvatarSkeleton, *a->m_AvatarSkeletonPose, *output->m_Values, valueMap.data(), *output->m_SkeletonPose,
                                             a->m_HumanSkeletonReverseIndexArray.m_Count >= nodes ? a->m_HumanSkeletonReverseIndexArray.m_Data.Get()
                                                                                                  : nullptr,
                                             1);
                // A frame with no time step does not end the first evaluation. Here frame 0 steps
                // by 0.1 and clears the flag at once.
                if (input->m_DeltaTime != 0.0f)
                    memory->m_FirstEval = false;
            }
            uint32_t size = 0;
            // The copy is freed with a single Deallocate, unlike the memory it came from, whose
            // controller part is deleted separately.
            AvatarMemory* snapshot = CloneAvatarMemory(memory, heap, size);
            if (snapshot != nullptr)
                heap.Deallocate(snapshot);
        }
        // The requests belong to the local vector, so the input lets go of them before it is
        // deleted.
        if (input != nullptr)
            input->m_LayerRequests = nullptr;
        // The controller's workspace and memory are reached through their owners, so they have to
        // be deleted before the owners are.
        if (workspace != nullptr)
            DeleteControllerWorkspace(workspace->m_ControllerWorkspace, heap);
        DeleteAvatarWorkspace(workspace, heap);
        if (memory != nullptr)
            DeleteControllerMemory(memory->m_ControllerMemory.Get(), heap);
        DeleteAvatarMemory(memory, heap);
        DeleteAvatarOutput(output, heap);
        DeleteAvatarInput(input, heap);
        DestroyClipMemories(clips, heap);
        DestroyValueArray(defaults, heap);
        DestroyRuntimeAvatarConstant(runtimeAvatar, heap);
    }

    // Builds the animation set once and shares it between the blend trees and the frames; it has
    // to outlive both. When no set could be built, nothing is evaluated. The null avatar makes
    // EvaluateFrames build its own.
    void ExerciseController(const sorvik::ControllerConstant& constant, const std::vector<PPtr<AnimationClip>>& clips, uint8_t seed)
    {
        sorvik::memory::SorvikAllocator heap(kMemAnimation);
        sorvik::ControllerAnimationSet* set = sorvik::BuildControllerAnimationSet(&constant, clips, heap);
        if (set != nullptr)
        {
            WeighBlendTrees(constant, *set->m_AnimationSet);
            // Made with the flag true and freed at once. EvaluateFrames passes false, so both ways
            // of creating the clip memories are run.
            sorvik::DestroyClipMemories(sorvik::CreateClipMemories(*set->m_AnimationSet, true, heap), heap);
            EvaluateFrames(constant, *set->m_AnimationSet, nullptr, seed);
        }
        sorvik::DestroyControllerAnimationSet(set, heap);
    }

    // One layer on one state machine with a single state that plays nothing: enough to drive every stage
    // of a fuzzed avatar.
    void ExerciseAvatar(const sorvik::AvatarConstant& avatar, uint8_t seed)
    {
        using namespace sorvik;
        // The controller and its animation set are allocated from this blob, so they are not
        // destroyed one by one, and the blob must live until EvaluateFrames has returned.
        memory::ChainedAllocator blob(memory::ChainedAllocator::kAssetBlockSize);
        auto* controller = blob.Construct<ControllerConstant>(8);
        // The controller has no parameters, yet both arrays are set, with zero entries.
        controller->m_Values.Set(CreateValueArrayConstant(kFloatType, 0, blob));
        controller->m_DefaultValues.Set(CreateValueArray(controller->m_Values.Get(), blob));
        // Turns an array into one with a single element that points to record. Indexing yields a
        // reference, so the reference is stripped to get the type of the slot to allocate.
        auto pointerArray = [&blob](auto& array, auto* record) {
            using Slot = std::remove_reference_t<decltype(array[0])>;
            auto* slot = new (blob.Allocate(sizeof(Slot), 8)) Slot();
            slot->Set(record);
            array.m_Data.Set(slot);
            array.m_Count = 1;
        };
        auto* machine = blob.Construct<StateMachineConstant>(8);
        machine->m_MotionSetCount = 1;
        pointerArray(machine->m_StateConstantArray, CreateStateConstant(blob, 8));
        pointerArray(controller->m_StateMachineArray, machine);
        auto* layer = blob.Construct<LayerConstant>(8);
        // Refers to the only state machine, added above. The full weight and a body mask with all
        // bits set keep the layer from being faded or masked out.
        layer->m_StateMachineIndex = 0;
        layer->m_DefaultWeight = 1.0f;
        layer->m_BodyMask.word0 = 0xFFFFFFFFu;
        layer->m_BodyMask.word1 = 0xFFFFFFFFu;
        pointerArray(controller->m_LayerArray, layer);
        AnimationSet* set = CreateAnimationSet(*controller, 0, blob);
        if (set != nullptr)
            EvaluateFrames(*controller, *set, &avatar, seed);
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The fuzzer runs this once before the first input. Malformed data is the normal case here, so
    // its error reports would only flood the output.
    fuzz::SilenceEngineReports();
    return 0;
}

// The first byte modulo 4 picks the asset: 0 an avatar, 1 a controller, 3 an animator and 2 an
// override controller, so a first byte of 6 gives the last. The second byte serves twice, as the
// seed and as the first byte of the stored asset. An input of one byte reads an asset from zero
// bytes, with seed 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    DynamicArray<uint8_t> written;
    switch (data[0] % 4)
    {
        case 0:
        {
            Avatar avatar(kMemAnimation);
            fuzz::ReadObject(avatar, data + 1, size - 1);
            avatar.CheckConsistency();
            avatar.IsHuman();
            // Without a constant the walk and the frames are skipped, but the avatar is still
            // written back.
            if (const sorvik::AvatarConstant* constant = avatar.GetAsset())
            {
                WalkAvatar(*constant);
                ExerciseAvatar(*constant, size > 1 ? data[1] : 0);
            }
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
                ExerciseController(*constant, std::vector<PPtr<AnimationClip>>(controller.m_AnimationClips.size()), size > 1 ? data[1] : 0);
                // Called for its walk over the constant; the result is dropped.
                sorvik::ComputeLeafCapacity(*constant);
            }
            fuzz::WriteObject(controller, written);
            break;
        }
        case 3:
        {
            // A stored Animator component: read, reset and written back (it has no game object, so it
            // builds no runtime).
            Animator animator(kMemAnimation);
            fuzz::ReadObject(animator, data + 1, size - 1);
            animator.EnsureRuntime();
            // Written before the reset, so the bytes come from the state that was read and not
            // from the defaults.
            fuzz::WriteObject(animator, written);
            animator.ResetToDefaults();
            break;
        }
        // Reached only with remainder 2. Both clip lists are asked for just to run the lookups
        // over the stored overrides.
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
