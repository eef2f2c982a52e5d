#pragma once

// The legacy animation API of scripts: the Animation component and its states, curves with their
// keys, animation events and the clip records of a state. Curves and events own a native record behind
// the managed object; every question about the engine's animation is a managed call.

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/HandleReference.h"

namespace VornaEngine
{
// A key of an animation curve (16 bytes); an infinite slope marks a step.
struct Keyframe
{
    DORVAN_CLASS(Keyframe)
public:
    float m_Time;
    float m_Value;
    float m_InTangent;
    float m_OutTangent;

    // The constructor with all four values.
    void Ctor(float time, float value, float inTangent, float outTangent)
    {
        m_Time = time;
        m_Value = value;
        m_InTangent = inTangent;
        m_OutTangent = outTangent;
    }
    static Keyframe Make(float time, float value, float inTangent, float outTangent)
    {
        Keyframe key;
        key.Ctor(time, value, inTangent, outTangent);
        return key;
    }
};

// How Play treats the other states: 0 stops those of the same layer, 4 stops all.
enum class PlayMode : int32_t
{
    StopSameLayer = 0,
    StopAll = 4,
};

class AnimationState : public HandleReference
{
    DORVAN_CLASS(AnimationState)
public:
    float GetTime();
    void SetTime(float time);
    float GetSpeed();
    void SetSpeed(float speed);
    float GetLength();
    dorvan::String* GetName();
};

class AnimationEnumerator;

class Animation : public Behaviour
{
    DORVAN_CLASS(Animation)
public:
    using Enumerator = AnimationEnumerator;

    bool GetIsPlaying();
    bool IsPlaying(dorvan::String* name);
    // Without a mode: StopSameLayer.
    bool Play() { return PlayDefaultAnimation(PlayMode::StopSameLayer); }
    bool Play(dorvan::String* name) { return Play(name, PlayMode::StopSameLayer); }
    bool Play(dorvan::String* name, PlayMode mode);
    bool PlayDefaultAnimation(PlayMode mode);
    void Sample();
    AnimationState* GetStateAtIndex(int32_t index);
    int32_t GetStateCount();
    Enumerator* GetEnumerator();
};

// Animation.Enumerator: walks the states; the count is read at every step.
class AnimationEnumerator : public dorvan::Object
{
    DORVAN_CLASS(AnimationEnumerator)
public:
    Animation* m_Outer;
    int32_t m_CurrentIndex;

    void Ctor(Animation* outer)
    {
        m_Outer = outer;
        m_CurrentIndex = -1;
    }
    dorvan::Object* GetCurrent() { return dorvan::NullCheck(m_Outer)->GetStateAtIndex(m_CurrentIndex); }
    bool MoveNext();
    void Reset() { m_CurrentIndex = -1; }
};

class AnimationCurve : public dorvan::Object
{
    DORVAN_CLASS(AnimationCurve)
public:
    void* m_Ptr;

    void Ctor() { Init(nullptr); }
    void CtorWithKeys(dorvan::Array<Keyframe>* keys) { Init(keys); }
    void Finalize() { Cleanup(); }
    float Evaluate(float time);
    void Init(dorvan::Array<Keyframe>* keys);
    void Cleanup();
};

class AnimationEvent : public dorvan::Object
{
    DORVAN_CLASS(AnimationEvent)
public:
    void* m_Ptr;
    // Not 0 when the managed object made the native record and must destroy it.
    int32_t m_Source;

    void Ctor();
    void Finalize();
    void Create();
    void Destroy();

    dorvan::String* GetData();
    void SetData(dorvan::String* data);
    dorvan::String* GetStringParameter();
    void SetStringParameter(dorvan::String* value);
    float GetFloatParameter();
    void SetFloatParameter(float value);
    int32_t GetIntParameter();
    void SetIntParameter(int32_t value);
    VornaEngine::Object* GetObjectReferenceParameter();
    void SetObjectReferenceParameter(VornaEngine::Object* value);
    dorvan::String* GetFunctionName();
    void SetFunctionName(dorvan::String* name);
    float GetTime();
    void SetTime(float time);
    SendMessageOptions GetMessageOptions();
    void SetMessageOptions(SendMessageOptions options);
    AnimationState* GetAnimationState();
};

// A clip of a state and its weight.
struct AnimationInfo
{
    DORVAN_CLASS(AnimationInfo)
public:
    int32_t m_ClipInstanceID;
    float m_Weight;

    // Null for instance ID 0 without asking the engine.
    Object* GetClip() const;
    float GetWeight() const { return m_Weight; }
    static Object* ClipInstanceToScriptingObject(int32_t instanceID);
};
}  // namespace VornaEngine

DORVAN_DECLARE_ENUM(VornaEngine::PlayMode)
