#pragma once

// Managed exceptions in both directions. Native code that serves managed code reports a failure by
// raising a managed exception (the Raise functions do not return; the native frames in between unwind
// normally). Exceptions that managed code throws into the engine are logged with their message and
// managed stack trace, and every log entry made on the main thread while managed code runs gets the
// managed stack trace attached. Script text is never a format string: pass it as a "%s" argument.

#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdarg>
#include <cstdint>
#include <string>

// Formatted messages are cut to this many bytes, terminator included.
constexpr int kScriptingExceptionMessageBufferSize = 5120;

// The class is looked up in the core library.
[[noreturn]] void RaiseManagedExceptionFormat(const char* nameSpace, const char* className, const char* format,
                                              va_list args);
// VornaEngine.VornaException of the engine's assembly.
[[noreturn]] void RaiseVornaException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullReferenceExceptionFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An empty message; the object is not used.
[[noreturn]] void RaiseNullReferenceException(ScriptingObjectPtr object);

// The argument, or a NullReferenceException "(null)" when it is null.
ScriptingObjectPtr ScriptingNullCheck(ScriptingObjectPtr reference);
void* ScriptingNullCheckValue(void* word);

// What the log shows of a managed exception.
struct ScriptingExceptionInfo
{
    std::string message;
    std::string processedStackTrace;
    std::string stackTrace;
    int errorNumber = 0;
    std::string file;
    int line = -1;
};

void ScriptingExtractExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo& info);
// Leaves result unchanged when the managed postprocessing is missing or fails.
void ScriptingPostprocessStackTrace(const char* stackTrace, std::string& result);
// One exception entry (kLogModeScriptException) naming the instance ID; the message is the prefix
// followed directly by the exception's message.
void LogScriptingException(ScriptingExceptionPtr exception, int instanceID, const char* prefix);

// The log-entry hook: attaches the current managed stack trace to entries made on the main thread.
void ExtractStackTraceForLog(std::string& message, std::string& postProcessedStackTrace, std::string& stackTrace,
                             int errorNumber, std::string& file, int& line, uint32_t mode, int instanceID);
