#pragma once

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Animation;
class Transform;

// Wrap modes of clips, components and states.
enum LegacyWrapMode : int
{
    kWrapDefault = 0,   // no wrapping; stops at the end
    kWrapClamp = 1,     // clamped; stops at the end
    kWrapRepeat = 2,
    kWrapPingPong = 4,
    kWrapClampForever = 8  // clamped, never stops by itself
};

// One playable entry of a legacy Animation component: a clip with its own time, speed, weight, wrap
// mode, layer and fade, and a cursor into the clip's events. Owned by its component; managed code sees
// it through a wrapper whose pointer is cleared when the state goes.
class AnimationState
{
public:
    // Flag bits.
    enum : uint16_t
    {
        kFading = 0x1,
        kEnabled = 0x2,
        kStopWhenFaded = 0x4,
        kCleanupWhenStopped = 0x8,
        kOwnsCurves = 0x10,
        kEndFadeOutStarted = 0x20,
        kMarkedForDestruction = 0x40,
        kHasEvents = 0x80,
        kIsClone = 0x100,
        kCursorReseek = 0x200,
        kCursorNotFound = 0x400,
        kCursorMask = 0x600
    };
    // Dirty bits merged into the component.
    enum : int
    {
        kDirtyRebind = 1,
        kDirtyResort = 2
    };

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const std::string& name, AnimationClip* clip, int wrapMode, bool isClone, double currentTime);

    // Enabling a disabled state restarts its time steps from the time manager's current time.
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return (m_Flags & kEnabled) != 0; }
    void SetTime(double time);
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    float GetEffectiveSpeed() const { return m_EffectiveSpeed; }
    void SetWrapMode(int mode);
    int GetWrapMode() const { return m_WrapMode; }
    void SetWeightTarget(float target, float length, bool stopWhenFaded);
    void SetWeightNow(float weight, bool stopWhenFaded);
    void SetWeightRaw(float weight) { m_Weight = weight; }
    float GetWeight() const { return m_Weight; }
    float GetTargetWeight() const { return m_TargetWeight; }
    void SetEndFadeOutLength(float seconds) { m_EndFadeOutLength = seconds; }
    float GetStopTime() const { return m_StopTime; }
    void SetLayer(int layer) { m_Layer = layer; m_Dirty |= kDirtyResort; }
    int GetLayer() const { return m_Layer; }
    void SetBlendMode(int mode) { m_BlendMode = mode; }
    int GetBlendMode() const { return m_BlendMode; }
    void Stop();

    // Advances the state to the time manager time; true when a fade stopped it in this call.
    bool UpdateState(Animation& component, double time);
    void BeginFinalSample();
    void EndFinalSample();

    void AllocateCurves(size_t count);
    void ReleaseCurves();
    void ShareCurvesFrom(AnimationState& other);
    // One clip curve (a QuaternionCurve, Vector3Curve or FloatCurve's AnimationCurve) per curve index,
    // null where this state's clip does not drive that index.
    void** GetCurves() { return m_Curves; }
    size_t GetCurveCount() const { return m_CurveCount; }

    bool ShouldMixTransform(Transform& transform) const;
    void AddMixingTransform(Transform& transform, bool recursive);
    float WrapTime(float t) const;

    const std::string& GetName() const { return m_Name; }
    const std::string& GetSourceName() const { return m_SourceName; }
    void SetSourceName(const std::string& name) { m_SourceName = name; }
    AnimationClip* GetClip() const { return m_Clip; }
    float GetRangeStart() const { return m_RangeStart; }
    float GetRangeStop() const { return m_RangeStop; }
    void SetRange(std::pair<float, float> range);

    uint16_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint16_t bit) const { return (m_Flags & bit) != 0; }
    void SetFlag(uint16_t bit, bool on) { m_Flags = on ? uint16_t(m_Flags | bit) : uint16_t(m_Flags & ~bit); }
    bool IsMarkedForDestruction() const { return HasFlag(kMarkedForDestruction); }
    bool IsClone() const { return HasFlag(kIsClone); }

    int TakeDirty()
    {
        const int dirty = m_Dirty;
        m_Dirty = 0;
        return dirty;
    }
    void SetDirty(int bits) { m_Dirty |= bits; }
    void ClearDirty() { m_Dirty = 0; }

    // The clip's callback after it loads or changes (clip set) or dies (clip null).
    static void OnClipChanged(AnimationClip* clip, AnimationClipStateList& states);

    // Event cursor (the event walk lives with the events).
    int32_t& EventCursor() { return m_EventCursor; }
    uint16_t GetCursorCondition() const { return m_Flags & kCursorMask; }
    void SetCursorCondition(uint16_t condition) { m_Flags = uint16_t((m_Flags & ~kCursorMask) | condition); }
    void SetWrappedTimeRaw(float t) { m_WrappedTime = t; }
    void SetTimeRaw(double t) { m_Time = t; }

    // The managed wrapper's handle (0 = none).
    uint32_t& ManagedHandle() { return m_ManagedHandle; }

    AnimationClipStateNode& ClipNode() { return m_ClipNode; }

private:
    void RecomputeStopTime();
    // Steps the running fade; true when that stopped the state.
    bool StepFade(float duration, bool snap);
    // The events between the old and the new position, by wrap mode.
    void FireEventsForStep(Animation& component, float oldWrapped, float advance, double oldTime);

    uint32_t m_ManagedHandle = 0;
    void** m_Curves = nullptr;
    size_t m_CurveCount = 0;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastUpdateTime = 0.0;
    int32_t m_Layer = 0;
    float m_Speed = 1.0f;
    float m_EffectiveSpeed = 1.0f;
    float m_StopTime = 0.0f;
    float m_EndFadeOutLength = 0.0f;
    float m_TargetWeight = 0.0f;
    uint16_t m_Flags = 0;
    int32_t m_EventCursor = -1;
    int32_t m_Dirty = 3;
    int32_t m_WrapMode = 0;
    int32_t m_BlendMode = 0;
    float m_FadeSpeed = 0.0f;
    float m_SavedTime = 0.0f;
    float m_SavedWeight = 0.0f;
    float m_RangeStart = 0.0f;
    float m_RangeStop = 1.0f;
    AnimationClip* m_Clip = nullptr;
    AnimationClipStateNode m_ClipNode{this};
    std::string m_Name;
    std::string m_SourceName;
    std::map<int, bool> m_MixingTransforms;  // transform instance ID -> recursive
};

// Floor of a quotient the way the state's bounce arithmetic takes it: negative values get
// -0.99999994 added before truncation.
int64_t LegacyFloorToInt(double value);
