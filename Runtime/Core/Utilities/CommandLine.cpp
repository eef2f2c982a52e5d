/*
 * Answers questions about the program's arguments by scanning the stored argument vector on each
 * call; only the two flags behind IsInteractiveSession are worked out once, during setup.
 */
#include "Runtime/Core/Utilities/CommandLine.h"

#include "Runtime/Core/Utilities/StringUtilities.h"

namespace
{
int gArgumentCount = 0;
const char* const* gArguments = nullptr;
bool gBatchMode = false;
bool gAutomated = false;

// Whether the argument is "-" followed by name, letter case ignored.
bool IsOption(const char* argument, const char* name)
{
    return argument[0] == '-' && StrICmp(argument + 1, name) == 0;
}

int FindOption(const char* name)
{
    for (int i = 0; i < gArgumentCount; ++i)
    {
        if (IsOption(gArguments[i], name))
            return i;
    }
    return -1;
}
}

void SetupCommandLine(int argc, const char* const* argv)
{
    // A null vector counts as no arguments, so the searches never touch it. Both globals must be
    // set before the flag queries below, which read them.
    gArgumentCount = argv ? argc : 0;
    gArguments = argv;
    gBatchMode = HasCommandLineArgument("batchmode");
    gAutomated = HasCommandLineArgument("automated");
}

bool HasCommandLineArgument(const char* name)
{
    return FindOption(name) >= 0;
}

std::vector<std::string> GetCommandLineValues(const char* name)
{
    std::vector<std::string> values;
    const int option = FindOption(name);
    if (option < 0)
        return values;
    // "-size 640 480 -automated" gives 640 and 480 for "size". A negative number such as "-5" also
    // ends the values.
    for (int i = option + 1; i < gArgumentCount && gArguments[i][0] != '-'; ++i)
        values.emplace_back(gArguments[i]);
    return values;
}

std::string GetCommandLineValue(const char* name)
{
    std::vector<std::string> values = GetCommandLineValues(name);
    return values.empty() ? std::string() : std::move(values.front());
}

bool IsInteractiveSession()
{
    return !gBatchMode && !gAutomated;
}
