/*
 * Passes animator requests to the engine and answers name questions about state and transition
 * records. Playing by name goes through StringToHash first and then PlayHash; the record questions
 * hash the given name and compare it with hashes stored in the record, so no state name is ever
 * read back. The second half describes the classes and the plain records to the runtime, field by
 * field.
 */
#include "Scripts/Engine/Animation/Animator.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::InternalCall;
using dorvan::String;

int32_t Animator::StringToHash(String* name)
{
    static InternalCall<int32_t(String*)> s_Call("VornaEngine.Animator::StringToHash(System.String)");
    return s_Call(name);
}

// Play(name) in the header arrives here with the hash, layer -1 and minus infinity. The managed
// method is called Play as well, so the parameter types in the text are what tell it from a
// version taking a string.
void Animator::PlayHash(int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    static InternalCall<void(Animator*, int32_t, int32_t, float)> s_Call(
        "VornaEngine.Animator::Play(System.Int32,System.Int32,System.Single)");
    s_Call(this, stateNameHash, layer, normalizedTime);
}

// The parameter name travels as a string and is not hashed on this side, unlike the state name of
// Play; the two trigger calls below do the same.
void Animator::SetIntegerString(String* name, int32_t value)
{
    static InternalCall<void(Animator*, String*, int32_t)> s_Call(
        "VornaEngine.Animator::SetIntegerString(System.String,System.Int32)");
    s_Call(this, name, value);
}

void Animator::SetTriggerString(String* name)
{
    static InternalCall<void(Animator*, String*)> s_Call("VornaEngine.Animator::SetTriggerString(System.String)");
    s_Call(this, name);
}

void Animator::ResetTriggerString(String* name)
{
    static InternalCall<void(Animator*, String*)> s_Call("VornaEngine.Animator::ResetTriggerString(System.String)");
    s_Call(this, name);
}

// The record comes back by value, so a kept copy does not follow the animator; ask again for the
// present state.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int32_t layer)
{
    static InternalCall<AnimatorStateInfo(Animator*, int32_t)> s_Call(
        "VornaEngine.Animator::GetCurrentAnimatorStateInfo(System.Int32)");
    return s_Call(this, layer);
}

float Animator::GetSpeed()
{
    static InternalCall<float(Animator*)> s_Call("VornaEngine.Animator::get_speed()");
    return s_Call(this);
}

