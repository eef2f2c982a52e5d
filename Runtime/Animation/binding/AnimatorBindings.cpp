/*
 * Connects the values of an animator's evaluation with the scene objects they drive. The Create
 * functions hash the transform hierarchy into a list of paths, match the bindings or skeleton
 * nodes against it, and return a set that holds the targets plus, for generic bindings, an
 * evaluation record with default values. The Write and Set functions later push evaluated values
 * through these sets. Each set listens for the destruction of its targets and drops their
 * pointers, so it has to be released through its Destroy function, which unregisters those
 * callbacks before the memory goes.
 */
#include "Runtime/Animation/binding/AnimatorBindings.h"

#include "Runtime/Animation/binding/ControllerAnimationSet.h"
#include "Runtime/Animation/sorvik/AvatarConstant.h"
#include "Runtime/Animation/sorvik/ControllerConstant.h"
#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"
#include "Runtime/Animation/sorvik/ValueArray.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Player/Transform.h"

#include <atomic>
#include <cmath>
#include <string>

namespace animatorbinding
{
using namespace sorvik;

// PostLoad's mode for an object whose serialized fields an animation wrote.
constexpr int kAwakeFromAnimation = 16;
// Absolute difference per component from which a constant curve counts as different from the
// current value.
constexpr float kConstantTolerance = 1e-5f;

// One counter shared by all sets, raised whenever listeners are added or removed or a target is
// destroyed. A reader that kept an older number learns that some set changed, but not which one.
// Relaxed ordering is enough for the number itself; it does not publish the contents of the sets
// to other threads.
std::atomic<uint64_t> gBindingGeneration{1};

void BumpGeneration()
{
    gBindingGeneration.fetch_add(1, std::memory_order_relaxed);
}

template<class T>
T* NewArray(memory::Allocator& allocator, size_t count)
{
    // Null stands both for an empty request and for a failed allocation, so callers that keep a
    // count set it to 0 whenever the array is null.
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignof(T));
    if (memory == nullptr)
        return nullptr;
    T* array = static_cast<T*>(memory);
    // T() value-initialises the elements, so pointers start as null and plain numbers as 0.
    // FreeArray releases the memory without running destructors, so T must not own anything.
    for (size_t i = 0; i < count; ++i)
        new (array + i) T();
    return array;
}

void FreeArray(memory::Allocator& allocator, void* array)
{
    if (array != nullptr)
        allocator.Deallocate(array);
}

const Skeleton* AvatarSkeleton(const AvatarConstant* avatar)
{
    return avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
}

std::string NameOf(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? std::string(gameObject->GetName()) : std::string();
}

void CollectPaths(Transform& transform, const std::string& path, const AvatarConstant* avatar, bool skeletonForm,
                  std::vector<AnimatorBindings::TransformPath>& paths)
{
    // The root has the empty path and gets ID 0 without hashing. For a root with child Hips and
    // grandchild Spine the IDs are 0, the hash of "Hips" and the hash of "Hips/Spine"; the root's
    // own name is not part of any path.
    const uint32_t pathID = path.empty() ? 0u : AnimationBindings::HashText(path.c_str());
    int32_t index = -1;
    // The index means different things in the two forms: a node found in the avatar skeleton, or
    // the first position of the ID in m_SkeletonNameIDArray. It stays -1 when nothing matches, and
    // the entry is still listed.
    if (skeletonForm)
    {
        if (const Skeleton* skeleton = AvatarSkeleton(avatar))
            index = SkeletonFindNodeIndex(*skeleton, pathID);
    }
    else if (avatar != nullptr)
    {
        const OffsetPtrArray<uint32_t>& names = avatar->m_SkeletonNameIDArray;
        for (uint32_t i = 0; i < names.m_Count; ++i)
            if (names[i] == pathID)
            {
                index = static_cast<int32_t>(i);
                break;
            }
    }
    // A transform is listed before its children, so the list is in depth-first order with the root
    // at entry 0. The searches below return the first match and depend on this order.
    paths.push_back(AnimatorBindings::TransformPath{pathID, &transform, index});
    for (int i = 0; i < transform.GetChildCount(); ++i)
        if (Transform* child = transform.GetChild(i))
        {
            const std::string name = NameOf(*child);
            CollectPaths(*child, path.empty() ? name : path + "/" + name, avatar, skeletonForm, paths);
        }
}

// With two transforms of the same path, such as siblings sharing a name, the one listed first
// receives the binding.
int FindPath(const std::vector<AnimatorBindings::TransformPath>& paths, uint32_t pathID)
{
    for (size_t i = 0; i < paths.size(); ++i)
        if (paths[i].pathID == pathID)
            return static_cast<int>(i);
    return -1;
}

// Callers must not pass -1: it would match the first transform that has no index instead of
// reporting that nothing was found.
int FindPathByIndex(const std::vector<AnimatorBindings::TransformPath>& paths, int32_t index)
{
    for (size_t i = 0; i < paths.size(); ++i)
        if (paths[i].index == index)
            return static_cast<int>(i);
    return -1;
}

// Transform binding attribute to value section: 0 position, 1 rotation, 2 scale.
int KindOf(uint32_t attribute)
{
    // Attribute 3 gives 2, attribute 2 gives 1, and any other value falls through to 0.
    return attribute == 3 ? 2 : attribute == 2 ? 1 : 0;
}

float4 QuaternionOf(const Quaternionf& q)
{
    return float4{q.x, q.y, q.z, q.w};
}

float4 PointOf(const Vector3f& v, float w)
{
    return float4{v.x, v.y, v.z, w};
}

// The reciprocal square root refined by two Newton-Raphson steps, as the evaluation does. A zero
// rotation (no data) becomes the identity rather than NaNs.
Quaternionf NormalizedRotation(const float4& q)
{
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Written as a negated comparison so that NaN is caught together with zero; a sum that
    // overflows to infinity is caught by the second test.
    if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // For (0, 0, 0, 2) the squared length is 4 and r starts at 0.5; each step computes 0.5 x (1.5
    // - 0.5 x 4 x 0.25) = 0.5, and the result is (0, 0, 0, 1).
    float r = 1.0f / std::sqrt(lengthSquared);
    r = r * (1.5f - 0.5f * lengthSquared * r * r);
    r = r * (1.5f - 0.5f * lengthSquared * r * r);
    return Quaternionf(q.x * r, q.y * r, q.z * r, q.w * r);
}

