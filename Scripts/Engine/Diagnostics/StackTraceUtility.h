#pragma once

// How managed stack traces and exceptions become the text of the engine's log: one line per frame,
// "Namespace.Class:Method(ParameterTypes)", and a clean-up pass that drops runtime noise from traces
// made elsewhere. The engine finds these methods by name when scripting starts.

#include "Platform/Dorvan/Runtime.h"

#include <string>

namespace VornaEngine
{
class StackTraceUtility : public dorvan::Object
{
    DORVAN_CLASS(StackTraceUtility)
public:
    // Removed from file names in traces; empty until the engine sets it.
    static dorvan::String* s_ProjectFolder;

    static void SetProjectFolder(dorvan::String* folder);
    // The caller's stack, without this method's own frame.
    static dorvan::String* ExtractStackTrace();
    // The frames of a runtime trace text (innermost first, one per line), each as one line.
    static std::string FormatStackFrames(const std::string& frames);
    // The exception's message and trace, joined by a line break.
    static dorvan::String* ExceptionToText(dorvan::Object* exception);
    // The innermost exception's "Class: message" and the traces of the chain, innermost first, then
    // the current stack. A null or non-exception object raises ArgumentException.
    static void ExtractStringFromExceptionInternal(dorvan::Object* exception, dorvan::String*& message,
                                                   dorvan::String*& stackTrace);
    static dorvan::String* PostprocessStacktrace(dorvan::String* stackTrace, bool stripEngineInternalInformation);
    static bool IsFrameworkFrameLine(dorvan::String* line);
};

// The engine's own exception: what a managed call that fails natively raises.
class VornaException : public dorvan::Exception
{
    DORVAN_CLASS(VornaException)
public:
    static constexpr const char* kDefaultMessage = "An engine call failed.";
    // The runtime's null-pointer result, set by every constructor.
    static constexpr int32_t kNullPointerResult = static_cast<int32_t>(0x80004003u);

    // The base exception class of this runtime has no result field, so the class keeps its own.
    int32_t m_HResult;

    void CtorDefault();
    void CtorWithMessage(dorvan::String* message)
    {
        m_Message = message;
        m_HResult = kNullPointerResult;
    }
    void CtorWithInner(dorvan::String* message, dorvan::Exception* inner)
    {
        CtorWithMessage(message);
        m_InnerException = inner;
    }
};
}  // namespace VornaEngine
