#pragma once

// The engine's one error report. Every subsystem reports errors, warnings, assertions and log messages
// through LogDiagnostic; every report ends on the console (standard output), written and flushed in one
// call. Two hooks let higher layers take part: the scripting bridge attaches managed stack traces through
// the log-entry hook, and the application shell mirrors console lines through the console hook.
//
// Nothing here throws or ends the process: a report returns to its caller, which goes on.

#include "Runtime/Core/Utilities/InstallSlot.h"

#include <cstdarg>
#include <cstdint>
#include <string>

// Mode flags passed with every report. Only the bits below change what happens; callers pass
// kLogModeError (1) for errors, which is by far the most common.
enum LogModeFlags : uint32_t
{
    kLogModeError = 0x1,
    kLogModeCorruptData = 0x11,    // an error about a corrupted file
    kLogModeFailedCheck = 0x8011,  // an error from a failed internal check (allocation, class registration, bounds)
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFatal = 0x10,
    kLogModeScriptError = 0x100,  // an error a script logged itself
    kLogModeWarningAlt = 0x80,
    kLogModeWarning = 0x200,
    kLogModeLogAlt = 0x400,
    kLogModeDontAddFileLine = 0x4000,      // read by the scripting bridge's log-entry hook
    kLogModeDontExtractStackTrace = 0x40000, // read by the scripting bridge's log-entry hook
    kLogModeScriptCache = 0x804,
    kLogModeScriptException = 0x20104,
};

// What kind of line the console hook is handed.
enum ConsoleKind : int
{
    kConsoleError = 0,
    kConsoleAssert = 1,
    kConsoleWarning = 2,
    kConsoleLog = 3,
    kConsolePlain = 5,
};

// Returns 0 when it has handled the text (nothing more is written), any other value to let the text
// be written to standard output as well.
using ConsolePrintCallback = int(int consoleKind, const char* format, va_list args);

// Sees every report before it is printed. Only the stack trace, the file and the line it leaves reach
// the printed text; the message is a copy and changes to it are discarded.
using LogEntryCallback = void(std::string& message, std::string& postProcessedStackTrace, std::string& stackTrace,
                              int errorNumber, std::string& file, int& line, uint32_t mode, int instanceID);

extern InstallSlot<ConsolePrintCallback> gConsolePrintCallback;
extern InstallSlot<LogEntryCallback> gLogEntryCallback;

void LogDiagnostic(const char* message, int errorNumber, const char* file, int line, uint32_t mode,
                   int instanceID, int identifier);

// The printing half of LogDiagnostic, for callers that build the stack traces themselves.
void PrintLogEntry(const char* message, const char* postProcessedStackTrace, const char* stackTrace,
                   int errorNumber, const char* file, int line, uint32_t mode, int instanceID, int identifier);

// The engine's usual reports: a fixed text, error number 0, an empty file name and the reporting line.
void ReportError(const char* message, int line, int instanceID = 0);
void ReportWarning(const char* message, int line, int instanceID = 0);
void ReportLog(const char* message, int line, int instanceID = 0);
void ReportAssert(const char* message, int line);

// The console kind a report with these mode flags is printed as.
ConsoleKind ConsoleKindForMode(uint32_t mode);

void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintConsoleV(int consoleKind, const char* format, va_list args);

// Prints a multi-line text (a shader source) a line at a time, skipping empty lines and cutting lines
// longer than maxLineLength characters; -1 means 1023.
void PrintTextByLines(const char* text, int maxLineLength = -1);
