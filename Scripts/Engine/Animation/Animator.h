#pragma once

// The managed Animator: state and parameter names become hashes (StringToHash) before they reach the
// engine; everything else is a managed call. With it, the records the native animator fills in place
// (their field order, widths and offsets are shared with the engine).

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"

#include <limits>

namespace VornaEngine
{
// The state of an animator layer, filled by the native animator (24 bytes).
struct AnimatorStateInfo
{
    DORVAN_CLASS(AnimatorStateInfo)
public:
    int32_t m_NameHash;
    int32_t m_PathHash;
    float normalizedTime;
    float length;
    int32_t tagHash;
    int32_t m_Loop;

    int32_t pathHash() const { return m_PathHash; }
    bool loop() const { return m_Loop != 0; }
};

struct AnimatorTransitionInfo
{
    DORVAN_CLASS(AnimatorTransitionInfo)
public:
    int32_t m_NameHash;
    int32_t m_CustomNameHash;
    float normalizedTime;
};

// One bone of an avatar's skeleton.
struct SkeletonBone
{
    DORVAN_CLASS(SkeletonBone)
public:
    dorvan::String* name;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
    int32_t transformModified;
};

// The limits of a human bone.
struct HumanLimit
{
    DORVAN_CLASS(HumanLimit)
public:
    Vector3 m_Min;
    Vector3 m_Max;
    Vector3 m_Center;
    float m_AxisLength;
    int32_t m_UseDefaultValues;
};

// A skeleton bone mapped to a human bone.
struct HumanBone
{
    DORVAN_CLASS(HumanBone)
public:
    dorvan::String* m_BoneName;
    dorvan::String* m_HumanName;
    HumanLimit limit;
};

// The controller asset an animator plays; its engine class is the base of every controller.
class RuntimeAnimatorController : public Object
{
    DORVAN_CLASS(RuntimeAnimatorController)
};

class Animator : public Behaviour
{
    DORVAN_CLASS(Animator)
public:
    static int32_t StringToHash(dorvan::String* name);

    // Layer -1 searches the layer that holds the state; minus infinity leaves a state that already
    // plays untouched and starts any other at 0.
    void Play(dorvan::String* stateName) { Play(stateName, -1, -std::numeric_limits<float>::infinity()); }
    void Play(dorvan::String* stateName, int32_t layer, float normalizedTime)
    {
        PlayHash(StringToHash(stateName), layer, normalizedTime);
    }
    void PlayHash(int32_t stateNameHash, int32_t layer, float normalizedTime);
    void SetIntegerString(dorvan::String* name, int32_t value);
    void SetTriggerString(dorvan::String* name);
    void ResetTriggerString(dorvan::String* name);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int32_t layer);
    float GetSpeed();
    void SetSpeed(float speed);
    RuntimeAnimatorController* GetRuntimeAnimatorController();
    void Update(float deltaTime);
};

// The questions a state record answers by name; each hashes the name.
bool AnimatorStateInfoIsName(const AnimatorStateInfo& info, dorvan::String* name);
bool AnimatorStateInfoIsTag(const AnimatorStateInfo& info, dorvan::String* tag);
bool AnimatorTransitionInfoIsName(const AnimatorTransitionInfo& info, dorvan::String* name);
bool AnimatorTransitionInfoIsCustomName(const AnimatorTransitionInfo& info, dorvan::String* name);
}  // namespace VornaEngine
