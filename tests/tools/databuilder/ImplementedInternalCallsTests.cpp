// Every managed call that has a native implementation, by name, after a player process has installed
// every module: a call that a module stops registering, or registers under another name, would leave
// managed code with the stand-in or with MissingMethodException.

#include "Program/PlayerModules.h"
#include "Plugins/PluginInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCallTable.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace
{
// Every described call that names a native function, sorted (generated from the *.calls descriptions).
const char* const kImplementedInternalCalls[] = {
#include "ManagedCalls/ImplementedInternalCalls.inc"
};

bool IsListed(const char* name)
{
    return std::any_of(std::begin(kImplementedInternalCalls), std::end(kImplementedInternalCalls),
                       [name](const char* listed) { return std::strcmp(listed, name) == 0; });
}

// Installing the modules changes the class registry for the rest of the process: the checks run in a
// child, which prints each name that fails and exits with their count.
[[noreturn]] void CheckImplementedNamesInChild()
{
    int failures = 0;
    // The modules the player installs.
    RegisterPlayerModules();
    InstallPluginsModule();
    RegisterEngineInternalCalls();
    for (const char* name : kImplementedInternalCalls)
        if (!InternalCallIsImplemented(name))
        {
            std::fprintf(stderr, "not implemented: %s\n", name);
            ++failures;
        }
    // The engine's table names every call managed code may make; those not listed above keep the stand-in.
    for (size_t i = 0; i < kEngineInternalCallNameCount; ++i)
        if (InternalCallIsImplemented(kEngineInternalCallNames[i]) && !IsListed(kEngineInternalCallNames[i]))
        {
            std::fprintf(stderr, "implemented but not listed: %s\n", kEngineInternalCallNames[i]);
            ++failures;
        }
    std::exit(failures);
}

TEST(ImplementedInternalCallsDeathTest, EveryModuleInstalledImplementsExactlyTheListedNames)
{
    EXPECT_EXIT(CheckImplementedNamesInChild(), testing::ExitedWithCode(0), "^$");
}
}  // namespace
