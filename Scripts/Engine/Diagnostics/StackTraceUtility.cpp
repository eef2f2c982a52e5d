/*
 * Builds the stack text for log entries and tidies traces that arrive as text. The current
 * thread's trace is cut by CurrentFrames and filtered by FormatStackFrames; for an exception,
 * ExtractStringFromExceptionInternal puts the traces of its chain in front of that.
 * PostprocessStacktrace is a separate path that takes a finished trace and rewrites it line by
 * line. It alone reads the project folder, so SetProjectFolder has to run first if file names are
 * to be shortened.
 */
#include "Scripts/Engine/Diagnostics/StackTraceUtility.h"

#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

#include <vector>

namespace VornaEngine
{
namespace
{
// The pieces traces are built and cleaned with.
constexpr const char* kLineBreak = "\n";
constexpr const char* kMessageSeparator = ": ";
constexpr const char* kRethrowPrefix = "Rethrown as ";
constexpr const char* kLocationOpening = " (at ";
constexpr const char* kClosingMark = ")";
constexpr const char* kUnmanagedFramePrefix = "(native frame)";
constexpr const char* kStopPrefix = "--- end of managed stack";
constexpr const char* kLocationCut = " (at";
// Looked for anywhere in a line, unlike the prefixes, which count only at its start.
constexpr const char* kWrapperMarkers[] = {"(wrapper native-call)", "(wrapper delegate-call)", "(missing method)"};
constexpr const char* kOpeningBracket = "[";
constexpr const char* kClosingBracket = "]";
constexpr const char* kFramePrefix = "at ";  // 3 characters
constexpr const char* kOffsetOpening = " [0x";
constexpr const char* kNoFileMarker = " <unknown file>";
constexpr const char* kLocationMarker = " in: ";  // 5 characters
// An entry that ends in a dot covers a namespace and what lies below it, one that ends in a colon
// a single class. "VornaEngine.Debug:" therefore does not match DebugLogHandler, which needs its
// own entry.
constexpr const char* kFrameworkPrefixes[] = {"System.",
                                              "Dorvan.",
                                              "VornaEngine.StackTraceUtility:",
                                              "VornaEngine.Debug:",
                                              "VornaEngine.DebugLogHandler:",
                                              "VornaEngine.Logger:"};

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    // The size test comes first because the unsigned subtraction would wrap if the suffix were
    // longer than the text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsFrameworkLine(const std::string& line)
{
    for (const char* prefix : kFrameworkPrefixes)
        if (StartsWith(line, prefix))
            return true;
    return false;
}

std::string Trim(const std::string& text)
{
    const char* const kWhite = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(kWhite);
    if (first == std::string::npos)
        return "";
    // A last non-white character must exist here, since a first one was found. For "  at A " first
    // is 2 and last is 5, so 4 characters, "at A", are kept.
    return text.substr(first, text.find_last_not_of(kWhite) - first + 1);
}

void RemoveAll(std::string& text, const std::string& piece)
{
    // The piece must not be empty: find would report an empty one at the same place forever. The
    // search resumes where the text was cut, so a match formed across the cut stays: removing "ab"
    // from "aabb" leaves "ab".
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
        text.erase(at, piece.size());
}

// The runtime's trace of the current thread, without the given number of innermost frames.
std::string CurrentFrames(size_t skip)
{
    const std::string all = dorvan::CurrentStackTraceText();
    size_t at = 0;
    for (size_t i = 0; i < skip && at < all.size(); ++i)
    {
        const size_t end = all.find('\n', at);
        // Skipping more lines than there are leaves the position at the end, and substr then gives
        // an empty text. With skip 1, "F1\nF2\nF3" becomes "F2\nF3".
        at = end == std::string::npos ? all.size() : end + 1;
    }
    return all.substr(at);
}

std::string ProjectFolder()
{
    return dorvan::ToUtf8(StackTraceUtility::s_ProjectFolder);
}
}  // namespace

dorvan::String* StackTraceUtility::s_ProjectFolder = nullptr;

void StackTraceUtility::SetProjectFolder(dorvan::String* folder)
{
    s_ProjectFolder = folder;
}

dorvan::String* StackTraceUtility::ExtractStackTrace()
{
    return dorvan::NewStringUtf8(FormatStackFrames(CurrentFrames(1)));
}

std::string StackTraceUtility::FormatStackFrames(const std::string& frames)
{
    // The runtime knows no source locations: each frame is its method's signature alone.
    std::string text;
    // Only a starting capacity; longer traces still grow the string.
    text.reserve(255);
    size_t at = 0;
    while (at < frames.size())
    {
        size_t end = frames.find('\n', at);
        if (end == std::string::npos)
            end = frames.size();
        const std::string frame = frames.substr(at, end - at);
        // A frame without a declaring class ("Class:" missing) is left out.
        if (!frame.empty() && frame.find(':') != std::string::npos)
            text += frame + kLineBreak;
        // After a last line without a break this is one past the size, which ends the loop.
        // "A:F()\nnote\nB:G()" comes out as "A:F()\nB:G()\n", so the result ends in a break
        // whenever a frame was kept.
        at = end + 1;
    }
    return text;
}

void StackTraceUtility::ExtractStringFromExceptionInternal(dorvan::Object* object, dorvan::String*& message,
                                                           dorvan::String*& stackTrace)
{
    if (object == nullptr)
        dorvan::Raise<dorvan::ArgumentException>("ExtractStringFromExceptionInternal called with null exception");
    // Classes derived from the exception class pass too; the cast is valid only after this test.
    auto* exception = dorvan::IsInstanceOf(object, dorvan::Exception::StaticClass())
                          ? static_cast<dorvan::Exception*>(object)
                          : nullptr;
    if (exception == nullptr)
        dorvan::Raise<dorvan::ArgumentException>("ExtractStringFromExceptionInternal called with an object that is "
                                                 "not an exception");
    std::string traceText;
    std::string innermost;
    // The walk goes from the outer exception inwards and puts each trace in front of the text so
    // far, so the deepest trace ends up first. For B with inner exception A the text becomes A's
    // trace, "Rethrown as B: ...", then B's trace.
    for (dorvan::Exception* current = exception; current != nullptr; current = current->GetInnerException())
    {
        const std::string ownTrace = dorvan::ToUtf8(current->GetStackTrace());
        traceText = traceText.empty() ? ownTrace : ownTrace + kLineBreak + traceText;
        std::string thisMessage = current->GetClass()->name;
        const std::string text = dorvan::ToUtf8(current->GetMessage());
        // A blank message leaves the class name alone, without a dangling separator; otherwise the
        // text is added untrimmed.
        if (!Trim(text).empty())
            thisMessage += kMessageSeparator + text;
        innermost = thisMessage;
        // The innermost exception gets no heading in the trace, because its class and message go
        // back to the caller separately.
        if (current->GetInnerException() != nullptr)
            traceText = kRethrowPrefix + thisMessage + kLineBreak + traceText;
    }
    std::string builder;
    builder.reserve(exception->GetStackTrace() != nullptr ? 2 * dorvan::ToUtf8(exception->GetStackTrace()).size()
                                                          : 512);
    builder += traceText + kLineBreak;
    builder += FormatStackFrames(CurrentFrames(1));
    // Both results are assigned only here, so a call that raises leaves the caller's variables as
    // they were.
    message = dorvan::NewStringUtf8(innermost);
    stackTrace = dorvan::NewStringUtf8(builder);
}

dorvan::String* StackTraceUtility::ExceptionToText(dorvan::Object* exception)
{
    dorvan::String* message = nullptr;
    dorvan::String* trace = nullptr;
    ExtractStringFromExceptionInternal(exception, message, trace);
    return dorvan::NewStringUtf8(dorvan::ToUtf8(message) + kLineBreak + dorvan::ToUtf8(trace));
}

bool StackTraceUtility::IsFrameworkFrameLine(dorvan::String* line)
{
    // The prefix must stand at the very start, so a line with leading blanks does not match;
    // PostprocessStacktrace trims its lines before the same test.
    return IsFrameworkLine(dorvan::ToUtf8(dorvan::NullCheck(line)));
}

// Splits the whole text before it rewrites anything, because the framework test needs to see the
// following line. With strip set, engine and runtime frames are thinned out as well; the other
// clean-up steps run in both modes. A null trace gives an empty text.
dorvan::String* StackTraceUtility::PostprocessStacktrace(dorvan::String* stackTrace, bool strip)
{
    if (stackTrace == nullptr)
        return dorvan::NewStringUtf8("");
    const std::string input = dorvan::ToUtf8(stackTrace);
    std::vector<std::string> pieces;
    for (size_t at = 0;;)
    {
        const size_t end = input.find('\n', at);
        // A text that ends in a break yields an empty last piece, which the loop below skips.
        pieces.push_back(Trim(input.substr(at, end == std::string::npos ? std::string::npos : end - at)));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    const std::string folder = ProjectFolder();
    std::string result;
    result.reserve(input.size());
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        std::string line = pieces[i];
        if (line.empty() || StartsWith(line, kUnmanagedFramePrefix))
            continue;
        // The end mark discards itself and the rest of the trace, but only when stripping.
        if (strip && StartsWith(line, kStopPrefix))
            break;
        // Of a run of framework lines only the last survives, without its location, to show which
        // call led into the framework. Before "Game.P:Update()", the lines "System.A:F()" and
        // "VornaEngine.Debug:Log() (at x)" shrink to "VornaEngine.Debug:Log()". The last piece has
        // no successor to compare with and is left alone.
        if (strip && i + 1 < pieces.size() && IsFrameworkLine(line))
        {
            if (IsFrameworkLine(pieces[i + 1]))
                continue;
            const size_t cut = line.find(kLocationCut);
            if (cut != std::string::npos)
                line.erase(cut);
        }
        // Lines wholly in brackets go only when stripping, wrapper frames in either mode.
        bool dropped = strip && StartsWith(line, kOpeningBracket) && EndsWith(line, kClosingBracket);
        for (const char* marker : kWrapperMarkers)
            dropped = dropped || line.find(marker) != std::string::npos;
        if (dropped)
            continue;
        if (StartsWith(line, kFramePrefix))
            line.erase(0, 3);
        // Cuts from the blank before the bracket to the closing bracket, so "P:F () [0x0001a] in:
        // a.cs:12" becomes "P:F () in: a.cs:12". Without a closing bracket the line stays whole.
        const size_t offset = line.find(kOffsetOpening);
        if (offset != std::string::npos)
        {
            const size_t close = line.find(kClosingBracket, offset);
            if (close != std::string::npos)
                line.erase(offset, close - offset + 1);
        }
        RemoveAll(line, kNoFileMarker);
        // Before the engine sets the project folder there is nothing to remove.
        if (!folder.empty())
            RemoveAll(line, folder);
        // Separators change only after the folder is removed, so the folder has to match the trace
        // with the separators it was given.
        for (char& c : line)
            if (c == '\\')
                c = '/';
        // The last marker counts, as the location stands at the end: "P:F () in: a.cs:12" becomes
        // "P:F () (at a.cs:12)".
        const size_t location = line.rfind(kLocationMarker);
        if (location != std::string::npos)
        {
            line.replace(location, 5, kLocationOpening);
            line += kClosingMark;
        }
        result += line + kLineBreak;
    }
    return dorvan::NewStringUtf8(result);
}

void VornaException::CtorDefault()
{
    // Going through CtorWithMessage also sets m_HResult.
    CtorWithMessage(dorvan::NewStringUtf8(kDefaultMessage));
}

DORVAN_DEFINE_CLASS(StackTraceUtility, "VornaEngine", "StackTraceUtility", kEngineAssemblyName, dorvan::Object)
{
    c.StaticField("projectFolder", &StackTraceUtility::s_ProjectFolder, dorvan::kFieldPrivate);
    c.Method<&StackTraceUtility::SetProjectFolder>("SetProjectFolder");
    c.Method<&StackTraceUtility::ExtractStackTrace>("ExtractStackTrace");
    c.Method<&StackTraceUtility::ExceptionToText>("ExceptionToText");
    c.Method<&StackTraceUtility::ExtractStringFromExceptionInternal>("ExtractStringFromExceptionInternal");
    c.Method<&StackTraceUtility::PostprocessStacktrace>("PostprocessStacktrace");
    c.Method<&StackTraceUtility::IsFrameworkFrameLine>("IsFrameworkFrameLine");
}

DORVAN_DEFINE_CLASS(VornaException, "VornaEngine", "VornaException", kEngineAssemblyName, dorvan::Exception)
{
    c.Field("m_HResult", &VornaException::m_HResult, dorvan::kFieldPrivate);
    // The three constructors share the runtime's name for constructors and are told apart by their
    // parameters.
    c.Method<&VornaException::CtorDefault>(".ctor");
    c.Method<&VornaException::CtorWithMessage>(".ctor");
    c.Method<&VornaException::CtorWithInner>(".ctor");
}
}  // namespace VornaEngine
