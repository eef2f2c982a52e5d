// The farm game played with the real player loop in the test's own process, on the headless host: the
// application controller starts the farm bundle (built for a freshly started tools/farmserver whose slots
// grow fast) as the player program does, on the host's virtual clock, and the test touches and types at
// the places the scene description gives between frames. It logs in with the server's demo account,
// plants a seed, lets the frames run until the server's push of the slot's last growth stage has come,
// and harvests through the level information window and its confirmation; frames written through the
// engine's capture after the login, the planting, the stage push and the harvest show the slot, the
// item above it and the hub at their places, and a second login through the server's own client finds
// the slot empty and the harvested amount in the holding and the balance. Both OpenGL ES devices play it.
//
// The engine starts once in a process (its classes, managed runtime and graphics are set up for the
// process), so each device plays in a process of its own: ctest runs each case alone, and a case that
// finds the engine already played in this process runs itself again in a fresh one.

#include "Scripts/Game/Screens/HubPanel.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "tests/FarmPlay/InProcessGame.h"
#include "tests/Scripts/Network/FarmServerProcess.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/FarmPlaySupport.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

namespace farmplay
{
class FarmPlayInProcess : public testing::TestWithParam<PlayDevice>
{
};

TEST_P(FarmPlayInProcess, LogInPlantWaitForTheStagePushThenHarvestThroughTheLevelInformation)
{
    const PlayDevice& device = GetParam();
    if (!RunAloneOrRerun())
        return;

    nettest::FarmServerProcess server("server", {"--growth-rate", kGrowthRate});
    ASSERT_NE(server.Port(), 0) << "tools/farmserver did not start";
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("farm");
    const std::string failure = BuildBundleFor(folder, server.Port(), bundle);
    ASSERT_TRUE(failure.empty()) << failure;

    InProcessGame game(bundle, folder.PathTo("container"), device.profile, device.orientation);
    ASSERT_TRUE(game.Failure().empty()) << game.Failure();
    const PlayScreen screen(device.width, device.height);
    auto tap = [&](const PlayPlace& place) { game.TapPixel(screen.PointX(place.x) * 2.0, screen.PointY(place.y) * 2.0); };

    const std::array<std::string, 4> waits = PlayWaitTexts();
    const std::array<std::string, 4> shots = {folder.PathTo("login.png"), folder.PathTo("planted.png"),
                                              folder.PathTo("grown.png"), folder.PathTo("harvested.png")};
    // The play; it stops at the first wait that runs out and answers what did not come.
    auto play = [&]() -> std::string {
        // Through the start-up scene to the login window; each field takes the keyboard a few frames
        // after its touch, and the account and the password are typed into it; then the login.
        game.Frames(109);
        tap(kAccountField);
        game.Frames(3);
        game.Type(kDemoAccount);
        game.Frames(5);
        tap(kPasswordField);
        game.Frames(3);
        game.Type(kDemoAccount);
        game.Frames(5);
        tap(kLoginButton);
        if (!game.WaitFor(waits[0]))
            return waits[0];
        game.Frames(5);
        game.Capture(shots[0]);
        // The slot opens the seeds; the seed plants.
        tap(kPlaySlotPlace);
        game.Frames(40);
        tap(kSeedButton);
        if (!game.WaitFor(waits[1]))
            return waits[1];
        game.Frames(5);
        game.Capture(shots[1]);
        if (!game.WaitFor(waits[2]))
            return waits[2];
        game.Frames(5);
        game.Capture(shots[2]);
        // The slot opens its level information; its action asks for the confirmation, which harvests.
        tap(kPlaySlotPlace);
        game.Frames(15);
        tap(kInfoAction);
        game.Frames(15);
        tap(kConfirmButton);
        if (!game.WaitFor(waits[3]))
            return waits[3];
        game.Frames(20);
        game.Capture(shots[3]);
        game.Frames(10);
        // The hub shows the balance the server sent after the harvest.
        const std::string balance = dorvan::ToUtf8(
            dorvan::NullCheck(dorvan::NullCheck(FarmGame::NoticePanel::Instance)->balanceLabel)->get_text());
        std::istringstream state(ServerState(server.Port(), kPlayKind));
        std::string slot, holding, held;
        state >> slot >> holding >> held;
        EXPECT_EQ(balance, held + ".0") << state.str();
        return game.Exited() ? "the application ended by itself" : "";
    };
    const std::string missing = play();

    game.Terminate();
    const std::string text = game.Log().Text();
    ASSERT_TRUE(missing.empty()) << "waited in vain for: " << missing << "\n" << text;
    EXPECT_NE(text.find(device.deviceLine), std::string::npos) << text;
    ExpectTheFarmPlayed(text, server.Port(), shots, screen);
}

INSTANTIATE_TEST_SUITE_P(Devices, FarmPlayInProcess, testing::ValuesIn(kPlayDevices),
                         [](const testing::TestParamInfo<PlayDevice>& info) { return std::string(info.param.profile); });
}  // namespace farmplay
