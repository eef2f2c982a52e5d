#pragma once

// Captures what the engine's error report and console print while the capture lives, instead of
// printing it. Header-only, so that only the test programs that use it link the engine core.

#include "Runtime/Core/Utilities/LogAssert.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// The capture installs its own hooks for its lifetime and then puts back whatever was installed
// before, so captures nest (the innermost one records). A log-entry hook installed before the capture
// still runs: it may add stack traces to the printed text.
// Reports may come from any thread; every query takes a snapshot under the capture's lock.
class ConsoleCapture
{
public:
    // A report as the error report's log-entry hook sees it.
    struct Report
    {
        std::string message;
        uint32_t mode;
        int instanceID;
    };

    ConsoleCapture()
        : m_InstallConsolePrint(gConsolePrintCallback, &RecordConsole),
          m_InstallLogEntry(gLogEntryCallback, &RecordReport)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        m_PreviousCapture = s_Active;
        // An outer capture's hook is not passed on to (it would record the report again), the hook
        // before it is.
        LogEntryCallback* previousLogEntry = m_InstallLogEntry.Previous();
        const bool outerCaptureHook = previousLogEntry == &RecordReport && m_PreviousCapture != nullptr;
        m_ForwardedLogEntry = outerCaptureHook ? m_PreviousCapture->m_ForwardedLogEntry : previousLogEntry;
        s_Active = this;
    }
    // The scoped installs then put back the hooks installed before.
    ~ConsoleCapture()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        s_Active = m_PreviousCapture;
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Everything printed, in order.
    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        std::string text;
        for (const std::string& line : m_Lines)
            text += line;
        return text;
    }
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

    // One entry per console write: a whole report (message, trace and file line) is one entry.
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return m_Lines;
    }
    int LinesContaining(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        int count = 0;
        for (const std::string& line : m_Lines)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    // Every report made through the error report, in order. Plain console prints are not reports.
    std::vector<Report> Reports() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return m_Reports;
    }

    // How many reports carried exactly this message.
    int CountReports(const std::string& message) const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        int count = 0;
        for (const Report& report : m_Reports)
            count += report.message == message ? 1 : 0;
        return count;
    }
    bool HasReport(const std::string& message) const { return CountReports(message) > 0; }

    // Forgets what was captured so far; the capture goes on.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        m_Lines.clear();
        m_Reports.clear();
    }

private:
    static int RecordConsole(int, const char* format, va_list args)
    {
        std::string line = Format(format, args);
        std::lock_guard<std::mutex> lock(Mutex());
        if (s_Active != nullptr)
            s_Active->m_Lines.push_back(std::move(line));
        return 0;
    }
    static void RecordReport(std::string& message, std::string& postProcessedStackTrace, std::string& stackTrace,
                             int errorNumber, std::string& file, int& line, uint32_t mode, int instanceID)
    {
        LogEntryCallback* previous = nullptr;
        {
            std::lock_guard<std::mutex> lock(Mutex());
            if (s_Active == nullptr)
                return;
            s_Active->m_Reports.push_back({message, mode, instanceID});
            previous = s_Active->m_ForwardedLogEntry;
        }
        if (previous != nullptr)
            previous(message, postProcessedStackTrace, stackTrace, errorNumber, file, line, mode, instanceID);
    }
    // The whole text, however long (the engine's own formatting cuts at a fixed size).
    static std::string Format(const char* format, va_list args)
    {
        va_list measureArgs;
        va_copy(measureArgs, args);
        const int length = std::vsnprintf(nullptr, 0, format, measureArgs);
        va_end(measureArgs);
        if (length <= 0)
            return std::string();
        std::string text(size_t(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, args);
        return text;
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    static inline ConsoleCapture* s_Active = nullptr;

    ConsoleCapture* m_PreviousCapture;
    LogEntryCallback* m_ForwardedLogEntry;
    std::vector<std::string> m_Lines;
    std::vector<Report> m_Reports;
    ScopedInstall<ConsolePrintCallback> m_InstallConsolePrint;
    ScopedInstall<LogEntryCallback> m_InstallLogEntry;
};