// Stores one transform value the way an animation write does: directly, with pending-change bits, or
// through the no-notification setters for rect transforms.
void StoreTransformValue(Transform& transform, int kind, const float4& value, bool throughSetters)
{
    // The direct branches only record pending bits on the transform: 1 for a position, 2 for a
    // rotation, 8 for a scale. The caller has to follow the writes with
    // SendPendingTransformChanged, as NotifyTransformsChanged and WriteRootTransformValues do.
    if (kind == 0)
    {
        const Vector3f position(value.x, value.y, value.z);
        if (throughSetters)
            transform.SetLocalPositionWithoutNotification(position);
        else
        {
            transform.SetLocalPositionInternal(position);
            transform.AddPendingChanges(1);
        }
    }
    else if (kind == 1)
    {
        const Quaternionf rotation = NormalizedRotation(value);
        if (throughSetters)
            transform.SetLocalRotationWithoutNotification(rotation);
        else
        {
            transform.SetLocalRotationInternal(rotation);
            // When bit 2 of the scale kind is set, a rotation is also flagged as a scale change,
            // giving 2 | 8 = 10 instead of 2.
            transform.AddPendingChanges((transform.GetScaleKind() & 2) != 0 ? 2 | 8 : 2);
        }
    }
    else
    {
        const Vector3f scale(value.x, value.y, value.z);
        if (throughSetters)
            transform.SetLocalScaleWithoutNotification(scale);
        else
        {
            transform.SetLocalScaleInternal(scale);
            transform.AddPendingChanges(8);
            // The rotation branch reads the scale kind to choose its bits, so it is brought up to
            // date as soon as a new scale is stored.
            transform.UpdateScaleKind();
        }
    }
}

const OffsetPtrArray<float4>& Section(const ValueArray& values, int kind)
{
    return kind == 0 ? values.m_PositionValues : kind == 1 ? values.m_QuaternionValues : values.m_ScaleValues;
}

bool DiffersFrom(const float* constants, int count, const float4& current)
{
    // Three-component kinds pass a count of 3, which leaves w out of the comparison. A constant of
    // 1.0 against 1.00002 differs, against 1.000005 it does not. Rotations are compared component
    // by component, so q and -q count as different although they describe the same orientation.
    const float components[4] = {current.x, current.y, current.z, current.w};
    for (int c = 0; c < count; ++c)
        if (std::fabs(constants[c] - components[c]) >= kConstantTolerance)
            return true;
    return false;
}

// The current value a constant transform binding is compared with, or false when it has none.
typedef bool (*CurrentValueFunction)(const std::vector<AnimatorBindings::TransformPath>&, int pathEntry,
                                     const AvatarConstant*, int kind, float4& value);

bool CurrentSceneValue(const std::vector<AnimatorBindings::TransformPath>& paths, int pathEntry, const AvatarConstant*,
                       int kind, float4& value)
{
    // A binding whose path matched no transform has nothing to compare with.
    if (pathEntry < 0)
        return false;
    const Transform& transform = *paths[pathEntry].transform;
    value = kind == 0   ? PointOf(transform.GetLocalPosition(), 0.0f)
            : kind == 1 ? QuaternionOf(transform.GetLocalRotation())
                        : PointOf(transform.GetLocalScale(), 0.0f);
    return true;
}

bool CurrentPoseValue(const std::vector<AnimatorBindings::TransformPath>& paths, int pathEntry,
                      const AvatarConstant* avatar, int kind, float4& value)
{
    // The value comes from the avatar's skeleton pose, not from the scene; a path entry without an
    // index, or with one outside the pose, has no current value.
    if (pathEntry < 0 || paths[pathEntry].index < 0 || avatar == nullptr)
        return false;
    const SkeletonPose* pose = avatar->m_AvatarSkeletonPose.Get();
    const uint32_t node = static_cast<uint32_t>(paths[pathEntry].index);
    if (pose == nullptr || node >= pose->m_X.m_Count)
        return false;
    const xform& x = pose->m_X[node];
    value = kind == 0 ? x.t : kind == 1 ? x.q : x.s;
    return true;
}

// Constant transform bindings follow the animated ones; the result is the position after the last
// constant binding whose value does not already hold.
uint32_t CountVaryingTransformBindings(const ControllerAnimationSet& set, const std::vector<int>& entries,
                                       const std::vector<AnimatorBindings::TransformPath>& paths,
                                       const AvatarConstant* avatar, CurrentValueFunction current)
{
    // Bindings can be dropped only from the end, because the kept ones are addressed by position.
    // With 2 animated bindings out of 5, where constant binding 3 differs and 2 and 4 hold, the
    // result is 4: binding 2 is kept along with 3, and 4 is dropped.
    uint32_t count = static_cast<uint32_t>(set.m_AnimatedTransformCount);
    uint64_t offset = 0;
    for (uint64_t i = set.m_AnimatedTransformCount; i < set.m_TransformBindingCount; ++i)
    {
        const int kind = KindOf(set.m_TransformBindings[i].m_Attribute);
        const int width = kind == 1 ? 4 : 3;
        // If the constants run out before the bindings do, nothing is dropped and the full binding
        // count is returned.
        if (offset + width > set.m_ConstantValueCount)
            return static_cast<uint32_t>(set.m_TransformBindingCount);
        const float* constants = set.m_ConstantValues + offset;
        // Constants are packed without padding, four floats for a rotation and three otherwise.
        // The offset moves on before the binding can be skipped, so that the next one reads its
        // own values.
        offset += width;
        float4 value;
        // A binding without a current value does not raise the count by itself, but it is still
        // kept if a later one differs.
        if (!current(paths, entries[i], avatar, kind, value))
            continue;
        if (DiffersFrom(constants, width, value))
            count = static_cast<uint32_t>(i + 1);
    }
    return count;
}

