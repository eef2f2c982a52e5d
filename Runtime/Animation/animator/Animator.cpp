/*
 * Plays a controller's state machines on a game object and writes the result to transforms and
 * properties. CreateRuntime gathers the working memory in one evaluation set that also points into
 * the avatar and controller assets, so a change to either drops the set through ClearRuntime, and
 * EnsureRuntime rebuilds it on demand. The frame steps are separate methods that pass their
 * results on through this set and through pending flags. Renderer events drive the visibility
 * state, while the recorder stores and restores the avatar memory, the part of the set that
 * carries state between frames.
 */
#include "Runtime/Animation/animator/Animator.h"

#include "Runtime/Animation/animator/AnimatorManager.h"
#include "Runtime/Animation/animator/Avatar.h"
#include "Runtime/Animation/animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/animator/SorvikAnimation.h"
#include "Runtime/Animation/binding/ControllerAnimationSet.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/sorvik/AnimationSet.h"
#include "Runtime/Animation/sorvik/AvatarConstant.h"
#include "Runtime/Animation/sorvik/PortTable.h"
#include "Runtime/Animation/sorvik/ControllerConstant.h"
#include "Runtime/Animation/sorvik/MuscleClip.h"
#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"
#include "Runtime/Animation/sorvik/StateMachine.h"
#include "Runtime/Animation/sorvik/ValueArray.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace animatorcomponent
{
// Fields a transfer marks as not to be animated.
constexpr uint32_t kNotAnimatable = 0x800000;

// The record "OnAnimatorMoveBuiltin" receivers read and may mark as handled.
struct RootMotionRecord
{
    // The position is this frame's movement, already turned into the avatar's orientation and
    // scaled, whereas the rotation is the avatar's complete rotation and not a step.
    Vector3f deltaPosition;
    Quaternionf rotation;
    float gravityWeight;
    bool handled;
};

Vector3f ToVector3(const sorvik::float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf ToQuaternion(const sorvik::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    // A NaN length fails the first comparison and an infinite one fails isfinite, so zero, tiny
    // and broken quaternions all end as the identity instead of spreading through the pose.
    const float length = Magnitude(q);
    return length > 1e-12f && std::isfinite(length) ? q / length : Quaternionf(0, 0, 0, 1);
}

std::string ChildName(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? std::string(gameObject->GetName()) : std::string();
}

// Transforms matched below `transform` for the skeleton nodes whose parent is `node`; siblings listed in
// node order are found at once because the search starts after the children already matched.
int CountMatchingSkeletonNodes(const sorvik::Skeleton& skeleton, Transform& transform, int node, const std::string& path,
                               int depth)
{
    // Depth grows by one per matched level, so no valid chain can be deeper than the node count;
    // the test bounds the recursion when parent links form a loop.
    if (depth > static_cast<int>(skeleton.GetNodeCount()))
        return 0;
    int count = 0;
    int matched = 0;
    const int childCount = transform.GetChildCount();
    for (uint32_t i = 0; i < skeleton.GetNodeCount(); ++i)
    {
        // A root may name itself as its parent; without the second test it would be searched for
        // as its own child.
        if (skeleton.m_Node[i].m_ParentId != node || static_cast<int>(i) == node)
            continue;
        for (int step = 0; step < childCount; ++step)
        {
            // The search wraps around: with 4 children and 2 matches it tries 2, 3, 0, 1. An empty
            // child list never reaches the modulo, since the loop then has no steps.
            Transform* child = transform.GetChild((matched + step) % childCount);
            if (child == nullptr)
                continue;
            // Node IDs are hashes of the whole path below the candidate, such as "Hips/Spine". The
            // candidate's own name is left out, so the object that carries the skeleton may have
            // any name.
            const std::string childPath = path.empty() ? ChildName(*child) : path + "/" + ChildName(*child);
            if (AnimationBindings::HashText(childPath.c_str()) == skeleton.m_ID[i])
            {
                ++matched;
                count += 1 + CountMatchingSkeletonNodes(skeleton, *child, static_cast<int>(i), childPath, depth + 1);
                break;
            }
        }
    }
    return count;
}

// Scores a candidate without using the skeleton's parent links: only direct children are looked
// at, and their bare names, not paths, are compared with the avatar's name IDs.
int CountMatchingChildNames(const sorvik::AvatarConstant& avatar, Transform& transform)
{
    int count = 0;
    for (int c = 0; c < transform.GetChildCount(); ++c)
        if (Transform* child = transform.GetChild(c))
        {
            const uint32_t hash = AnimationBindings::HashText(ChildName(*child).c_str());
            for (uint32_t id : avatar.m_SkeletonNameIDArray)
                if (id == hash)
                    ++count;
        }
    return count;
}

// Lists a parent before its children, an order FindAvatarRoot needs for its early exit: whatever
// lies below a candidate stands after it in the list.
void CollectPreOrder(Transform& transform, std::vector<Transform*>& list)
{
    list.push_back(&transform);
    for (int i = 0; i < transform.GetChildCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            CollectPreOrder(*child, list);
}

// The transform below which the avatar's skeleton matches best; null when nothing matches. The list
// holds the whole subtree, however large it is.
Transform* FindAvatarRoot(const sorvik::AvatarConstant& avatar, Transform& transform, bool hasTransformHierarchy)
{
    const sorvik::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    if (skeleton == nullptr)
        return nullptr;
    std::vector<Transform*> candidates;
    candidates.reserve(skeleton->GetNodeCount() * 2);
    CollectPreOrder(transform, candidates);
    Transform* best = nullptr;
    int bestScore = 0;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const int score = hasTransformHierarchy ? CountMatchingSkeletonNodes(*skeleton, *candidates[i], 0, std::string(), 0)
                                                : CountMatchingChildNames(avatar, *candidates[i]);
        // The strict comparison keeps the first of several equal candidates, which is an ancestor
        // rather than a descendant when both lie on one branch. A score of 0 never wins, so the
        // result can stay null.
        if (score > bestScore)
        {
            bestScore = score;
            best = candidates[i];
        }
        // Transforms below a later candidate also come later in the list, so with one match per
        // transform its score cannot pass the number still unvisited. With 10 candidates, i = 2
        // and a best score of 7, the 7 that remain cannot beat it and the search stops.
        if (bestScore >= static_cast<int>(candidates.size() - i - 1))
            break;
    }
    return best;
}

// The avatar's own humanoid test (Avatar::IsHuman), which the evaluation stages use as well: a human
// description that lacks a bone the pose code reads animates as a generic avatar.
bool AvatarConstantIsHuman(const sorvik::AvatarConstant* avatar)
{
    return avatar != nullptr && sorvik::AvatarIsHuman(*avatar);
}
}  // namespace animatorcomponent

using animatorcomponent::ToQuaternion;
using animatorcomponent::ToVector3;

Animator::Animator(MemoryLabel label)
    : Behaviour(label), m_Allocator(kMemAnimation), m_AvatarLink(*this), m_ControllerLink(*this), m_Playback(label)
{
}

Animator::~Animator()
{
    // An animator freed without deactivation (a torn-down scene) must not stay in the manager's lists.
    RemoveFromManager();
    ClearRuntime();
    ClearCullingRenderers();
}

void Animator::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Animator::RegisterClass, &Animator::InitializeModule, nullptr, &Animator::CleanupModule);
}

