#pragma once

#include "Runtime/Core/Utilities/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// Collects the engine's console output (error reports included) while it exists; nothing is printed.
class ConsoleCapture
{
public:
    ConsoleCapture() : m_Install(gConsolePrintCallback, &Hook) { s_Text.clear(); }

    const std::string& Text() const { return s_Text; }

private:
    static int Hook(int, const char* format, va_list args)
    {
        char buffer[4096];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        s_Text += buffer;
        return 0;
    }

    static inline std::string s_Text;
    ScopedInstall<ConsolePrintCallback> m_Install;
};
