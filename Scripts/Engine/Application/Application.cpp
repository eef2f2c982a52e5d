/*
 * Gives scripts static access to the running application and passes log entries on to a handler.
 * Most methods forward to one managed call; the level loads by name both run through the
 * four-argument LoadLevelAsync and differ in a single flag. Log entries travel the other way:
 * CallLogCallback receives them and invokes the delegate in s_LogCallbackHandler, the one piece of
 * state held here.
 */
#include "Scripts/Engine/Application/Application.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

#include <atomic>

namespace VornaEngine
{
using dorvan::InternalCall;

LogCallback* Application::s_LogCallbackHandler = nullptr;

void Application::Quit()
{
    static InternalCall<void()> s_Call("VornaEngine.Application::Quit()");
    s_Call();
}

dorvan::String* Application::GetLoadedLevelName()
{
    static InternalCall<dorvan::String*()> s_Call("VornaEngine.Application::get_loadedLevelName()");
    return s_Call();
}

AsyncOperation* Application::LoadLevelAsync(dorvan::String* name, int32_t index, bool additive,
                                            bool mustCompleteNextFrame)
{
    // The text says System.Boolean but the C++ signature passes int32_t, so both flags are widened
    // to exactly 0 or 1 before the call.
    static InternalCall<AsyncOperation*(dorvan::String*, int32_t, int32_t, int32_t)> s_Call(
        "VornaEngine.Application::LoadLevelAsync(System.String,System.Int32,System.Boolean,System.Boolean)");
    return s_Call(name, index, additive ? 1 : 0, mustCompleteNextFrame ? 1 : 0);
}

// Differs from the background load below by passing true for mustCompleteNextFrame. The returned
// operation is dropped, so the caller has nothing to wait on.
void Application::LoadLevel(dorvan::String* name)
{
    LoadLevelAsync(name, -1, false, true);
}

AsyncOperation* Application::LoadLevelAsync(dorvan::String* name)
{
    return LoadLevelAsync(name, -1, false, false);
}

bool Application::GetIsPlaying()
{
    // The managed bool is received as an int32_t and compared with 0, the reverse of the widening
    // done for arguments.
    static InternalCall<int32_t()> s_Call("VornaEngine.Application::get_isPlaying()");
    return s_Call() != 0;
}

bool Application::GetIsEditor()
{
    static InternalCall<int32_t()> s_Call("VornaEngine.Application::get_isEditor()");
    return s_Call() != 0;
}

int32_t Application::GetPlatform()
{
    static InternalCall<int32_t()> s_Call("VornaEngine.Application::get_platform()");
    return s_Call();
}

dorvan::String* Application::GetDataPath()
{
    static InternalCall<dorvan::String*()> s_Call("VornaEngine.Application::get_dataPath()");
    return s_Call();
}

dorvan::String* Application::GetPersistentDataPath()
{
    static InternalCall<dorvan::String*()> s_Call("VornaEngine.Application::get_persistentDataPath()");
    return s_Call();
}

void Application::ReplyToUserAuthorizationRequest(bool reply, bool remember)
{
    static InternalCall<void(int32_t, int32_t)> s_Call(
        "VornaEngine.Application::ReplyToUserAuthorizationRequest(System.Boolean,System.Boolean)");
    s_Call(reply ? 1 : 0, remember ? 1 : 0);
}

int32_t Application::GetUserAuthorizationRequestMode()
{
    static InternalCall<int32_t()> s_Call("VornaEngine.Application::GetUserAuthorizationRequestMode_Internal()");
    return s_Call();
}


void Application::CallLogCallback(dorvan::String* message, dorvan::String* stackTrace, int32_t kind)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // One copy serves both the null test and the Invoke, so a handler cleared in between can't
    // turn the tested pointer into null. The fences on both sides keep this read in order with the
    // memory accesses around it. Without a handler the entry is dropped.
    LogCallback* handler = s_LogCallbackHandler;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (handler != nullptr)
        handler->Invoke(message, stackTrace, kind);
}

DORVAN_DEFINE_CLASS(Application, "VornaEngine", "Application", kEngineAssemblyName, dorvan::Object)
{
    c.StaticField("s_LogCallbackHandler", &Application::s_LogCallbackHandler, dorvan::kFieldPrivate);
    c.Method<&Application::Quit>("Quit");
    c.Method<&Application::GetLoadedLevelName>("get_loadedLevelName");
    c.Method<&Application::LoadLevel>("LoadLevel");
    // LoadLevelAsync is overloaded, so each registration casts to the wanted signature. The
    // methods are static, which makes these plain function pointers, not member pointers.
    c.Method<static_cast<AsyncOperation* (*)(dorvan::String*)>(&Application::LoadLevelAsync)>("LoadLevelAsync");
    c.Method<static_cast<AsyncOperation* (*)(dorvan::String*, int32_t, bool, bool)>(&Application::LoadLevelAsync)>(
        "LoadLevelAsync");
    c.Method<&Application::GetIsPlaying>("get_isPlaying");
    c.Method<&Application::GetIsEditor>("get_isEditor");
    c.Method<&Application::GetPlatform>("get_platform");
    c.Method<&Application::GetDataPath>("get_dataPath");
    c.Method<&Application::GetPersistentDataPath>("get_persistentDataPath");
    c.Method<static_cast<void (*)(bool, bool)>(&Application::ReplyToUserAuthorizationRequest)>(
        "ReplyToUserAuthorizationRequest");
    // Registered under the same name as the line above; the parameter lists keep them apart. This
    // one passes false for remember.
    c.Method<static_cast<void (*)(bool)>(&Application::ReplyToUserAuthorizationRequest)>(
        "ReplyToUserAuthorizationRequest");
    c.Method<&Application::GetUserAuthorizationRequestMode>("GetUserAuthorizationRequestMode_Internal");
    c.Method<&Application::CallLogCallback>("CallLogCallback");
}
}  // namespace VornaEngine