void Animator::RegisterClass()
{
    RegisterClassAfterBase<Animator, Behaviour>(&ProduceObjectOfClass<Animator>, false);
}

void Animator::InitializeModule()
{
    // Message callbacks are static functions that receive the object as an untyped receiver, so
    // each must be registered under this class ID for its cast to Animator to hold. The three
    // asset messages share one handler, as each of them makes the runtime's pointers stale.
    RegisterMessageCallback(kClassID, kTransformChanged, &Animator::OnTransformChangedMessage, kMessageParameterInt);
    RegisterMessageCallback(kClassID, kDidModifyAnimatorController, &Animator::OnDidModifyMessage, kMessageParameterNone);
    RegisterMessageCallback(kClassID, kDidModifyMotion, &Animator::OnDidModifyMessage, kMessageParameterNone);
    RegisterMessageCallback(kClassID, kDidModifyAvatar, &Animator::OnDidModifyMessage, kMessageParameterNone);
    RegisterMessageCallback(kClassID, kDidAddComponent, &Animator::OnDidAddComponentMessage, kClassIDComponent);
    AnimatorManager::Initialize();
    InitializeSorvikAnimation();
    // In each pair the second name is the one the constants use here, as with m_LayerArray and
    // m_AvatarSkeleton, which this file reads directly.
    RegisterFieldRename("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterFieldRename("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    RegisterFieldRename("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterFieldRename("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
    RegisterFieldRename("StateConstant", "m_ID", "m_PathID");
    CRC32::InitTable();
    sorvik::BuildMuscleCurveTable();
}

void Animator::CleanupModule()
{
    AnimatorManager::Cleanup();
    CleanupSorvikAnimation();
}

void Animator::OnTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<Animator*>(receiver)->OnTransformChanged(data.GetInt());
}

// Only discards the runtime. The evaluation set points into the changed asset's constants, so it
// must go now, but the rebuild waits until EnsureRuntime, GetAvatarConstant or PostLoad asks for
// it.
void Animator::OnDidModifyMessage(Object* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearRuntime();
}

void Animator::OnDidAddComponentMessage(Object* receiver, int, MessageData& data)
{
    Object* added = data.GetPointer<Object>();
    // Other components cannot affect visibility, so the walk over the hierarchy in SetupCulling is
    // spared for them.
    if (added != nullptr && IsDerivedFromClassID(added->GetClassID(), Renderer::kClassID))
        static_cast<Animator*>(receiver)->SetupCulling();
}

IMPLEMENT_OBJECT_TRANSFER(Animator)

template<class TransferFunction>
void Animator::TransferFields(TransferFunction& transfer)
{
    Behaviour::TransferFields(transfer);
    // The version and the order of the calls below define the stored layout, so a field that is
    // added or moved changes what existing data means.
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    // A remapping pass is concerned with object references, and this class adds only the two
    // above; the plain settings have nothing to remap.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_CullingMode, "m_CullingMode");
        transfer.Transfer(m_UpdateMode, "m_UpdateMode");
        transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", animatorcomponent::kNotAnimatable);
        // Pads after the single bool so that what follows starts on an aligned position. Moving a
        // field across this call shifts the layout.
        transfer.Align();
        transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", animatorcomponent::kNotAnimatable);
        transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization");
    }
}

void Animator::ResetToDefaults()
{
    m_CullingMode = CullingNone;
    m_ApplyRootMotion = true;
    m_UpdateMode = UpdateModeFrame;
    m_HasTransformHierarchy = true;
}

void Animator::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    const bool wantsFixed = m_UpdateMode == UpdateModeFixed;
    // The frame and fixed lists have separate indices, and an index of -1 means the animator is
    // not in that list. If the loaded mode is out of range, or the animator is absent from the
    // list its mode asks for, it is taken out here and UpdateManagerMembership enters it again
    // below.
    const bool validMode = m_UpdateMode >= UpdateModeFrame && m_UpdateMode <= UpdateModeUnscaled;
    if (!validMode || (wantsFixed && m_FixedListIndex == -1) || (!wantsFixed && m_FrameListIndex == -1))
        RemoveFromManager();
    // Loading can replace the avatar and the controller, so the runtime is rebuilt in full before
    // culling, whose SetVisible may want to evaluate a pose at once.
    CreateRuntime();
    SetupCulling();
    UpdateManagerMembership();
}

// Releases what activation built: the renderers' animation bindings, the evaluation set and the
// renderer callbacks. PostLoad or a later request builds them again.
void Animator::Deactivate(int operation)
{
    Behaviour::Deactivate(operation);
    ReleaseAnimatedRenderers();
    ClearRuntime();
    ClearCullingRenderers();
}

void Animator::AddToManager()
{
    if (AnimatorManager* manager = GetAnimatorManager())
        manager->AddAnimator(*this);
}

void Animator::RemoveFromManager()
{
    if (AnimatorManager* manager = GetAnimatorManager())
        manager->RemoveAnimator(*this);
}

void Animator::UpdateManagerMembership()
{
    // Membership needs both a controller and an enabled behaviour state. Comparing the wanted with
    // the actual state makes repeated calls harmless, since nothing is added or removed twice.
    const bool should = HasController() && IsAddedToManager();
    const bool is = IsInManagerList();
    if (is && !should)
        RemoveFromManager();
    else if (!is && should)
        AddToManager();
}

void Animator::SetAvatar(PPtr<Avatar> avatar)
{
    m_Avatar = avatar;
    // The old runtime was sized for the previous avatar's skeleton and cannot be reused; the next
    // user of EnsureRuntime builds one for the new avatar.
    ClearRuntime();
}

void Animator::SetController(PPtr<RuntimeAnimatorController> controller)
{
    m_Controller = controller;
    ClearRuntime();
    // Runs after the assignment because the test reads the new controller: clearing it takes the
    // animator out of the manager, and setting the first one enters it.
    UpdateManagerMembership();
}

void Animator::SetCullingMode(int mode)
{
    m_CullingMode = mode;
    SetupCulling();
}