void Animator::SetSpeed(float speed)
{
    static InternalCall<void(Animator*, float)> s_Call("VornaEngine.Animator::set_speed(System.Single)");
    s_Call(this, speed);
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController()
{
    static InternalCall<RuntimeAnimatorController*(Animator*)> s_Call("VornaEngine.Animator::get_runtimeAnimatorController()");
    return s_Call(this);
}

void Animator::Update(float deltaTime)
{
    static InternalCall<void(Animator*, float)> s_Call("VornaEngine.Animator::Update(System.Single)");
    s_Call(this, deltaTime);
}

bool AnimatorStateInfoIsName(const AnimatorStateInfo& info, String* name)
{
    // Hashed once and tested against both fields, so the short name and the path are each
    // accepted. With m_NameHash 7 and m_PathHash 9, a name hashing to 7 or 9 matches and one
    // hashing to 8 does not. Different strings with equal hashes can't be told apart.
    const int32_t hash = Animator::StringToHash(name);
    return hash == info.m_NameHash || hash == info.m_PathHash;
}

bool AnimatorStateInfoIsTag(const AnimatorStateInfo& info, String* tag)
{
    return Animator::StringToHash(tag) == info.tagHash;
}

bool AnimatorTransitionInfoIsName(const AnimatorTransitionInfo& info, String* name)
{
    return Animator::StringToHash(name) == info.m_NameHash;
}

// Looks at the custom name alone: a transition with m_NameHash 5 and m_CustomNameHash 6 answers
// true here for hash 6, while AnimatorTransitionInfoIsName answers true for 5.
bool AnimatorTransitionInfoIsCustomName(const AnimatorTransitionInfo& info, String* name)
{
    return Animator::StringToHash(name) == info.m_CustomNameHash;
}

// The body is empty because the class adds no fields or methods of its own to Object.
DORVAN_DEFINE_CLASS(RuntimeAnimatorController, "VornaEngine", "RuntimeAnimatorController", kEngineAssemblyName,
                    Object)
{
}

DORVAN_DEFINE_CLASS(Animator, "VornaEngine", "Animator", kEngineAssemblyName, Behaviour)
{
    // The cast selects the overload with just a name, which fills in the default layer and time;
    // without it the address would be ambiguous.
    c.Method<static_cast<void (Animator::*)(String*)>(&Animator::Play)>("Play");
    c.Method<&Animator::SetIntegerString>("SetInteger");
    c.Method<&Animator::SetTriggerString>("SetTrigger");
    c.Method<&Animator::ResetTriggerString>("ResetTrigger");
    c.Method<&Animator::GetSpeed>("get_speed");
    c.Method<&Animator::SetSpeed>("set_speed");
    c.Method<&Animator::Update>("Update");
    c.Method<&Animator::GetRuntimeAnimatorController>("get_runtimeAnimatorController");
}

// Six fields of 4 bytes, 6 × 4 = 24 with no padding. The engine fills this record, so its size
// must not change on one side alone.
static_assert(sizeof(AnimatorStateInfo) == 24, "the animator's state record");

DORVAN_DEFINE_VALUE_TYPE(AnimatorStateInfo, "VornaEngine", "AnimatorStateInfo", kEngineAssemblyName)
{
    c.Field("m_NameHash", &AnimatorStateInfo::m_NameHash, dorvan::kFieldPrivate);
    c.Field("m_PathHash", &AnimatorStateInfo::m_PathHash, dorvan::kFieldPrivate);
    c.Field("normalizedTime", &AnimatorStateInfo::normalizedTime, dorvan::kFieldPrivate);
    c.Field("length", &AnimatorStateInfo::length, dorvan::kFieldPrivate);
    c.Field("tagHash", &AnimatorStateInfo::tagHash, dorvan::kFieldPrivate);
    // Kept as a 4-byte integer, not a bool, to hold the layout; loop() turns any value other than
    // 0 into true.
    c.Field("m_Loop", &AnimatorStateInfo::m_Loop, dorvan::kFieldPrivate);
}

DORVAN_DEFINE_VALUE_TYPE(AnimatorTransitionInfo, "VornaEngine", "AnimatorTransitionInfo", kEngineAssemblyName)
{
    c.Field("m_NameHash", &AnimatorTransitionInfo::m_NameHash, dorvan::kFieldPrivate);
    c.Field("m_CustomNameHash", &AnimatorTransitionInfo::m_CustomNameHash, dorvan::kFieldPrivate);
    c.Field("normalizedTime", &AnimatorTransitionInfo::normalizedTime, dorvan::kFieldPrivate);
}

DORVAN_DEFINE_VALUE_TYPE(SkeletonBone, "VornaEngine", "SkeletonBone", kEngineAssemblyName)
{
    c.Field("name", &SkeletonBone::name);
    c.Field("position", &SkeletonBone::position);
    c.Field("rotation", &SkeletonBone::rotation);
    c.Field("scale", &SkeletonBone::scale);
    c.Field("transformModified", &SkeletonBone::transformModified);
}

DORVAN_DEFINE_VALUE_TYPE(HumanLimit, "VornaEngine", "HumanLimit", kEngineAssemblyName)
{
    c.Field("m_Min", &HumanLimit::m_Min, dorvan::kFieldPrivate);
    c.Field("m_Max", &HumanLimit::m_Max, dorvan::kFieldPrivate);
    c.Field("m_Center", &HumanLimit::m_Center, dorvan::kFieldPrivate);
    c.Field("m_AxisLength", &HumanLimit::m_AxisLength, dorvan::kFieldPrivate);
    c.Field("m_UseDefaultValues", &HumanLimit::m_UseDefaultValues, dorvan::kFieldPrivate);
}

DORVAN_DEFINE_VALUE_TYPE(HumanBone, "VornaEngine", "HumanBone", kEngineAssemblyName)
{
    c.Field("m_BoneName", &HumanBone::m_BoneName, dorvan::kFieldPrivate);
    c.Field("m_HumanName", &HumanBone::m_HumanName, dorvan::kFieldPrivate);
    // The limit is stored inside the bone, not referenced, so a change to the size of HumanLimit
    // also changes HumanBone.
    c.Field("limit", &HumanBone::limit);
}
}  // namespace VornaEngine
