#pragma once

// The component that plays an animator controller on its game object. It owns the runtime records of
// the evaluation (built from its avatar and controller), the scene bindings that carry the evaluated
// values back into transforms and properties, its place in the AnimatorManager's lists and its
// visibility. The per-animator steps of a frame are called by UpdateAnimators (AnimatorManager.h) in
// the order they are declared here; the jobs run on workers and touch only this animator's records and
// its bound transforms.

#include "Runtime/Animation/AnimationClassList.h"
#include "Runtime/Animation/animator/AvatarPlayback.h"
#include "Runtime/Animation/binding/AnimatorBindings.h"
#include "Runtime/Animation/sorvik/AnimatorRuntime.h"
#include "Runtime/Animation/sorvik/Memory.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Player/ObjectUserList.h"
#include "Runtime/Player/Behaviour.h"

#include <vector>

class Avatar;
class Renderer;
class RuntimeAnimatorController;
struct MessageData;

namespace sorvik
{
    struct ClipMemories;
}

// The runtime records of one animator; all null while no runtime is built.
struct AnimatorEvaluationSet
{
    const sorvik::AvatarConstant* avatarConstant = nullptr;
    sorvik::AvatarInput* avatarInput = nullptr;
    sorvik::AvatarOutput* avatarOutput = nullptr;
    sorvik::AvatarMemory* avatarMemory = nullptr;
    sorvik::AvatarWorkspace* avatarWorkspace = nullptr;
    const sorvik::ControllerConstant* controllerConstant = nullptr;
    sorvik::ClipMemories* clipMemories = nullptr;
    GenericBindingSet* genericBindings = nullptr;
    TransformBindingSet* transformBindings = nullptr;
    const sorvik::ControllerAnimationSet* animationSet = nullptr;
    uint64_t snapshotSize = 0;
    bool ownsAvatarConstant = false;
};

// The record a state query returns to scripts (24 bytes, in this order).
struct AnimatorStateInfo
{
    int32_t nameHash;
    int32_t pathHash;
    float normalizedTime;
    float length;
    int32_t tagHash;
    int32_t loop;
};

