/*
 * Implements the managed calls on animation events, curves, states and the legacy component. Each
 * call first turns the managed object into its native counterpart: events, curves and states hold
 * a pointer to a native record, which EventOf, CurveOf and StateOf read and check, while
 * components go through the engine's object lookup. Events and curves belong to their managed
 * object, so a record exists only between its create and clean-up calls, and accessors outside
 * that span raise. State wrappers merely point at states that the component owns. The table at the
 * end publishes the calls to the scripting runtime.
 */
#include "Runtime/Animation/legacy/AnimationBindings.h"

#include "Runtime/Animation/clip/AnimationEvent.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <algorithm>

GameObject& GameObjectFromScriptingOrThrow(ScriptingObjectPtr object)
{
    return ScriptingObjectToObjectOrThrow<GameObject>(object);
}

Animation& AnimationFromScriptingOrThrow(ScriptingObjectPtr object)
{
    return ScriptingObjectToObjectOrThrow<Animation>(object);
}

Transform& TransformFromScriptingOrThrow(ScriptingObjectPtr object)
{
    return ScriptingObjectToObjectOrThrow<Transform>(object);
}

namespace
{
AnimationEvent& EventOf(ScriptingObjectPtr self)
{
    // A null object and an object whose record is not yet made or already destroyed end the same
    // way, in the exception below. The setters and getters therefore need no checks of their own.
    AnimationEvent* event = self != nullptr ? ScriptingNativeRecord<AnimationEvent>(self) : nullptr;
    if (event == nullptr)
        RaiseNullReferenceExceptionFormat("Animation Event is out of scope");
    return *event;
}

AnimationState& StateOf(ScriptingObjectPtr self)
{
    AnimationState* state = self != nullptr ? ScriptingNativeRecord<AnimationState>(self) : nullptr;
    if (state == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *state;
}

AnimationCurve& CurveOf(ScriptingObjectPtr self)
{
    AnimationCurve* curve = self != nullptr ? ScriptingNativeRecord<AnimationCurve>(self) : nullptr;
    if (curve == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *curve;
}

ScriptingStringPtr NewString(const std::string& text)
{
    // The length is passed explicitly, so the text does not depend on a terminating zero.
    return ScriptingStringNewWithLength(text.data(), text.size());
}

// The managed wrapper of a state, made on first request and kept alive by the state's handle.
ScriptingObjectPtr WrapperOfState(AnimationState* state)
{
    // An event without a state reads as null in managed code, not as an exception.
    if (state == nullptr)
        return nullptr;
    const DorvanManager* manager = GetDorvanManager();
    // The class cached by the manager is preferred; the search by name covers both a missing
    // manager and a class that the manager has not filled in.
    ScriptingClassPtr klass = manager != nullptr ? manager->GetCommonScriptingClasses().animationState : nullptr;
    if (klass == nullptr)
        klass = FindClassInAssemblies("VornaEngine", "AnimationState");
    if (klass == nullptr)
        RaiseNullReferenceExceptionFormat("The managed class VornaEngine.AnimationState is not loaded");
    // The address of the state's handle is passed, not its value, so that a newly made wrapper can
    // be recorded in the state itself and found again by the next request.
    return GetOrCreateManagedObjectForHandle(state, &state->ManagedHandle(), klass);
}

// VornaEngine.Keyframe: time, value, in slope, out slope.
constexpr size_t kManagedKeyframeSize = 16;
}  // namespace

void AnimationEvent_CUSTOM_Create(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceExceptionFormat("Animation Event is out of scope");
    // The managed object owns this record from here until AnimationEvent_CUSTOM_Destroy frees it.
    ScriptingNativeRecord<AnimationEvent>(self) = new AnimationEvent();
}

void AnimationEvent_CUSTOM_Destroy(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // Bound by reference so that the reset below reaches the managed object's own field. A second
    // Destroy then deletes null, which does nothing, and a later accessor raises instead of
    // reading freed memory.
    AnimationEvent*& event = ScriptingNativeRecord<AnimationEvent>(self);
    delete event;
    event = nullptr;
}

ScriptingStringPtr AnimationEvent_Get_Custom_PropData(ScriptingObjectPtr self) { return NewString(EventOf(self).data); }
void AnimationEvent_Set_Custom_PropData(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    EventOf(self).data = ScriptingStringToCpp(value);
}
ScriptingStringPtr AnimationEvent_Get_Custom_PropStringParameter(ScriptingObjectPtr self)
{
    // The string parameter and the data property share one field, so setting either changes what
    // both return.
    return NewString(EventOf(self).data);
}
void AnimationEvent_Set_Custom_PropStringParameter(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    EventOf(self).data = ScriptingStringToCpp(value);
}
float AnimationEvent_Get_Custom_PropFloatParameter(ScriptingObjectPtr self) { return EventOf(self).floatParameter; }
void AnimationEvent_Set_Custom_PropFloatParameter(ScriptingObjectPtr self, float value)
{
    EventOf(self).floatParameter = value;
}
int32_t AnimationEvent_Get_Custom_PropIntParameter(ScriptingObjectPtr self) { return EventOf(self).intParameter; }
void AnimationEvent_Set_Custom_PropIntParameter(ScriptingObjectPtr self, int32_t value)
{
    EventOf(self).intParameter = value;
}
ScriptingObjectPtr AnimationEvent_Get_Custom_PropObjectReferenceParameter(ScriptingObjectPtr self)
{
    AnimationEvent& event = EventOf(self);
    // The event keeps an instance ID and not a pointer, so the object is looked up anew on each
    // read.
    return GetOrCreateScriptingWrapper(PPtr<Object>::Resolve(event.objectReferenceParameter.GetInstanceID()));
}
void AnimationEvent_Set_Custom_PropObjectReferenceParameter(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    AnimationEvent& event = EventOf(self);
    Object* object = ScriptingObjectToObject<Object>(value);
    // Instance ID 0 stands for no object, which is how a managed null is stored.
    event.objectReferenceParameter.SetInstanceID(object != nullptr ? object->GetInstanceID() : 0);
}
ScriptingStringPtr AnimationEvent_Get_Custom_PropFunctionName(ScriptingObjectPtr self)
{
    return NewString(EventOf(self).functionName);
}
void AnimationEvent_Set_Custom_PropFunctionName(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    EventOf(self).functionName = ScriptingStringToCpp(value);
}
float AnimationEvent_Get_Custom_PropTime(ScriptingObjectPtr self) { return EventOf(self).time; }
void AnimationEvent_Set_Custom_PropTime(ScriptingObjectPtr self, float value) { EventOf(self).time = value; }
int32_t AnimationEvent_Get_Custom_PropMessageOptions(ScriptingObjectPtr self) { return EventOf(self).messageOptions; }
void AnimationEvent_Set_Custom_PropMessageOptions(ScriptingObjectPtr self, int32_t value)
{
    EventOf(self).messageOptions = value;
}
ScriptingObjectPtr AnimationEvent_Get_Custom_PropAnimationState(ScriptingObjectPtr self)
{
    return WrapperOfState(EventOf(self).state);
}

void AnimationCurve_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // Same pattern as the event's Destroy: the slot is nulled through the reference, which makes a
    // repeated clean-up harmless.
    AnimationCurve*& curve = ScriptingNativeRecord<AnimationCurve>(self);
    delete curve;
    curve = nullptr;
}

float AnimationCurve_CUSTOM_Evaluate(ScriptingObjectPtr self, float time)
{
    return CurveOf(self).Evaluate(time);
}

void AnimationCurve_CUSTOM_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    if (self == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    AnimationCurve*& slot = ScriptingNativeRecord<AnimationCurve>(self);
    // A second Init replaces the curve rather than leaking the first.
    delete slot;
    AnimationCurve* curve = new AnimationCurve();
    // Both ends start as clamped, whatever the keys are.
    curve->m_PreInfinity = kCurveWrapClamp;
    curve->m_PostInfinity = kCurveWrapClamp;
    curve->InvalidateCache();
    // Stored before the keys are read, so the managed object already owns the curve while they are
    // copied. With a null array the result is a valid curve without keys.
    slot = curve;
    if (keys == nullptr)
        return;
    const size_t count = ScriptingArrayLength(keys);
    curve->m_Curve.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Four floats of 4 bytes make the 16-byte stride, so key 2 starts at byte 32 of the array
        // data. The managed struct must keep exactly this field order and size.
        const float* values = static_cast<const float*>(ScriptingArrayElementAddress(keys, i, kManagedKeyframeSize));
        curve->m_Curve[i] = Keyframe(values[0], values[1], values[2], values[3]);
    }
    // The keys were written straight into m_Curve, past any bookkeeping of the curve, so its cache
    // has to be dropped by hand. The same holds after the sort below.
    curve->InvalidateCache();
    if (count > 0)
    {
        // Managed code may pass keys in any order; they are put in ascending time here. The sort
        // is not stable, so keys with equal times may end up in either order.
        std::sort(curve->m_Curve.begin(), curve->m_Curve.end(),
                  [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
        curve->InvalidateCache();
    }
}

void Animation_CUSTOM_INTERNAL_CALL_Sample(ScriptingObjectPtr self) { AnimationFromScriptingOrThrow(self).Sample(); }
bool Animation_Get_Custom_PropIsPlaying(ScriptingObjectPtr self) { return AnimationFromScriptingOrThrow(self).IsAnyStatePlaying(); }
bool Animation_CUSTOM_IsPlaying(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The component is resolved before the name is converted, so a dead component raises first.
    Animation& animation = AnimationFromScriptingOrThrow(self);
    return animation.IsPlaying(ScriptingStringToCpp(name));
}
bool Animation_CUSTOM_Play(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t mode)
{
    Animation& animation = AnimationFromScriptingOrThrow(self);
    return animation.Play(ScriptingStringToCpp(name), mode);
}
bool Animation_CUSTOM_PlayDefaultAnimation(ScriptingObjectPtr self, int32_t mode)
{
    return AnimationFromScriptingOrThrow(self).PlayDefault(mode);
}
ScriptingObjectPtr Animation_CUSTOM_GetStateAtIndex(ScriptingObjectPtr self, int32_t index)
{
    Animation& animation = AnimationFromScriptingOrThrow(self);
    AnimationState* state = animation.GetStateAt(index);
    // GetStateAt reports a bad index by returning null, which is turned into a managed exception
    // here; without this check WrapperOfState would quietly return null.
    if (state == nullptr)
        RaiseVornaException("Animation State out of bounds!");
    return WrapperOfState(state);
}
int32_t Animation_CUSTOM_GetStateCount(ScriptingObjectPtr self) { return AnimationFromScriptingOrThrow(self).GetStateCount(); }

float AnimationState_Get_Custom_PropTime(ScriptingObjectPtr self) { return static_cast<float>(StateOf(self).GetTime()); }
void AnimationState_Set_Custom_PropTime(ScriptingObjectPtr self, float value) { StateOf(self).SetTime(value); }
float AnimationState_Get_Custom_PropSpeed(ScriptingObjectPtr self) { return StateOf(self).GetSpeed(); }
void AnimationState_Set_Custom_PropSpeed(ScriptingObjectPtr self, float value) { StateOf(self).SetSpeed(value); }
// The length is the stop of the state's range, with no start subtracted here.
float AnimationState_Get_Custom_PropLength(ScriptingObjectPtr self) { return StateOf(self).GetRangeStop(); }
ScriptingStringPtr AnimationState_Get_Custom_PropName(ScriptingObjectPtr self) { return NewString(StateOf(self).GetName()); }

namespace
{
// The entries come from the included list, so a call added to this file also needs an entry there
// to be reachable from managed code.
const InternalCallBinding kAnimationCalls[] = {
#include "Runtime/Animation/legacy/AnimationBindings.calls.inc"
};
}  // namespace

// Initialised at compile time, so code that registers calls during static initialisation can read
// it. The extern declaration in the header gives it external linkage, which a const at namespace
// scope would otherwise lack.
constinit const InternalCallBindings kAnimationInternalCalls = kAnimationCalls;
