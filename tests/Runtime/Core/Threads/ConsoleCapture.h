/*
 * Swaps the console print callback for one that formats each message and appends it to a list
 * under a mutex. The query methods take the same mutex, so other threads may print while a test
 * reads.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"

// Collects every console line written while it lives, instead of printing it.
class ConsoleCapture
{
public:
    ConsoleCapture() : m_Install(gConsolePrintCallback, &Record) { Lines().clear(); }

    // The number of lines that contain the text.
    int Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(LinesMutex());
        int count = 0;
        for (const std::string& line : Lines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    size_t Size() const
    {
        std::lock_guard<std::mutex> lock(LinesMutex());
        return Lines().size();
    }

private:
    static int Record(int, const char* format, va_list args)
    {
        std::string line = VFormatToString(format, args);
        std::lock_guard<std::mutex> lock(LinesMutex());
        Lines().push_back(std::move(line));
        return 0;
    }
    static std::vector<std::string>& Lines()
    {
        // Kept static because the callback is a plain function pointer that carries no instance.
        // Captures therefore share one list, and constructing another one empties it.
        static std::vector<std::string> lines;
        return lines;
    }
    static std::mutex& LinesMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    ScopedInstall<ConsolePrintCallback> m_Install;
};