class Animator : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(Animator)

    enum UpdateMode
    {
        UpdateModeFrame = 0,
        UpdateModeFixed = 1,
        UpdateModeUnscaled = 2
    };
    enum CullingMode
    {
        CullingNone = 0,
        CullingByRenderers = 1
    };
    enum RecorderMode
    {
        RecorderNormal = 0,
        RecorderPlayback = 1,
        RecorderRecord = 2
    };

    explicit Animator(MemoryLabel label);
    ~Animator() override;

    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    void Deactivate(int operation) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeModule();
    static void CleanupModule();

    DECLARE_OBJECT_TRANSFER()

    // Copies the game object's world position (flag 1), rotation (2) and lossy scale (8) into the
    // avatar memory's root record; nothing without a runtime.
    void OnTransformChanged(int flags);

    // Runtime.
    void CreateRuntime();
    void ClearRuntime();
    bool EnsureRuntime();
    const sorvik::AvatarConstant* GetAvatarConstant();
    const sorvik::SkeletonPose* GetSkeletonPoseOutput() const;
    bool IsHuman() const;
    bool HasController() const { return m_Controller.GetInstanceID() != 0; }
    Avatar* GetAvatar() const;
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    const AnimatorEvaluationSet& GetEvaluationSet() const { return m_EvaluationSet; }
    // The transform the bindings are built below: the game object's, or the avatar skeleton's match.
    Transform* GetAvatarRoot();

    // Culling.
    void SetupCulling();
    void ClearCullingRenderers();
    void SetVisible(bool visible);
    bool IsVisible() const { return m_Visible; }
    bool IsAnyRendererVisible() const;
    void OnRendererEvent(Renderer& renderer, int kind);
    const std::vector<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }

    // Manager membership.
    void UpdateManagerMembership();
    int32_t& FrameListIndex() { return m_FrameListIndex; }
    int32_t& FixedListIndex() { return m_FixedListIndex; }
    bool IsInManagerList() const { return m_FrameListIndex != -1 || m_FixedListIndex != -1; }

    // The steps of a frame (UpdateAnimators).
    void PrepareDeltaTime(float deltaTime);
    void PrepareJob();
    void FireAnimationEvents();
    void ApplyRootMotion();
    void HumanStageJob();
    void RetargetJob();
    void WriteOutputJob();
    void SendOnAnimatorIK(int layer);
    // deltaTime as PrepareDeltaTime took it (unscaled for UpdateModeUnscaled in play mode); the first
    // evaluation flag follows the scaled one.
    void WriteBack(float deltaTime, float scaledDeltaTime);
    bool HasControllerMemory() const;
    int GetLayerCount() const;
    bool LayerHasIKPass(int layer) const;

    // Parameters, states and speed for scripts (main thread). Setters answer a ParameterResult.
    enum ParameterResult
    {
        kParameterWritten = 0,
        kParameterTypeMismatch = 1,
        kParameterMissing = 2,
        kParameterNoRuntime = 3,
        kParameterDrivenByCurve = 4,
        kParameterRecorderPlayback = 5
    };
    int SetInteger(uint32_t id, int32_t value);
    int SetTrigger(uint32_t id) { return SetBoolParameter(id, true); }
    int ResetTrigger(uint32_t id) { return SetBoolParameter(id, false); }
    int SetIntegerParameter(uint32_t id, int32_t value);
    int SetBoolParameter(uint32_t id, bool value);
    void GotoState(int layer, uint32_t stateHash, float normalizedTime, float transitionDuration, float transitionTime);
    bool GetAnimatorStateInfo(int layer, bool current, AnimatorStateInfo& info);
    bool ValidateLayer(int layer);
    bool IsInTransition(int layer) const;
    bool IsInMatchTargetState() const;
    static uint32_t StringToHash(const char* name);

    // Set by the manager when another animator writes one of this animator's transforms: such
    // animators write in one job, in list order.
    bool SharesWrittenTransforms() const { return m_SharesWrittenTransforms; }
    void SetSharesWrittenTransforms(bool shares) { m_SharesWrittenTransforms = shares; }

    // The recorder (dormant unless a caller sets a recorder mode and a frame capacity).
    void RecordFrame(float deltaTime);
    void PlaybackToTime(float time);
    void CompactMemory();
    AvatarPlayback& GetPlayback() { return m_Playback; }
    void SetRecorderMode(int mode) { m_RecorderMode = mode; }
    float GetPlaybackDelta() const { return m_PlaybackDelta; }

    // Scripts' manual update (both phases on this animator alone).
    void UpdateFromScript(float deltaTime);

    // Settings.
    void SetAvatar(PPtr<Avatar> avatar);
    void SetController(PPtr<RuntimeAnimatorController> controller);
    PPtr<RuntimeAnimatorController> GetControllerReference() const { return m_Controller; }
    PPtr<Avatar> GetAvatarReference() const { return m_Avatar; }
    int GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int mode) { m_UpdateMode = mode; }
    int GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool has) { m_HasTransformHierarchy = has; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool allow) { m_AllowConstantClipSamplingOptimization = allow; }
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }
    bool GetEventsEnabled() const { return m_EventsEnabled; }
    void SetEventsEnabled(bool enabled) { m_EventsEnabled = enabled; }
    int GetRecorderMode() const { return m_RecorderMode; }
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Quaternionf& GetDeltaRotation() const { return m_DeltaRotation; }
    const Vector3f& GetPivotPosition() const { return m_PivotPosition; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void CreateAvatarRuntime(const sorvik::AvatarConstant* avatarConstant);
    void CreateControllerRuntime(const sorvik::ControllerConstant* controller, const sorvik::ControllerAnimationSet* set);
    void CollectAnimatedRenderers();
    void ReleaseAnimatedRenderers();
    void CopyTransformToAvatarX(int flags);
    bool HasRootMotionSource() const;
    void ApplyBuiltinRootMotion();
    void WriteRootCurves();
    void TargetMatching();
    static void RendererEventCallback(void* userData, Object* sender, int kind);
    static void OnTransformChangedMessage(Object* receiver, int, MessageData& data);
    static void OnDidModifyMessage(Object* receiver, int, MessageData& data);
    static void OnDidAddComponentMessage(Object* receiver, int, MessageData& data);

    int32_t m_FrameListIndex = -1;
    int32_t m_FixedListIndex = -1;
    bool m_Visible = false;
    int32_t m_CullingMode = CullingNone;
    int32_t m_UpdateMode = UpdateModeFrame;
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    sorvik::memory::SorvikAllocator m_Allocator;
    AnimatorEvaluationSet m_EvaluationSet;
    Vector3f m_DeltaPosition{0, 0, 0};
    Quaternionf m_DeltaRotation{0, 0, 0, 1};
    Vector3f m_PivotPosition{0, 0, 0};
    Vector3f m_TargetPosition{0, 0, 0};
    Quaternionf m_TargetRotation{0, 0, 0, 1};
    float m_MatchStart = -1.0f;
    int32_t m_MatchState = -1;
    bool m_MatchInterrupted = false;
    bool m_ApplyRootMotion = true;
    float m_Speed = 1.0f;
    bool m_EventsEnabled = true;
    std::vector<Renderer*> m_CullingRenderers;
    std::vector<Renderer*> m_AnimatedRenderers;
    ObjectUserListener m_AvatarLink;
    ObjectUserListener m_ControllerLink;
    AvatarPlayback m_Playback;
    int32_t m_RecorderMode = RecorderNormal;
    float m_PlaybackDelta = 0.0f;
    float m_PlaybackTime = 0.0f;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_HasTransformHierarchy = true;
    bool m_SharesWrittenTransforms = false;
};

// The warning for a parameter write of the animator that failed with the code, naming the parameter
// (nothing for other codes).
void AnimatorParameterErrorReport(const Animator& animator, int code, const char* name);
