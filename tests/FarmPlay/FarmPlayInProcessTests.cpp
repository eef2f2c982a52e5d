// The farm game played with the real player loop in the test's own process, on the headless host: the
// application controller starts the farm bundle (built for a freshly started tools/farmserver whose slots
// grow fast) as the player program does, on the host's virtual clock, and the test touches and types at
// the places the scene description gives between frames. It logs in with the server's demo account,
// plants a seed, lets the frames run until the server's push of the slot's next growth stage has come,
// and harvests through the level information window and its confirmation; frames written through the
// engine's capture after the login, the planting, the stage push and the harvest show the slot, the
// item above it and the hub at their places, and a second login through the server's own client finds
// the slot empty and the harvested amount in the holding and the balance. Both OpenGL ES devices play it.
//
// The engine starts once in a process (its classes, managed runtime and graphics are set up for the
// process), so each device plays in a process of its own: ctest runs each case alone, and a case that
// finds the engine already played in this process runs itself again in a fresh one.

#include "Classes/Vorna/MotionSensors.h"
#include "Classes/Vorna/PlayerCommandLine.h"
#include "Classes/Vorna/PlayerModules.h"
#include "Classes/Vorna/PlayerShellEngine.h"
#include "Classes/Vorna/RenderingAPI.h"
#include "Classes/Vorna/ShellInput.h"
#include "Classes/Vorna/ShellPlayerServices.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/ApplicationLifeCycle.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Host/Views.h"
#include "Plugins/NativeToolkit/LocalNotifications.h"
#include "Plugins/PluginInternalCalls.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/PlatformDependent/MessageQueue/ScriptMessageReceiver.h"
#include "Runtime/PlatformDependent/PlatformQueries.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Scripts/Game/Screens/HubScreens.h"
#include "Scripts/Kit/Internal/UILabel.h"
#include "tests/Scripts/Network/FarmServerProcess.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/FarmPlaySupport.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace farmplay
{
// Whether this process has started the engine already.
bool gPlayedInThisProcess = false;

// The frame the application controller runs through the installed player loop: the engine's frame, then
// the host's run loop hands control back to the test.
host::RunLoop* gFrameLoop = nullptr;
bool gFrameRan = false;

void RunInProcessFrame()
{
    PlayerLoop(false, true);
    gFrameRan = true;
    gFrameLoop->Stop();
}

// The engine's time follows the host's virtual clock, as the player's scripted clock does.
const host::VirtualClock* gPlayClock = nullptr;

double PlayClockSeconds()
{
    return gPlayClock->Now();
}

// How long one wait for the server may take at most, in real time.
constexpr double kWaitDeadlineSeconds = 60.0;

class FarmPlayInProcess : public testing::TestWithParam<PlayDevice>
{
};

TEST_P(FarmPlayInProcess, LogInPlantWaitForTheStagePushThenHarvestThroughTheLevelInformation)
{
    const PlayDevice& device = GetParam();
    if (gPlayedInThisProcess)
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const SceneRun run = RunSceneCommand(self + " --gtest_filter='" + info->test_suite_name() + "." + info->name() + "'");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
        return;
    }
    gPlayedInThisProcess = true;

    nettest::FarmServerProcess server("server", {"--growth-rate", kGrowthRate});
    ASSERT_NE(server.Port(), 0) << "tools/farmserver did not start";
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("farm");
    const std::string failure = BuildBundleFor(folder, server.Port(), bundle);
    ASSERT_TRUE(failure.empty()) << failure;

    // The process as the player's entry sets it up for its options.
    PlayerOptions options;
    options.headless = true;
    options.bundle = bundle;
    options.container = folder.PathTo("container");
    options.device = host::FindDeviceProfile(device.profile);
    ASSERT_NE(options.device, nullptr) << device.profile;
    std::string error;
    ASSERT_TRUE(ApplyPlayerOptions(options, &error)) << error;
    SetupPlatformEnvironment();
    // After the platform's own console hook: everything the engine and the game print from here on.
    ConsoleCapture log;
    SetGyroscopeFeatureEnabled(false);
    PlayerInitializeOnce();
    // The engine keeps the array for the process.
    static const char* const arguments[] = {"player"};
    SetupCommandLine(1, arguments);
    RegisterPlayerModules();
    InstallPluginsModule();
    // A write to a closed socket then fails in the caller instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // The application on the headless host, off-screen at the device's pixel size.
    host::HeadlessHost host;
    gFrameLoop = &host.GetRunLoop();
    gPlayClock = &host.GetClock();
    ScopedInstall<MonotonicClockFunction> installTime(gMonotonicClock, &PlayClockSeconds);
    const host::DeviceProfile& profile = *options.device;
    const auto makeContext = [&profile](int renderingAPI) {
        host::GLContextParams params;
        params.version = renderingAPI == kRenderingAPIGLES2 ? host::GLESVersion::kGLES2 : host::GLESVersion::kGLES3;
        params.width = static_cast<int>(static_cast<float>(profile.screenWidth) * profile.scale);
        params.height = static_cast<int>(static_cast<float>(profile.screenHeight) * profile.scale);
        std::unique_ptr<host::GLContext> context = host::CreateHeadlessGLContext(params, nullptr);
        if (context != nullptr)
            host::KeepGLDriverLoaded();
        return context;
    };
    AppController* controller = nullptr;
    PlayerShellEngine engine(host.GetClock(), makeContext, {"player"}, [&controller] { controller->PresentFrameToDisplay(); });
    engine.SetRenderingWarmUp([] { return std::shared_ptr<void>(std::make_shared<host::HeadlessGLDriverWarmUp>()); });
    ShellPlayerServices services(engine);
    ScopedInstall<PlayerServices> installServices(gPlayerServices, &services);
    ScriptMessageReceiver scriptMessages;
    ScopedInstall<NativeMessageReceiver> installMessages(gNativeMessageReceiver, &scriptMessages);
    ScopedInstall<PlayerLoopFunction> installLoop(gPlayerLoop, &RunInProcessFrame);
    std::optional<int> exited;
    LocalNotifications application(engine, host.GetRunLoop(), [&](int code) {
        exited = code;
        host.GetRunLoop().Stop();
    });
    controller = &application;
    host::ApplicationLifeCycle lifeCycle(application);
    application.DidFinishLaunching(host::GetBundlePath());
    lifeCycle.FinishedLaunching();
    ASSERT_FALSE(exited.has_value()) << log.Text();
    ASSERT_NE(application.GetVornaView(), nullptr) << log.Text();
    ShellInput input(*application.GetVornaView());
    host.SetInput(application.GetWindow(), input);
    lifeCycle.Activate();
    if (device.orientation != 0)
        host::SetDeviceOrientation(device.orientation, application.GetWindow(),
                                   application.SupportedInterfaceOrientationsForWindow(application.GetWindow()));

    // One frame of the display link; frames(n) runs n of them.
    auto frame = [&] {
        gFrameRan = false;
        while (!gFrameRan && !exited)
            host.GetRunLoop().Run();
    };
    auto frames = [&](int count) {
        for (int i = 0; i < count && !exited; ++i)
            frame();
    };
    // A finger lands before a frame and lifts before the next.
    const PlayScreen screen(device.width, device.height);
    auto tap = [&](const PlayPlace& place) {
        host.TouchDown(1, float(screen.PointX(place.x)), float(screen.PointY(place.y)));
        frame();
        host.TouchUp(1);
        frame();
    };
    // Frames run until the text is in the log: the server's replies and pushes come in real time.
    auto waitFor = [&](const std::string& text) {
        const auto start = std::chrono::steady_clock::now();
        while (!log.Contains(text) && !exited &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kWaitDeadlineSeconds)
            frame();
        return log.Contains(text);
    };
    // The frame after the request is written through the engine's capture.
    auto capture = [&](const std::string& file) {
        engine.RequestScreenshot(file);
        frame();
    };

    const std::array<std::string, 4> waits = PlayWaitTexts();
    const std::array<std::string, 4> shots = {folder.PathTo("login.png"), folder.PathTo("planted.png"),
                                              folder.PathTo("grown.png"), folder.PathTo("harvested.png")};
    // The play; it stops at the first wait that runs out and answers what did not come.
    auto play = [&]() -> std::string {
        // Through the start-up scene to the login window; each field takes the keyboard a few frames
        // after its touch, and the account and the password are typed into it; then the login.
        frames(109);
        tap(kAccountField);
        frames(3);
        host.TypeText(kDemoAccount);
        frames(5);
        tap(kPasswordField);
        frames(3);
        host.TypeText(kDemoAccount);
        frames(5);
        tap(kLoginButton);
        if (!waitFor(waits[0]))
            return waits[0];
        frames(5);
        capture(shots[0]);
        // The slot opens the seeds; the seed plants.
        tap(kPlaySlotPlace);
        frames(40);
        tap(kSeedButton);
        if (!waitFor(waits[1]))
            return waits[1];
        frames(5);
        capture(shots[1]);
        if (!waitFor(waits[2]))
            return waits[2];
        frames(5);
        capture(shots[2]);
        // The slot opens its level information; its action asks for the confirmation, which harvests.
        tap(kPlaySlotPlace);
        frames(15);
        tap(kInfoAction);
        frames(15);
        tap(kConfirmButton);
        if (!waitFor(waits[3]))
            return waits[3];
        frames(20);
        capture(shots[3]);
        frames(10);
        // The hub shows the balance the server sent after the harvest.
        const std::string balance = dorvan::ToUtf8(
            dorvan::NullCheck(dorvan::NullCheck(FarmGame::NoticePanel::Instance)->balanceLabel)->get_text());
        std::istringstream state(ServerState(server.Port(), kPlayKind));
        std::string slot, holding, held;
        state >> slot >> holding >> held;
        EXPECT_EQ(balance, held + ".0") << state.str();
        return exited ? "the application ended by itself" : "";
    };
    const std::string missing = play();

    // The application ends as the platform ends it: the engine cleans up (the captures are written by
    // then) and shuts down.
    lifeCycle.Terminate();
    const std::string text = log.Text();
    ASSERT_TRUE(missing.empty()) << "waited in vain for: " << missing << "\n" << text;
    EXPECT_NE(text.find(device.deviceLine), std::string::npos) << text;
    ExpectTheFarmPlayed(text, server.Port(), shots, screen);
}

INSTANTIATE_TEST_SUITE_P(Devices, FarmPlayInProcess, testing::ValuesIn(kPlayDevices),
                         [](const testing::TestParamInfo<PlayDevice>& info) { return std::string(info.param.profile); });
}  // namespace farmplay