Avatar* Animator::GetAvatar() const
{
    return m_Avatar;
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller;
}

bool Animator::IsHuman() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && avatar->IsHuman();
}

bool Animator::HasRootMotionSource() const
{
    const sorvik::AvatarConstant* avatar = m_EvaluationSet.avatarConstant;
    // An index of -1 means that the avatar names no root motion bone. A generic avatar has a
    // source only through such a bone, while a human avatar always has one.
    return IsHuman() || (avatar != nullptr && avatar->m_RootMotionBoneIndex != -1);
}

void Animator::OnTransformChanged(int flags)
{
    if (m_EvaluationSet.avatarMemory != nullptr)
        CopyTransformToAvatarX(flags);
}

// Copies only the flagged parts of the world transform into the avatar's root: 1 is position, 2 is
// rotation, 8 is scale. ApplyRootMotion passes 1 | 2 = 3 and so leaves the scale as it was, while
// runtime creation passes all three.
void Animator::CopyTransformToAvatarX(int flags)
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr || m_EvaluationSet.avatarMemory == nullptr)
        return;
    sorvik::xform& x = m_EvaluationSet.avatarMemory->m_AvatarX;
    if ((flags & 1) != 0)
    {
        const Vector3f p = transform->GetPosition();
        x.t = sorvik::float4{p.x, p.y, p.z, 0.0f};
    }
    if ((flags & 2) != 0)
    {
        const Quaternionf q = transform->GetRotation();
        x.q = sorvik::float4{q.x, q.y, q.z, q.w};
    }
    if ((flags & 8) != 0)
    {
        const Vector3f s = transform->GetWorldScaleLossy();
        x.s = sorvik::float4{s.x, s.y, s.z, 1.0f};
    }
}

// Bindings are resolved relative to this transform. It falls back to the animator's own transform
// when there is no skeleton or no match, so null means only that the game object or its transform
// is missing.
Transform* Animator::GetAvatarRoot()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* own = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const Avatar* avatar = GetAvatar();
    const sorvik::AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    if (own == nullptr || constant == nullptr || constant->m_AvatarSkeleton.Get() == nullptr)
        return own;
    Transform* found = animatorcomponent::FindAvatarRoot(*constant, *own, m_HasTransformHierarchy);
    return found != nullptr ? found : own;
}

void Animator::CreateRuntime()
{
    GameObject* gameObject = GetGameObjectPtr();
    // An inactive object gets no runtime, which is why callers have to test the result after
    // calling this instead of assuming success.
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // Frees the previous set and both asset links first; building on top of them would leak the
    // old memory and link the animator twice.
    ClearRuntime();
    const sorvik::AvatarConstant* avatarConstant = nullptr;
    if (Avatar* avatar = GetAvatar())
    {
        avatarConstant = avatar->GetAsset();
        avatar->GetUserList().AddListener(m_AvatarLink);
    }
    // Also runs with a null constant: an animator without an avatar still needs avatar memory, and
    // it exists even if there is no controller to follow.
    CreateAvatarRuntime(avatarConstant);
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    if (controller == nullptr)
        return;
    controller->GetUserList().AddListener(m_ControllerLink);
    const sorvik::ControllerConstant* controllerConstant = controller->GetControllerConstant();
    const sorvik::ControllerAnimationSet* set = controller->GetAnimationSet();
    if (set == nullptr)
        return;
    // Comes after the avatar part because the controller's memory and workspace are attached to
    // the avatar's.
    CreateControllerRuntime(controllerConstant, set);
    CollectAnimatedRenderers();
}

void Animator::CreateAvatarRuntime(const sorvik::AvatarConstant* avatarConstant)
{
    AnimatorEvaluationSet& e = m_EvaluationSet;
    e.avatarConstant = avatarConstant;
    if (avatarConstant == nullptr)
    {
        sorvik::xform rootX;
        rootX.t = sorvik::float4{0, 0, 0, 0};
        rootX.q = sorvik::float4{0, 0, 0, 1};
        rootX.s = sorvik::float4{1, 1, 1, 1};
        // Builds an empty avatar with an identity root, so the later stages have a constant to
        // work on. ownsAvatarConstant records that this one belongs to the animator; an asset's
        // constant must never be destroyed by ClearRuntime.
        e.avatarConstant = sorvik::BuildRuntimeAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, rootX, m_Allocator);
        e.ownsAvatarConstant = e.avatarConstant != nullptr;
    }
    // Zero means that the avatar memory consists of separate allocations. CompactMemory and
    // PlaybackToTime store the byte size here once it is a single block, and the way it is freed
    // depends on this value.
    e.snapshotSize = 0;
    e.avatarMemory = sorvik::NewAvatarMemory(e.avatarConstant, m_Allocator);
    e.avatarInput = sorvik::NewAvatarInput(e.avatarConstant, m_Allocator);
    e.avatarWorkspace = sorvik::NewAvatarWorkspace(e.avatarConstant, m_Allocator);
    e.avatarOutput = sorvik::NewAvatarOutput(e.avatarConstant, m_HasTransformHierarchy, m_Allocator);
    if (Transform* root = GetAvatarRoot())
        e.transformBindings = m_HasTransformHierarchy
                                  ? AnimatorBindings::CreateSkeletonTransformBindings(*root, e.avatarConstant, m_Allocator)
                                  : AnimatorBindings::CreateAvatarTransformBindings(*root, e.avatarConstant, m_Allocator);
    // The new memory has not seen the transform yet. Without this copy, root motion would start
    // from the memory's initial root instead of the object's place in the world.
    CopyTransformToAvatarX(1 | 2 | 8);
}

