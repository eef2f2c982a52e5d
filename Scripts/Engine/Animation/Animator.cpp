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

void Animator::PlayHash(int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    static InternalCall<void(Animator*, int32_t, int32_t, float)> s_Call(
        "VornaEngine.Animator::Play(System.Int32,System.Int32,System.Single)");
    s_Call(this, stateNameHash, layer, normalizedTime);
}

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

bool AnimatorTransitionInfoIsCustomName(const AnimatorTransitionInfo& info, String* name)
{
    return Animator::StringToHash(name) == info.m_CustomNameHash;
}

DORVAN_DEFINE_CLASS(RuntimeAnimatorController, "VornaEngine", "RuntimeAnimatorController", kEngineAssemblyName,
                    Object)
{
}

DORVAN_DEFINE_CLASS(Animator, "VornaEngine", "Animator", kEngineAssemblyName, Behaviour)
{
    c.Method<static_cast<void (Animator::*)(String*)>(&Animator::Play)>("Play");
    c.Method<&Animator::SetIntegerString>("SetInteger");
    c.Method<&Animator::SetTriggerString>("SetTrigger");
    c.Method<&Animator::ResetTriggerString>("ResetTrigger");
    c.Method<&Animator::GetSpeed>("get_speed");
    c.Method<&Animator::SetSpeed>("set_speed");
    c.Method<&Animator::Update>("Update");
    c.Method<&Animator::GetRuntimeAnimatorController>("get_runtimeAnimatorController");
}
}  // namespace VornaEngine