void OnTransformSetEvent(void* userData, Object* sender, int kind)
{
    // Other events of the object are ignored, and the pointers stay as they are.
    if (kind != kObjectEventWillDestroy)
        return;
    TransformBindingSet& set = *static_cast<TransformBindingSet*>(userData);
    BumpGeneration();
    // Entries are set to null in place and not removed, since the position in nodeTransforms is
    // the skeleton node number. Both arrays are searched to the end, as the same transform may
    // occur more than once.
    for (uint32_t i = 0; i < set.nodeCount; ++i)
        if (set.nodeTransforms[i] == sender)
            set.nodeTransforms[i] = nullptr;
    for (uint64_t i = 0; i < set.exposedCount; ++i)
        if (set.exposed[i].transform == sender)
            set.exposed[i].transform = nullptr;
}

// The whole target is reset and not just its pointer, and the array keeps its length. One object
// can be the target of many curves, so the search does not stop at the first hit.
void ForgetTarget(BoundTarget* targets, uint64_t count, Object* sender)
{
    for (uint64_t i = 0; i < count; ++i)
        if (targets[i].targetObject == sender)
            targets[i] = BoundTarget();
}

void OnGenericSetEvent(void* userData, Object* sender, int kind)
{
    if (kind != kObjectEventWillDestroy)
        return;
    GenericBindingSet& set = *static_cast<GenericBindingSet*>(userData);
    BumpGeneration();
    ForgetTarget(set.transformTargets, set.transformCount, sender);
    ForgetTarget(set.floatTargets, set.floatCount, sender);
    ForgetTarget(set.referenceTargets, set.referenceCount, sender);
}

// An object that occurs in several targets is registered once per callback and set. The matching
// check in StopListening lets the first removal do the work while the repeats find nothing left to
// remove.
void Listen(Object* object, ObjectEventCallback callback, void* set)
{
    if (object != nullptr && !object->HasEvent(callback, set))
        object->AddEvent(callback, set);
}

void StopListening(Object* object, ObjectEventCallback callback, void* set)
{
    if (object != nullptr && object->HasEvent(callback, set))
        object->RemoveEvent(callback, set);
}

// The address of the set is the user data of the callback, so a set must stay where it is while it
// listens, and must stop listening before it is freed.
void ListenToTargets(GenericBindingSet& set, bool listen)
{
    // Raised for both directions, so creating a set is noticed just as tearing one down is.
    BumpGeneration();
    const struct
    {
        BoundTarget* targets;
        uint64_t count;
    } arrays[] = {{set.transformTargets, set.transformCount}, {set.floatTargets, set.floatCount},
                  {set.referenceTargets, set.referenceCount}};
    for (const auto& array : arrays)
        for (uint64_t i = 0; i < array.count; ++i)
            if (array.targets[i].targetObject != nullptr)
            {
                if (listen)
                    Listen(array.targets[i].targetObject, &OnGenericSetEvent, &set);
                else
                    StopListening(array.targets[i].targetObject, &OnGenericSetEvent, &set);
            }
}

void ListenToTransforms(TransformBindingSet& set, bool listen)
{
    // Adding and removing walk the same two arrays. An entry already cleared by the destruction
    // event is null and is passed over by Listen and StopListening.
    BumpGeneration();
    for (uint32_t i = 0; i < set.nodeCount; ++i)
        listen ? Listen(set.nodeTransforms[i], &OnTransformSetEvent, &set)
               : StopListening(set.nodeTransforms[i], &OnTransformSetEvent, &set);
    for (uint64_t i = 0; i < set.exposedCount; ++i)
        listen ? Listen(set.exposed[i].transform, &OnTransformSetEvent, &set)
               : StopListening(set.exposed[i].transform, &OnTransformSetEvent, &set);
}

GenericBindingSet* NewGenericSet(const ControllerAnimationSet& controllerSet, memory::Allocator& allocator)
{
    GenericBindingSet* set = allocator.Construct<GenericBindingSet>();
    if (set == nullptr)
        return nullptr;
    *set = GenericBindingSet{};
    // -1 means that no binding targets this property of the root; HasRootTransformBinding relies
    // on it, because 0 is a valid index.
    set->rootPosition = set->rootRotation = set->rootScale = -1;
    set->floatTargets = NewArray<BoundTarget>(allocator, controllerSet.m_FloatBindingCount);
    // The count follows the allocation, so a failed array leaves an empty list and the loops over
    // it need no null check. The transform targets are left empty here for the caller to fill.
    set->floatCount = set->floatTargets != nullptr ? controllerSet.m_FloatBindingCount : 0;
    set->referenceTargets = NewArray<BoundTarget>(allocator, controllerSet.m_ReferenceBindingCount);
    set->referenceCount = set->referenceTargets != nullptr ? controllerSet.m_ReferenceBindingCount : 0;
    return set;
}

// Float and reference targets, each bound on the transform that findEntry picks for its path.
template<class FindEntry>
void BindCurves(GenericBindingSet& set, const ControllerAnimationSet& controllerSet,
                const std::vector<AnimatorBindings::TransformPath>& paths, FindEntry findEntry)
{
    for (uint64_t i = 0; i < set.floatCount; ++i)
    {
        const int entry = findEntry(controllerSet.m_FloatBindings[i]);
        // A curve whose path has no entry keeps its default-constructed target; the slot remains,
        // so target i still belongs to binding i and value i.
        if (entry >= 0)
            AnimationBindings::BindFloatCurve(GetAnimationBindings(), controllerSet.m_FloatBindings[i],
                                              *paths[entry].transform, set.floatTargets[i]);
    }
    for (uint64_t i = 0; i < set.referenceCount; ++i)
    {
        const int entry = findEntry(controllerSet.m_ReferenceBindings[i]);
        if (entry >= 0)
            AnimationBindings::BindReferenceCurve(GetAnimationBindings(), controllerSet.m_ReferenceBindings[i],
                                                  *paths[entry].transform, set.referenceTargets[i]);
    }
}

