/*
 * Turns error, warning, assertion and log reports into console text. The short report functions
 * fill in fixed arguments and call LogDiagnostic, which lets the log-entry hook change the stack
 * trace, file and line before PrintLogEntry formats the record. The result goes through
 * PrintConsoleV, where the console hook may take it over before it is written to the log stream
 * and flushed. Both hooks sit in global slots that are looked up again for each report. A
 * per-thread flag keeps printing from re-entering itself.
 */
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/LogHooks.h"

#include "Platform/Base/StatusSink.h"

#include <cstdio>
#include <cstring>

constinit InstallSlot<ConsolePrintCallback> gConsolePrintCallback;
constinit InstallSlot<LogEntryCallback> gLogEntryCallback;

void SetLogEntryCallback(LogEntryCallback* callback)
{
    gLogEntryCallback.Install(callback);
}

void SetConsolePrintCallback(ConsolePrintCallback* callback)
{
    gConsolePrintCallback.Install(callback);
}

namespace
{
// What the platform stand-ins report without a caller to hand it to (the managed runtime's diagnostics,
// refused physics descriptions) becomes an engine error.
void ReportPlatformStatus(const platform::Status& status, const char* file, int line)
{
    // The text is held in a local so that the pointer from c_str() stays valid for the whole
    // LogDiagnostic call.
    const std::string text = status.Text();
    LogDiagnostic(text.c_str(), 0, file, line, kLogModeError, 0, 0);
}

// Installed before main in every program that links the error report, so no start-up path can miss it.
const bool gPlatformStatusSinkInstalled = (platform::gStatusSink.Install(&ReportPlatformStatus), true);
}

namespace
{
// Stays null until the first text is written; PrintConsoleV then points it at stdout.
FILE* gLogStream = nullptr;

// Set while this thread prints a report: a report made meanwhile (say, by a console hook that reports
// an error) is dropped instead of recursing.
thread_local bool tPrintingReport = false;

constexpr int kDefaultMaxLineLength = 1023;
}

// The groups are tested in order and the first match wins, so a mode with several bits takes the
// earliest kind: 0x804 contains 0x4 and prints as a log line, while 0x8011 matches no group and
// falls through to kConsoleError.
ConsoleKind ConsoleKindForMode(uint32_t mode)
{
    if (mode & (kLogModeLog | kLogModeLogAlt))
        return kConsoleLog;
    if (mode & (kLogModeWarningAlt | kLogModeWarning))
        return kConsoleWarning;
    if (mode & kLogModeAssert)
        return kConsoleAssert;
    return kConsoleError;
}

void PrintConsoleV(int consoleKind, const char* format, va_list args)
{
    if (ConsolePrintCallback* hook = gConsolePrintCallback.Get())
    {
        va_list hookArgs;
        // The hook reads from its own copy, because a va_list that has been read through cannot be
        // read again and args is still needed for the write below.
        va_copy(hookArgs, args);
        int writeAlso = hook(consoleKind, format, hookArgs);
        va_end(hookArgs);
        if (writeAlso == 0)
            return;
    }
    if (gLogStream == nullptr)
        gLogStream = stdout;
    if (gLogStream == nullptr)
        return;
    va_list writeArgs;
    va_copy(writeArgs, args);
    vfprintf(gLogStream, format, writeArgs);
    va_end(writeArgs);
    // Flushed after every text, so a process that ends abnormally right afterwards does not lose
    // it in the stream's buffer.
    fflush(gLogStream);
}

void PrintConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintConsoleV(kConsolePlain, format, args);
    va_end(args);
}

namespace
{
void PrintConsoleKind(int consoleKind, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintConsoleV(consoleKind, format, args);
    va_end(args);
}
}

void PrintLogEntry(const char* message, const char* postProcessedStackTrace, const char* stackTrace,
                   int errorNumber, const char* file, int line, uint32_t mode, int instanceID, int identifier)
{
    if (tPrintingReport)
        return;
    // Must be set before PrintConsoleKind, since the console hook runs inside that call, and
    // cleared on the way out, or this thread would print no further report.
    tPrintingReport = true;

    std::string text = message != nullptr ? message : "";
    // Any trace that is not null adds a newline, even an empty one, which is what LogDiagnostic
    // passes when no hook has filled it in.
    if (stackTrace != nullptr)
    {
        text += '\n';
        text += stackTrace;
    }
    const char* fileName = file != nullptr ? file : "";
    int kind = ConsoleKindForMode(mode);
    // The text is passed as a %s argument, so percent signs in a message print as they are. The
    // casts to long match %li, as variadic arguments are not converted to the format's type.
    if (errorNumber != 0)
        PrintConsoleKind(kind, "%s \n(Error: %li Filename: %s Line: %li)\n\n", text.c_str(), (long)errorNumber,
                         fileName, (long)line);
    else
        PrintConsoleKind(kind, "%s \n(Filename: %s Line: %li)\n\n", text.c_str(), fileName, (long)line);

    tPrintingReport = false;
}

// The hook receives the local strings and the line parameter by reference, so its edits flow into
// PrintLogEntry. The re-entry flag is tested only there, so the hook also sees a report that is
// then dropped.
void LogDiagnostic(const char* message, int errorNumber, const char* file, int line, uint32_t mode,
                   int instanceID, int identifier)
{
    std::string postProcessedStackTrace;
    std::string stackTrace;
    std::string fileName = file != nullptr ? file : "";
    if (LogEntryCallback* hook = gLogEntryCallback.Get())
    {
        std::string messageCopy = message != nullptr ? message : "";
        hook(messageCopy, postProcessedStackTrace, stackTrace, errorNumber, fileName, line, mode, instanceID);
    }
    PrintLogEntry(message, postProcessedStackTrace.c_str(), stackTrace.c_str(), errorNumber, fileName.c_str(),
                  line, mode, instanceID, identifier);
}

void ReportError(const char* message, int line, int instanceID)
{
    LogDiagnostic(message, 0, "", line, kLogModeError, instanceID, 0);
}

void ReportWarning(const char* message, int line, int instanceID)
{
    LogDiagnostic(message, 0, "", line, kLogModeWarning, instanceID, 0);
}

void ReportLog(const char* message, int line, int instanceID)
{
    LogDiagnostic(message, 0, "", line, kLogModeLog, instanceID, 0);
}

void ReportAssert(const char* message, int line)
{
    LogDiagnostic(message, 0, "", line, kLogModeAssert, 0, 0);
}

void PrintTextByLines(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    // Every value below 1, not just -1, selects the default.
    const size_t limit = maxLineLength == -1 || maxLineLength < 1 ? kDefaultMaxLineLength : size_t(maxLineLength);
    auto isLineBreak = [](char c) { return c == '\n' || c == '\r'; };

    const char* cursor = text;
    while (isLineBreak(*cursor))
        ++cursor;
    while (*cursor != '\0')
    {
        size_t length = strcspn(cursor, "\r\n");
        bool cut = length > limit;
        // A line of exactly limit characters is not cut. With a limit of 4, "abcdef", two newlines
        // and "gh" print as "abcd", "ef" and "gh".
        if (cut)
            length = limit;
        std::string piece(cursor, length);
        PrintConsole("%s\n", piece.c_str());
        cursor += length;
        // After a cut the cursor is still inside the line, so line breaks are skipped only once
        // the line is finished. The next pass therefore starts on a printable piece or the
        // terminator and always advances.
        if (!cut)
            while (isLineBreak(*cursor))
                ++cursor;
    }
}
