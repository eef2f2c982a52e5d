/*
 * Supplies the constant, the clips and the bound animation set to play, and lets one controller
 * play another's constant with clips swapped. The override controller asks the controller it
 * resolves for the constant, the names and the base clips, and builds its own set on first demand
 * from the swapped list. Changes flow the other way: a message from the base controller or a
 * linked clip drops the set and is passed on to the users, and the next GetAnimationSet builds it
 * anew.
 */
#include "Runtime/Animation/animator/RuntimeAnimatorController.h"

#include "Runtime/Animation/binding/ControllerAnimationSet.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <algorithm>

RuntimeAnimatorController::RuntimeAnimatorController(MemoryLabel label) : NamedObject(label), m_Users(*this), m_ClipUsers(*this) {}

RuntimeAnimatorController::~RuntimeAnimatorController()
{
    // Sent before the lists are cleared, as a cleared list has nobody left to tell.
    m_Users.SendMessageToUsers(kDidModifyAnimatorController);
    m_ClipUsers.Clear();
    m_Users.Clear();
}

void RuntimeAnimatorController::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &RuntimeAnimatorController::RegisterClass, nullptr, nullptr, nullptr);
}

void RuntimeAnimatorController::RegisterClass()
{
    if (GetClassInfo(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    // No producer function is given: the class has pure virtual methods and cannot be created by
    // itself.
    RegisterClassAfterBase<RuntimeAnimatorController, NamedObject>(nullptr, true);
}

void RuntimeAnimatorController::NotifyUsers() { m_Users.SendMessageToUsers(kDidModifyAnimatorController); }

void RuntimeAnimatorController::RefreshClipUsers()
{
    const std::vector<PPtr<AnimationClip>> clips = GetReferencedClips();
    // Old links go first, so that a clip no longer referenced stops reporting its changes here.
    // References that resolve to no clip are skipped below.
    m_ClipUsers.Clear();
    m_ClipUsers.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
        if (AnimationClip* clip = reference)
            clip->AddObjectUser(m_ClipUsers);
}

IMPLEMENT_OBJECT_TRANSFER(RuntimeAnimatorController)

template<class TransferFunction>
void RuntimeAnimatorController::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
}

// The template body is visible only in this source, so a derived class compiled elsewhere can link
// its call to the base version only through these instantiations.
template void RuntimeAnimatorController::TransferFields(BinaryWriteTransfer&);
template void RuntimeAnimatorController::TransferFields(BinaryReadTransfer&);
template void RuntimeAnimatorController::TransferFields(ReferenceRemapTransfer&);
template void RuntimeAnimatorController::TransferFields(TypeTreeTransfer&);

namespace
{
    void OverrideControllerDependencyChanged(Object* receiver, int, MessageData&)
    {
        // The cast relies on InitializeClass registering this callback under the override
        // controller's class ID.
        static_cast<AnimatorOverrideController*>(receiver)->ClearAnimationSet();
    }
}

AnimatorOverrideController::AnimatorOverrideController(MemoryLabel label)
    : RuntimeAnimatorController(label), m_Allocator(label), m_ControllerLink(*this)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    ClearAnimationSet();
    // Taken off the base controller's user list so that it sends no message to an object being
    // destroyed.
    ObjectUserList::Unlink(m_ControllerLink);
    std::vector<AnimationClipOverride>().swap(m_Clips);
}

void AnimatorOverrideController::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AnimatorOverrideController::RegisterClass, &AnimatorOverrideController::InitializeClass, nullptr,
                           nullptr);
}

void AnimatorOverrideController::RegisterClass()
{
    if (GetClassInfo(RuntimeAnimatorController::kClassID) == nullptr)
        RuntimeAnimatorController::RegisterClass();
    RegisterClassAfterBase<AnimatorOverrideController, RuntimeAnimatorController>(&ProduceObjectOfClass<AnimatorOverrideController>, false);
}

void AnimatorOverrideController::InitializeClass()
{
    RegisterMessageCallback(kClassID, kDidModifyAnimatorController, &OverrideControllerDependencyChanged, kMessageParameterNone);
    RegisterMessageCallback(kClassID, kDidModifyMotion, &OverrideControllerDependencyChanged, kMessageParameterNone);
}

// Returns the direct controller, not the end of the chain, but only after the whole chain has been
// walked. If A uses B, B uses C and C uses B, the walk from A meets B a second time and gives
// null, although A is not part of the ring itself.
RuntimeAnimatorController* AnimatorOverrideController::ResolveController()
{
    RuntimeAnimatorController* controller = m_Controller;
    // Walk the chain of override controllers; one that leads back to a controller already met would
    // send every request round it forever.
    std::vector<const RuntimeAnimatorController*> met{this};
    for (RuntimeAnimatorController* link = controller; link != nullptr;)
    {
        if (std::find(met.begin(), met.end(), link) != met.end())
        {
            const std::string message = FormatToString(
                "The animator override controller '%s' leads back to itself through its controllers; it plays nothing.", GetName());
            LogDiagnostic(message.c_str(), 0, "", __LINE__, kLogModeError, GetInstanceID(), 0);
            return nullptr;
        }
        met.push_back(link);
        // Only an override controller has a further m_Controller to follow, and the cast below
        // depends on this test.
        if (link->GetClassID() != kClassID)
            break;
        link = static_cast<AnimatorOverrideController*>(link)->m_Controller;
    }
    return controller;
}

