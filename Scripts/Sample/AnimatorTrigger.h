#pragma once

// A script that sets its Animator's trigger parameter "Go" once, on a fixed frame of its own count, so
// a state machine waiting for the trigger shows one pose before that frame and another after it.

#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaSample
{
class AnimatorTrigger : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(AnimatorTrigger)
public:
    static constexpr int32_t kTriggerFrame = 20;
    static constexpr const char* kTriggerName = "Go";

    // Updates seen so far.
    int32_t m_Frames;

    void Update();
};
}  // namespace VornaSample
