// The farm game played in the headless player on Mesa against a freshly started tools/farmserver whose
// slots grow fast: the farm bundle is built again with a configuration that names the test's server (the
// description reads the configuration text from a file), then scripted touches and typed keys, at the
// places the scene description gives, log in with the server's demo account, plant a seed on an empty
// slot, let the frames run until the server's push of the slot's last growth stage has come, and harvest
// the slot through the level information window and its confirmation. Frames written after the login,
// the planting, the stage push and the harvest show the slot's sprite and the item above it in their
// generated colours; a second login through the server's own client finds the slot empty and the
// harvested amount in the holding and the balance, and the hub's menu bar stands at its place in each
// frame. Both OpenGL ES devices play it. Here the player program plays it, scripted on its command line
// as ./run.sh would start it; tests/FarmPlay plays the same with the player loop in the test's process.

#include "tests/Scripts/Network/FarmServerProcess.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/FarmPlaySupport.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

namespace farmplay
{
class FarmPlay : public testing::TestWithParam<PlayDevice>
{
};

// The play's script, on the scripted clock: the login's touches and typing, a wait for the last package
// of the login, the slot and the seed, a wait for the slot's push, a wait for the push of its last
// growth stage, then the slot, the level information's action and the confirmation, and a wait for the
// harvest's reply. The captures come a few frames after each wait; no scripted frame follows a tap
// directly with a wait, so that no finger stays down while it holds.
constexpr int kLoginWaitFrame = 150;
constexpr int kLoginShotFrame = 155;
constexpr int kSlotFrame = 160;
constexpr int kSeedFrame = 200;
constexpr int kPlantedWaitFrame = 210;
constexpr int kPlantedShotFrame = 215;
constexpr int kGrownWaitFrame = 220;
constexpr int kGrownShotFrame = 225;
constexpr int kInfoFrame = 230;
constexpr int kActionFrame = 245;
constexpr int kConfirmFrame = 260;
constexpr int kHarvestWaitFrame = 270;
constexpr int kHarvestedShotFrame = 290;
constexpr int kLastFrame = 300;

TEST_P(FarmPlay, LogInPlantWaitForTheStagePushThenHarvestThroughTheLevelInformation)
{
    const PlayDevice& device = GetParam();
    nettest::FarmServerProcess server("server", {"--growth-rate", kGrowthRate});
    ASSERT_NE(server.Port(), 0) << "tools/farmserver did not start";
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("farm");
    const std::string failure = BuildBundleFor(folder, server.Port(), bundle);
    ASSERT_TRUE(failure.empty()) << failure;

    const PlayScreen screen(device.width, device.height);
    auto touch = [&](int frame, const PlayPlace& place) {
        return " --tap " + std::to_string(frame) + "," + std::to_string(screen.PointX(place.x)) + "," +
               std::to_string(screen.PointY(place.y));
    };
    const std::string account = kDemoAccount;
    std::string script;
    script += touch(110, kAccountField) + " --type 115," + account;
    script += touch(120, kPasswordField) + " --type 125," + account;
    script += touch(130, kLoginButton);
    script += touch(kSlotFrame, kPlaySlotPlace);
    script += touch(kSeedFrame, kSeedButton);
    script += touch(kInfoFrame, kPlaySlotPlace);
    script += touch(kActionFrame, kInfoAction);
    script += touch(kConfirmFrame, kConfirmButton);
    const std::array<std::string, 4> waitTexts = PlayWaitTexts();
    const int waitFrames[4] = {kLoginWaitFrame, kPlantedWaitFrame, kGrownWaitFrame, kHarvestWaitFrame};
    for (int i = 0; i < 4; ++i)
        script += " --wait '" + std::to_string(waitFrames[i]) + "," + waitTexts[i] + "'";
    const std::array<std::string, 4> shots = {folder.PathTo("login.png"), folder.PathTo("planted.png"),
                                              folder.PathTo("grown.png"), folder.PathTo("harvested.png")};
    const int shotFrames[4] = {kLoginShotFrame, kPlantedShotFrame, kGrownShotFrame, kHarvestedShotFrame};
    for (int i = 0; i < 4; ++i)
        script += " --capture " + std::to_string(shotFrames[i]) + "," + shots[i];
    const SceneRun run = RunSceneCommand(std::string(VORNA_BINARY_DIR) + "/player --bundle " + bundle + " --container " +
                                         folder.PathTo("container") + " --device " + device.profile + " --headless --scripted-clock" +
                                         (device.orientation != 0 ? " --rotate 1," + std::to_string(device.orientation) : "") +
                                         " --frames " + std::to_string(kLastFrame) + script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(device.deviceLine), std::string::npos) << run.output;
    // No wait ran out.
    EXPECT_EQ(run.output.find("seconds for"), std::string::npos) << run.output;
    ExpectTheFarmPlayed(run.output, server.Port(), shots, screen);
}

// Leaving the farm through the settings after the login reloads the start-up scene, whose loading thread
// makes the scenes' script instances and runs their constructors and field transfers: on the collector,
// made to collect often, a collection that starts on that thread must find it attached to the managed
// runtime (the collector aborts on a thread it does not know). The arena is played too; both devices play.
class FarmLeave : public testing::TestWithParam<PlayDevice>
{
};

TEST_P(FarmLeave, LeavingReloadsTheStartupSceneWhileTheCollectorCollectsOften)
{
    nettest::FarmServerProcess server("server");
    ASSERT_NE(server.Port(), 0) << "tools/farmserver did not start";
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("farm");
    const std::string failure = BuildBundleFor(folder, server.Port(), bundle);
    ASSERT_TRUE(failure.empty()) << failure;
    const PlayDevice& device = GetParam();
    const PlayScreen screen(device.width, device.height);
    auto touch = [&](int frame, const PlayPlace& place) {
        return " --tap " + std::to_string(frame) + "," + std::to_string(screen.PointX(place.x)) + "," +
               std::to_string(screen.PointY(place.y));
    };
    using Layout = gamecontent::HubLayout;
    // The settings button is the hub's last; the leave button stands 100 below the settings window.
    const PlayPlace settingsButton = {Layout::ButtonX(6), Layout::kButtonsY};
    const PlayPlace leaveButton = {0, Layout::kScreenY - 100};
    const std::string account = kDemoAccount;
    std::string script = touch(110, kAccountField) + " --type 115," + account + touch(120, kPasswordField) +
                         " --type 125," + account + touch(130, kLoginButton) + " --wait '150," + PlayWaitTexts()[0] + "'" +
                         touch(170, settingsButton) + touch(190, leaveButton) + " --wait '200," + Literals::kLeaveLog + "'";
    for (const char* heap : {"gc", "arena"})
    {
        SCOPED_TRACE(heap);
        // A free-space divisor this large has the collector collect at nearly every growth of the heap.
        const SceneRun run = RunSceneCommand(std::string("DORVAN_HEAP=") + heap + " GC_FREE_SPACE_DIVISOR=1000 " +
                                             VORNA_BINARY_DIR + "/player --bundle " + bundle + " --container " +
                                             folder.PathTo(std::string("container-") + heap) + " --device " + device.profile +
                                             " --headless --scripted-clock" +
                                             (device.orientation != 0 ? " --rotate 1," + std::to_string(device.orientation) : "") +
                                             " --frames 500" + script);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("Collecting from unknown thread"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("seconds for"), std::string::npos) << run.output;
        // The start-up scene came again and its configuration loader read the configuration once more.
        const size_t left = run.output.find(Literals::kLeaveLog);
        ASSERT_NE(left, std::string::npos) << run.output;
        EXPECT_NE(run.output.find(Literals::kSummaryPrefixes[1] + std::to_string(server.Port()), left), std::string::npos) << run.output;
    }
}

// --rotate repeated: the device turns to landscape and back, each turn at its frame, and the frames
// written after each show the screen the turn left (the farm follows every orientation).
TEST(FarmRotate, TheDeviceTurnsAndTurnsBackEachTurnAtItsFrame)
{
    TemporaryFolder folder;
    const std::string landscape = folder.PathTo("landscape.png"), portrait = folder.PathTo("portrait.png");
    const SceneRun run = RunSceneCommand(std::string(VORNA_BINARY_DIR) + "/player --bundle " VORNA_BINARY_DIR
                                         "/bundles/farm --container " + folder.PathTo("container") +
                                         " --device iphone4 --headless --scripted-clock --rotate 2,3 --rotate 6,1"
                                         " --capture 4," + landscape + " --capture 8," + portrait + " --frames 10");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const PlayShot turned = ReadSceneShot(landscape);
    EXPECT_EQ(turned.width, 960) << run.output;
    EXPECT_EQ(turned.height, 640);
    const PlayShot back = ReadSceneShot(portrait);
    EXPECT_EQ(back.width, 640) << run.output;
    EXPECT_EQ(back.height, 960);
}

// Whether something accepts connections on the loopback port.
bool LoopbackAnswers(int port)
{
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool answered = connect(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(socketFd);
    return answered;
}

// A loopback port that was free a moment ago (the system's pick for port 0).
int FreeLoopbackPort()
{
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(socketFd);
    return port;
}

// run.sh on a build folder of the test's own (the player, the farm bundle and its configuration naming a
// free port, where no server runs): it starts the game server there, the player plays the farm headless
// and connects, and when the player has quit no server is left on the port. A server that takes longer
// to start than a busy machine's usual (here it waits 12 s before it starts) is waited for: the player
// starts only once the server listens.
TEST(FarmRunScript, PlaysTheFarmAgainstTheServerItStartsAndLeavesNoneRunning)
{
    TemporaryFolder folder;
    const std::string build = folder.PathTo("build");
    std::filesystem::create_directories(build + "/content/farm");
    std::filesystem::create_directories(build + "/bundles");
    std::filesystem::create_symlink(VORNA_BINARY_DIR "/player", build + "/player");
    // A python3 first on the path that waits before it runs the one after it.
    const std::string slowPython = folder.PathTo("slow");
    std::filesystem::create_directories(slowPython);
    {
        std::ofstream script(slowPython + "/python3");
        script << "#!/bin/sh\nsleep 12\nPATH=\"${PATH#*:}\" exec python3 \"$@\"\n";
    }
    std::filesystem::permissions(slowPython + "/python3", std::filesystem::perms::owner_all);
    const struct
    {
        const char* name;
        std::string environment;
    } cases[] = {
        {"a server that starts at once", ""},
        {"a server slow to start", "PATH=" + slowPython + ":\"$PATH\" "},
    };
    const int port = FreeLoopbackPort();
    // The photo store at the port the configuration names, so that no other server's store is in the way.
    const int photoPort = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    ASSERT_NE(photoPort, 0);
    const std::string failure = BuildBundleFor(folder, port, build + "/bundles/farm", photoPort);
    ASSERT_TRUE(failure.empty()) << failure;
    std::filesystem::copy_file(folder.PathTo("farmconfig.txt"), build + "/content/farm/farmconfig.txt");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(LoopbackAnswers(port));
        const std::string shot = folder.PathTo("farm.png");
        const std::string log = folder.PathTo("run.log");
        // Each play starts from a new player's container, without the earlier play's frame.
        std::filesystem::remove_all(folder.PathTo("container"));
        std::filesystem::remove(shot);
        // The output goes to a file, so that a server left running could not hold the test's pipe open.
        const SceneRun run = RunSceneCommand(c.environment + "VORNA_SKIP_BUILD=1 VORNA_BUILD_DIR=" + build + " " +
                                             VORNA_SOURCE_DIR "/run.sh --headless --device iphone4 --container " +
                                             folder.PathTo("container") + " --frames 150 --screenshot " + shot +
                                             " > " + log + " 2>&1");
        std::ifstream in(log);
        const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(run.exitCode, 0) << output;
        EXPECT_NE(output.find("farmserver listening on 127.0.0.1:" + std::to_string(port)), std::string::npos) << output;
        EXPECT_NE(output.find("farmserver photo store on http://127.0.0.1:" + std::to_string(photoPort) + "/"),
                  std::string::npos) << output;
        // The server's log (its standard error is run.sh's) shows the player's connection.
        EXPECT_NE(output.find(" connected\n"), std::string::npos) << output;
        EXPECT_EQ(output.find("Not connected to the game server"), std::string::npos) << output;
        EXPECT_EQ(output.find("Error"), std::string::npos) << output;
        const PlayShot frame = ReadSceneShot(shot);
        EXPECT_EQ(frame.width, 640) << output;
        EXPECT_EQ(frame.height, 960);
        EXPECT_FALSE(LoopbackAnswers(port)) << "the server run.sh started is still running";
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, FarmPlay, testing::ValuesIn(kPlayDevices),
                         [](const testing::TestParamInfo<PlayDevice>& info) { return std::string(info.param.profile); });
INSTANTIATE_TEST_SUITE_P(Devices, FarmLeave, testing::ValuesIn(kPlayDevices),
                         [](const testing::TestParamInfo<PlayDevice>& info) { return std::string(info.param.profile); });
}  // namespace farmplay
