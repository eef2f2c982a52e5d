#include "Scripts/Engine/Objects/EngineObject.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::InternalCall;

Coroutine* ScriptBehaviour::StartCoroutine(dorvan::Object* routine)
{
    static InternalCall<Coroutine*(ScriptBehaviour*, dorvan::Object*)> s_Call(
        "VornaEngine.ScriptBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)");
    return s_Call(dorvan::NullCheck(this), routine);
}

Coroutine* ScriptBehaviour::StartCoroutineByName(dorvan::String* methodName, dorvan::Object* value)
{
    static InternalCall<Coroutine*(ScriptBehaviour*, dorvan::String*, dorvan::Object*)> s_Call(
        "VornaEngine.ScriptBehaviour::StartCoroutine(System.String,System.Object)");
    return s_Call(dorvan::NullCheck(this), methodName, value);
}

void ScriptBehaviour::StopCoroutine(dorvan::Object* routine)
{
    static InternalCall<void(ScriptBehaviour*, dorvan::Object*)> s_Call(
        "VornaEngine.ScriptBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)");
    s_Call(dorvan::NullCheck(this), routine);
}

void ScriptBehaviour::StopCoroutineHandle(Coroutine* routine)
{
    static InternalCall<void(ScriptBehaviour*, Coroutine*)> s_Call(
        "VornaEngine.ScriptBehaviour::StopCoroutine_Auto(VornaEngine.Coroutine)");
    s_Call(dorvan::NullCheck(this), routine);
}

DORVAN_DEFINE_CLASS(Object, "VornaEngine", "Object", kEngineAssemblyName, dorvan::Object) {}
DORVAN_DEFINE_CLASS(Component, "VornaEngine", "Component", kEngineAssemblyName, Object) {}
DORVAN_DEFINE_CLASS(Behaviour, "VornaEngine", "Behaviour", kEngineAssemblyName, Component) {}
DORVAN_DEFINE_CLASS(ScriptBehaviour, "VornaEngine", "ScriptBehaviour", kEngineAssemblyName, Behaviour)
{
    c.Method<&ScriptBehaviour::StartCoroutine>("StartCoroutine");
    c.Method<static_cast<Coroutine* (ScriptBehaviour::*)(dorvan::String*, dorvan::Object*)>(
        &ScriptBehaviour::StartCoroutineByName)>("StartCoroutine");
    c.Method<&ScriptBehaviour::StopCoroutine>("StopCoroutine");
    c.Method<&ScriptBehaviour::StopCoroutineHandle>("StopCoroutine");
}
}  // namespace VornaEngine
