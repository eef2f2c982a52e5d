/*
 * Writes an exception that no script caught to the error log and then hands control to the engine.
 * RegisterUECatcher puts HandleUnhandledException on the domain's event; when it fires,
 * PrintException logs the chain entry by entry, and the native handler is called last. That order
 * matters, because the engine may end the process in that call.
 */
#include "Scripts/Engine/Diagnostics/UnhandledExceptionHandler.h"

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

#include <string>

namespace VornaEngine
{
namespace
{
constexpr int32_t kErrorLevel = 2;

// The exception's text: its class, its message and its trace.
std::string ExceptionText(dorvan::Exception* exception)
{
    std::string text = exception->GetClass()->FullName();
    const std::string message = dorvan::ToUtf8(exception->GetMessage());
    // An empty message or trace adds nothing, so an exception with neither logs as its class name
    // alone.
    if (!message.empty())
        text += ": " + message;
    const std::string trace = dorvan::ToUtf8(exception->GetStackTrace());
    if (!trace.empty())
        text += "\n" + trace;
    return text;
}

void LogError(const std::string& text)
{
    // Binds the same engine call as Debug::InternalLog, so the text goes straight to the engine
    // without passing through Debug.
    static dorvan::InternalCall<void(int32_t, dorvan::String*, dorvan::Object*)> s_Log(
        "VornaEngine.Debug::Internal_Log(System.Int32,System.String,VornaEngine.Object)");
    s_Log(kErrorLevel, dorvan::NewStringUtf8(text), nullptr);
}
}  // namespace

// Every start of a script manager registers, and the domain outlives engine restarts: the catcher is taken
// out before it is added, so that it is on the event once however often the engine started.
void UnhandledExceptionHandler::RegisterUECatcher()
{
    auto* catcher =
        dorvan::UnhandledExceptionEventHandler::Bind<&UnhandledExceptionHandler::HandleUnhandledException>();
    // In the opposite order the removal could take out the catcher just added.
    dorvan::AppDomain::RemoveUnhandledException(catcher);
    dorvan::AppDomain::AddUnhandledException(catcher);
}

void UnhandledExceptionHandler::HandleUnhandledException(dorvan::Object*, dorvan::UnhandledExceptionEventArgs* args)
{
    dorvan::Object* object = args != nullptr ? args->GetExceptionObject() : nullptr;
    // An object that is null or no exception is not logged, yet the engine is still told below.
    if (object != nullptr && dorvan::IsInstanceOf(object, dorvan::Exception::StaticClass()))
        PrintException(kTitle, static_cast<dorvan::Exception*>(object));
    NativeUnhandledExceptionHandler();
}

void UnhandledExceptionHandler::PrintException(const char* title, dorvan::Exception* exception)
{
    // Only the first entry carries the given title: A with inner exception B logs "Unhandled
    // Exception: A" and then "Inner Exception: B". A null exception logs nothing.
    for (const char* current = title; exception != nullptr; current = kInnerTitle)
    {
        LogError(current + ExceptionText(exception));
        exception = exception->GetInnerException();
    }
}

void UnhandledExceptionHandler::NativeUnhandledExceptionHandler()
{
    static dorvan::InternalCall<void()> s_Call(
        "VornaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler()");
    s_Call();
}

DORVAN_DEFINE_CLASS(UnhandledExceptionHandler, "VornaEngine", "UnhandledExceptionHandler", kEngineAssemblyName,
                    dorvan::Object)
{
    // PrintException has no entry here; HandleUnhandledException calls it directly from C++.
    c.Method<&UnhandledExceptionHandler::RegisterUECatcher>("RegisterUECatcher");
    c.Method<&UnhandledExceptionHandler::HandleUnhandledException>("HandleUnhandledException");
    c.Method<&UnhandledExceptionHandler::NativeUnhandledExceptionHandler>("NativeUnhandledExceptionHandler");
}
}  // namespace VornaEngine