void Animator::CreateControllerRuntime(const sorvik::ControllerConstant* controller, const sorvik::ControllerAnimationSet* set)
{
    AnimatorEvaluationSet& e = m_EvaluationSet;
    e.controllerConstant = controller;
    e.animationSet = set;
    Transform* root = GetAvatarRoot();
    if (root == nullptr)
        return;
    // With a hierarchy, values bind to the real transforms below the root; without one, the other
    // variant binds them with no transform per bone. The choice must match the output memory and
    // transform bindings made in CreateAvatarRuntime.
    e.genericBindings = m_HasTransformHierarchy
                            ? AnimatorBindings::CreateGenericBindings(*set, *root, e.avatarConstant, controller,
                                                                      m_AllowConstantClipSamplingOptimization, m_Allocator)
                            : AnimatorBindings::CreateGenericBindingsNoHierarchy(*set, *root, e.avatarConstant, controller,
                                                                                 m_AllowConstantClipSamplingOptimization, m_Allocator);
    const sorvik::BindingEvaluationRecord* record = e.genericBindings != nullptr ? e.genericBindings->evaluation : nullptr;
    const sorvik::ValueArrayConstant* bindingConstant = record != nullptr ? record->m_BindingConstant : nullptr;
    const sorvik::AnimationSet* animationSet = set->m_AnimationSet;
    // Leaves a partial set behind on purpose of safety in later calls: HasControllerMemory stays
    // false for it, and ClearRuntime accepts null members.
    if (e.avatarMemory == nullptr || e.avatarWorkspace == nullptr || e.avatarOutput == nullptr || e.avatarInput == nullptr ||
        bindingConstant == nullptr || animationSet == nullptr || controller == nullptr)
        return;
    e.avatarMemory->m_ControllerMemory.Set(
        sorvik::NewControllerMemory(controller, e.avatarConstant, animationSet, bindingConstant, m_Allocator));
    e.clipMemories = sorvik::CreateClipMemories(*animationSet, e.genericBindings->constantClip != 0, m_Allocator);
    e.avatarWorkspace->m_ControllerWorkspace =
        sorvik::NewControllerWorkspace(controller, e.avatarConstant, animationSet, bindingConstant, m_Allocator);
    e.avatarOutput->m_Values = sorvik::CreateValueArray(bindingConstant, m_Allocator);
    const uint32_t layers = controller->m_LayerArray.m_Count;
    if (layers > 0)
    {
        // One block holds a request per layer, so 3 layers take 3 times the request size. It is
        // raw memory, hence the placement construction below; ClearRuntime returns it as a whole
        // without running destructors.
        void* requests = m_Allocator.Allocate(sizeof(sorvik::StateMachineGotoRequest) * layers, 4);
        if (requests != nullptr)
        {
            e.avatarInput->m_LayerRequests = static_cast<sorvik::StateMachineGotoRequest*>(requests);
            for (uint32_t i = 0; i < layers; ++i)
                new (&e.avatarInput->m_LayerRequests[i]) sorvik::StateMachineGotoRequest();
        }
    }
}

void Animator::CollectAnimatedRenderers()
{
    // Renderers whose material properties the controller animates.
    const GenericBindingSet* bindings = m_EvaluationSet.genericBindings;
    if (bindings == nullptr)
        return;
    const Object* previous = nullptr;
    for (uint64_t i = 0; i < bindings->floatCount; ++i)
    {
        const BoundTarget& target = bindings->floatTargets[i];
        // Comparing with the previous target drops repeats only when they are adjacent: targets A,
        // A, B give A, B, but A, B, A would give A twice.
        if (target.bindType == 22 && target.targetObject != previous)
        {
            m_AnimatedRenderers.push_back(static_cast<Renderer*>(target.targetObject));
            previous = target.targetObject;
        }
    }
}

void Animator::ReleaseAnimatedRenderers()
{
    for (Renderer* renderer : m_AnimatedRenderers)
        renderer->ReleaseAnimationBindings();
    m_AnimatedRenderers.clear();
}

void Animator::ClearRuntime()
{
    // Listeners are told while the set still exists, before any of its memory is released.
    InvokeEvent(kObjectEventAnimatorClearedData);
    AnimatorEvaluationSet& e = m_EvaluationSet;
    sorvik::DestroyClipMemories(e.clipMemories, m_Allocator);
    AnimatorBindings::DestroyGenericBindings(e.genericBindings, m_Allocator);
    AnimatorBindings::DestroyTransformBindings(e.transformBindings, m_Allocator);
    // Contents are released before their containers throughout: the controller workspace, the
    // layer requests and the value array hang on the avatar structures and could not be reached
    // once those are gone.
    if (e.avatarWorkspace != nullptr)
    {
        sorvik::DeleteControllerWorkspace(e.avatarWorkspace->m_ControllerWorkspace, m_Allocator);
        e.avatarWorkspace->m_ControllerWorkspace = nullptr;
    }
    if (e.avatarInput != nullptr && e.avatarInput->m_LayerRequests != nullptr)
    {
        m_Allocator.Deallocate(e.avatarInput->m_LayerRequests);
        e.avatarInput->m_LayerRequests = nullptr;
    }
    if (e.avatarOutput != nullptr && e.avatarOutput->m_Values != nullptr)
    {
        sorvik::DestroyValueArray(e.avatarOutput->m_Values, m_Allocator);
        e.avatarOutput->m_Values = nullptr;
    }
    sorvik::DeleteAvatarOutput(e.avatarOutput, m_Allocator);
    sorvik::DeleteAvatarInput(e.avatarInput, m_Allocator);
    if (e.avatarMemory != nullptr)
    {
        // In a compacted block the controller memory lies inside the avatar memory's own
        // allocation, so it is freed separately only when snapshotSize is 0. Doing so for a block
        // would hand the allocator an address it never gave out.
        if (e.snapshotSize == 0 && e.avatarMemory->m_ControllerMemory.Get() != nullptr)
            sorvik::DeleteControllerMemory(e.avatarMemory->m_ControllerMemory.Get(), m_Allocator);
        sorvik::DeleteAvatarMemory(e.avatarMemory, m_Allocator);
    }
    sorvik::DeleteAvatarWorkspace(e.avatarWorkspace, m_Allocator);
    if (e.ownsAvatarConstant)
        sorvik::DestroyRuntimeAvatarConstant(const_cast<sorvik::AvatarConstant*>(e.avatarConstant), m_Allocator);
    // Resets every pointer together with the size and the ownership flag, so a second call finds
    // only nulls and frees nothing twice.
    e = AnimatorEvaluationSet();
    ObjectUserList::Unlink(m_ControllerLink);
    ObjectUserList::Unlink(m_AvatarLink);
}

// The gate for the evaluation steps: true only if every structure they dereference exists. A
// partly built set, for example one without a controller, counts as no runtime.
bool Animator::HasControllerMemory() const
{
    return m_EvaluationSet.avatarMemory != nullptr && m_EvaluationSet.avatarMemory->m_ControllerMemory.Get() != nullptr &&
           m_EvaluationSet.genericBindings != nullptr && m_EvaluationSet.genericBindings->evaluation != nullptr &&
           m_EvaluationSet.avatarWorkspace != nullptr && m_EvaluationSet.avatarWorkspace->m_ControllerWorkspace != nullptr &&
           m_EvaluationSet.avatarOutput != nullptr && m_EvaluationSet.avatarOutput->m_Values != nullptr &&
           m_EvaluationSet.clipMemories != nullptr;
}

