#pragma once

// Logs every exception that script code did not catch, with its inner exceptions, and then lets the
// engine decide whether the process ends (it does on the main thread). The engine calls
// RegisterUECatcher once, when the script assemblies are loaded.

#include "Platform/Dorvan/CoreLibrary/AppDomain.h"

namespace VornaEngine
{
class UnhandledExceptionHandler : public dorvan::Object
{
    DORVAN_CLASS(UnhandledExceptionHandler)
public:
    static constexpr const char* kTitle = "Unhandled Exception: ";
    static constexpr const char* kInnerTitle = "Inner Exception: ";

    static void RegisterUECatcher();
    static void HandleUnhandledException(dorvan::Object* sender, dorvan::UnhandledExceptionEventArgs* args);
    // One error log entry per exception of the chain, outermost first.
    static void PrintException(const char* title, dorvan::Exception* exception);
    static void NativeUnhandledExceptionHandler();
};
}  // namespace VornaEngine
