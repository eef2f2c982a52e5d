/*
 * Forwards the legacy animation classes to the engine and describes them to the dorvan runtime. A
 * typical method builds a static InternalCall from the text of a managed signature, then passes
 * its arguments through it with this in front. Little logic stays on this side: the enumerator
 * steps an index over the states, an event destroys its native record if it owns it, and
 * AnimationInfo filters out an empty clip ID. The DORVAN_DEFINE blocks list fields and methods
 * under their managed names.
 */
#include "Scripts/Engine/Animation/Animation.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::InternalCall;
using dorvan::String;

// An int32_t ID and a float weight, 4 + 4 bytes without padding; a new or wider field stops the
// build here.
static_assert(sizeof(AnimationInfo) == 8, "the clip record");

float AnimationState::GetTime()
{
    // Built on the first call and reused afterwards. The text and the template signature describe
    // the same call twice and the compiler can't compare them, so a change to one has to be
    // repeated in the other.
    static InternalCall<float(AnimationState*)> s_Call("VornaEngine.AnimationState::get_time()");
    return s_Call(this);
}

void AnimationState::SetTime(float time)
{
    static InternalCall<void(AnimationState*, float)> s_Call("VornaEngine.AnimationState::set_time(System.Single)");
    s_Call(this, time);
}

float AnimationState::GetSpeed()
{
    static InternalCall<float(AnimationState*)> s_Call("VornaEngine.AnimationState::get_speed()");
    return s_Call(this);
}

void AnimationState::SetSpeed(float speed)
{
    static InternalCall<void(AnimationState*, float)> s_Call("VornaEngine.AnimationState::set_speed(System.Single)");
    s_Call(this, speed);
}

float AnimationState::GetLength()
{
    static InternalCall<float(AnimationState*)> s_Call("VornaEngine.AnimationState::get_length()");
    return s_Call(this);
}

String* AnimationState::GetName()
{
    static InternalCall<String*(AnimationState*)> s_Call("VornaEngine.AnimationState::get_name()");
    return s_Call(this);
}

bool Animation::GetIsPlaying()
{
    static InternalCall<bool(Animation*)> s_Call("VornaEngine.Animation::get_isPlaying()");
    return s_Call(this);
}

bool Animation::IsPlaying(String* name)
{
    static InternalCall<bool(Animation*, String*)> s_Call("VornaEngine.Animation::IsPlaying(System.String)");
    return s_Call(this, name);
}

bool Animation::Play(String* name, PlayMode mode)
{
    static InternalCall<bool(Animation*, String*, PlayMode)> s_Call(
        "VornaEngine.Animation::Play(System.String,VornaEngine.PlayMode)");
    return s_Call(this, name, mode);
}

bool Animation::PlayDefaultAnimation(PlayMode mode)
{
    static InternalCall<bool(Animation*, PlayMode)> s_Call(
        "VornaEngine.Animation::PlayDefaultAnimation(VornaEngine.PlayMode)");
    return s_Call(this, mode);
}

void Animation::Sample()
{
    // This text lists the Animation as a parameter, while the other instance calls leave the
    // object out. The C++ side is the same either way: this goes first.
    static InternalCall<void(Animation*)> s_Call("VornaEngine.Animation::INTERNAL_CALL_Sample(VornaEngine.Animation)");
    s_Call(this);
}

// No range check is made here. The enumerator's GetCurrent passes its index straight in, which is
// -1 before the first MoveNext and at least the state count after the end.
AnimationState* Animation::GetStateAtIndex(int32_t index)
{
    static InternalCall<AnimationState*(Animation*, int32_t)> s_Call(
        "VornaEngine.Animation::GetStateAtIndex(System.Int32)");
    return s_Call(this, index);
}

int32_t Animation::GetStateCount()
{
    static InternalCall<int32_t(Animation*)> s_Call("VornaEngine.Animation::GetStateCount()");
    return s_Call(this);
}

Animation::Enumerator* Animation::GetEnumerator()
{
    auto* enumerator = dorvan::New<Enumerator>();
    // Ctor is a separate step after New: it stores the animation and sets the index to -1, which
    // the first MoveNext turns into 0.
    enumerator->Ctor(this);
    return enumerator;
}

bool AnimationEnumerator::MoveNext()
{
    const int32_t count = dorvan::NullCheck(m_Outer)->GetStateCount();
    // The index moves even when the answer is false. With two states it goes from -1 to 0 (true),
    // 1 (true) and 2 (false), and one more call makes it 3. Without states the first call tests 0
    // < 0 and ends the walk.
    return ++m_CurrentIndex < count;
}

float AnimationCurve::Evaluate(float time)
{
    static InternalCall<float(AnimationCurve*, float)> s_Call("VornaEngine.AnimationCurve::Evaluate(System.Single)");
    return s_Call(this, time);
}

