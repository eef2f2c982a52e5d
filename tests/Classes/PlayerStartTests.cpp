#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace
{
struct PlayerRun
{
    int exitCode = -1;
    std::string output;
};

// Runs the player with the arguments (shell words) and, unless they name their own, a container in a
// folder of the test's own, never the user's home.
PlayerRun RunPlayer(const std::string& arguments, bool ownContainer = false)
{
    PlayerRun run;
    const TemporaryFolder folder;
    const std::string containerArgument = ownContainer ? "" : " --container '" + folder.PathTo("container") + "'";
    const std::string command =
        std::string("'") + VORNA_BINARY_DIR + "/player'" + containerArgument + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    while (size_t count = fread(buffer, 1, sizeof(buffer), pipe))
        run.output.append(buffer, count);
    const int status = pclose(pipe);
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

TEST(PlayerStart, StartsLogsAndExitsCleanly)
{
    for (const char* arguments : { "", "-batchmode -logFile a.txt" })
    {
        const PlayerRun run = RunPlayer(arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments << "\n" << run.output;
        EXPECT_NE(run.output.find("-> registered dorvan modules 0x"), std::string::npos) << run.output;
    }
}

TEST(PlayerStart, RefusedCommandLineEndsWithMinusOneAndSaysWhy)
{
    struct Case
    {
        const char* arguments;
        bool ownContainer;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"--no-such-option", false, 255, "player: unknown option '--no-such-option'\nTry 'player --help'"},
        {"--device", false, 255, "player: --device needs a PROFILE\n"},
        {"--device no-such-device", false, 255, "unknown device profile 'no-such-device'"},
        {"--container ''", true, 255, "player: --container names no folder"},
        {"--container /dev/null/container", true, 255, "player: cannot use the container /dev/null/container"},
        {"--help", false, 0, "\n  --container FOLDER  "},
    };
    for (const Case& c : cases)
    {
        const PlayerRun run = RunPlayer(c.arguments, c.ownContainer);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
        EXPECT_EQ(run.output.find("registered dorvan modules"), std::string::npos) << c.arguments;
    }
}
}