bool Animator::EnsureRuntime()
{
    if (m_EvaluationSet.avatarMemory == nullptr || m_EvaluationSet.avatarMemory->m_ControllerMemory.Get() == nullptr)
        CreateRuntime();
    // Tested again because CreateRuntime gives up on an inactive object, a missing controller or a
    // failed allocation without reporting it.
    return HasControllerMemory();
}

const sorvik::AvatarConstant* Animator::GetAvatarConstant()
{
    if (m_EvaluationSet.avatarMemory == nullptr)
        CreateRuntime();
    return m_EvaluationSet.avatarConstant;
}

const sorvik::SkeletonPose* Animator::GetSkeletonPoseOutput() const
{
    const AnimatorEvaluationSet& e = m_EvaluationSet;
    // The ready flag keeps an old or unfilled pose from being handed out. WriteOutputJob raises it
    // only in the mode without a transform hierarchy, and SetVisible lowers it before a forced
    // update.
    if (e.avatarConstant == nullptr || e.avatarMemory == nullptr || !e.avatarMemory->m_SkeletonPoseOutputReady || e.avatarOutput == nullptr)
        return nullptr;
    return e.avatarOutput->m_SkeletonPose;
}

int Animator::GetLayerCount() const
{
    return m_EvaluationSet.controllerConstant != nullptr ? static_cast<int>(m_EvaluationSet.controllerConstant->m_LayerArray.m_Count) : 0;
}

bool Animator::LayerHasIKPass(int layer) const
{
    // GetLayerCount returns 0 without a controller constant, so this range test also protects the
    // dereference below it.
    if (layer < 0 || layer >= GetLayerCount())
        return false;
    const sorvik::LayerConstant* constant = m_EvaluationSet.controllerConstant->m_LayerArray[layer].Get();
    return constant != nullptr && constant->m_IKPass;
}

// Culling.

void Animator::RendererEventCallback(void* userData, Object* sender, int kind)
{
    if (sender != nullptr)
        static_cast<Animator*>(userData)->OnRendererEvent(*static_cast<Renderer*>(sender), kind);
}

void Animator::ClearCullingRenderers()
{
    // The function and user data must be the same pair that SetupCulling registered. A renderer
    // that kept the entry would later call back into an animator that no longer expects it, or no
    // longer exists.
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RemoveEvent(&Animator::RendererEventCallback, this);
    m_CullingRenderers.clear();
}

void Animator::SetupCulling()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // The list is rebuilt from nothing, so running this again after a component was added or the
    // mode changed does not register a callback twice.
    ClearCullingRenderers();
    if (m_CullingMode != CullingByRenderers)
    {
        // In the other modes renderers have no say, so the animator counts as visible throughout
        // and needs no callbacks.
        SetVisible(true);
        return;
    }
    std::vector<Transform*> transforms;
    if (Transform* root = gameObject->GetTransform())
        animatorcomponent::CollectPreOrder(*root, transforms);
    for (Transform* transform : transforms)
    {
        GameObject* owner = transform->GetGameObjectPtr();
        // At most one renderer per game object is taken, the one this lookup returns.
        Component* component = owner != nullptr ? owner->FindComponentDerivedFrom(Renderer::kClassID) : nullptr;
        if (component == nullptr)
            continue;
        Renderer* renderer = static_cast<Renderer*>(component);
        m_CullingRenderers.push_back(renderer);
        renderer->AddEvent(&Animator::RendererEventCallback, this);
    }
    if (m_CullingRenderers.empty())
        SetVisible(IsAnyRendererVisible());
}

bool Animator::IsAnyRendererVisible() const
{
    for (Renderer* renderer : m_CullingRenderers)
        if (renderer->IsVisible())
            return true;
    return false;
}

void Animator::OnRendererEvent(Renderer& renderer, int kind)
{
    // One renderer coming into view is enough to decide, but one leaving view is not: with two
    // renderers visible and one going out, the scan still finds the other and the animator stays
    // visible.
    switch (kind)
    {
        case kObjectEventBecameVisible:
            SetVisible(true);
            break;
        case kObjectEventBecameInvisible:
            SetVisible(IsAnyRendererVisible());
            break;
        case kObjectEventWillDestroy:
        {
            // Order in the list carries no meaning, so the last element fills the gap. The entry
            // has to be gone before the scan below, which would otherwise question a renderer that
            // is being destroyed.
            auto found = std::find(m_CullingRenderers.begin(), m_CullingRenderers.end(), &renderer);
            if (found != m_CullingRenderers.end())
            {
                *found = m_CullingRenderers.back();
                m_CullingRenderers.pop_back();
            }
            SetVisible(IsAnyRendererVisible());
            break;
        }
        default:
            break;
    }
}

void Animator::SetVisible(bool visible)
{
    // Computed before the member is overwritten. Only the step from hidden to visible triggers an
    // update; a repeated true or a change to hidden just stores the state.
    const bool becameVisible = !m_Visible && visible;
    m_Visible = visible;
    if (!becameVisible || !IsPlayMode() || !IsInManagerList())
        return;
    TimeManager* time = GetTimeManager();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // With no time elapsed, as when paused, there is no frame to catch up on. EnsureRuntime comes
    // second so that nothing is built for that case.
    if (deltaTime == 0.0f || !EnsureRuntime())
        return;
    // A culled animator shows a current pose in the frame in which it becomes visible.
    sorvik::AvatarMemory& memory = *m_EvaluationSet.avatarMemory;
    // The real flag is saved before it is forced to true, and is passed on as an argument, so the
    // update can still tell a genuine first evaluation from a forced one.
    const bool firstEval = memory.m_FirstEval;
    memory.m_FirstEval = true;
    memory.m_SkeletonPoseOutputReady = false;
    Animator* self = this;
    UpdateAnimators(&self, 1, firstEval, true, deltaTime, 0.0f);
}

// The steps of a frame.

void Animator::PrepareDeltaTime(float deltaTime)
{
    // Recording at negative speed means rewinding: with the cursor at 2.0, speed -1 and a step of
    // 0.5, the state recorded for 1.5 is restored instead of evaluating backwards.
    if (m_RecorderMode == RecorderRecord && m_Speed < 0.0f)
        PlaybackToTime(m_Playback.CursorTime() + m_Speed * deltaTime);
    else if (m_EvaluationSet.avatarInput != nullptr)
        m_EvaluationSet.avatarInput->m_DeltaTime = m_Speed * deltaTime;
    if (m_EvaluationSet.avatarInput == nullptr)
        return;
    if (m_RecorderMode == RecorderPlayback || (m_RecorderMode == RecorderRecord && m_Speed < 0.0f))
    {
        // After a restore only the distance between the requested time and the snapshot is left to
        // evaluate. It is used once and then zeroed, so a further frame without a new
        // PlaybackToTime call advances by 0.
        m_EvaluationSet.avatarInput->m_DeltaTime = m_PlaybackDelta;
        m_PlaybackDelta = 0.0f;
    }
}

