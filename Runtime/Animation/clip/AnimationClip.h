#pragma once

#include "Runtime/Animation/AnimationClassList.h"
#include "Runtime/Player/Modules/GenericBinding.h"
#include "Runtime/Animation/clip/AnimationEvent.h"
#include "Runtime/Animation/clip/CurveRecords.h"
#include "Runtime/Animation/clip/Motion.h"
#include "Runtime/Animation/sorvik/Memory.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"

#include <cstdint>
#include <utility>
#include <vector>

class AnimationState;
class AnimationClip;
namespace Vorna { class Component; }
using Vorna::Component;
struct CompressedAnimationCurve;
namespace sorvik { struct ClipMuscleConstant; }

// The list of legacy states that play a clip: the clip holds the list, each state its node.
using AnimationClipStateNode = IntrusiveListNode<AnimationState>;
using AnimationClipStateList = IntrusiveList<AnimationState>;

// Called after a clip loads (with the clip) and when it is destroyed (with null); the legacy animation
// installs it to refresh or detach the clip's states.
typedef void AnimationClipChangedFunction(AnimationClip* clip, AnimationClipStateList& states);
extern InstallSlot<AnimationClipChangedFunction> gAnimationClipChanged;

// Sends one event to the script behaviours on the target's game object; state is null when the event
// does not come from a legacy state. The event dispatch installs it; with none installed events are dropped.
typedef void AnimationEventDispatchFunction(AnimationEvent& event, AnimationState* state, Component& target);
extern InstallSlot<AnimationEventDispatchFunction> gAnimationEventDispatch;

// One animation: keyed curves for transforms and other properties, events and, for clips the Animator
// plays, the muscle clip constant with the bindings of its values. The animation content stays as
// loaded; only the cached range and the curve records' binding hashes change afterwards.
class AnimationClip : public Motion
{
public:
    VORNA_ENGINE_CLASS(AnimationClip)

    enum AnimationType
    {
        kLegacy = 1,
        kGeneric = 2,
        kHumanoid = 3
    };

    explicit AnimationClip(MemoryLabel label);
    ~AnimationClip() override;

    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    // An unknown animation type loses the muscle clip and becomes legacy.
    void CheckConsistency() override;
    virtual bool IsAnimatorMotion() const { return m_AnimationType == kGeneric || m_AnimationType == kHumanoid; }

    // (first, last) time of all keys and events; a reference key holds one sample interval; (0, 1) for
    // a clip with neither. Cached until the next PostLoad.
    std::pair<float, float> GetRange();
    bool HasEvents() const { return !m_Events.empty(); }
    // Installs the one process-wide clip-changed callback; null removes it.
    static void SetClipChangedCallback(AnimationClipChangedFunction* callback) { gAnimationClipChanged.Install(callback); }
    // Sends the events passed between two clip times, in list order: forward those in (previous, current]
    // (and one at exactly 0 when previous is exactly 0); when current is below previous (a wrap or reverse
    // play) those after previous, then those before current.
    void FireAnimationEvents(Component& target, float previousTime, float currentTime);

    // Null unless the clip holds a constant of recorded size.
    const sorvik::ClipMuscleConstant* GetMuscleClipConstant() const;
    // The allocator in which a muscle clip constant given to SetMuscleClip must have been built.
    sorvik::memory::ChainedAllocator& GetMuscleClipAllocator() { return m_ClipAllocator; }
    // Takes a constant built in GetMuscleClipAllocator and records its serialized byte size, which sizes
    // the allocator's first block when the clip is read back.
    void SetMuscleClip(sorvik::ClipMuscleConstant* constant);

    // Writes the clip's rotation curves in their packed form; reports once when a curve has keys before
    // time 0, which the packed form cannot keep.
    void CompressRotationCurves(std::vector<CompressedAnimationCurve>& compressed) const;
    // Replaces the rotation curves, one per packed entry; a malformed entry is reported and left empty.
    void DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& compressed);

    float m_SampleRate = 60.0f;  // samples per second
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int m_WrapMode = 0;  // 0: the Animation component's wrap mode applies
    std::vector<QuaternionCurve> m_RotationCurves;
    std::vector<Vector3Curve> m_PositionCurves;
    std::vector<Vector3Curve> m_ScaleCurves;
    std::vector<FloatCurve> m_FloatCurves;
    std::vector<PPtrCurve> m_PPtrCurves;
    std::vector<AnimationEvent> m_Events;  // ascending time
    int m_AnimationType = kLegacy;
    std::vector<GenericBinding> m_GenericBindings;  // one per value of the muscle clip
    std::vector<PPtr<Object>> m_PPtrCurveMapping;  // objects of the muscle clip's reference curves
    AABB m_Bounds = kEmptyAABB;

    AnimationClipStateList& GetStateList() { return m_States; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

private:
    // Frees the constant and its bindings; the allocator goes back to no block.
    void DropMuscleClip();
    // The constant that the write passes describe, made default (and kept) when the clip has none.
    sorvik::ClipMuscleConstant* GetOrCreateMuscleClip();
    void ReadMuscleClip(BinaryReadTransfer& transfer);
    // Reading keeps only the keys a curve can evaluate (SetStoredCurveKeys); this reports each curve
    // that lost keys.
    void ReportDroppedKeys();

    template<class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferMuscleClip(TransferFunction& transfer);

    sorvik::memory::ChainedAllocator m_ClipAllocator;
    AnimationClipStateList m_States;
    sorvik::ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;  // serialized byte size of the constant
    std::pair<float, float> m_CachedRange{0.0f, 0.0f};
};

// The animation module's class registrations (the legacy Animation component, Motion, AnimationClip and the
// animator's assets): the class hook of the module's record (AnimationModule::Register).
void RegisterAnimationClasses();
