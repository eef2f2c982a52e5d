/*
 * Bridges managed Animator calls to the native Animator. Each instance call first resolves the
 * managed object through AnimatorOf, then forwards to one native method. Parameter writes by name
 * go through WriteByName, which hashes the name, runs the write and reports a result other than
 * success. Hashes cross the boundary as signed 32-bit integers and are cast back to unsigned for
 * native use.
 */
#include "Runtime/Animation/animator/AnimatorInternalCalls.h"

#include "Runtime/Animation/animator/RuntimeAnimatorController.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <string>

namespace animatorcalls
{
Animator& AnimatorOf(ScriptingObjectPtr self)
{
    return ScriptingObjectToObjectOrThrow<Animator>(self);
}

// A parameter write by name; a failure is reported with the parameter's name.
template<class Write>
void WriteByName(ScriptingObjectPtr self, ScriptingStringPtr name, Write write)
{
    // Resolved before the name is converted, so a bad managed object raises its exception before
    // anything else happens.
    Animator& animator = AnimatorOf(self);
    const std::string text = name != nullptr ? ScriptingStringToCpp(name) : std::string();
    // A null name becomes id 0 with empty text. The write is still attempted, and whatever code it
    // returns decides what is reported.
    const int result = write(animator, name != nullptr ? Animator::StringToHash(text.c_str()) : 0u);
    if (result != Animator::kParameterWritten)
        AnimatorParameterErrorReport(animator, result, text.c_str());
}
}  // namespace animatorcalls

AnimatorStateInfo Animator_CUSTOM_GetCurrentAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer)
{
    // The result of the query is not passed on: when it fails, for example on an invalid layer,
    // the caller receives this zeroed record.
    AnimatorStateInfo info{};
    animatorcalls::AnimatorOf(self).GetAnimatorStateInfo(layer, true, info);
    return info;
}

float Animator_Get_Custom_PropSpeed(ScriptingObjectPtr self)
{
    return animatorcalls::AnimatorOf(self).GetSpeed();
}

void Animator_Set_Custom_PropSpeed(ScriptingObjectPtr self, float value)
{
    animatorcalls::AnimatorOf(self).SetSpeed(value);
}

void Animator_CUSTOM_Play(ScriptingObjectPtr self, int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    // A jump is a transition with zero duration and zero offset. Layer -1 and a normalizedTime of
    // negative infinity have special meanings, which GotoState resolves.
    animatorcalls::AnimatorOf(self).GotoState(layer, static_cast<uint32_t>(stateNameHash), normalizedTime, 0.0f, 0.0f);
}

ScriptingObjectPtr Animator_Get_Custom_PropRuntimeAnimatorController(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(animatorcalls::AnimatorOf(self).GetRuntimeAnimatorController());
}

int32_t Animator_CUSTOM_StringToHash(ScriptingStringPtr name)
{
    // The cast keeps the bits: hash 0xF0000000 is returned as -268435456, and Animator_CUSTOM_Play
    // casts it back to 0xF0000000. Null gives 0.
    return name != nullptr ? static_cast<int32_t>(Animator::StringToHash(ScriptingStringToCpp(name).c_str())) : 0;
}

void Animator_CUSTOM_SetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t value)
{
    animatorcalls::WriteByName(self, name, [value](Animator& animator, uint32_t id) { return animator.SetInteger(id, value); });
}

void Animator_CUSTOM_SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    animatorcalls::WriteByName(self, name, [](Animator& animator, uint32_t id) { return animator.SetTrigger(id); });
}

void Animator_CUSTOM_ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    animatorcalls::WriteByName(self, name, [](Animator& animator, uint32_t id) { return animator.ResetTrigger(id); });
}

void Animator_CUSTOM_Update(ScriptingObjectPtr self, float deltaTime)
{
    animatorcalls::AnimatorOf(self).UpdateFromScript(deltaTime);
}

namespace animatorcalls
{
const InternalCallBinding kCalls[] = {
#include "Runtime/Animation/animator/AnimatorInternalCalls.calls.inc"
};
}  // namespace animatorcalls

// constinit requires initialization at compile time, so the table does not depend on the order in
// which static initializers run.
constinit const InternalCallBindings kAnimatorInternalCalls = animatorcalls::kCalls;