void Animator::PrepareJob()
{
    AnimatorEvaluationSet& e = m_EvaluationSet;
    // Cleared before the runtime test, so an animator that cannot evaluate reports no movement
    // rather than that of its last successful frame.
    m_DeltaPosition = Vector3f(0, 0, 0);
    m_DeltaRotation = Quaternionf(0, 0, 0, 1);
    if (!HasControllerMemory())
        return;
    const sorvik::AnimationSet* animationSet = e.animationSet->m_AnimationSet;
    // The state machines decide which clips play and at what times, and the layers then sample
    // them, so this order cannot be swapped.
    sorvik::EvaluateStateMachines(e.avatarConstant, *e.avatarInput, *e.avatarOutput, *e.avatarMemory, *e.avatarWorkspace,
                                  e.controllerConstant, animationSet);
    sorvik::EvaluateLayers(*e.genericBindings->evaluation, *e.avatarInput, *e.avatarOutput, *e.avatarMemory, *e.avatarWorkspace,
                           *e.clipMemories);

    const bool human = animatorcomponent::AvatarConstantIsHuman(e.avatarConstant);
    const bool rootBone = e.avatarConstant != nullptr && e.avatarConstant->m_RootMotionBoneIndex != -1;
    sorvik::MotionOutput* motion = e.avatarOutput->m_Motion;
    if ((human || rootBone) && motion != nullptr)
    {
        sorvik::xform& avatarX = e.avatarMemory->m_AvatarX;
        // Human motion is scaled by the avatar's human scale to fit its size; generic root motion
        // is taken as it is, with a factor of 1.
        const float humanScale = human ? e.avatarConstant->m_Human->m_Scale : 1.0f;
        if (human)
        {
            motion->m_TargetX.t.x *= humanScale;
            motion->m_TargetX.t.y *= humanScale;
            motion->m_TargetX.t.z *= humanScale;
            TargetMatching();
            m_MatchInterrupted = false;
        }
        const Quaternionf avatarRotation = animatorcomponent::NormalizedOrIdentity(ToQuaternion(avatarX.q));
        const Vector3f dx = ToVector3(motion->m_DX.t);
        // Works on the avatar's rotation from before AccumulateAvatarX, since the step is relative
        // to the old facing. A step of 0.1 along z with scale 2 and human scale 1.5 becomes 0.3,
        // and points along x for an avatar turned 90 degrees about y.
        const Vector3f scaled(dx.x * avatarX.s.x * humanScale, dx.y * avatarX.s.y * humanScale, dx.z * avatarX.s.z * humanScale);
        m_DeltaPosition = RotateVectorByQuat(avatarRotation, scaled);
        m_DeltaRotation = animatorcomponent::NormalizedOrIdentity(ToQuaternion(motion->m_DX.q));
        sorvik::AccumulateAvatarX(e.avatarConstant, *e.avatarInput, *e.avatarOutput, *e.avatarMemory, *e.avatarWorkspace);
        if (human)
        {
            // avatarX is a reference into the avatar memory, so from here on it shows the state
            // after accumulation. Target and pivot are local to the avatar and are placed in the
            // world from its new position, rotation and scale.
            const Quaternionf rotation = ToQuaternion(avatarX.q);
            const Vector3f target = ToVector3(motion->m_TargetX.t);
            m_TargetPosition = ToVector3(avatarX.t) +
                               RotateVectorByQuat(rotation, Vector3f(target.x * avatarX.s.x, target.y * avatarX.s.y, target.z * avatarX.s.z));
            m_TargetRotation = animatorcomponent::NormalizedOrIdentity(rotation * ToQuaternion(motion->m_TargetX.q));
            const Vector3f pivot = ToVector3(e.avatarMemory->m_Pivot);
            m_PivotPosition = ToVector3(avatarX.t) +
                              RotateVectorByQuat(rotation, Vector3f(pivot.x * avatarX.s.x, pivot.y * avatarX.s.y, pivot.z * avatarX.s.z));
        }
    }
}

void Animator::TargetMatching()
{
    // No operation of this system sets a match target, so only the interruption test is reachable: a
    // target is interrupted once layer 0 moves on (a transition, or another current state).
    if (m_MatchStart >= 0.0f && (IsInTransition(0) || !IsInMatchTargetState()))
        m_MatchInterrupted = true;
}

void Animator::FireAnimationEvents()
{
    if (!m_EventsEnabled || !HasControllerMemory())
        return;
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    if (controller == nullptr)
        return;
    const std::vector<PPtr<AnimationClip>> clips = controller->GetAnimationClips();
    const sorvik::ControllerWorkspace* workspace = m_EvaluationSet.avatarWorkspace->m_ControllerWorkspace;
    for (uint32_t i = 0; i < workspace->m_EvaluatedClipCount && HasControllerMemory(); ++i)
    {
        const sorvik::EvaluatedClipInfo info = workspace->m_EvaluatedClips[i];
        // The workspace refers to clips by index into the controller's clip list. Indices outside
        // that list, negative ones included, are skipped, as are empty slots and clips without
        // events.
        if (info.m_ClipIndex < 0 || static_cast<size_t>(info.m_ClipIndex) >= clips.size())
            continue;
        AnimationClip* clip = clips[info.m_ClipIndex];
        if (clip == nullptr || !clip->HasEvents())
            continue;
        // For reversed play the ends of the interval are swapped: going from 0.8 back to 0.5 asks
        // for the events between 0.5 and 0.8.
        if (info.m_Reverse)
            clip->FireAnimationEvents(*this, info.m_Time, info.m_PreviousTime);
        else
            clip->FireAnimationEvents(*this, info.m_PreviousTime, info.m_Time);
    }
}

// The fallback when root motion is not applied: if the controller has curves for the root
// transform, their sampled values are written to it directly, and otherwise the transform is left
// alone.
void Animator::WriteRootCurves()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const GenericBindingSet* set = m_EvaluationSet.genericBindings;
    if (transform != nullptr && set != nullptr && AnimatorBindings::HasRootTransformBinding(*set) &&
        m_EvaluationSet.avatarOutput != nullptr && m_EvaluationSet.avatarOutput->m_Values != nullptr)
        AnimatorBindings::WriteRootTransformValues(*set, *m_EvaluationSet.avatarOutput->m_Values, *transform);
}

