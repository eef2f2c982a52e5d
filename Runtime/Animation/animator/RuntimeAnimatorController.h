#pragma once

#include "Runtime/Animation/AnimationClassList.h"
#include "Runtime/Animation/sorvik/Memory.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Player/ObjectUserList.h"
#include "Runtime/Player/NamedObject.h"

#include <cstdint>
#include <string>
#include <vector>

class AnimationClip;
namespace sorvik
{
    struct ControllerConstant;
    struct ControllerAnimationSet;
}

// What an Animator plays: the controller constant, the animation set binding its clips, and the clips.
// Users (Animators, override controllers built on this one) hear "OnDidModifyAnimatorController"; the
// clips played are linked through the clip users list and tell the controller of their changes.
class RuntimeAnimatorController : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(RuntimeAnimatorController)

    explicit RuntimeAnimatorController(MemoryLabel label);
    ~RuntimeAnimatorController() override;
    int GetClassID() const override { return kClassID; }

    virtual const sorvik::ControllerConstant* GetControllerConstant() = 0;
    virtual const sorvik::ControllerAnimationSet* GetAnimationSet() = 0;
    // The clips in the order the constant's clip slots expect.
    virtual std::vector<PPtr<AnimationClip>> GetAnimationClips() = 0;
    virtual std::string StringFromID(uint32_t id) = 0;
    // Links the controller with the clips of GetReferencedClips, anew.
    virtual void RefreshClipUsers();
    virtual std::vector<PPtr<AnimationClip>> GetReferencedClips() = 0;

    ObjectUserList& GetUserList() { return m_Users; }
    ObjectUserList& GetClipUserList() { return m_ClipUsers; }
    void NotifyUsers();

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

private:
    ObjectUserList m_Users;
    ObjectUserList m_ClipUsers;
};

struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OriginalClip, "m_OriginalClip");
        transfer.Transfer(m_OverrideClip, "m_OverrideClip");
    }
};

// A controller that plays another controller's constant with some of its clips replaced.
class AnimatorOverrideController : public RuntimeAnimatorController
{
public:
    VORNA_ENGINE_CLASS(AnimatorOverrideController)

    explicit AnimatorOverrideController(MemoryLabel label);
    ~AnimatorOverrideController() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;

    const sorvik::ControllerConstant* GetControllerConstant() override;
    const sorvik::ControllerAnimationSet* GetAnimationSet() override;
    std::vector<PPtr<AnimationClip>> GetAnimationClips() override;
    std::string StringFromID(uint32_t id) override;
    std::vector<PPtr<AnimationClip>> GetReferencedClips() override;

    virtual void BuildAnimationSet();
    // Drops the set after telling the users, who may hold it.
    virtual void ClearAnimationSet();

    // The controller m_Controller names; null when it does not resolve or when the chain of override
    // controllers leads back to this one (reported).
    RuntimeAnimatorController* ResolveController();

    PPtr<RuntimeAnimatorController> m_Controller;
    std::vector<AnimationClipOverride> m_Clips;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

private:
    std::vector<PPtr<AnimationClip>> GetBaseClips();
    const AnimationClipOverride* FindOverride(const PPtr<AnimationClip>& clip) const;

    sorvik::ControllerAnimationSet* m_AnimationSet = nullptr;
    sorvik::memory::SorvikAllocator m_Allocator;
    ObjectUserListener m_ControllerLink;
    bool m_Clearing = false;
};
