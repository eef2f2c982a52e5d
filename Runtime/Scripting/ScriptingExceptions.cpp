/*
 * Raises managed exceptions from native code, and turns managed exceptions and log calls into text
 * with stack traces. The Raise functions format into a fixed buffer and end in RaiseFromImage,
 * which does not return. In the other direction, LogScriptingException extracts message and trace
 * through managed helpers, postprocesses the trace and prints one log entry;
 * ExtractStackTraceForLog shares the postprocessing step. The managed helpers can throw too, so
 * each call to them catches the exception instead of letting it reach the code that is logging.
 */
#include "Runtime/Scripting/ScriptingExceptions.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <cstdio>

namespace
{
struct ExceptionMessage
{
    char text[kScriptingExceptionMessageBufferSize];
};

void FormatExceptionMessage(ExceptionMessage& message, const char* format, va_list args)
{
    // A message longer than the buffer is cut to fit and still ends with a zero.
    std::vsnprintf(message.text, sizeof(message.text), format, args);
}

[[noreturn]] void RaiseFromImage(ScriptingImagePtr image, const char* nameSpace, const char* className,
                                 const ExceptionMessage& message)
{
    dorvan_raise_exception(dorvan_create_exception_by_name(image, nameSpace, className, message.text));
}

// The standard form of the Raise functions with a formatted message.
#define RAISE_FORMATTED(image, nameSpace, className) \
    ExceptionMessage message; \
    va_list args; \
    va_start(args, format); \
    FormatExceptionMessage(message, format, args); \
    va_end(args); \
    RaiseFromImage(image, nameSpace, className, message)

// Null while there is no scripting manager; callers then do without the managed helpers.
const CommonScriptingClasses* CommonClasses()
{
    DorvanManager* manager = GetDorvanManager();
    return manager != nullptr ? &manager->GetCommonScriptingClasses() : nullptr;
}

// Invokes without logging and gives the returned string; a managed exception prints the failure text to
// the console instead and leaves the text as it was.
bool InvokeForText(ScriptingInvocationNoArgs& invocation, const char* failureText, std::string& text)
{
    invocation.logException = false;
    ScriptingExceptionPtr thrown = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&thrown);
    if (thrown != nullptr)
    {
        // Plain console output, because LogScriptingException would postprocess the new
        // exception's trace and could come straight back here.
        PrintConsole("%s", failureText);
        return false;
    }
    text = ScriptingStringToCpp(static_cast<ScriptingStringPtr>(result));
    return true;
}

// The first postprocessing hands the project folder over (tried once only, whatever the outcome).
void HandOverProjectFolder(const CommonScriptingClasses& common)
{
    DorvanManager* manager = GetDorvanManager();
    // The hand-over is taken before the method is looked at or invoked, so a missing method uses
    // up the one try as well. It also ends the recursion: logging a failure below leads through
    // ScriptingPostprocessStackTrace back to this function, which then returns at once.
    if (manager == nullptr || !manager->TakeProjectFolderHandOver() || !common.stackTraceUtilitySetProjectFolder)
        return;
    ScriptingInvocation setProjectFolder(common.stackTraceUtilitySetProjectFolder);
    setProjectFolder.logException = false;
    setProjectFolder.arguments.AddString("DORVANTOBEIMPLEMENTED");
    ScriptingExceptionPtr thrown = nullptr;
    setProjectFolder.Invoke(&thrown);
    if (thrown != nullptr)
        LogScriptingException(thrown, 0, "");
}
}  // namespace

void RaiseManagedExceptionFormat(const char* nameSpace, const char* className, const char* format, va_list args)
{
    // Looks in the core library only: "System" and "ArgumentException" raise the same exception as
    // RaiseArgumentException. The caller has already started the argument list.
    ExceptionMessage message;
    FormatExceptionMessage(message, format, args);
    RaiseFromImage(ScriptingGetCorlibImage(), nameSpace, className, message);
}

void RaiseVornaException(const char* format, ...)
{
    DorvanManager* manager = GetDorvanManager();
    // The class comes from the manager's assembly image 0, not from the core library as in the
    // functions below. The formatting is a macro because va_start works only inside the variadic
    // function itself; it relies on the last named parameter being called format.
    RAISE_FORMATTED(manager != nullptr ? manager->GetAssemblyImage(0) : nullptr, "VornaEngine", "VornaException");
}

void RaiseNullReferenceExceptionFormat(const char* format, ...)
{
    RAISE_FORMATTED(ScriptingGetCorlibImage(), "System", "NullReferenceException");
}

void RaiseArgumentException(const char* format, ...)
{
    RAISE_FORMATTED(ScriptingGetCorlibImage(), "System", "ArgumentException");
}

void RaiseSecurityException(const char* format, ...)
{
    RAISE_FORMATTED(ScriptingGetCorlibImage(), "System.Security", "SecurityException");
}

void RaiseNullReferenceException(ScriptingObjectPtr)
{
    // The reference is not used. The empty argument gives an empty text, where the null checks
    // below give "(null)".
    RaiseNullReferenceExceptionFormat("%s", "");
}