void Animator::ApplyRootMotion()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    const bool hasSource = HasRootMotionSource();
    sorvik::AvatarMemory* memory = m_EvaluationSet.avatarMemory;
    // During playback and rewinding the restored avatar root is the truth. The transform is set
    // from it, no move messages are sent, and the early return skips the copy in the other
    // direction.
    if (m_RecorderMode == RecorderPlayback || (m_RecorderMode == RecorderRecord && m_Speed < 0.0f))
    {
        if (!m_ApplyRootMotion || !hasSource)
            WriteRootCurves();
        else
        {
            transform->SetPosition(memory != nullptr ? ToVector3(memory->m_AvatarX.t) : Vector3f(0, 0, 0));
            transform->SetRotation(memory != nullptr ? animatorcomponent::NormalizedOrIdentity(ToQuaternion(memory->m_AvatarX.q))
                                                     : Quaternionf(0, 0, 0, 1));
        }
        return;
    }
    // A receiver for this message takes over completely: neither the built-in motion nor the root
    // curves are applied, even if the receiver moves nothing.
    if (gameObject->WillHandleMessage(kAnimatorMove))
    {
        MessageData data;
        gameObject->SendMessage(kAnimatorMove, data);
    }
    else if (m_ApplyRootMotion && hasSource)
        ApplyBuiltinRootMotion();
    else
        WriteRootCurves();
    // The transform may have ended elsewhere than the avatar root says, for instance because a
    // receiver moved it. Reading it back makes the next frame's motion start from the actual
    // place.
    CopyTransformToAvatarX(1 | 2);
}

// ApplyRootMotion has already checked the game object and its transform, so they are used here
// without a test; a new caller must do the same.
void Animator::ApplyBuiltinRootMotion()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject->GetTransform();
    sorvik::AvatarMemory* memory = m_EvaluationSet.avatarMemory;
    const sorvik::MotionOutput* motion = m_EvaluationSet.avatarOutput != nullptr ? m_EvaluationSet.avatarOutput->m_Motion : nullptr;
    animatorcomponent::RootMotionRecord record;
    record.deltaPosition = m_DeltaPosition;
    record.rotation = memory != nullptr ? animatorcomponent::NormalizedOrIdentity(ToQuaternion(memory->m_AvatarX.q)) : Quaternionf(0, 0, 0, 1);
    record.gravityWeight = motion != nullptr ? motion->m_GravityWeight : 0.0f;
    record.handled = false;
    MessageData data;
    // The record lives on this stack frame, so receivers may use the pointer only while the
    // message runs.
    data.SetPointer(kMessageParameterRootMotion, &record);
    gameObject->SendMessage(kAnimatorMoveBuiltin, data);
    // A receiver that moves the object itself sets the flag. Otherwise the accumulated root is
    // written as an absolute pose, not added as a step.
    if (!record.handled)
    {
        transform->SetPosition(memory != nullptr ? ToVector3(memory->m_AvatarX.t) : Vector3f(0, 0, 0));
        transform->SetRotation(record.rotation);
    }
}

void Animator::HumanStageJob()
{
    AnimatorEvaluationSet& e = m_EvaluationSet;
    if (HasControllerMemory())
        sorvik::EvaluateHumanPoseStage(e.avatarConstant, *e.avatarInput, *e.avatarOutput, *e.avatarMemory, *e.avatarWorkspace,
                                       e.controllerConstant);
}

void Animator::RetargetJob()
{
    AnimatorEvaluationSet& e = m_EvaluationSet;
    // The flag lies in the controller workspace, so HasControllerMemory has to come first in this
    // condition.
    if (!HasControllerMemory() || !e.avatarWorkspace->m_ControllerWorkspace->m_RetargetPending)
        return;
    // IK runs before retargeting, so that its adjustments to the human pose are included when the
    // pose is carried over to the skeleton.
    sorvik::EvaluateIKStage(e.avatarConstant, *e.avatarInput, *e.avatarOutput, *e.avatarMemory, *e.avatarWorkspace, e.controllerConstant);
    sorvik::EvaluateRetargetStage(e.avatarConstant, *e.avatarInput, *e.avatarOutput, *e.avatarMemory, *e.avatarWorkspace,
                                  e.controllerConstant);
}

void Animator::WriteOutputJob()
{
    AnimatorEvaluationSet& e = m_EvaluationSet;
    if (!HasControllerMemory() || !e.avatarWorkspace->m_ControllerWorkspace->m_WritePending)
        return;
    // Lowered before the work, so one evaluation is written at most once, even if a check further
    // down returns early.
    e.avatarWorkspace->m_ControllerWorkspace->m_WritePending = false;
    const bool human = animatorcomponent::AvatarConstantIsHuman(e.avatarConstant);
    if (m_HasTransformHierarchy)
    {
        // For a human the skeleton pose goes first and the bound values second, so a transform
        // covered by both ends with its bound value.
        if (human && e.transformBindings != nullptr && e.avatarOutput->m_SkeletonPose != nullptr)
            AnimatorBindings::WriteSkeletonPose(*e.transformBindings, *e.avatarOutput->m_SkeletonPose);
        GameObject* gameObject = GetGameObjectPtr();
        const Transform* own = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        AnimatorBindings::WriteBoundTransformValues(*e.genericBindings, *e.avatarOutput->m_Values, own);
        return;
    }
    const sorvik::Skeleton* skeleton = e.avatarConstant != nullptr ? e.avatarConstant->m_AvatarSkeleton.Get() : nullptr;
    const sorvik::SkeletonPose* defaultPose = e.avatarConstant != nullptr ? e.avatarConstant->m_AvatarSkeletonPose.Get() : nullptr;
    sorvik::SkeletonPose* pose = e.avatarOutput->m_SkeletonPose;
    // A pose with fewer entries than the skeleton has nodes would be written past its end; such a
    // pose, or an empty skeleton, leaves the ready flag as it is.
    if (skeleton == nullptr || skeleton->GetNodeCount() == 0 || defaultPose == nullptr || pose == nullptr ||
        pose->m_X.m_Count < skeleton->GetNodeCount())
        return;
    sorvik::BuildGenericSkeletonPose(*skeleton, *defaultPose, *e.avatarOutput->m_Values, e.genericBindings->evaluation->m_SkeletonValueMap,
                                     *pose, human ? e.avatarConstant->m_HumanSkeletonReverseIndexArray.begin() : nullptr, 1);
    // Node 0 of a generic skeleton takes the avatar's world root. This must precede the global
    // pass, which carries it down to all descendants.
    if (!human)
        pose->m_X[0] = e.avatarMemory->m_AvatarX;
    sorvik::SkeletonPoseComputeGlobal(*skeleton, *pose, *pose);
    // Raised last, since GetSkeletonPoseOutput and WriteBack read the pose as soon as this is set.
    e.avatarMemory->m_SkeletonPoseOutputReady = true;
}