BindingEvaluationRecord* NewEvaluationRecord(const ControllerAnimationSet& controllerSet, uint32_t keptTransforms,
                                             const AvatarConstant* avatar, const ControllerConstant* controller,
                                             memory::Allocator& allocator)
{
    BindingEvaluationRecord* record = allocator.Construct<BindingEvaluationRecord>();
    if (record == nullptr)
        return nullptr;
    // The record borrows the avatar, the controller and the animation set, which must outlive it.
    // The binding constant, the default values, the value map and the mask flags are its own and
    // are released in DestroyEvaluationRecord.
    const AnimationSet* animationSet = controllerSet.m_AnimationSet;
    const ValueArrayConstant* values = animationSet != nullptr ? animationSet->m_AnimatedValues : nullptr;
    if (values != nullptr)
    {
        const uint64_t all = values->m_ValueArray.m_Count;
        const uint64_t dropped = controllerSet.m_TransformBindingCount - keptTransforms;
        // The value count shrinks by the number of dropped transform bindings: 20 values with 6
        // transform bindings of which 4 are kept leave 18. The unsigned difference would wrap if
        // more were dropped than exist, hence the clamp to 0.
        record->m_BindingConstant = CopyValueArrayConstant(values, static_cast<uint32_t>(all >= dropped ? all - dropped : 0), allocator);
        if (record->m_BindingConstant != nullptr)
            record->m_DefaultValues = CreateValueArray(record->m_BindingConstant, allocator);
    }
    // The map has one slot per skeleton node and exists only when the avatar has a skeleton. Its
    // indices are filled in by the callers, which know how bindings relate to nodes.
    if (const Skeleton* skeleton = AvatarSkeleton(avatar))
        record->m_SkeletonValueMap = NewArray<SkeletonNodeValueIndices>(allocator, skeleton->GetNodeCount());
    if (controller != nullptr && controller->m_LayerArray.m_Count > 0)
    {
        record->m_RootInMask = NewArray<uint8_t>(allocator, controller->m_LayerArray.m_Count);
        // Without a valid root motion bone the ID stays 0, which is also the ID that CollectPaths
        // gives to the root's empty path.
        uint32_t rootID = 0;
        const Skeleton* skeleton = AvatarSkeleton(avatar);
        if (avatar != nullptr && skeleton != nullptr && avatar->m_RootMotionBoneIndex >= 0 &&
            static_cast<uint32_t>(avatar->m_RootMotionBoneIndex) < skeleton->m_ID.m_Count)
            rootID = skeleton->m_ID[avatar->m_RootMotionBoneIndex];
        for (uint32_t layer = 0; record->m_RootInMask != nullptr && layer < controller->m_LayerArray.m_Count; ++layer)
        {
            const LayerConstant* constant = controller->m_LayerArray[layer].Get();
            const SkeletonMask* mask = constant != nullptr ? constant->m_SkeletonMask.Get() : nullptr;
            // A layer without a skeleton mask keeps the 0 written when the array was created.
            if (mask == nullptr)
                continue;
            // One element with the root's ID and a positive weight is enough to set the flag; a
            // weight of exactly 0 counts as masked out.
            for (const SkeletonMaskElement& element : mask->m_Data)
                if (element.m_PathHash == rootID && element.m_Weight > 0.0f)
                    record->m_RootInMask[layer] = 1;
        }
    }
    record->m_AvatarConstant = avatar;
    record->m_ControllerConstant = controller;
    record->m_AnimationSet = animationSet;
    return record;
}

void DestroyEvaluationRecord(BindingEvaluationRecord* record, memory::Allocator& allocator)
{
    if (record == nullptr)
        return;
    DestroyValueArray(record->m_DefaultValues, allocator);
    DestroyValueArrayConstant(record->m_BindingConstant, allocator);
    FreeArray(allocator, record->m_SkeletonValueMap);
    FreeArray(allocator, record->m_RootInMask);
    allocator.Deallocate(record);
}

// Float, reference and parameter defaults (the transform defaults are filled by the caller).
void FillCurveDefaults(const GenericBindingSet& set, const ControllerAnimationSet& controllerSet,
                       const ControllerConstant* controller, ValueArray& defaults)
{
    // Bounded by both the targets and the value section, because either may be empty after a
    // failed allocation. Unbound targets leave their default as it was created.
    for (uint64_t i = 0; i < set.floatCount && i < defaults.m_FloatValues.m_Count; ++i)
        if (set.floatTargets[i].bindType != kBoundUnbound)
            defaults.m_FloatValues[i] = ReadBoundFloat(set.floatTargets[i]);
    for (uint64_t i = 0; i < set.referenceCount && i < defaults.m_IntValues.m_Count; ++i)
        if (set.referenceTargets[i].bindType != kBoundUnbound)
            defaults.m_IntValues[i] = ReadBoundReference(set.referenceTargets[i]);
    const AnimationSet* animationSet = controllerSet.m_AnimationSet;
    const BindingEvaluationRecord& record = *set.evaluation;
    // The binding constant can be dereferenced because the callers come here only with default
    // values, and those are created only from a non-null constant. The evaluation record must
    // therefore be in place first.
    if (controller != nullptr && animationSet != nullptr && animationSet->m_ValueToCurveMap != nullptr &&
        controller->m_Values.Get() != nullptr && controller->m_DefaultValues.Get() != nullptr)
        CopyValuesByBindingMap(*controller->m_Values.Get(), *controller->m_DefaultValues.Get(), *record.m_BindingConstant,
                               defaults, animationSet->m_ValueToCurveMap);
}

void NotifyChanged(Object*& last, Object* target)
{
    // The call for an object is held back until the target changes, which merges neighbouring
    // writes. Targets A, A, B notify A once on reaching B, and B on the closing call with null;
    // the order A, B, A notifies A twice.
    if (last != nullptr && last != target)
        last->PostLoad(kAwakeFromAnimation);
    last = target;
}
}  // namespace animatorbinding

