/*
 * Counts Update calls and sets one named trigger on the object's Animator when the count equals
 * kTriggerFrame.
 */
#include "Scripts/Sample/AnimatorTrigger.h"

#include "Scripts/Engine/Animation/Animator.h"
#include "Scripts/Sample/SampleAssembly.h"

namespace VornaSample
{
void AnimatorTrigger::Update()
{
    // The count rises before the comparison and keeps rising afterwards, so the calls that follow
    // the trigger return here.
    if (++m_Frames != kTriggerFrame)
        return;
    VornaEngine::Animator* animator = dorvan::NullCheck(GetComponent<VornaEngine::Animator>());
    animator->SetTriggerString(dorvan::NewStringUtf8(kTriggerName));
}

DORVAN_DEFINE_CLASS(AnimatorTrigger, "VornaSample", "AnimatorTrigger", kSampleAssemblyName,
                    VornaEngine::ScriptBehaviour)
{
    c.Constructor<&AnimatorTrigger::Ctor>();
    c.Field("m_Frames", &AnimatorTrigger::m_Frames, dorvan::kFieldPrivate);
    c.Method<&AnimatorTrigger::Update>("Update");
}
}  // namespace VornaSample