const sorvik::ControllerConstant* AnimatorOverrideController::GetControllerConstant()
{
    RuntimeAnimatorController* controller = ResolveController();
    return controller != nullptr ? controller->GetControllerConstant() : nullptr;
}

const sorvik::ControllerAnimationSet* AnimatorOverrideController::GetAnimationSet()
{
    // Built on first use and after each clearing. A build that finds no constant leaves the set
    // null, so the next call tries again.
    if (m_AnimationSet == nullptr)
        BuildAnimationSet();
    return m_AnimationSet;
}

// The resolved controller may be an override controller too, and then its replacements are already
// applied. If it turns clip x into y, this controller sees y, and an entry here for x finds
// nothing to replace.
std::vector<PPtr<AnimationClip>> AnimatorOverrideController::GetBaseClips()
{
    RuntimeAnimatorController* controller = ResolveController();
    return controller != nullptr ? controller->GetAnimationClips() : std::vector<PPtr<AnimationClip>>();
}

const AnimationClipOverride* AnimatorOverrideController::FindOverride(const PPtr<AnimationClip>& clip) const
{
    // The first matching entry wins when a clip is listed twice.
    for (const AnimationClipOverride& entry : m_Clips)
        if (entry.m_OriginalClip == clip)
            return &entry;
    return nullptr;
}

std::vector<PPtr<AnimationClip>> AnimatorOverrideController::GetAnimationClips()
{
    std::vector<PPtr<AnimationClip>> clips = GetBaseClips();
    for (PPtr<AnimationClip>& clip : clips)
    {
        const AnimationClipOverride* entry = FindOverride(clip);
        // An override that resolves to no clip leaves the base clip in place. Replacing in place
        // also keeps the order and length that the constant's clip slots expect.
        if (entry != nullptr && static_cast<AnimationClip*>(entry->m_OverrideClip) != nullptr)
            clip = entry->m_OverrideClip;
    }
    return clips;
}

std::vector<PPtr<AnimationClip>> AnimatorOverrideController::GetReferencedClips()
{
    std::vector<PPtr<AnimationClip>> clips = GetBaseClips();
    // Takes the override reference whether or not it resolves, unlike GetAnimationClips.
    for (PPtr<AnimationClip>& clip : clips)
        if (const AnimationClipOverride* entry = FindOverride(clip))
            clip = entry->m_OverrideClip;
    return clips;
}

std::string AnimatorOverrideController::StringFromID(uint32_t id)
{
    RuntimeAnimatorController* controller = ResolveController();
    return controller != nullptr ? controller->StringFromID(id) : std::string();
}

void AnimatorOverrideController::BuildAnimationSet()
{
    // Users let go of the old set and it is freed before m_AnimationSet is given a new one.
    ClearAnimationSet();
    RuntimeAnimatorController* controller = ResolveController();
    const sorvik::ControllerConstant* constant = controller != nullptr ? controller->GetControllerConstant() : nullptr;
    if (constant == nullptr)
    {
        std::vector<AnimationClipOverride>().swap(m_Clips);
        return;
    }
    // Links are renewed with each build, so a later change in a referenced clip reaches this
    // controller and clears the set.
    RefreshClipUsers();
    m_AnimationSet = sorvik::BuildControllerAnimationSet(constant, GetAnimationClips(), m_Allocator);
}

void AnimatorOverrideController::ClearAnimationSet()
{
    // Users may hold the set: they hear of it first. A user that is itself an override controller clears
    // its own set in turn; the guard stops a ring of controllers from passing the message round forever.
    if (m_Clearing)
        return;
    m_Clearing = true;
    NotifyUsers();
    // Must use the allocator that BuildAnimationSet passed in. The pointer is then nulled, which
    // is what makes GetAnimationSet build again.
    sorvik::DestroyControllerAnimationSet(m_AnimationSet, m_Allocator);
    m_AnimationSet = nullptr;
    m_Clearing = false;
}

void AnimatorOverrideController::PostLoad(int)
{
    // Listening to the base controller is what lets its changes clear the set here. Going through
    // ResolveController keeps a controller whose chain forms a ring from being linked.
    if (RuntimeAnimatorController* controller = ResolveController())
        controller->GetUserList().AddListener(m_ControllerLink);
    NotifyUsers();
}

IMPLEMENT_OBJECT_TRANSFER(AnimatorOverrideController)

template<class TransferFunction>
void AnimatorOverrideController::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    // The base fields come first in the stream, so moving this call would change the layout.
    RuntimeAnimatorController::TransferFields(transfer);
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
}