namespace AnimatorBindings
{
using namespace animatorbinding;

void CollectTransformPaths(Transform& root, const sorvik::AvatarConstant* avatar, bool skeletonForm,
                           std::vector<TransformPath>& paths)
{
    CollectPaths(root, std::string(), avatar, skeletonForm, paths);
}

TransformBindingSet* CreateSkeletonTransformBindings(Transform& root, const sorvik::AvatarConstant* avatar,
                                                     sorvik::memory::Allocator& allocator)
{
    TransformBindingSet* set = allocator.Construct<TransformBindingSet>();
    // Null is returned only when the set itself cannot be allocated. A missing or empty skeleton,
    // or a failed node array, yields a valid set with no nodes.
    if (set == nullptr)
        return nullptr;
    *set = TransformBindingSet{};
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    if (skeleton == nullptr || skeleton->GetNodeCount() == 0)
        return set;
    set->nodeTransforms = NewArray<Transform*>(allocator, skeleton->GetNodeCount());
    if (set->nodeTransforms == nullptr)
        return set;
    set->nodeCount = skeleton->GetNodeCount();

    std::vector<TransformPath> paths;
    CollectTransformPaths(root, avatar, true, paths);
    // The human nodes and the chain from the first of them up to the skeleton root want a transform.
    Transform* const marker = reinterpret_cast<Transform*>(~uintptr_t(0));
    bool first = true;
    for (int32_t node : avatar->m_HumanSkeletonIndexArray)
    {
        if (node < 0 || static_cast<uint32_t>(node) >= set->nodeCount)
            continue;
        // The marker is an address that is compared but never dereferenced. Wanted nodes are
        // marked first, then the marks are replaced by the transforms found, and marks left over
        // are turned into null.
        set->nodeTransforms[node] = marker;
        // Only the first valid human node also marks its ancestors. If that is node 3 with parent
        // 1, whose parent is 0, then nodes 3, 1 and 0 are marked; the later human nodes mark just
        // themselves.
        if (first)
        {
            first = false;
            // Bounded by the node count so that a parent cycle in loaded data cannot loop forever.
            int32_t parent = skeleton->m_Node[node].m_ParentId;
            for (uint32_t steps = 0; parent >= 0 && static_cast<uint32_t>(parent) < set->nodeCount && steps < set->nodeCount;
                 ++steps, parent = skeleton->m_Node[parent].m_ParentId)
                set->nodeTransforms[parent] = marker;
        }
    }
    // Once filled, a slot no longer equals the marker, so of several transforms with the same node
    // the first in path order wins. Nodes that were not wanted are null and stay so.
    for (const TransformPath& path : paths)
        if (path.index >= 0 && set->nodeTransforms[path.index] == marker)
        {
            set->nodeTransforms[path.index] = path.transform;
            // Non-zero bits tell NotifyTransformsChanged that this set has something to write.
            set->changedBits = 3;
        }
    // This has to happen before listening starts, because Listen would call into any pointer that
    // is not null.
    for (uint32_t i = 0; i < set->nodeCount; ++i)
        if (set->nodeTransforms[i] == marker)
            set->nodeTransforms[i] = nullptr;
    ListenToTransforms(*set, true);
    return set;
}

TransformBindingSet* CreateAvatarTransformBindings(Transform& root, const sorvik::AvatarConstant* avatar,
                                                   sorvik::memory::Allocator& allocator)
{
    TransformBindingSet* set = allocator.Construct<TransformBindingSet>();
    if (set == nullptr)
        return nullptr;
    *set = TransformBindingSet{};
    std::vector<TransformPath> paths;
    CollectTransformPaths(root, avatar, false, paths);
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    std::vector<ExposedTransform> exposed;
    for (const TransformPath& path : paths)
    {
        // Exposed transforms are direct children of the root; deeper ones and the root itself are
        // passed over.
        if (path.transform->GetParent() != &root)
            continue;
        // The pose index starts out as the position found in m_SkeletonNameIDArray and may be -1
        // at this point.
        ExposedTransform entry{path.transform, path.index, path.index};
        GameObject* gameObject = path.transform->GetGameObjectPtr();
        Component* renderer = gameObject != nullptr ? gameObject->FindComponentDerivedFrom(SkinnedMeshRenderer::kClassID) : nullptr;
        const Mesh* mesh = renderer != nullptr ? static_cast<SkinnedMeshRenderer*>(renderer)->GetMesh() : nullptr;
        if (mesh != nullptr && mesh->GetRootBoneNameHash() != 0 && skeleton != nullptr)
        {
            // A skinned mesh follows the node of its root bone instead of its own. A child without
            // an index whose mesh has its root bone at node 5 is exposed with pose index 5, while
            // one without either is left out.
            const int32_t node = SkeletonFindNodeIndex(*skeleton, mesh->GetRootBoneNameHash());
            if (node >= 0)
                entry.poseIndex = node;
        }
        if (entry.poseIndex >= 0)
            exposed.push_back(entry);
    }
    // The list is copied into memory of the allocator, since the vector ends with this function.
    // No exposed children give a null array and a count of 0.
    set->exposed = NewArray<ExposedTransform>(allocator, exposed.size());
    if (set->exposed != nullptr)
    {
        set->exposedCount = exposed.size();
        for (size_t i = 0; i < exposed.size(); ++i)
            set->exposed[i] = exposed[i];
    }
    ListenToTransforms(*set, true);
    return set;
}

void DestroyTransformBindings(TransformBindingSet* set, sorvik::memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    // The callbacks hold the address of the set and walk its arrays, so they must be removed
    // before either is freed.
    UnregisterTransformCallbacks(set);
    FreeArray(allocator, set->nodeTransforms);
    FreeArray(allocator, set->exposed);
    allocator.Deallocate(set);
}

GenericBindingSet* CreateGenericBindings(const sorvik::ControllerAnimationSet& controllerSet, Transform& root,
                                         const sorvik::AvatarConstant* avatar, const sorvik::ControllerConstant* controller,
                                         bool constantClipOptimization, sorvik::memory::Allocator& allocator)
{
    GenericBindingSet* set = NewGenericSet(controllerSet, allocator);
    if (set == nullptr)
        return nullptr;
    std::vector<TransformPath> paths;
    CollectTransformPaths(root, avatar, true, paths);
    // Runs parallel to the controller's transform bindings and holds the index into paths, or -1
    // where the hierarchy has no such transform.
    std::vector<int> entries(controllerSet.m_TransformBindingCount);
    for (uint64_t i = 0; i < controllerSet.m_TransformBindingCount; ++i)
        entries[i] = FindPath(paths, controllerSet.m_TransformBindings[i].m_Path);

    uint32_t kept = static_cast<uint32_t>(controllerSet.m_TransformBindingCount);
    if (constantClipOptimization)
    {
        // Constant bindings at the end whose value the scene already holds are not bound at all.
        // constantClip becomes 1 when this removes every constant binding, leaving just the
        // animated ones.
        kept = CountVaryingTransformBindings(controllerSet, entries, paths, avatar, &CurrentSceneValue);
        set->constantClip = kept == controllerSet.m_AnimatedTransformCount ? 1 : 0;
    }
    set->transformTargets = NewArray<BoundTarget>(allocator, kept);
    set->transformCount = set->transformTargets != nullptr ? kept : 0;
    // Values are stored in one section per kind, so an index counts the bindings of the same kind
    // so far. Position, rotation, position get the indices 0, 0 and 1.
    int32_t counters[3] = {0, 0, 0};
    int32_t* rootIndices[3] = {&set->rootPosition, &set->rootRotation, &set->rootScale};
    for (uint32_t i = 0; i < set->transformCount; ++i)
    {
        const uint32_t attribute = controllerSet.m_TransformBindings[i].m_Attribute;
        const int kind = KindOf(attribute);
        BoundTarget& target = set->transformTargets[i];
        // Set even when no transform was found, because the attribute tells
        // WriteBoundTransformValues which section the target belongs to.
        target.bindType = static_cast<int32_t>(attribute);
        Transform* transform = entries[i] >= 0 ? paths[entries[i]].transform : nullptr;
        target.targetObject = transform;
        if (transform != nullptr)
        {
            // A scale adds bit 8 to the 3 that the other kinds set, giving 11.
            // NotifyTransformsChanged needs to know only whether the bits are non-zero.
            set->transformBits |= kind == 2 ? 11 : 3;
            // A single rect transform among the targets switches the writes of the whole set to
            // the no-notification setters.
            if (transform->GetClassID() == kClassIDRectTransform)
                set->hasRectTransform = 1;
            // Remembers where in each section the root's own value lies, so that
            // WriteRootTransformValues can write it apart from the other targets.
            if (transform == &root)
                *rootIndices[kind] = counters[kind];
        }
        // Counted for missing transforms too, since their values still occupy a place in the
        // section.
        ++counters[kind];
    }
    BindCurves(*set, controllerSet, paths,
               [&paths](const GenericBinding& binding) { return FindPath(paths, binding.path); });

    set->evaluation = NewEvaluationRecord(controllerSet, kept, avatar, controller, allocator);
    // A non-null value map implies a skeleton, as the record allocates the map only for one; the
    // dereference below relies on that.
    if (set->evaluation != nullptr && set->evaluation->m_SkeletonValueMap != nullptr)
    {
        int32_t running[3] = {0, 0, 0};
        const uint32_t nodeCount = AvatarSkeleton(avatar)->GetNodeCount();
        for (uint32_t i = 0; i < set->transformCount; ++i)
        {
            const int kind = KindOf(controllerSet.m_TransformBindings[i].m_Attribute);
            // The index is taken before the binding can be skipped, which keeps later bindings of
            // the same kind in step with their section.
            const int32_t index = running[kind]++;
            const int32_t node = entries[i] >= 0 ? paths[entries[i]].index : -1;
            if (node < 0 || static_cast<uint32_t>(node) >= nodeCount)
                continue;
            SkeletonNodeValueIndices& slot = set->evaluation->m_SkeletonValueMap[node];
            (kind == 0 ? slot.m_PositionIndex : kind == 1 ? slot.m_RotationIndex : slot.m_ScaleIndex) = index;
        }
    }
    // Listening starts after the transform, float and reference targets are in place, because
    // targets that are null at this moment are not registered.
    ListenToTargets(*set, true);

    if (set->evaluation != nullptr && set->evaluation->m_DefaultValues != nullptr)
    {
        ValueArray& defaults = *set->evaluation->m_DefaultValues;
        int32_t running[3] = {0, 0, 0};
        for (uint32_t i = 0; i < set->transformCount; ++i)
        {
            const int kind = KindOf(controllerSet.m_TransformBindings[i].m_Attribute);
            const uint32_t index = static_cast<uint32_t>(running[kind]++);
            // The transform defaults are the local values the scene has at the time of binding. A
            // binding without a transform, or beyond the end of its section, leaves its default as
            // created.
            const Transform* transform = static_cast<const Transform*>(set->transformTargets[i].targetObject);
            OffsetPtrArray<float4>& section = const_cast<OffsetPtrArray<float4>&>(Section(defaults, kind));
            if (transform == nullptr || index >= section.m_Count)
                continue;
            section[index] = kind == 0   ? PointOf(transform->GetLocalPosition(), 0.0f)
                             : kind == 1 ? QuaternionOf(transform->GetLocalRotation())
                                         : PointOf(transform->GetLocalScale(), 0.0f);
        }
        FillCurveDefaults(*set, controllerSet, controller, defaults);
    }
    return set;
}

GenericBindingSet* CreateGenericBindingsNoHierarchy(const sorvik::ControllerAnimationSet& controllerSet, Transform& root,
                                                    const sorvik::AvatarConstant* avatar,
                                                    const sorvik::ControllerConstant* controller,
                                                    bool constantClipOptimization, sorvik::memory::Allocator& allocator)
{
    // In this form transformTargets stays empty, so WriteBoundTransformValues has nothing to write
    // for the set. Transform values reach the skeleton by way of the value map instead.
    GenericBindingSet* set = NewGenericSet(controllerSet, allocator);
    if (set == nullptr)
        return nullptr;
    std::vector<TransformPath> paths;
    CollectTransformPaths(root, avatar, false, paths);
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    auto nodeOfPath = [skeleton](uint32_t path) { return skeleton != nullptr ? SkeletonFindNodeIndex(*skeleton, path) : -1; };
    std::vector<int> entries(controllerSet.m_TransformBindingCount);
    for (uint64_t i = 0; i < controllerSet.m_TransformBindingCount; ++i)
    {
        const int32_t node = nodeOfPath(controllerSet.m_TransformBindings[i].m_Path);
        // The path is resolved to a skeleton node first and then to the first listed transform
        // with that index. The check for a negative node matters, as a search for -1 would return
        // a transform that has no index.
        entries[i] = node >= 0 ? FindPathByIndex(paths, node) : -1;
    }
    uint32_t kept = static_cast<uint32_t>(controllerSet.m_TransformBindingCount);
    if (constantClipOptimization)
    {
        // Constants are compared with the avatar's pose, since the nodes need not have transforms.
        // A node without a listed transform has no current value and so cannot raise the count.
        kept = CountVaryingTransformBindings(controllerSet, entries, paths, avatar, &CurrentPoseValue);
        set->constantClip = kept == controllerSet.m_AnimatedTransformCount ? 1 : 0;
    }
    BindCurves(*set, controllerSet, paths, [&paths, &nodeOfPath](const GenericBinding& binding) {
        const int32_t node = nodeOfPath(binding.path);
        return node >= 0 ? FindPathByIndex(paths, node) : -1;
    });

    set->evaluation = NewEvaluationRecord(controllerSet, kept, avatar, controller, allocator);
    if (set->evaluation != nullptr && set->evaluation->m_SkeletonValueMap != nullptr)
    {
        int32_t running[3] = {0, 0, 0};
        // Runs to kept and not to transformCount, which is 0 in this form.
        for (uint32_t i = 0; i < kept; ++i)
        {
            const int kind = KindOf(controllerSet.m_TransformBindings[i].m_Attribute);
            const int32_t index = running[kind]++;
            const int32_t node = nodeOfPath(controllerSet.m_TransformBindings[i].m_Path);
            if (node < 0)
                continue;
            SkeletonNodeValueIndices& slot = set->evaluation->m_SkeletonValueMap[node];
            (kind == 0 ? slot.m_PositionIndex : kind == 1 ? slot.m_RotationIndex : slot.m_ScaleIndex) = index;
        }
    }
    ListenToTargets(*set, true);
    if (set->evaluation != nullptr && set->evaluation->m_DefaultValues != nullptr)
    {
        // Reads the value map, so it must follow the loop that fills it. The defaults come from
        // the avatar's pose, whereas CreateGenericBindings reads them from the scene.
        CopyDefaultTransformValues(avatar, set->evaluation->m_SkeletonValueMap, *set->evaluation->m_DefaultValues);
        FillCurveDefaults(*set, controllerSet, controller, *set->evaluation->m_DefaultValues);
    }
    return set;
}

void DestroyGenericBindings(GenericBindingSet* set, sorvik::memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    // Comes first because unregistering reads the target arrays, and because a destruction event
    // arriving later would use the freed set.
    UnregisterGenericCallbacks(set);
    DestroyEvaluationRecord(set->evaluation, allocator);
    FreeArray(allocator, set->transformTargets);
    FreeArray(allocator, set->floatTargets);
    FreeArray(allocator, set->referenceTargets);
    allocator.Deallocate(set);
}

// Accepts null, and calling it again before the set is destroyed does no harm: listeners already
// removed are skipped, and only the generation rises once more.
void UnregisterTransformCallbacks(TransformBindingSet* set)
{
    if (set != nullptr)
        ListenToTransforms(*set, false);
}

void UnregisterGenericCallbacks(GenericBindingSet* set)
{
    if (set != nullptr)
        ListenToTargets(*set, false);
}

void CopyDefaultTransformValues(const sorvik::AvatarConstant* avatar, const sorvik::SkeletonNodeValueIndices* map,
                                sorvik::ValueArray& values)
{
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    const SkeletonPose* pose = avatar != nullptr ? avatar->m_AvatarSkeletonPose.Get() : nullptr;
    if (skeleton == nullptr || pose == nullptr || map == nullptr)
        return;
    // Skeleton and pose may differ in length; nodes beyond the shorter one keep the defaults they
    // have.
    const uint32_t count = std::min(skeleton->GetNodeCount(), pose->m_X.m_Count);
    for (uint32_t node = 0; node < count; ++node)
    {
        const xform& x = pose->m_X[node];
        const SkeletonNodeValueIndices& slot = map[node];
        // A negative index means the node has no value of this kind. The upper bound is checked as
        // well, since the sections may be shorter than the map expects.
        if (slot.m_PositionIndex >= 0 && static_cast<uint32_t>(slot.m_PositionIndex) < values.m_PositionValues.m_Count)
            values.m_PositionValues[slot.m_PositionIndex] = x.t;
        if (slot.m_RotationIndex >= 0 && static_cast<uint32_t>(slot.m_RotationIndex) < values.m_QuaternionValues.m_Count)
            values.m_QuaternionValues[slot.m_RotationIndex] = x.q;
        if (slot.m_ScaleIndex >= 0 && static_cast<uint32_t>(slot.m_ScaleIndex) < values.m_ScaleValues.m_Count)
            values.m_ScaleValues[slot.m_ScaleIndex] = x.s;
    }
}

void WriteBoundTransformValues(const GenericBindingSet& set, const sorvik::ValueArray& values, const Transform* skipped)
{
    int32_t counters[3] = {0, 0, 0};
    // Decided once for the set and not per transform, so plain transforms in a set with a rect
    // transform also go through the setters and collect no pending bits here.
    const bool throughSetters = set.hasRectTransform != 0;
    for (uint32_t i = 0; i < set.transformCount; ++i)
    {
        const BoundTarget& target = set.transformTargets[i];
        const int kind = KindOf(static_cast<uint32_t>(target.bindType));
        const uint32_t index = static_cast<uint32_t>(counters[kind]++);
        Transform* transform = static_cast<Transform*>(target.targetObject);
        const OffsetPtrArray<float4>& section = Section(values, kind);
        // The index has already been counted when the skipped transform is passed over, so its
        // value is used up and not handed to the next target.
        if (transform == nullptr || transform == skipped || index >= section.m_Count)
            continue;
        StoreTransformValue(*transform, kind, section[index], throughSetters);
    }
}

void WriteSkeletonPose(const TransformBindingSet& set, const sorvik::SkeletonPose& localPose)
{
    const uint32_t count = std::min(set.nodeCount, localPose.m_X.m_Count);
    // Node 0, the skeleton root, is left out and has to be placed by other means. Nodes whose
    // transform is null are skipped, and scale is not written.
    for (uint32_t node = 1; node < count; ++node)
        if (Transform* transform = set.nodeTransforms[node])
        {
            // Direct storage leaves pending bits on the transforms, so NotifyTransformsChanged has
            // to follow once the pose is written.
            StoreTransformValue(*transform, 0, localPose.m_X[node].t, false);
            StoreTransformValue(*transform, 1, localPose.m_X[node].q, false);
        }
}

bool HasRootTransformBinding(const GenericBindingSet& set)
{
    return set.rootPosition != -1 || set.rootRotation != -1 || set.rootScale != -1;
}

void WriteRootTransformValues(const GenericBindingSet& set, const sorvik::ValueArray& values, Transform& root)
{
    const int32_t indices[3] = {set.rootPosition, set.rootRotation, set.rootScale};
    for (int kind = 0; kind < 3; ++kind)
    {
        const OffsetPtrArray<float4>& section = Section(values, kind);
        // An index of -1 leaves that property of the root alone, and an index past the section is
        // ignored.
        if (indices[kind] >= 0 && static_cast<uint32_t>(indices[kind]) < section.m_Count)
            StoreTransformValue(root, kind, section[indices[kind]], set.hasRectTransform != 0);
    }
    // Sent even if no value was stored, which also flushes changes that earlier direct writes left
    // pending.
    root.SendPendingTransformChanged();
}

void NotifyTransformsChanged(Transform& root, const GenericBindingSet* genericSet, const TransformBindingSet* transformSet)
{
    // One call on the root stands for both sets; without any bits no bound transform was found and
    // nothing is sent.
    if ((genericSet != nullptr && genericSet->transformBits != 0) || (transformSet != nullptr && transformSet->changedBits != 0))
        root.SendPendingTransformChanged();
}

void WriteTransformPose(const TransformBindingSet& set, const sorvik::SkeletonPose& globalPose)
{
    for (uint64_t i = 0; i < set.exposedCount; ++i)
    {
        const ExposedTransform& entry = set.exposed[i];
        // The transform may have been cleared by its destruction event since the set was built,
        // and the pose may be shorter than the one the index was made for.
        if (entry.transform == nullptr || entry.poseIndex < 0 || static_cast<uint32_t>(entry.poseIndex) >= globalPose.m_X.m_Count)
            continue;
        const xform& x = globalPose.m_X[entry.poseIndex];
        // The pose is global, so position and rotation are set together instead of through the
        // local setters; its scale is not applied.
        entry.transform->SetPositionAndRotation(Vector3f(x.t.x, x.t.y, x.t.z), NormalizedRotation(x.q));
    }
}

uint64_t GetBindingGeneration()
{
    return gBindingGeneration.load(std::memory_order_relaxed);
}

void CollectWrittenTransforms(const GenericBindingSet* genericSet, const TransformBindingSet* transformSet,
                              std::vector<Transform*>& transforms)
{
    // Results are appended to what the vector already holds. A transform with a position and a
    // rotation binding appears twice, so a caller that needs unique entries must remove the
    // duplicates. Exposed transforms are not included.
    if (genericSet != nullptr)
        for (uint32_t i = 0; i < genericSet->transformCount; ++i)
            if (genericSet->transformTargets[i].targetObject != nullptr)
                transforms.push_back(static_cast<Transform*>(genericSet->transformTargets[i].targetObject));
    if (transformSet != nullptr)
        for (uint32_t i = 0; i < transformSet->nodeCount; ++i)
            if (transformSet->nodeTransforms[i] != nullptr)
                transforms.push_back(transformSet->nodeTransforms[i]);
}

void SetGenericFloatValues(const GenericBindingSet& set, const sorvik::ValueArray& values)
{
    Object* last = nullptr;
    for (uint64_t i = 0; i < set.floatCount && i < values.m_FloatValues.m_Count; ++i)
    {
        const BoundTarget& target = set.floatTargets[i];
        // An object is noted for notification only if the write reports true, so an unsuccessful
        // or needless write causes no PostLoad.
        if (target.bindType != kBoundUnbound && WriteBoundFloat(target, values.m_FloatValues[i]))
            NotifyChanged(last, target.targetObject);
    }
    // Flushes the last object written, which the loop still holds back; without it the final
    // target would not be notified.
    NotifyChanged(last, nullptr);
}

void SetGenericDiscreteValues(const GenericBindingSet& set, const sorvik::ValueArray& values)
{
    Object* last = nullptr;
    // Works as for the floats, with reference targets paired with the integer section. The two
    // functions keep separate notification state, so an object written by both is notified by
    // both.
    for (uint64_t i = 0; i < set.referenceCount && i < values.m_IntValues.m_Count; ++i)
    {
        const BoundTarget& target = set.referenceTargets[i];
        if (target.bindType != kBoundUnbound && WriteBoundReference(target, values.m_IntValues[i]))
            NotifyChanged(last, target.targetObject);
    }
    NotifyChanged(last, nullptr);
}
}  // namespace AnimatorBindings
