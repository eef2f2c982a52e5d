#pragma once

#include "Runtime/Animation/AnimationClassList.h"
#include "Runtime/Animation/animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/sorvik/ControllerConstant.h"
#include "Runtime/Animation/sorvik/Memory.h"

#include <map>

// The controller asset: layers, state machines, transitions, blend trees and parameters as one constant
// blob, the clips its states play, and the names of the hashes used in it.
class AnimatorController : public RuntimeAnimatorController
{
public:
    VORNA_ENGINE_CLASS(AnimatorController)

    explicit AnimatorController(MemoryLabel label);
    ~AnimatorController() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override {}

    const sorvik::ControllerConstant* GetControllerConstant() override { return m_Controller; }
    const sorvik::ControllerAnimationSet* GetAnimationSet() override { return m_AnimationSet; }
    std::vector<PPtr<AnimationClip>> GetAnimationClips() override { return m_AnimationClips; }
    std::string StringFromID(uint32_t id) override;
    std::vector<PPtr<AnimationClip>> GetReferencedClips() override { return m_AnimationClips; }

    void OnMotionModified();

    // Takes a constant built in this controller's allocator (GetAllocator) and records its stream size.
    void SetControllerConstant(sorvik::ControllerConstant* constant);
    sorvik::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    uint32_t GetControllerSize() const { return m_ControllerSize; }

    std::vector<PPtr<AnimationClip>> m_AnimationClips;
    std::map<uint32_t, std::string> m_TOS;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

private:
    void ReadConstant(BinaryReadTransfer& transfer);

    sorvik::memory::ChainedAllocator m_Allocator;
    sorvik::ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    sorvik::ControllerAnimationSet* m_AnimationSet = nullptr;
};
