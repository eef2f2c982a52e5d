#include "VornaTestPaths.h"
#include "Platform/Dorvan/MetadataFile.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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

// Runs the player (with `environment` added, shell words) until it reports the application active,
// then interrupts it as Ctrl-C would and collects the rest of its output.
PlayerRun RunPlayerUntilActiveThenInterrupt(const std::string& environment, const std::string& arguments)
{
    PlayerRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return run;
    const std::string command = "exec env " + environment + " '" + VORNA_BINARY_DIR + "/player' " + arguments + " 2>&1";
    const pid_t child = fork();
    if (child == 0)
    {
        // The interrupt must reach the player as a user's would, also when this program was started with
        // interrupts ignored (in the background of a script), which the player would otherwise inherit.
        std::signal(SIGINT, SIG_DFL);
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    bool interrupted = false;
    char buffer[512];
    ssize_t count;
    while ((count = read(pipeEnds[0], buffer, sizeof(buffer))) > 0)
    {
        run.output.append(buffer, static_cast<size_t>(count));
        if (!interrupted && run.output.find("-> applicationDidBecomeActive()") != std::string::npos)
        {
            kill(child, SIGINT);
            interrupted = true;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

TEST(PlayerStart, WithoutTheBundlesManagedRuntimeStartupFailsWithOne)
{
    for (const char* arguments : {"--headless", "--headless -batchmode -logFile a.txt"})
    {
        const PlayerRun run = RunPlayer(arguments);
        EXPECT_EQ(run.exitCode, 1) << arguments << "\n" << run.output;
        EXPECT_NE(run.output.find("-> registered dorvan modules 0x"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("-> applicationDidFinishLaunching()\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\n   DORVAN intialization failed\n"), std::string::npos) << run.output;
    }
}

const std::string kSampleBundle = VORNA_BINARY_DIR "/bundles/sample";

bool SampleBundleWasBuilt()
{
    return std::filesystem::exists(kSampleBundle + "/Data/mainData");
}

// Off-screen, and in a window of SDL's off-screen video driver (there is no display under CI): the
// player starts the application on the sample bundle, drives it until interrupted and terminates it
// cleanly.
TEST(PlayerStart, RunsTheApplicationUntilInterrupted)
{
    if (!SampleBundleWasBuilt())
        GTEST_SKIP() << "the tools are not part of this build";
    const TemporaryFolder folder;
    const std::string places = "--container '" + folder.PathTo("container") + "' --bundle '" + kSampleBundle + "'";
    for (const char* host : {"--headless", ""})
    {
        const PlayerRun run = RunPlayerUntilActiveThenInterrupt("SDL_VIDEODRIVER=offscreen", places + " " + host);
        EXPECT_EQ(run.exitCode, 0) << host << "\n" << run.output;
        const size_t launched = run.output.find("-> applicationDidFinishLaunching()\n");
        const size_t active = run.output.find("-> applicationDidBecomeActive()\n");
        const size_t terminated = run.output.find("-> applicationWillTerminate()\n");
        ASSERT_NE(terminated, std::string::npos) << host << "\n" << run.output;
        EXPECT_LT(launched, active) << run.output;
        EXPECT_LT(active, terminated) << run.output;
        EXPECT_EQ(run.output.find("OpenGL ES:"), std::string::npos) << run.output;
        // Graphics came up: the main display asked for its render size, and the engine started.
        EXPECT_NE(run.output.find("Requesting Resolution: "), std::string::npos) << host << "\n" << run.output;
        EXPECT_NE(run.output.find("Initialize engine version: "), std::string::npos) << host << "\n" << run.output;
    }
}

// --frames ends the game by itself, as a script's quit would: cleanly and with 0.
TEST(PlayerStart, PlaysTheSampleBundleForTheFramesAskedFor)
{
    if (!SampleBundleWasBuilt())
        GTEST_SKIP() << "the tools are not part of this build";
    const PlayerRun run = RunPlayer("--headless --frames 3 --bundle '" + kSampleBundle + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Initialize engine version: "), std::string::npos) << run.output;
}

// Without a display the player says so in one line and plays off-screen.
TEST(PlayerStart, WithoutADisplayThePlayerPlaysHeadless)
{
    if (!SampleBundleWasBuilt())
        GTEST_SKIP() << "the tools are not part of this build";
    const TemporaryFolder folder;
    const PlayerRun run = RunPlayerUntilActiveThenInterrupt(
        "SDL_VIDEODRIVER=no-such-driver", "--container '" + folder.PathTo("container") + "' --frames 2 --bundle '" +
                                              kSampleBundle + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("player: no window ("), std::string::npos) << run.output;
    // The toolkit's application delegate says first whether a notification launched the application.
    EXPECT_NE(run.output.find("); playing headless\ndidFinishLaunchingWithOptions: Not from notification\n"
                              "-> applicationDidFinishLaunching()"),
              std::string::npos)
        << run.output;
}

TEST(PlayerStart, ABundleWithoutMainDataEndsTheStartWithOneAndNamesTheFile)
{
    const TemporaryFolder folder;
    std::filesystem::create_directories(folder.PathTo("bundle/Data/Managed"));
    std::string error;
    ASSERT_TRUE(dorvan::WriteMetadataFile(folder.PathTo("bundle/Data/Managed/global-metadata.dat"), &error)) << error;
    const PlayerRun run = RunPlayer("--headless --frames 3 --bundle '" + folder.PathTo("bundle") + "'");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // In this order: the error report of what is missing, then the console line that the engine did not start.
    const size_t missing = run.output.find("No mainData file was found, quitting player!\n   missing: " +
                                           folder.PathTo("bundle/Data/mainData") + "\n \n(Filename: ");
    EXPECT_NE(missing, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n   engine intialization failed\n", missing), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("engine intialization failed\n \n(Filename: "), std::string::npos) << run.output;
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
