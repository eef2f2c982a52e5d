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

PlayerRun RunPlayer(const std::string& arguments)
{
    PlayerRun run;
    // The player's container goes to a folder of the test's own, never the user's home.
    const TemporaryFolder folder;
    const std::string command = std::string("'") + VORNA_BINARY_DIR + "/player' --container '" +
                                folder.PathTo("container") + "' " + arguments + " 2>&1";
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

TEST(PlayerStart, UnknownDeviceProfileEndsWithMinusOne)
{
    const PlayerRun run = RunPlayer("--device no-such-device");
    EXPECT_EQ(run.exitCode, 255) << run.output;
}
}
