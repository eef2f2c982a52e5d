// The player's process entry: first initialisation, command line, start-up and shutdown callbacks.
// The application loop, the managed runtime and the engine start come in with later layers; until then
// the player starts, reports itself and exits cleanly.

#include "Classes/Vorna/PlayerCommandLine.h"
#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/PlatformDependent/PlatformQueries.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace
{
// Stands for the program's read-only constant data in the start-up log line.
const char kProgramConstants[] = "vorna player";

bool gPlayerInitialized = false;

void PlayerShutdown()
{
    if (!gPlayerInitialized)
        return;
    gPlayerInitialized = false;
    RunShutdownCallbacks();
    ClearCurrentDirectory();
    GetMemoryManager().FrameMaintenance(true);
    CleanupThreadAllocators();
}

// Once per process, on the main thread; the shutdown runs at process exit however the process ends.
void PlayerInitializeOnce()
{
    if (gPlayerInitialized)
        return;
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    // The default allocators and the main thread's temporary stack.
    InitializeThreadAllocators();
    gPlayerInitialized = true;
    RunStartupCallbacks();
    std::atexit(&PlayerShutdown);
}

// Always succeeds on this platform; a failure would end the process with -1.
bool PassCommandLineToEngine(int argc, char** argv)
{
    PlayerInitializeOnce();
    SetupCommandLine(argc, argv);
    return true;
}
}

int main(int argc, char** argv)
{
    // Where the app's container and bundle are, and which device profile this host plays.
    PlayerOptions options;
    std::string error;
    if (!ParsePlayerCommandLine(argc, argv, [](const char* name) { return std::getenv(name); }, &options, &error))
    {
        std::fprintf(stderr, "player: %s\nTry 'player --help' for the options.\n", error.c_str());
        return -1;
    }
    if (options.help)
    {
        std::fputs(PlayerUsage().c_str(), stdout);
        return 0;
    }
    if (!ApplyPlayerOptions(options, &error))
    {
        std::fprintf(stderr, "player: %s\n", error.c_str());
        return -1;
    }
    SetupPlatformEnvironment();

    if (!PassCommandLineToEngine(argc, argv))
        return -1;

    PrintConsole("-> registered dorvan modules %p\n", static_cast<const void*>(kProgramConstants));

    // A write to a closed socket then fails in the caller instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    PrintConsole("player: nothing to play yet, exiting\n");
    return 0;
}
