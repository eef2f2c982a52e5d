#pragma once

// An Animator's connection to its scene: the transforms bound to avatar skeleton nodes, the transform,
// float and object-reference targets of its controller's bindings, the evaluation record that lays out
// the values the evaluation produces, and the per-frame write-back of those values. Sets are built when
// the Animator builds its runtime and forget objects that are destroyed in between.
//
// Transform values are written without notification (WriteBoundTransformValues, WriteSkeletonPose may run
// on a worker); everything else runs on the main thread.

#include "Runtime/Animation/binding/GenericAnimationBinding.h"
#include "Runtime/Animation/sorvik/AnimatorRuntime.h"
#include "Runtime/Animation/sorvik/Memory.h"

#include <cstdint>
#include <vector>

class Transform;

namespace sorvik
{
    struct AvatarConstant;
    struct ControllerConstant;
    struct ControllerAnimationSet;
    struct SkeletonPose;
}

// A transform that receives a world pose in an optimized hierarchy.
struct ExposedTransform
{
    Transform* transform;
    int32_t nameIndex;
    int32_t poseIndex;
};

struct TransformBindingSet
{
    uint32_t nodeCount;
    Transform** nodeTransforms;  // one per skeleton node, null when none is bound
    int32_t changedBits;         // 3 when any node transform is bound
    uint64_t exposedCount;
    ExposedTransform* exposed;
};

struct GenericBindingSet
{
    uint32_t transformCount;  // transform bindings kept (constant ones that already hold are dropped)
    BoundTarget* transformTargets;
    uint64_t floatCount;
    BoundTarget* floatTargets;
    uint64_t referenceCount;
    BoundTarget* referenceTargets;
    int32_t transformBits;  // 3 when a transform is bound, 11 when a scale is bound
    uint8_t hasRectTransform;
    sorvik::BindingEvaluationRecord* evaluation;
    uint8_t constantClip;  // every constant transform binding was dropped
    // Among the bindings of each kind, the index of the avatar root's own curve; -1 when none.
    int32_t rootPosition;
    int32_t rootRotation;
    int32_t rootScale;
};

namespace AnimatorBindings
{
// One transform below the root: its path hash, the transform and a skeleton node or name index.
struct TransformPath
{
    uint32_t pathID;
    Transform* transform;
    int32_t index;
};

// Appends the transform and its descendants in pre-order. skeletonForm: the index is the avatar
// skeleton's node of the path; otherwise its position in the avatar's name list (-1 when absent).
void CollectTransformPaths(Transform& root, const sorvik::AvatarConstant* avatar, bool skeletonForm,
                           std::vector<TransformPath>& paths);

TransformBindingSet* CreateSkeletonTransformBindings(Transform& root, const sorvik::AvatarConstant* avatar,
                                                     sorvik::memory::Allocator& allocator);
TransformBindingSet* CreateAvatarTransformBindings(Transform& root, const sorvik::AvatarConstant* avatar,
                                                   sorvik::memory::Allocator& allocator);
void DestroyTransformBindings(TransformBindingSet* set, sorvik::memory::Allocator& allocator);

GenericBindingSet* CreateGenericBindings(const sorvik::ControllerAnimationSet& controllerSet, Transform& root,
                                         const sorvik::AvatarConstant* avatar, const sorvik::ControllerConstant* controller,
                                         bool constantClipOptimization, sorvik::memory::Allocator& allocator);
GenericBindingSet* CreateGenericBindingsNoHierarchy(const sorvik::ControllerAnimationSet& controllerSet, Transform& root,
                                                    const sorvik::AvatarConstant* avatar,
                                                    const sorvik::ControllerConstant* controller,
                                                    bool constantClipOptimization, sorvik::memory::Allocator& allocator);
void DestroyGenericBindings(GenericBindingSet* set, sorvik::memory::Allocator& allocator);

// Remove only the object events (the sets stay allocated).
void UnregisterTransformCallbacks(TransformBindingSet* set);
void UnregisterGenericCallbacks(GenericBindingSet* set);

// Without a hierarchy: the avatar's default skeleton pose into the values the skeleton map names.
void CopyDefaultTransformValues(const sorvik::AvatarConstant* avatar, const sorvik::SkeletonNodeValueIndices* map,
                                sorvik::ValueArray& values);

// Worker side: stores into transform fields and pending-change bits, never notifies.
void WriteBoundTransformValues(const GenericBindingSet& set, const sorvik::ValueArray& values, const Transform* skipped);
void WriteSkeletonPose(const TransformBindingSet& set, const sorvik::SkeletonPose& localPose);

bool HasRootTransformBinding(const GenericBindingSet& set);
void WriteRootTransformValues(const GenericBindingSet& set, const sorvik::ValueArray& values, Transform& root);
void NotifyTransformsChanged(Transform& root, const GenericBindingSet* genericSet, const TransformBindingSet* transformSet);
void WriteTransformPose(const TransformBindingSet& set, const sorvik::SkeletonPose& globalPose);

// Changes whenever a set is built or destroyed or forgets a destroyed transform, so that callers can
// tell when the transforms animators write may have changed.
uint64_t GetBindingGeneration();
// The transforms the worker-side writes of the sets store into.
void CollectWrittenTransforms(const GenericBindingSet* genericSet, const TransformBindingSet* transformSet,
                              std::vector<Transform*>& transforms);

// Property writes; an object whose fields changed is told once per run of consecutive changes.
void SetGenericFloatValues(const GenericBindingSet& set, const sorvik::ValueArray& values);
void SetGenericDiscreteValues(const GenericBindingSet& set, const sorvik::ValueArray& values);
}  // namespace AnimatorBindings