// Both constructors end here: Ctor passes null, CtorWithKeys its array. Finalize later calls
// Cleanup without a condition, as a curve has no ownership mark.
void AnimationCurve::Init(dorvan::Array<Keyframe>* keys)
{
    static InternalCall<void(AnimationCurve*, dorvan::Array<Keyframe>*)> s_Call(
        "VornaEngine.AnimationCurve::Init(VornaEngine.Keyframe[])");
    s_Call(this, keys);
}

void AnimationCurve::Cleanup()
{
    static InternalCall<void(AnimationCurve*)> s_Call("VornaEngine.AnimationCurve::Cleanup()");
    s_Call(this);
}

void AnimationEvent::Ctor()
{
    // Marks this object as owner of the record that Create is about to make. Left at 0, Finalize
    // would skip Destroy for it.
    m_Source = 1;
    Create();
}

void AnimationEvent::Finalize()
{
    // With m_Source at 0 the record belongs elsewhere, and destroying it would take it away from
    // its holder.
    if (m_Source != 0)
        Destroy();
}

// Result is a whole function type; its commas lie inside parentheses and so do not split the macro
// argument. The literals join into one text, such as
// VornaEngine.AnimationEvent::set_time(System.Single). __VA_OPT__ adds the comma just when a value
// follows, so a getter expands to s_Call(this).
#define VORNA_EVENT_CALL(Name, Result, Signature, ...)                                          \
    static InternalCall<Result> s_Call("VornaEngine.AnimationEvent::" Name Signature);           \
    return s_Call(this __VA_OPT__(, ) __VA_ARGS__);

void AnimationEvent::Create() { VORNA_EVENT_CALL("Create", void(AnimationEvent*), "()") }
void AnimationEvent::Destroy() { VORNA_EVENT_CALL("Destroy", void(AnimationEvent*), "()") }
String* AnimationEvent::GetData() { VORNA_EVENT_CALL("get_data", String*(AnimationEvent*), "()") }
void AnimationEvent::SetData(String* data)
{
    VORNA_EVENT_CALL("set_data", void(AnimationEvent*, String*), "(System.String)", data)
}
String* AnimationEvent::GetStringParameter()
{
    VORNA_EVENT_CALL("get_stringParameter", String*(AnimationEvent*), "()")
}
void AnimationEvent::SetStringParameter(String* value)
{
    VORNA_EVENT_CALL("set_stringParameter", void(AnimationEvent*, String*), "(System.String)", value)
}
float AnimationEvent::GetFloatParameter() { VORNA_EVENT_CALL("get_floatParameter", float(AnimationEvent*), "()") }
void AnimationEvent::SetFloatParameter(float value)
{
    VORNA_EVENT_CALL("set_floatParameter", void(AnimationEvent*, float), "(System.Single)", value)
}
int32_t AnimationEvent::GetIntParameter() { VORNA_EVENT_CALL("get_intParameter", int32_t(AnimationEvent*), "()") }
void AnimationEvent::SetIntParameter(int32_t value)
{
    VORNA_EVENT_CALL("set_intParameter", void(AnimationEvent*, int32_t), "(System.Int32)", value)
}
// Object carries its namespace because this class derives from dorvan::Object, whose own name
// would be found first inside the class.
VornaEngine::Object* AnimationEvent::GetObjectReferenceParameter()
{
    VORNA_EVENT_CALL("get_objectReferenceParameter", VornaEngine::Object*(AnimationEvent*), "()")
}
void AnimationEvent::SetObjectReferenceParameter(VornaEngine::Object* value)
{
    VORNA_EVENT_CALL("set_objectReferenceParameter", void(AnimationEvent*, VornaEngine::Object*),
                     "(VornaEngine.Object)", value)
}
String* AnimationEvent::GetFunctionName() { VORNA_EVENT_CALL("get_functionName", String*(AnimationEvent*), "()") }
void AnimationEvent::SetFunctionName(String* name)
{
    VORNA_EVENT_CALL("set_functionName", void(AnimationEvent*, String*), "(System.String)", name)
}
float AnimationEvent::GetTime() { VORNA_EVENT_CALL("get_time", float(AnimationEvent*), "()") }
void AnimationEvent::SetTime(float time)
{
    VORNA_EVENT_CALL("set_time", void(AnimationEvent*, float), "(System.Single)", time)
}
SendMessageOptions AnimationEvent::GetMessageOptions()
{
    VORNA_EVENT_CALL("get_messageOptions", SendMessageOptions(AnimationEvent*), "()")
}
void AnimationEvent::SetMessageOptions(SendMessageOptions options)
{
    VORNA_EVENT_CALL("set_messageOptions", void(AnimationEvent*, SendMessageOptions), "(VornaEngine.SendMessageOptions)",
                     options)
}
AnimationState* AnimationEvent::GetAnimationState()
{
    VORNA_EVENT_CALL("get_animationState", AnimationState*(AnimationEvent*), "()")
}

#undef VORNA_EVENT_CALL

