#pragma once

#include "Runtime/Animation/sorvik/AnimationSet.h"
#include "Runtime/Animation/sorvik/AvatarConstant.h"
#include "Runtime/Animation/sorvik/ConstantBlob.h"
#include "Runtime/Animation/sorvik/ControllerConstant.h"
#include "Runtime/Animation/sorvik/HumanPose.h"
#include "Runtime/Animation/sorvik/Memory.h"
#include "Runtime/Animation/sorvik/MuscleClip.h"
#include "Runtime/Animation/sorvik/StateMachine.h"
#include "Runtime/Animation/sorvik/ValueArray.h"

#include <cstddef>
#include <cstdint>

// The records one Animator evaluates with besides its constants, and their builders. The memory records
// (AvatarMemory, ControllerMemory and what they point to) persist from frame to frame and link only through
// offset pointers, so that a whole memory tree can be copied into one block; the workspace records are
// scratch reused by every evaluation; the output receives the evaluated values and poses; the input carries
// the frame's delta time and the scripts' requests.
namespace sorvik
{
    // Per avatar skeleton node, the indices of its position, rotation and scale values; -1 = not animated.
    struct SkeletonNodeValueIndices
    {
        int32_t m_PositionIndex = -1;
        int32_t m_RotationIndex = -1;
        int32_t m_ScaleIndex = -1;
    };

    // What the evaluation needs of an Animator's bindings: which values exist, their defaults, where the
    // avatar's nodes find their values, per layer whether its skeleton mask holds the root-motion bone, and
    // the constants the values were laid out for.
    struct BindingEvaluationRecord
    {
        ValueArrayConstant* m_BindingConstant = nullptr;
        ValueArray* m_DefaultValues = nullptr;
        SkeletonNodeValueIndices* m_SkeletonValueMap = nullptr;
        uint8_t* m_RootInMask = nullptr;
        const AvatarConstant* m_AvatarConstant = nullptr;
        const ControllerConstant* m_ControllerConstant = nullptr;
        const AnimationSet* m_AnimationSet = nullptr;
    };
    static_assert(sizeof(BindingEvaluationRecord) == 56);

    struct AvatarInput
    {
        StateMachineGotoRequest* m_LayerRequests = nullptr;  // one per controller layer
        float m_DeltaTime = 0.0f;                            // speed × frame delta time
        int32_t m_TargetIndex = -1;                          // body part of the target match
        float m_TargetTime = 1.0f;                           // normalized time of the target match
        float m_FeetPivotFactor = 1.0f;
        bool m_StabilizeFeet = false;
        bool m_WholeBody = false;  // the human stage takes the final pose as the base pose
    };

    struct AvatarOutput
    {
        ValueArray* m_Values = nullptr;
        SkeletonPose* m_SkeletonPose = nullptr;
        MotionOutput* m_Motion = nullptr;
        HumanPose* m_BaseHumanPose = nullptr;
        HumanPose* m_FinalHumanPose = nullptr;
    };

    struct ControllerMemory;

    struct alignas(16) AvatarMemory
    {
        OffsetPtr<ControllerMemory> m_ControllerMemory;
        xform m_AvatarX;
        xform m_LeftFootX;
        xform m_RightFootX;
        float4 m_Pivot{0.0f, 0.0f, 0.0f, 0.0f};
        float m_PivotWeight = 0.5f;  // 0 pivot on the left foot, 1 on the right
        bool m_FirstEval = true;
        bool m_SkeletonPoseOutputReady = false;
    };

    struct BlendingState
    {
        OffsetPtr<ValueArray> m_DynamicValuesBlending;
        OffsetPtr<ValueArrayMask> m_DynamicValuesBlendingMask;
        OffsetPtr<MotionOutput> m_MotionBlending;
        OffsetPtr<HumanPose> m_HumanPoseBlending;
        float m_BlendFactor = 0.0f;
    };

    struct ControllerMemory
    {
        uint32_t m_StateMachineCount = 0;
        OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
        uint32_t m_LayerCount = 0;
        OffsetPtr<BlendingState> m_InteruptedTransitionsBlendingStateArray;
        OffsetPtr<float> m_LayerWeights;
        OffsetPtr<ValueArray> m_Values;
    };

    struct LeafBlendBuffers
    {
        ValueArray** m_Values = nullptr;
        MotionOutput** m_Motions = nullptr;
        HumanPose** m_HumanPoses = nullptr;
        float* m_Weights = nullptr;
        uint32_t m_Capacity = 0;
    };

