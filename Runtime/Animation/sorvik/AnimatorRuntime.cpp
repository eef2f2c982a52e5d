/*
 * Builds and frees the records an Animator evaluates with: the avatar constant and its skeleton
 * index maps, the avatar's input, memory, workspace and output, and the controller's memory and
 * workspace. Builders with several parts track success in a flag and, on failure, pass the
 * half-built record to its matching delete function and return null. This works because pointer
 * arrays start zeroed and a count is set only once its arrays exist. A record must go back to the
 * allocator it came from.
 */
#include "Runtime/Animation/sorvik/AnimatorRuntime.h"

#include "Runtime/Animation/sorvik/HumanPoseOps.h"
#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sorvik
{
namespace
{
    // Returns zeroed memory without running constructors, so T has to be usable as all-zero bytes,
    // as a null pointer slot is. A count of 0 and a failed allocation both give null, so callers
    // that treat null as failure test the count first. The 64-bit count lets a product computed by
    // the caller arrive unwrapped and be refused when it exceeds UINT32_MAX.
    template<class T>
    T* AllocateRuntimeArray(uint64_t count, size_t alignment, memory::Allocator& allocator)
    {
        if (count == 0 || count > UINT32_MAX)
            return nullptr;
        void* address = allocator.Allocate(sizeof(T) * size_t(count), alignment);
        if (address != nullptr)
            std::memset(address, 0, sizeof(T) * size_t(count));
        return static_cast<T*>(address);
    }

    void FreeRuntimeArray(void* address, memory::Allocator& allocator)
    {
        if (address != nullptr)
            allocator.Deallocate(address);
    }

    // Also resets the pointer and count, so the array reads as empty afterwards and a second call
    // frees nothing.
    template<class T>
    void FreeRuntimeArray(OffsetPtrArray<T>& array, memory::Allocator& allocator)
    {
        FreeRuntimeArray(array.m_Data.Get(), allocator);
        array.m_Data.Set(nullptr);
        array.m_Count = 0;
    }

    // A count of 0 is a success that leaves the array empty, so callers check m_Count before
    // filling it. The entries are 0 until then, which is itself a valid node index.
    bool BuildIndexArray(OffsetPtrArray<int32_t>& array, uint32_t count, memory::Allocator& allocator)
    {
        if (count == 0)
            return true;
        int32_t* data = AllocateRuntimeArray<int32_t>(count, 4, allocator);
        if (data == nullptr)
            return false;
        array.m_Data.Set(data);
        array.m_Count = count;
        return true;
    }

    MotionOutput* NewMotionOutput(memory::Allocator& allocator) { return allocator.Construct<MotionOutput>(16); }
    HumanPose* NewHumanPose(memory::Allocator& allocator) { return allocator.Construct<HumanPose>(16); }

    // Runs no destructor, so it suits only records that own no other memory.
    void FreeRecord(void* record, memory::Allocator& allocator)
    {
        if (record != nullptr)
            allocator.Deallocate(record);
    }

    // The parts a blending state holds: a value array always (with a mask when asked), a motion output for
    // a humanoid or an avatar with a root-motion bone, a human pose for a humanoid.
    bool BuildBlendingState(BlendingState& state, const ValueArrayConstant* bindingConstant, bool withMask, bool withMotion, bool humanoid,
                            memory::Allocator& allocator)
    {
        // Each part is stored in the state before its result is checked, and a failed part does
        // not stop the others. On false the state may therefore hold some parts, which the caller
        // releases through FreeBlendingState.
        ValueArray* values = CreateValueArray(bindingConstant, allocator);
        state.m_DynamicValuesBlending.Set(values);
        bool built = values != nullptr;
        if (withMask)
        {
            ValueArrayMask* mask = CreateValueArrayMask(bindingConstant, allocator);
            state.m_DynamicValuesBlendingMask.Set(mask);
            built = built && mask != nullptr;
        }
        if (withMotion)
        {
            MotionOutput* motion = NewMotionOutput(allocator);
            state.m_MotionBlending.Set(motion);
            built = built && motion != nullptr;
        }
        if (humanoid)
        {
            HumanPose* pose = NewHumanPose(allocator);
            state.m_HumanPoseBlending.Set(pose);
            built = built && pose != nullptr;
        }
        return built;
    }

    void FreeBlendingState(BlendingState& state, memory::Allocator& allocator)
    {
        DestroyValueArray(state.m_DynamicValuesBlending.Get(), allocator);
        DestroyValueArrayMask(state.m_DynamicValuesBlendingMask.Get(), allocator);
        FreeRecord(state.m_MotionBlending.Get(), allocator);
        FreeRecord(state.m_HumanPoseBlending.Get(), allocator);
        // Clearing the pointers keeps a freed state from being mistaken for a built one.
        state.m_DynamicValuesBlending.Set(nullptr);
        state.m_DynamicValuesBlendingMask.Set(nullptr);
        state.m_MotionBlending.Set(nullptr);
        state.m_HumanPoseBlending.Set(nullptr);
    }

    // Gives one flag per bool value of the controller, whichever of them are triggers. A
    // controller without values gives 0, and the workspace then has no flag array.
    uint32_t CountTriggerResetFlags(const ControllerConstant& controller)
    {
        const ValueArrayConstant* values = controller.m_Values.Get();
        if (values == nullptr)
            return 0;
        return CountValueArrayConstant(*values).bools;
    }
}

// Looser than AvatarIsHuman, since the human record alone is enough. NewAvatarOutput goes by this
// test, while the workspaces and the controller memory go by AvatarIsHuman. An avatar whose human
// lacks a required bone thus gets human poses in its output but none in its blending buffers.
bool AvatarHasHuman(const AvatarConstant& avatar) { return !avatar.m_Human.IsNull(); }

// An avatar whose human lacks a bone the pose code reads animates as a generic one, as the Avatar says.
bool AvatarIsHuman(const AvatarConstant& avatar)
{
    const Human* human = avatar.m_Human.Get();
    // The order matters: the skeleton pointer is tested before it is followed, and
    // HasRequiredHumanBones runs only on a human with a non-empty skeleton.
    return human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->GetNodeCount() != 0 && HasRequiredHumanBones(*human);
}

bool AvatarHasRootMotionBone(const AvatarConstant& avatar) { return avatar.m_RootMotionBoneIndex != -1; }

// Stores the given skeletons, poses and human by pointer, so they must outlive the constant. What
// it allocates itself is the record and the index arrays that translate between node numbers of
// two skeletons. A human takes precedence: the root-motion map is built only for an avatar without
// one.
AvatarConstant* BuildRuntimeAvatarConstant(Skeleton* avatarSkeleton, SkeletonPose* avatarSkeletonPose, SkeletonPose* defaultPose, Human* human,
                                           Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX,
                                           memory::Allocator& allocator)
{
    AvatarConstant* constant = allocator.Construct<AvatarConstant>(16);
    if (constant == nullptr)
        return nullptr;
    constant->m_AvatarSkeleton.Set(avatarSkeleton);
    constant->m_AvatarSkeletonPose.Set(avatarSkeletonPose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant->m_RootMotionBoneX = rootMotionBoneX;

    bool built = true;
    if (human != nullptr)
    {
        const Skeleton* humanSkeleton = human->m_Skeleton.Get();
        const uint32_t humanNodes = humanSkeleton != nullptr ? humanSkeleton->GetNodeCount() : 0;
        const uint32_t avatarNodes = avatarSkeleton != nullptr ? avatarSkeleton->GetNodeCount() : 0;
        // The forward array has one entry per human node, the reverse array one per avatar node.
        // With 25 human and 60 avatar nodes they hold 25 and 60 entries. If either skeleton is
        // null both counts are 0, and the fills below are skipped.
        built = BuildIndexArray(constant->m_HumanSkeletonIndexArray, avatarSkeleton != nullptr ? humanNodes : 0, allocator) &&
                BuildIndexArray(constant->m_HumanSkeletonReverseIndexArray, humanSkeleton != nullptr ? avatarNodes : 0, allocator);
        if (built && constant->m_HumanSkeletonIndexArray.m_Count != 0)
            SkeletonBuildIndexArray(constant->m_HumanSkeletonIndexArray.m_Data.Get(), *humanSkeleton, *avatarSkeleton);
        if (built && constant->m_HumanSkeletonReverseIndexArray.m_Count != 0)
        {
            // The reverse map is derived from the forward one, which therefore has to be filled
            // first. If the human skeleton has no nodes there is no forward map, and each avatar
            // node is set to -1, since the zeroes left by the allocation would point at node 0.
            if (constant->m_HumanSkeletonIndexArray.m_Count != 0)
                SkeletonBuildReverseIndexArray(constant->m_HumanSkeletonReverseIndexArray.m_Data.Get(),
                                               constant->m_HumanSkeletonIndexArray.m_Data.Get(), *humanSkeleton, *avatarSkeleton);
            else
                std::fill_n(constant->m_HumanSkeletonReverseIndexArray.m_Data.Get(), avatarNodes, -1);
        }
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr && avatarSkeleton != nullptr)
    {
        // One entry per node of the root-motion skeleton, looked up in the avatar skeleton.
        built = BuildIndexArray(constant->m_RootMotionSkeletonIndexArray, rootMotionSkeleton->GetNodeCount(), allocator);
        if (built && constant->m_RootMotionSkeletonIndexArray.m_Count != 0)
            SkeletonBuildIndexArray(constant->m_RootMotionSkeletonIndexArray.m_Data.Get(), *rootMotionSkeleton, *avatarSkeleton);
    }
    // Releases only what was allocated here; after a null return the skeletons, poses and human
    // are still the caller's.
    if (!built)
    {
        DestroyRuntimeAvatarConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}

void DestroyRuntimeAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The index arrays are the only parts the constant owns. The skeletons, poses and human it
    // points to are left untouched.
    FreeRuntimeArray(constant->m_HumanSkeletonIndexArray, allocator);
    FreeRuntimeArray(constant->m_HumanSkeletonReverseIndexArray, allocator);
    FreeRuntimeArray(constant->m_RootMotionSkeletonIndexArray, allocator);
    allocator.Deallocate(constant);
}

TransitionConstant* NewTransitionConstant(memory::Allocator& allocator)
{
    TransitionConstant* transition = allocator.Construct<TransitionConstant>(8);
    if (transition != nullptr)
    {
        // A new transition starts atomic and barred from re-entering its own state; callers that
        // want otherwise must change these after the call.
        transition->m_Atomic = true;
        transition->m_CanTransitionToSelf = false;
    }
    return transition;
}

BlendTreeNodeConstant* NewBlendTreeNodeConstant(memory::Allocator& allocator)
{
    BlendTreeNodeConstant* node = allocator.Construct<BlendTreeNodeConstant>(8);
    if (node != nullptr)
    {
        node->m_BlendType = 0;
        // These start at the largest uint32 because 0 would already be a valid clip index.
        node->m_BlendEventID = node->m_BlendEventYID = 0xFFFFFFFFu;
        node->m_ClipID = node->m_ClipIndex = 0xFFFFFFFFu;
    }
    return node;
}

AvatarInput* NewAvatarInput(const AvatarConstant*, memory::Allocator& allocator) { return allocator.Construct<AvatarInput>(8); }

void DeleteAvatarInput(AvatarInput* input, memory::Allocator& allocator)
{
    if (input == nullptr)
        return;
    // NewAvatarInput allocates no layer requests, but the input owns the array once it is set, so
    // it must come from this allocator.
    FreeRuntimeArray(input->m_LayerRequests, allocator);
    allocator.Deallocate(input);
}

AvatarMemory* NewAvatarMemory(const AvatarConstant*, memory::Allocator& allocator)
{
    void* address = allocator.Allocate(sizeof(AvatarMemory), 16);
    if (address == nullptr)
        return nullptr;
    // Cleared first: snapshots copy the padding too.
    std::memset(address, 0, sizeof(AvatarMemory));
    return new (address) AvatarMemory();
}

void DeleteAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator) { FreeRecord(memory, allocator); }

// Null means a failed allocation and nothing else. A missing avatar, or a human one without an
// avatar skeleton, still gets a workspace, with its pose pointers left empty, so users have to
// check the poses and not just the workspace.
AvatarWorkspace* NewAvatarWorkspace(const AvatarConstant* avatar, memory::Allocator& allocator)
{
    AvatarWorkspace* workspace = allocator.Construct<AvatarWorkspace>(16);
    if (workspace == nullptr || avatar == nullptr)
        return workspace;
    bool built = true;
    if (AvatarIsHuman(*avatar))
    {
        if (avatar->m_AvatarSkeleton.IsNull())
            return workspace;
        const Skeleton& skeleton = *avatar->m_Human->m_Skeleton;
        // These poses are laid out for the human's own skeleton, not the avatar's, so their node
        // numbers need the human index arrays to reach avatar nodes.
        workspace->m_BodySkeletonPose = CreateSkeletonPose(skeleton, allocator);
        workspace->m_BodySkeletonPoseA = CreateSkeletonPose(skeleton, allocator);
        workspace->m_BodySkeletonPoseB = CreateSkeletonPose(skeleton, allocator);
        workspace->m_HumanPose = NewHumanPose(allocator);
        built = workspace->m_BodySkeletonPose != nullptr && workspace->m_BodySkeletonPoseA != nullptr &&
                workspace->m_BodySkeletonPoseB != nullptr && workspace->m_HumanPose != nullptr;
    }
    else if (AvatarHasRootMotionBone(*avatar) && !avatar->m_RootMotionSkeleton.IsNull())
    {
        // Reached only when the avatar does not pass AvatarIsHuman, so a workspace holds either
        // the body poses or the root-motion poses, never both.
        workspace->m_RootMotionPoseA = CreateSkeletonPose(*avatar->m_RootMotionSkeleton, allocator);
        workspace->m_RootMotionPoseB = CreateSkeletonPose(*avatar->m_RootMotionSkeleton, allocator);
        built = workspace->m_RootMotionPoseA != nullptr && workspace->m_RootMotionPoseB != nullptr;
    }
    if (!built)
    {
        DeleteAvatarWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DeleteAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // Null entries are normal here: NewAvatarWorkspace fills one group of poses at most, and a
    // failed build may leave gaps in it.
    for (SkeletonPose* pose : {workspace->m_BodySkeletonPose, workspace->m_BodySkeletonPoseA, workspace->m_BodySkeletonPoseB,
                               workspace->m_RootMotionPoseA, workspace->m_RootMotionPoseB})
        if (pose != nullptr)
            DestroySkeletonPose(pose, allocator);
    FreeRecord(workspace->m_HumanPose, allocator);
    allocator.Deallocate(workspace);
}

// As with the workspace, a null avatar gives an empty output and null means that an allocation
// failed.
AvatarOutput* NewAvatarOutput(const AvatarConstant* avatar, bool hasTransformHierarchy, memory::Allocator& allocator)
{
    AvatarOutput* output = allocator.Construct<AvatarOutput>(8);
    if (output == nullptr || avatar == nullptr)
        return output;
    bool built = true;
    const bool hasHuman = AvatarHasHuman(*avatar);
    const Skeleton* skeleton = avatar->m_AvatarSkeleton.Get();
    // A generic avatar gets a skeleton pose only when there is no transform hierarchy; an avatar
    // with a human gets one either way. An avatar skeleton that is null or has no nodes leaves the
    // pose null without counting as a failure.
    if ((!hasTransformHierarchy || hasHuman) && skeleton != nullptr && skeleton->GetNodeCount() != 0)
    {
        output->m_SkeletonPose = CreateSkeletonPose(*skeleton, allocator);
        built = output->m_SkeletonPose != nullptr;
    }
    if (hasHuman || AvatarHasRootMotionBone(*avatar))
    {
        output->m_Motion = NewMotionOutput(allocator);
        built = built && output->m_Motion != nullptr;
    }
    if (hasHuman)
    {
        output->m_BaseHumanPose = NewHumanPose(allocator);
        output->m_FinalHumanPose = NewHumanPose(allocator);
        built = built && output->m_BaseHumanPose != nullptr && output->m_FinalHumanPose != nullptr;
    }
    if (!built)
    {
        DeleteAvatarOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void DeleteAvatarOutput(AvatarOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    // NewAvatarOutput does not create the values. Whoever sets them hands them over, since they
    // are freed with the output.
    DestroyValueArray(output->m_Values, allocator);
    if (output->m_SkeletonPose != nullptr)
        DestroySkeletonPose(output->m_SkeletonPose, allocator);
    FreeRecord(output->m_Motion, allocator);
    FreeRecord(output->m_BaseHumanPose, allocator);
    FreeRecord(output->m_FinalHumanPose, allocator);
    allocator.Deallocate(output);
}

// Builds the state a controller keeps between evaluations: parameter values, layer weights, one
// memory per state machine and one blending state per layer for interrupted transitions. Returns
// null without a controller or when a part cannot be allocated.
ControllerMemory* NewControllerMemory(const ControllerConstant* controller, const AvatarConstant* avatar, const AnimationSet*,
                                      const ValueArrayConstant* bindingConstant, memory::Allocator& allocator)
{
    if (controller == nullptr)
        return nullptr;
    ControllerMemory* memory = allocator.Construct<ControllerMemory>(8);
    if (memory == nullptr)
        return nullptr;
    // NewControllerWorkspace repeats these two tests, so memory and workspace hold motion and
    // human pose parts for the same avatars. Change both together.
    const bool humanoid = avatar != nullptr && AvatarIsHuman(*avatar);
    const bool withMotion = avatar != nullptr && (humanoid || AvatarHasRootMotionBone(*avatar));
    const uint32_t layers = controller->m_LayerArray.m_Count;
    const uint32_t stateMachines = controller->m_StateMachineArray.m_Count;
    bool built = true;

    if (stateMachines != 0)
    {
        auto* slots = AllocateRuntimeArray<OffsetPtr<StateMachineMemory>>(stateMachines, 8, allocator);
        memory->m_StateMachineMemory.Set(slots);
        if (slots != nullptr)
            memory->m_StateMachineCount = stateMachines;
        built = slots != nullptr;
    }
    if (built && layers != 0)
    {
        BlendingState* states = AllocateRuntimeArray<BlendingState>(layers, 8, allocator);
        float* weights = AllocateRuntimeArray<float>(layers, 4, allocator);
        // Both pointers are stored even if one is null, so DeleteControllerMemory can free the
        // other. The layer count stays 0 in that case, and no layer is visited.
        memory->m_InteruptedTransitionsBlendingStateArray.Set(states);
        memory->m_LayerWeights.Set(weights);
        if (states != nullptr && weights != nullptr)
            memory->m_LayerCount = layers;
        built = states != nullptr && weights != nullptr;
    }
    if (built)
    {
        // The parameter values are laid out by the controller's own value constant, while the
        // blending states below use the binding constant of the animated values. The two layouts
        // are not interchangeable.
        ValueArray* values = CreateValueArray(controller->m_Values.Get(), allocator);
        memory->m_Values.Set(values);
        built = values != nullptr;
        if (built && !controller->m_DefaultValues.IsNull())
            CopyValueArray(*controller->m_DefaultValues, *values);
    }
    // Stops at the first failure. Later blending states are still zeroed, so the cleanup finds no
    // parts in them.
    for (uint32_t i = 0; built && i < memory->m_LayerCount; ++i)
    {
        memory->m_LayerWeights.Get()[i] = controller->m_LayerArray[i]->m_DefaultWeight;
        built = BuildBlendingState(memory->m_InteruptedTransitionsBlendingStateArray.Get()[i], bindingConstant, true, withMotion, humanoid,
                                   allocator);
    }
    for (uint32_t i = 0; built && i < memory->m_StateMachineCount; ++i)
    {
        StateMachineMemory* stateMachine = CreateStateMachineMemory(*controller->m_StateMachineArray[i], allocator);
        // Stored before the check so that cleanup sees every state machine memory created so far.
        memory->m_StateMachineMemory.Get()[i].Set(stateMachine);
        built = stateMachine != nullptr;
    }
    if (!built)
    {
        DeleteControllerMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

void DeleteControllerMemory(ControllerMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    if (BlendingState* states = memory->m_InteruptedTransitionsBlendingStateArray.Get())
    {
        // The parts of each state are freed before the array that holds the states. The same order
        // applies to the state machine slots below.
        for (uint32_t i = 0; i < memory->m_LayerCount; ++i)
            FreeBlendingState(states[i], allocator);
        allocator.Deallocate(states);
    }
    if (OffsetPtr<StateMachineMemory>* slots = memory->m_StateMachineMemory.Get())
    {
        for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
            DestroyStateMachineMemory(slots[i].Get(), allocator);
        allocator.Deallocate(slots);
    }
    DestroyValueArray(memory->m_Values.Get(), allocator);
    FreeRuntimeArray(memory->m_LayerWeights.Get(), allocator);
    allocator.Deallocate(memory);
}

// Allocates only the arrays of pointers and the weights; NewControllerWorkspace fills the slots
// with values, motions and poses. A capacity of 0 gives an empty record, not a failure.
LeafBlendBuffers* NewLeafBlendBuffers(uint32_t capacity, bool withMotion, bool humanoid, memory::Allocator& allocator)
{
    LeafBlendBuffers* buffers = allocator.Construct<LeafBlendBuffers>(8);
    if (buffers == nullptr || capacity == 0)
        return buffers;
    buffers->m_Values = AllocateRuntimeArray<ValueArray*>(capacity, 8, allocator);
    buffers->m_Weights = AllocateRuntimeArray<float>(capacity, 4, allocator);
    if (withMotion)
        buffers->m_Motions = AllocateRuntimeArray<MotionOutput*>(capacity, 8, allocator);
    if (humanoid)
        buffers->m_HumanPoses = AllocateRuntimeArray<HumanPose*>(capacity, 8, allocator);
    if (buffers->m_Values == nullptr || buffers->m_Weights == nullptr || (withMotion && buffers->m_Motions == nullptr) ||
        (humanoid && buffers->m_HumanPoses == nullptr))
    {
        DeleteLeafBlendBuffers(buffers, allocator);
        return nullptr;
    }
    // Set last, so that a failure above leaves it at 0 and DeleteLeafBlendBuffers frees the arrays
    // without walking their slots.
    buffers->m_Capacity = capacity;
    return buffers;
}

void DeleteLeafBlendBuffers(LeafBlendBuffers* buffers, memory::Allocator& allocator)
{
    if (buffers == nullptr)
        return;
    // Slots may be null when the workspace failed partway through filling them, and the motion and
    // pose arrays exist only if they were asked for.
    for (uint32_t i = 0; i < buffers->m_Capacity; ++i)
    {
        if (buffers->m_Values != nullptr)
            DestroyValueArray(buffers->m_Values[i], allocator);
        if (buffers->m_Motions != nullptr)
            FreeRecord(buffers->m_Motions[i], allocator);
        if (buffers->m_HumanPoses != nullptr)
            FreeRecord(buffers->m_HumanPoses[i], allocator);
    }
    FreeRuntimeArray(buffers->m_Values, allocator);
    FreeRuntimeArray(buffers->m_Motions, allocator);
    FreeRuntimeArray(buffers->m_HumanPoses, allocator);
    FreeRuntimeArray(buffers->m_Weights, allocator);
    allocator.Deallocate(buffers);
}

// Builds the scratch data for evaluating a controller, with enough room for its largest state
// machine and blend tree. The steps run in order and are skipped once one fails, so the single
// cleanup at the end covers every failure after the record is made.
ControllerWorkspace* NewControllerWorkspace(const ControllerConstant* controller, const AvatarConstant* avatar, const AnimationSet* animationSet,
                                            const ValueArrayConstant* bindingConstant, memory::Allocator& allocator)
{
    if (controller == nullptr)
        return nullptr;
    ControllerWorkspace* workspace = allocator.Construct<ControllerWorkspace>(8);
    if (workspace == nullptr)
        return nullptr;
    const bool humanoid = avatar != nullptr && AvatarIsHuman(*avatar);
    const bool withMotion = avatar != nullptr && (humanoid || AvatarHasRootMotionBone(*avatar));
    const uint32_t stateMachines = controller->m_StateMachineArray.m_Count;
    // Without an animation set there are no leaves: the leaf buffers stay empty and no evaluated
    // clip entries are allocated.
    const uint32_t leafCapacity = animationSet != nullptr ? animationSet->m_LeafCapacity : 0;
    bool built = true;

    if (stateMachines != 0)
    {
        workspace->m_StateMachineWorkspaces = AllocateRuntimeArray<StateMachineWorkspace*>(stateMachines, 8, allocator);
        workspace->m_StateMachineOutputs = AllocateRuntimeArray<StateMachineOutput*>(stateMachines, 8, allocator);
        built = workspace->m_StateMachineWorkspaces != nullptr && workspace->m_StateMachineOutputs != nullptr;
        // Set only when both arrays exist, because DeleteControllerWorkspace indexes the two with
        // this one count.
        if (built)
            workspace->m_StateMachineCount = stateMachines;
    }
    uint32_t motionSets = 0;
    // One weight array serves all state machines, so it is sized for the one with the most motion
    // sets: machines with 1, 3 and 2 sets give 3 weights.
    for (uint32_t i = 0; i < stateMachines; ++i)
        motionSets = std::max(motionSets, controller->m_StateMachineArray[i]->m_MotionSetCount);
    if (built && motionSets != 0)
    {
        workspace->m_MotionSetWeights = AllocateRuntimeArray<float>(motionSets, 4, allocator);
        built = workspace->m_MotionSetWeights != nullptr;
        if (built)
            workspace->m_MotionSetWeightCount = motionSets;
    }
    for (uint32_t i = 0; built && i < workspace->m_StateMachineCount; ++i)
    {
        const StateMachineConstant& stateMachine = *controller->m_StateMachineArray[i];
        workspace->m_StateMachineOutputs[i] = CreateStateMachineOutput(stateMachine, leafCapacity, allocator);
        workspace->m_StateMachineWorkspaces[i] = CreateStateMachineWorkspace(stateMachine, leafCapacity, allocator);
        built = workspace->m_StateMachineOutputs[i] != nullptr && workspace->m_StateMachineWorkspaces[i] != nullptr;
    }
    if (built)
    {
        workspace->m_LeafBuffers = NewLeafBlendBuffers(leafCapacity, withMotion, humanoid, allocator);
        built = workspace->m_LeafBuffers != nullptr;
        // Each leaf slot gets its own value array and, where the avatar calls for them, a motion
        // output and a human pose. With a leaf capacity of 6 that makes 6 of each.
        for (uint32_t i = 0; built && i < workspace->m_LeafBuffers->m_Capacity; ++i)
        {
            LeafBlendBuffers& leaves = *workspace->m_LeafBuffers;
            leaves.m_Values[i] = CreateValueArray(bindingConstant, allocator);
            built = leaves.m_Values[i] != nullptr;
            if (withMotion)
            {
                leaves.m_Motions[i] = NewMotionOutput(allocator);
                built = built && leaves.m_Motions[i] != nullptr;
            }
            if (humanoid)
            {
                leaves.m_HumanPoses[i] = NewHumanPose(allocator);
                built = built && leaves.m_HumanPoses[i] != nullptr;
            }
        }
    }
    // Built without a mask of its own; the workspace's masks are allocated separately below.
    built = built && BuildBlendingState(workspace->m_LayerBlending, bindingConstant, false, withMotion, humanoid, allocator);
    if (built)
    {
        workspace->m_StartValues = CreateValueArray(bindingConstant, allocator);
        workspace->m_StopValues = CreateValueArray(bindingConstant, allocator);
        built = workspace->m_StartValues != nullptr && workspace->m_StopValues != nullptr;
    }
    // One entry per layer and leaf slot: 4 layers with a leaf capacity of 6 give 24. The product
    // is taken in 64 bits so that it cannot wrap, and AllocateRuntimeArray refuses one above
    // UINT32_MAX, which makes the cast back to uint32_t below lossless.
    const uint64_t clipEntries = uint64_t(controller->m_LayerArray.m_Count) * leafCapacity;
    if (built && clipEntries != 0)
    {
        workspace->m_EvaluatedClips = AllocateRuntimeArray<EvaluatedClipInfo>(clipEntries, 4, allocator);
        built = workspace->m_EvaluatedClips != nullptr;
        if (built)
        {
            workspace->m_EvaluatedClipCapacity = uint32_t(clipEntries);
            // The allocation only zeroes the entries, so they are overwritten with the type's own
            // defaults.
            std::fill_n(workspace->m_EvaluatedClips, clipEntries, EvaluatedClipInfo());
        }
    }
    if (built)
    {
        // All three masks follow the binding constant, as the value arrays do, so a mask and a
        // value array can be used side by side.
        workspace->m_LeafMask = CreateValueArrayMask(bindingConstant, allocator);
        workspace->m_LayerMask = CreateValueArrayMask(bindingConstant, allocator);
        workspace->m_UnwrittenMask = CreateValueArrayMask(bindingConstant, allocator);
        built = workspace->m_LeafMask != nullptr && workspace->m_LayerMask != nullptr && workspace->m_UnwrittenMask != nullptr;
    }
    const uint32_t triggers = CountTriggerResetFlags(*controller);
    if (built && triggers != 0)
    {
        workspace->m_TriggerResetFlags = AllocateRuntimeArray<bool>(triggers, 1, allocator);
        built = workspace->m_TriggerResetFlags != nullptr;
        if (built)
            workspace->m_TriggerResetCount = triggers;
    }
    if (!built)
    {
        DeleteControllerWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DeleteControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // The count is nonzero only when both arrays exist. The entries must go before the arrays,
    // which are freed further down.
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        DestroyStateMachineOutput(workspace->m_StateMachineOutputs[i], allocator);
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspaces[i], allocator);
    }
    DeleteLeafBlendBuffers(workspace->m_LeafBuffers, allocator);
    FreeBlendingState(workspace->m_LayerBlending, allocator);
    FreeRuntimeArray(workspace->m_TriggerResetFlags, allocator);
    FreeRuntimeArray(workspace->m_MotionSetWeights, allocator);
    FreeRuntimeArray(workspace->m_StateMachineWorkspaces, allocator);
    FreeRuntimeArray(workspace->m_StateMachineOutputs, allocator);
    DestroyValueArray(workspace->m_StartValues, allocator);
    DestroyValueArray(workspace->m_StopValues, allocator);
    DestroyValueArrayMask(workspace->m_LeafMask, allocator);
    DestroyValueArrayMask(workspace->m_LayerMask, allocator);
    DestroyValueArrayMask(workspace->m_UnwrittenMask, allocator);
    FreeRuntimeArray(workspace->m_EvaluatedClips, allocator);
    allocator.Deallocate(workspace);
}
}
