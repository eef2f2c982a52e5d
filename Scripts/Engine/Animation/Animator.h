#pragma once

// The managed Animator: state and parameter names become hashes (StringToHash) before they reach the
// engine; everything else is a managed call.

#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Records/ExchangeRecords.h"

#include <limits>

namespace VornaEngine
{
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