    struct EvaluatedClipInfo
    {
        int32_t m_ClipIndex = -1;
        int32_t m_LayerIndex = 0;
        float m_Weight = 0.0f;
        float m_PreviousTime = 0.0f;  // clip seconds
        float m_Time = 0.0f;          // clip seconds
        bool m_Reverse = false;
    };

    struct ControllerWorkspace
    {
        StateMachineWorkspace** m_StateMachineWorkspaces = nullptr;
        StateMachineOutput** m_StateMachineOutputs = nullptr;
        uint32_t m_StateMachineCount = 0;
        float* m_MotionSetWeights = nullptr;
        uint32_t m_MotionSetWeightCount = 0;
        LeafBlendBuffers* m_LeafBuffers = nullptr;
        BlendingState m_LayerBlending;
        uint32_t m_EvaluatedClipCount = 0;
        uint32_t m_EvaluatedClipCapacity = 0;
        EvaluatedClipInfo* m_EvaluatedClips = nullptr;
        ValueArray* m_StartValues = nullptr;
        ValueArray* m_StopValues = nullptr;
        ValueArrayMask* m_LeafMask = nullptr;
        ValueArrayMask* m_LayerMask = nullptr;
        ValueArrayMask* m_UnwrittenMask = nullptr;
        bool* m_TriggerResetFlags = nullptr;
        uint32_t m_TriggerResetCount = 0;
        bool m_RetargetPending = false;
        bool m_WritePending = false;
    };

    struct AvatarWorkspace
    {
        SkeletonPose* m_BodySkeletonPose = nullptr;
        SkeletonPose* m_BodySkeletonPoseA = nullptr;
        SkeletonPose* m_BodySkeletonPoseB = nullptr;
        SkeletonPose* m_RootMotionPoseA = nullptr;
        SkeletonPose* m_RootMotionPoseB = nullptr;
        HumanPose* m_HumanPose = nullptr;
        ControllerWorkspace* m_ControllerWorkspace = nullptr;
        xform m_MovedAvatarX;  // m_AvatarX composed with the frame's delta (humanoids)
        float m_LeftFootSpeedT = 0.0f;
        float m_LeftFootSpeedQ = 0.0f;
        float m_RightFootSpeedT = 0.0f;
        float m_RightFootSpeedQ = 0.0f;
        bool m_IKOnFeet = false;
    };

    bool AvatarHasHuman(const AvatarConstant& avatar);
    bool AvatarIsHuman(const AvatarConstant& avatar);
    bool AvatarHasRootMotionBone(const AvatarConstant& avatar);