Object* AnimationInfo::GetClip() const
{
    // The test is for exactly 0, so a negative ID also goes to the engine.
    return m_ClipInstanceID != 0 ? ClipInstanceToScriptingObject(m_ClipInstanceID) : nullptr;
}

Object* AnimationInfo::ClipInstanceToScriptingObject(int32_t instanceID)
{
    static InternalCall<Object*(int32_t)> s_Call("VornaEngine.AnimationInfo::ClipInstanceToScriptingObject(System.Int32)");
    return s_Call(instanceID);
}

DORVAN_DEFINE_CLASS(AnimationState, "VornaEngine", "AnimationState", kEngineAssemblyName, HandleReference)
{
    c.Method<&AnimationState::GetTime>("get_time");
    c.Method<&AnimationState::SetTime>("set_time");
    c.Method<&AnimationState::GetSpeed>("get_speed");
    c.Method<&AnimationState::SetSpeed>("set_speed");
    c.Method<&AnimationState::GetLength>("get_length");
    c.Method<&AnimationState::GetName>("get_name");
}

DORVAN_DEFINE_CLASS(Animation, "VornaEngine", "Animation", kEngineAssemblyName, Behaviour)
{
    c.Method<&Animation::GetIsPlaying>("get_isPlaying");
    c.Method<&Animation::IsPlaying>("IsPlaying");
    // Play has three overloads and the cast picks the one without parameters; a bare
    // &Animation::Play would be ambiguous.
    c.Method<static_cast<bool (Animation::*)()>(&Animation::Play)>("Play");
    c.Method<&Animation::GetStateCount>("GetStateCount");
    c.Method<&Animation::GetEnumerator>("GetEnumerator");
}

DORVAN_DEFINE_CLASS(AnimationEnumerator, "VornaEngine", "Animation.Enumerator", kEngineAssemblyName, dorvan::Object)
{
    // MoveNext, get_Current and Reset below are the members of this interface, hence their virtual
    // flag.
    c.Implements<dorvan::IEnumerator>();
    c.Field("m_Outer", &AnimationEnumerator::m_Outer, dorvan::kFieldPrivate);
    c.Field("m_CurrentIndex", &AnimationEnumerator::m_CurrentIndex, dorvan::kFieldPrivate);
    c.Method<&AnimationEnumerator::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&AnimationEnumerator::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&AnimationEnumerator::Reset>("Reset", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(AnimationCurve, "VornaEngine", "AnimationCurve", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Ptr", &AnimationCurve::m_Ptr, dorvan::kFieldPrivate);
    c.Constructor<&AnimationCurve::Ctor>();
    // The class never calls Finalize itself; this line hands it to the runtime, and the release of
    // the native record hangs on it.
    c.Finalizer<&AnimationCurve::Finalize>();
    c.Method<&AnimationCurve::Evaluate>("Evaluate");
}

DORVAN_DEFINE_CLASS(AnimationEvent, "VornaEngine", "AnimationEvent", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Ptr", &AnimationEvent::m_Ptr, dorvan::kFieldPrivate);
    c.Field("m_Source", &AnimationEvent::m_Source, dorvan::kFieldPrivate);
    c.Constructor<&AnimationEvent::Ctor>();
    c.Finalizer<&AnimationEvent::Finalize>();
}

DORVAN_DEFINE_VALUE_TYPE(AnimationInfo, "VornaEngine", "AnimationInfo", kEngineAssemblyName)
{
    c.Field("m_ClipInstanceID", &AnimationInfo::m_ClipInstanceID, dorvan::kFieldPrivate);
    c.Field("m_Weight", &AnimationInfo::m_Weight, dorvan::kFieldPrivate);
}

// Four floats of 4 bytes. Init takes keys as an array, where this size is also the step between
// elements: key 2 starts 32 bytes after key 0.
static_assert(sizeof(Keyframe) == 16, "curve keys");

DORVAN_DEFINE_VALUE_TYPE(Keyframe, "VornaEngine", "Keyframe", kEngineAssemblyName)
{
    c.Field("m_Time", &Keyframe::m_Time, dorvan::kFieldPrivate);
    c.Field("m_Value", &Keyframe::m_Value, dorvan::kFieldPrivate);
    c.Field("m_InTangent", &Keyframe::m_InTangent, dorvan::kFieldPrivate);
    c.Field("m_OutTangent", &Keyframe::m_OutTangent, dorvan::kFieldPrivate);
    c.Constructor<&Keyframe::Ctor>();
}
}  // namespace VornaEngine

DORVAN_DEFINE_ENUM(VornaEngine::PlayMode, "VornaEngine", "PlayMode", VornaEngine::kEngineAssemblyName)
{
    // The numbers are written out again, not taken from the C++ enum, so a change to PlayMode has
    // to be made in both places.
    c.Constant("StopSameLayer", 0, dorvan::kFieldPublic);
    c.Constant("StopAll", 4, dorvan::kFieldPublic);
}