void Animator::SendOnAnimatorIK(int layer)
{
    GameObject* gameObject = GetGameObjectPtr();
    // Asking for a receiver first avoids building and sending a message nobody handles.
    if (gameObject == nullptr || !gameObject->WillHandleMessage(kAnimatorIK))
        return;
    MessageData data;
    data.SetInt(kMessageParameterInt, layer);
    gameObject->SendMessage(kAnimatorIK, data);
}

void Animator::WriteBack(float deltaTime, float scaledDeltaTime)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !HasControllerMemory())
        return;
    AnimatorEvaluationSet& e = m_EvaluationSet;
    if (m_HasTransformHierarchy)
    {
        // In this mode WriteOutputJob has already stored the transform values, so only the change
        // notification is left to do. Without a hierarchy the pose is still in memory and is
        // written to the bound transforms in the branch below.
        if (Transform* root = GetAvatarRoot())
            AnimatorBindings::NotifyTransformsChanged(*root, e.genericBindings, e.transformBindings);
    }
    else if (e.avatarConstant != nullptr && e.avatarMemory->m_SkeletonPoseOutputReady && e.avatarOutput->m_SkeletonPose != nullptr &&
             e.transformBindings != nullptr)
        AnimatorBindings::WriteTransformPose(*e.transformBindings, *e.avatarOutput->m_SkeletonPose);
    // Property writes may run script code (an enabled flag, a notification) that clears this runtime.
    GenericBindingSet* set = e.genericBindings;
    sorvik::ValueArray* values = e.avatarOutput->m_Values;
    AnimatorBindings::SetGenericFloatValues(*set, *values);
    // e refers to the member itself, so after the float writes it shows whether a script has
    // cleared the runtime. The local set and values pointers would be stale in that case and are
    // not used again.
    if (HasControllerMemory())
        AnimatorBindings::SetGenericDiscreteValues(*e.genericBindings, *e.avatarOutput->m_Values);
    RecordFrame(deltaTime);
    // The first-evaluation state ends only once time has passed: true with a step of 0 stays true,
    // true with 0.02 becomes false, and false never returns to true here.
    if (e.avatarMemory != nullptr)
        e.avatarMemory->m_FirstEval = scaledDeltaTime == 0.0f && e.avatarMemory->m_FirstEval;
}

void Animator::RecordFrame(float deltaTime)
{
    // Negative speed rewinds through the recording in PrepareDeltaTime, so it must not add frames.
    // The stored length is animation time: speed 2 with a step of 0.02 records 0.04.
    if (m_RecorderMode == RecorderRecord && m_Speed >= 0.0f && m_EvaluationSet.avatarMemory != nullptr)
        m_Playback.RecordFrame(*m_EvaluationSet.avatarMemory, m_Speed * deltaTime);
}

// Turns the avatar memory and its controller memory into one block of known size, so that a
// snapshot can later be copied over it in place. A nonzero snapshotSize means this has been done.
void Animator::CompactMemory()
{
    AnimatorEvaluationSet& e = m_EvaluationSet;
    if (e.avatarMemory == nullptr || e.snapshotSize != 0)
        return;
    uint32_t size = 0;
    sorvik::AvatarMemory* block = sorvik::CloneAvatarMemory(e.avatarMemory, m_Allocator, size);
    // The clone is made before anything is freed, so a failed allocation leaves the old memory in
    // use.
    if (block == nullptr)
        return;
    if (e.avatarMemory->m_ControllerMemory.Get() != nullptr)
        sorvik::DeleteControllerMemory(e.avatarMemory->m_ControllerMemory.Get(), m_Allocator);
    sorvik::DeleteAvatarMemory(e.avatarMemory, m_Allocator);
    e.avatarMemory = block;
    e.snapshotSize = size;
}

void Animator::PlaybackToTime(float time)
{
    float frameTime = 0.0f;
    const sorvik::AvatarMemory* snapshot = m_Playback.PlayFrame(time, frameTime);
    // Without a snapshot for this time the avatar memory keeps its state, and the zero delta makes
    // the next evaluation stand still.
    if (snapshot == nullptr)
    {
        m_PlaybackDelta = 0.0f;
        m_PlaybackTime = 0.0f;
        return;
    }
    CompactMemory();
    m_PlaybackTime = time;
    AnimatorEvaluationSet& e = m_EvaluationSet;
    uint32_t size = 0;
    sorvik::AvatarMemory* copy = nullptr;
    if (e.avatarMemory != nullptr && e.snapshotSize != 0)
    {
        sorvik::memory::InPlaceAllocator inPlace(e.avatarMemory, e.snapshotSize);
        // Reuses the current block, so stepping through frames of similar size needs no
        // allocation. The clone fails with null when the snapshot needs more than snapshotSize
        // bytes.
        copy = sorvik::CloneAvatarMemory(snapshot, inPlace, size);
    }
    if (copy == nullptr)
    {
        // The snapshot does not fit the current block: a block of its own size.
        if (e.avatarMemory != nullptr)
            m_Allocator.Deallocate(e.avatarMemory);
        e.avatarMemory = nullptr;
        uint32_t needed = 0;
        // An allocator with no room makes this a dry run: the clone cannot succeed, but it reports
        // the bytes required in needed.
        sorvik::memory::InPlaceAllocator probe(nullptr, 0);
        sorvik::CloneAvatarMemory(snapshot, probe, needed);
        void* block = needed != 0 ? m_Allocator.Allocate(needed, 16) : nullptr;
        if (block != nullptr)
        {
            sorvik::memory::InPlaceAllocator inPlace(block, needed);
            copy = sorvik::CloneAvatarMemory(snapshot, inPlace, size);
            if (copy == nullptr)
                m_Allocator.Deallocate(block);
        }
        if (copy == nullptr)
        {
            // The old block is already gone, so the animator is left without avatar memory.
            // HasControllerMemory is then false until EnsureRuntime builds a new runtime.
            e.snapshotSize = 0;
            m_PlaybackDelta = 0.0f;
            m_PlaybackTime = 0.0f;
            return;
        }
    }
    e.avatarMemory = copy;
    e.snapshotSize = size;
    // The snapshot rarely lies exactly on the requested time. For 1.5 with a frame at 1.4 the
    // remaining 0.1 is kept, and PrepareDeltaTime feeds it to the next evaluation.
    m_PlaybackDelta = time - frameTime;
}

// Runs the common update for this animator alone, passed as an array of one, outside the manager's
// own lists.
void Animator::UpdateFromScript(float deltaTime)
{
    Animator* self = this;
    UpdateAnimators(&self, 1, true, true, deltaTime, 0.0f);
}