    AvatarConstant* BuildRuntimeAvatarConstant(Skeleton* avatarSkeleton, SkeletonPose* avatarSkeletonPose, SkeletonPose* defaultPose, Human* human,
                                               Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX,
                                               memory::Allocator& allocator);
    void DestroyRuntimeAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator);

    // The default elements the blob reader puts where a controller constant holds a null element pointer:
    // an atomic transition without conditions, and a blend-tree node that plays no clip.
    TransitionConstant* NewTransitionConstant(memory::Allocator& allocator);
    BlendTreeNodeConstant* NewBlendTreeNodeConstant(memory::Allocator& allocator);

    AvatarInput* NewAvatarInput(const AvatarConstant* avatar, memory::Allocator& allocator);
    void DeleteAvatarInput(AvatarInput* input, memory::Allocator& allocator);
    AvatarMemory* NewAvatarMemory(const AvatarConstant* avatar, memory::Allocator& allocator);
    void DeleteAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator);
    AvatarWorkspace* NewAvatarWorkspace(const AvatarConstant* avatar, memory::Allocator& allocator);
    void DeleteAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator);
    AvatarOutput* NewAvatarOutput(const AvatarConstant* avatar, bool hasTransformHierarchy, memory::Allocator& allocator);
    void DeleteAvatarOutput(AvatarOutput* output, memory::Allocator& allocator);

    ControllerMemory* NewControllerMemory(const ControllerConstant* controller, const AvatarConstant* avatar, const AnimationSet* animationSet,
                                          const ValueArrayConstant* bindingConstant, memory::Allocator& allocator);
    void DeleteControllerMemory(ControllerMemory* memory, memory::Allocator& allocator);
    ControllerWorkspace* NewControllerWorkspace(const ControllerConstant* controller, const AvatarConstant* avatar, const AnimationSet* animationSet,
                                                const ValueArrayConstant* bindingConstant, memory::Allocator& allocator);
    void DeleteControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator);
    LeafBlendBuffers* NewLeafBlendBuffers(uint32_t capacity, bool withMotion, bool humanoid, memory::Allocator& allocator);
    void DeleteLeafBlendBuffers(LeafBlendBuffers* buffers, memory::Allocator& allocator);

    // Stages, in frame order. None allocates.
    void EvaluateStateMachines(const AvatarConstant* avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                               AvatarWorkspace& workspace, const ControllerConstant* controller, const AnimationSet* animationSet);
    void EvaluateLayers(const BindingEvaluationRecord& bindings, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                        AvatarWorkspace& workspace, ClipMemories& clipMemories);
    void AccumulateAvatarX(const AvatarConstant* avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                           AvatarWorkspace& workspace);
    void EvaluateHumanPoseStage(const AvatarConstant* avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                                AvatarWorkspace& workspace, const ControllerConstant* controller);
    void EvaluateIKStage(const AvatarConstant* avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                         AvatarWorkspace& workspace, const ControllerConstant* controller);
    void EvaluateRetargetStage(const AvatarConstant* avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                               AvatarWorkspace& workspace, const ControllerConstant* controller);
    void BuildGenericSkeletonPose(const Skeleton& skeleton, const SkeletonPose& avatarPose, const ValueArray& values,
                                  const SkeletonNodeValueIndices* valueMap, SkeletonPose& output, const int32_t* humanReverseIndex,
                                  uint32_t firstNode);

    // Foot 1 is the left foot, 0 the right.
    void StabilizeFoot(int foot, const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace,
                       AvatarOutput& output);

    // Parts of the layer stage, exposed for the animator's callers and tests.
    uint32_t EvaluateLayer(const BindingEvaluationRecord& bindings, const AvatarInput& input, uint32_t layerIndex, BlendingState& layerBlending,
                           AvatarMemory& memory, AvatarWorkspace& workspace, AvatarOutput* output, ClipMemories& clipMemories, bool& singleLeaf);
    void BindClipValues(const ValueArray& defaults, const float* sampled, const AnimationSet::Clip& clip, int32_t referenceStride,
                        ValueArray& destination, ValueArrayMask& leafMask);
    void GetClipStartStopValues(const ClipMuscleConstant& constant, const AnimationSet::Clip& clip, const ValueArrayMask& leafMask,
                                ValueArray& start, ValueArray& stop);
    bool BlendLayerValues(const ValueArray& defaults, const ValueArrayMask& layerMask, ValueArray* const* leafValues, const float* weights,
                          uint32_t count, ValueArray& layerValues, ValueArray* snapshotValues, ValueArrayMask* snapshotMask,
                          ValueArray* output, bool additive);
    void BlendLayerMotion(MotionOutput* const* leafMotions, const float* weights, uint32_t count, MotionOutput& layerMotion,
                          MotionOutput* snapshotMotion, bool rootInMask, bool humanoid, uint64_t bodyMask);
    void BlendLayerHumanPose(HumanPose* const* leafPoses, const float* weights, uint32_t count, HumanPose& layerPose, HumanPose* snapshotPose);
    void MixLayerMotion(const MotionOutput& layerMotion, uint32_t layerIndex, bool additive, MotionOutput& output, bool rootInMask, bool humanoid,
                        uint64_t bodyMask, float weight);
    void MixLayerHumanPose(const Human& human, const HumanPose& layerPose, uint64_t bodyMask, uint32_t layerIndex, bool additive,
                           HumanPose& finalPose, HumanPose& basePose, float weight);
    // Start and stop values come from the workspace's controller workspace.
    void RetargetRootMotionChain(const BindingEvaluationRecord& bindings, MotionOutput& motion, ValueArray& values, AvatarWorkspace& workspace);

    // Motion output copy and blends over the parts a layer may affect.
    void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool rootInMask, bool humanoid, uint64_t bodyMask);
    void MotionOutputBlend(MotionOutput& destination, const MotionOutput* const* sources, const float* weights, uint32_t count, bool rootInMask,
                           bool humanoid, uint64_t bodyMask);
    void MotionOutputLerp(MotionOutput& destination, const MotionOutput& source, bool rootInMask, bool humanoid, uint64_t bodyMask, float weight);

    inline uint64_t BodyMaskBits(const HumanPoseMask& mask) { return uint64_t(mask.word0) | (uint64_t(mask.word1) << 32); }

    // The angle vector of a rotation: 2·atan of each imaginary lane over w (1e-6 for a w of exactly 0).
    float4 QuatToAngleVector(const float4& q);

    // One contiguous, position-independent copy of a memory tree; null when the allocator fails, the size
    // needed being written either way.
    AvatarMemory* CloneAvatarMemory(const AvatarMemory* memory, memory::Allocator& allocator, uint32_t& size);
}
