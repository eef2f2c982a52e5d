/*
 * Holds a controller's constant blob together with the animation set derived from it, and keeps
 * the two in step. Deserializing or calling SetControllerConstant replaces the blob and clears the
 * set; PostLoad then builds a new set from the blob and the clip list. Users are notified before a
 * set they may hold is dropped. Blob and set are built with m_Allocator, so their pointers are
 * cleared here, not deleted one by one.
 */
#include "Runtime/Animation/animator/AnimatorController.h"
#include "Runtime/Animation/animator/Animator.h"

#include "Runtime/Animation/animator/AssetConstant.h"
#include "Runtime/Animation/animator/Avatar.h"
#include "Runtime/Animation/binding/ControllerAnimationSet.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"

namespace
{
    void ControllerMotionModified(Object* receiver, int, MessageData&) { static_cast<AnimatorController*>(receiver)->OnMotionModified(); }
}

AnimatorController::AnimatorController(MemoryLabel label)
    : RuntimeAnimatorController(label), m_Allocator(sorvik::memory::ChainedAllocator::kAssetBlockSize)
{
}

AnimatorController::~AnimatorController()
{
    // Users are told first, while the blob and the set still exist; once the allocator is reset,
    // pointers into either of them would dangle.
    NotifyUsers();
    m_TOS.clear();
    m_AnimationSet = nullptr;
    m_Controller = nullptr;
    m_Allocator.Reset();
    std::vector<PPtr<AnimationClip>>().swap(m_AnimationClips);
}

void AnimatorController::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AnimatorController::RegisterClass, &AnimatorController::InitializeClass, nullptr, nullptr);
}

void AnimatorController::RegisterClass()
{
    // The base class must be known before this one can be registered after it. The check makes
    // RegisterClass work whichever of the two is called first.
    if (GetClassInfo(RuntimeAnimatorController::kClassID) == nullptr)
        RuntimeAnimatorController::RegisterClass();
    RegisterClassAfterBase<AnimatorController, RuntimeAnimatorController>(&ProduceObjectOfClass<AnimatorController>, false);
}

void AnimatorController::InitializeClass()
{
    RegisterMessageCallback(kClassID, kDidModifyMotion, &ControllerMotionModified, kMessageParameterNone);
}

void AnimatorController::PostLoad(int)
{
    // Without a blob there is nothing to build from, and an existing set is kept, so repeated
    // calls do no work. Whoever replaces the blob must null m_AnimationSet, or this test would
    // keep the old set.
    if (m_Controller == nullptr || m_AnimationSet != nullptr)
        return;
    RefreshClipUsers();
    m_AnimationSet = sorvik::BuildControllerAnimationSet(m_Controller, GetAnimationClips(), m_Allocator);
}

void AnimatorController::OnMotionModified() { NotifyUsers(); }

std::string AnimatorController::StringFromID(uint32_t id)
{
    // Looks up with find, not operator[], so an unknown id yields an empty string without adding
    // an entry to m_TOS.
    const auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second : std::string();
}

void AnimatorController::SetControllerConstant(sorvik::ControllerConstant* constant)
{
    if (m_AnimationSet != nullptr)
        NotifyUsers();
    m_AnimationSet = nullptr;
    m_Controller = constant;
    // The size is measured anew, since a constant built in memory has no size read from a stream;
    // null gives 0.
    m_ControllerSize = constant != nullptr ? animator_detail::MeasureAssetConstant(m_Allocator, *constant) : 0;
}

void AnimatorController::ReadConstant(BinaryReadTransfer& transfer)
{
    // Reading again replaces the blob and the set built from it: users holding the set hear of it first.
    if (m_AnimationSet != nullptr)
        NotifyUsers();
    m_AnimationSet = nullptr;
    m_Controller = nullptr;
    m_Controller = animator_detail::ReadAssetConstant<sorvik::ControllerConstant>(
        transfer, m_Allocator, m_ControllerSize, "m_Controller", "animator controller", GetName(), GetInstanceID(),
        [](const sorvik::ControllerConstant& constant) { return sorvik::FindControllerConstantFault(constant); });
    // A read that yields no constant must not leave the streamed size behind, so pointer and size
    // stay a matching pair.
    if (m_Controller == nullptr)
        m_ControllerSize = 0;
}

IMPLEMENT_OBJECT_TRANSFER(AnimatorController)

template<class TransferFunction>
void AnimatorController::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    RuntimeAnimatorController::TransferFields(transfer);
    // The size goes ahead of the blob because ReadConstant passes it on to the reader. The clips
    // follow the blob, which is why the animation set is built in PostLoad and not while reading.
    transfer.Transfer(m_ControllerSize, "m_ControllerSize");
    if constexpr (TransferFunction::IsReading())
        ReadConstant(transfer);
    else if constexpr (TransferFunction::IsWriting())
        animator_detail::WriteAssetConstant(transfer, m_Allocator, m_Controller, m_ControllerSize, "m_Controller");
    else if constexpr (TransferFunction::IsTypeTree())
    {
        // Nothing is read or written in this mode; a default constant only serves to record the
        // layout.
        sorvik::ControllerConstant sample;
        sorvik::BlobTypeTree(transfer).Record(sample, "m_Controller");
    }
    transfer.Transfer(m_TOS, "m_TOS");
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    transfer.Align();
}

void RegisterAnimatorAssetClasses()
{
    Avatar::AddToClassRegistry();
    RuntimeAnimatorController::AddToClassRegistry();
    AnimatorController::AddToClassRegistry();
    AnimatorOverrideController::AddToClassRegistry();
    Animator::AddToClassRegistry();
}
