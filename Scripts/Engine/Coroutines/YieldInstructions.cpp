/*
 * Gives coroutine handles and asynchronous operations their release path back to the engine, and
 * registers the yieldable classes. The collector runs the finalisers, which pass the managed
 * object to the engine's release call.
 */
#include "Scripts/Engine/Coroutines/YieldInstructions.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
void Coroutine::Finalize()
{
    static dorvan::InternalCall<void(Coroutine*)> s_Release("VornaEngine.Coroutine::ReleaseCoroutine()");
    s_Release(this);
}

// Does not test m_Ptr itself, so a caller must first know that the object holds an operation, as
// Finalize does.
void AsyncOperation::InternalDestroy()
{
    static dorvan::InternalCall<void(AsyncOperation*)> s_Release("VornaEngine.AsyncOperation::InternalDestroy()");
    s_Release(this);
}

void AsyncOperation::Finalize()
{
    // The engine's release refuses an object without an operation ("GetRef"): there is nothing to give back.
    if (m_Ptr != nullptr)
        InternalDestroy();
}

WaitForSeconds* WaitForSeconds::New(float seconds)
{
    WaitForSeconds* wait = dorvan::New<WaitForSeconds>();
    // Allocation takes no seconds, so Ctor has to run before the object is yielded.
    wait->Ctor(seconds);
    return wait;
}

// The engine recognises these classes by name, so changing a name string here would break the
// scheduling of coroutines that yield them.
DORVAN_DEFINE_CLASS(YieldInstruction, "VornaEngine", "YieldInstruction", kEngineAssemblyName, dorvan::Object) {}
DORVAN_DEFINE_CLASS(Coroutine, "VornaEngine", "Coroutine", kEngineAssemblyName, YieldInstruction)
{
    c.Field("m_Ptr", &Coroutine::m_Ptr, dorvan::kFieldPrivate);
    c.Finalizer<&Coroutine::Finalize>();
}
DORVAN_DEFINE_CLASS(WaitForSeconds, "VornaEngine", "WaitForSeconds", kEngineAssemblyName, YieldInstruction)
{
    c.Field("m_Seconds", &WaitForSeconds::m_Seconds, dorvan::kFieldPrivate);
    c.Method<&WaitForSeconds::Ctor>(".ctor");
}
DORVAN_DEFINE_CLASS(WaitForFixedUpdate, "VornaEngine", "WaitForFixedUpdate", kEngineAssemblyName, YieldInstruction) {}
DORVAN_DEFINE_CLASS(WaitForEndOfFrame, "VornaEngine", "WaitForEndOfFrame", kEngineAssemblyName, YieldInstruction) {}
DORVAN_DEFINE_CLASS(AsyncOperation, "VornaEngine", "AsyncOperation", kEngineAssemblyName, YieldInstruction)
{
    c.Field("m_Ptr", &AsyncOperation::m_Ptr, dorvan::kFieldPrivate);
    c.Method<&AsyncOperation::InternalDestroy>("InternalDestroy");
    c.Finalizer<&AsyncOperation::Finalize>();
}
}  // namespace VornaEngine