ScriptingObjectPtr ScriptingNullCheck(ScriptingObjectPtr reference)
{
    if (reference == nullptr)
        RaiseNullReferenceExceptionFormat("%s", "(null)");
    return reference;
}

void* ScriptingNullCheckValue(void* word)
{
    if (word == nullptr)
        RaiseNullReferenceExceptionFormat("%s", "(null)");
    return word;
}

void ScriptingExtractExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo& info)
{
    const CommonScriptingClasses* common = CommonClasses();
    std::string stackTrace;
    if (common != nullptr && common->stackTraceUtilityExtractStringFromExceptionInternal)
    {
        ScriptingStringPtr message = nullptr;
        ScriptingStringPtr managedStackTrace = nullptr;
        ScriptingInvocation invocation(common->stackTraceUtilityExtractStringFromExceptionInternal);
        invocation.object = exception;
        invocation.logException = false;
        invocation.arguments.AddObject(exception);
        // The managed method writes its two strings through these addresses, so both locals must
        // stay in scope until the call is over.
        invocation.arguments.AddPointer(&message);
        invocation.arguments.AddPointer(&managedStackTrace);
        ScriptingExceptionPtr thrown = nullptr;
        invocation.Invoke(&thrown);
        // Reported as a plain error, since logging this second exception through
        // LogScriptingException would enter this function again. Info stays as the caller passed
        // it, and LogScriptingException still prints its entry from that.
        if (thrown != nullptr)
        {
            const std::string report = std::string("Couldn't extract exception string from exception (another "
                                                   "exception of class '") +
                                       ScriptingClassGetName(ScriptingObjectGetClass(thrown)) +
                                       "' was thrown while processing the stack trace)";
            ReportError(report.c_str(), 0);
            return;
        }
        // A null message keeps the text info already had, while a null trace converts to the empty
        // string.
        if (message != nullptr)
            info.message = ScriptingStringToCpp(message);
        stackTrace = ScriptingStringToCpp(managedStackTrace);
    }
    // Reached with an empty trace too, when the manager or the extraction method is absent.
    ScriptingPostprocessStackTrace(stackTrace.c_str(), info.processedStackTrace);
    info.stackTrace = stackTrace;
    info.errorNumber = 0;
    info.file = "currently not available on dorvan";
    info.line = -1;
}

// The result is written only when the managed call succeeds; without a manager or method, or after
// an exception, it keeps its former text.
void ScriptingPostprocessStackTrace(const char* stackTrace, std::string& result)
{
    const CommonScriptingClasses* common = CommonClasses();
    if (common == nullptr)
        return;
    HandOverProjectFolder(*common);
    if (!common->stackTraceUtilityPostprocessStacktrace)
        return;
    ScriptingInvocation postprocess(common->stackTraceUtilityPostprocessStacktrace);
    postprocess.arguments.AddString(stackTrace);
    postprocess.arguments.AddBoolean(true);
    InvokeForText(postprocess, "Failed to postprocess stacktrace\n", result);
}

void LogScriptingException(ScriptingExceptionPtr exception, int instanceID, const char* prefix)
{
    ScriptingExceptionInfo info;
    ScriptingExtractExceptionInfo(exception, info);
    // Prefix "Load: " and message "failed" give "Load: failed"; the stack traces are not touched.
    if (prefix != nullptr && prefix[0] != '\0')
        info.message = prefix + info.message;
    PrintLogEntry(info.message.c_str(), info.processedStackTrace.c_str(), info.stackTrace.c_str(), info.errorNumber,
                  info.file.c_str(), info.line, kLogModeScriptException, instanceID, 0);
}

void ExtractStackTraceForLog(std::string&, std::string& postProcessedStackTrace, std::string& stackTrace, int,
                             std::string& file, int& line, uint32_t mode, int)
{
    // The trace comes from managed code, which needs a thread attached to the runtime. Returning
    // here leaves both traces as the caller passed them.
    if (!Thread::CurrentThreadIsMainThread() || dorvan_thread_current() == nullptr ||
        (mode & kLogModeDontExtractStackTrace) != 0)
        return;
    ScriptingClassPtr stackTraceUtility = FindClassInAssemblies("VornaEngine", "StackTraceUtility");
    if (stackTraceUtility == nullptr)
        return;
    // Flags 0 accept instance and static methods alike and let the base classes be searched; only
    // an overload without parameters matches.
    ScriptingMethodPtr extract = ScriptingClassGetMethodFromNameFlags(stackTraceUtility, "ExtractStackTrace", 0, 0);
    if (extract.IsNull())
        return;
    ScriptingInvocationNoArgs invocation(extract);
    // On success stackTrace is already overwritten, even by an empty text, which ends the work
    // here without a suffix or postprocessing.
    if (!InvokeForText(invocation, "Failed to extract dorvan stacktrace from Log message\n", stackTrace) ||
        stackTrace.empty())
        return;
    // However long the trace, the suffix follows it whole.
    if ((mode & kLogModeDontAddFileLine) == 0)
        stackTrace += "\n[" + file + " line " + std::to_string(line) + "]";
    ScriptingPostprocessStackTrace(stackTrace.c_str(), postProcessedStackTrace);
}
