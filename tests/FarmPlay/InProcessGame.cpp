/*
 * Runs the player application inside the test process on a headless host and lets a test drive it
 * one frame at a time. The constructor applies the player options, starts the engine, launches the
 * application and records a failure text if a step fails. Input goes to the host, and Frame() then
 * turns the host's run loop until the installed loop function has run the engine once and stopped
 * it. The waiting calls repeat Frame() between checks. Hooks without a context argument reach the
 * current game through file-level pointers, and RunAloneOrRerun() gives the engine to one test per
 * process.
 */
#include "tests/FarmPlay/InProcessGame.h"

#include "Classes/Vorna/MotionSensors.h"
#include "Classes/Vorna/PlayerShellEngine.h"
#include "Classes/Vorna/RenderingAPI.h"
#include "Classes/Vorna/ScreenshotCapture.h"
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
#include "Program/PlayerModules.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/MessageQueue/ScriptMessageReceiver.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/PlatformDependent/PlatformSetup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>

namespace farmplay
{
namespace
{
// Whether this process has started the engine already.
bool gEngineStartedHere = false;

// The frame the application controller runs through the installed player loop: the engine's frame, then
// the host's run loop hands control back to the test.
host::RunLoop* gInProcessLoop = nullptr;
// Tells a return of the run loop after an engine frame from a return for another cause; Frame()
// clears it and waits for it.
bool gInProcessFrameRan = false;

void RunOneInProcessFrame()
{
    PlayerLoop(false, true);
    gInProcessFrameRan = true;
    gInProcessLoop->Stop();
}

// The engine's time follows the host's virtual clock, as the player's scripted clock does.
const host::VirtualClock* gInProcessClock = nullptr;

// Installed while Parts is being built, but gInProcessClock is set only after that, so the time
// must not be read before then.
double InProcessClockSeconds()
{
    return gInProcessClock->Now();
}

// How long one wait for the server may take at most, in real time.
constexpr double kServerWaitSeconds = 60.0;
}  // namespace

// The first caller gets true and runs its body here. Later callers have their test run in a child
// process, where the flag is false again, and get false, so they must return without touching the
// engine. Needs a running test, since the filter is built from the current test's names.
bool RunAloneOrRerun()
{
    if (!gEngineStartedHere)
    {
        gEngineStartedHere = true;
        return true;
    }
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const SceneRun run = RunSceneCommand(self + " --gtest_filter='" + info->test_suite_name() + "." + info->name() + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Exit code 0 is not enough: a run whose filter matched no test, or whose test was skipped,
    // can also end with 0.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    return false;
}

// The order of the members matters: they are built from top to bottom and destroyed in reverse.
// Host and log outlive the engine and application, and the services and message receiver are
// declared before the installs that point at them, so each install goes first.
struct InProcessGame::Parts
{
    // The engine's callbacks capture this, and one uses application, which is built later; the
    // engine must not present a frame before the constructor is done.
    explicit Parts(const host::DeviceProfile& device)
        : profile(device),
          installTime(gMonotonicClock, &InProcessClockSeconds),
          engine(host.GetClock(), [this](int api) { return MakeContext(api); }, {"player"},
                 [this] { application.PresentFrameToDisplay(); }),
          services(engine),
          installServices(gPlayerServices, &services),
          installMessages(gNativeMessageReceiver, &scriptMessages),
          installLoop(gPlayerLoop, &RunOneInProcessFrame),
          application(engine, host.GetRunLoop(),
                      [this](int code) {
                          // Recording the code makes Exited() true, and stopping the loop lets a
                          // waiting Frame() return and see it.
                          exited = code;
                          host.GetRunLoop().Stop();
                      }),
          lifeCycle(application)
    {
    }

    // Any API other than kRenderingAPIGLES2 gets a GLES3 context. The result is null when creation
    // fails.
    std::unique_ptr<host::GLContext> MakeContext(int renderingAPI) const
    {
        host::GLContextParams params;
        params.version = renderingAPI == kRenderingAPIGLES2 ? host::GLESVersion::kGLES2 : host::GLESVersion::kGLES3;
        params.width = static_cast<int>(static_cast<float>(profile.screenWidth) * profile.scale);
        params.height = static_cast<int>(static_cast<float>(profile.screenHeight) * profile.scale);
        std::unique_ptr<host::GLContext> context = host::CreateHeadlessGLContext(params, nullptr);
        if (context != nullptr)
            host::KeepGLDriverLoaded();
        return context;
    }

    // Everything the engine and the game print from the platform's own console hook on.
    ConsoleCapture log;
    const host::DeviceProfile& profile;
    host::HeadlessHost host;
    ScopedInstall<MonotonicClockFunction> installTime;
    PlayerShellEngine engine;
    ShellPlayerServices services;
    ScopedInstall<PlayerServices> installServices;
    ScriptMessageReceiver scriptMessages;
    ScopedInstall<NativeMessageReceiver> installMessages;
    ScopedInstall<PlayerLoopFunction> installLoop;
    // Empty until the application exits, so an exit with code 0 still counts as an exit.
    std::optional<int> exited;
    LocalNotifications application;
    host::ApplicationLifeCycle lifeCycle;
    std::unique_ptr<ShellInput> input;
    bool terminated = false;
};

// After an early failure m_Parts stays null. Exited() and Terminate() allow for that, but input
// calls, Capture() and Log() dereference it, so a test must check for failure first.
InProcessGame::InProcessGame(const std::string& bundle, const std::string& container, const std::string& profile,
                             int orientation)
{
    // The process as the player's entry sets it up for its options.
    PlayerOptions options;
    options.headless = true;
    options.bundle = bundle;
    options.container = container;
    options.device = host::FindDeviceProfile(profile);
    if (options.device == nullptr)
    {
        m_Failure = "no device profile " + profile;
        return;
    }
    std::string error;
    if (!ApplyPlayerOptions(options, &error))
    {
        m_Failure = error;
        return;
    }
    SetupPlatformEnvironment();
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
    m_Parts = std::make_unique<Parts>(*options.device);
    Parts& parts = *m_Parts;
    gInProcessLoop = &parts.host.GetRunLoop();
    gInProcessClock = &parts.host.GetClock();
    // The shared_ptr<void> hides the type but still destroys the object as a
    // HeadlessGLDriverWarmUp.
    parts.engine.SetRenderingWarmUp([] { return std::shared_ptr<void>(std::make_shared<host::HeadlessGLDriverWarmUp>()); });
    parts.application.DidFinishLaunching(host::GetBundlePath());
    parts.lifeCycle.FinishedLaunching();
    if (parts.exited.has_value() || parts.application.GetVornaView() == nullptr)
    {
        m_Failure = "the application did not launch\n" + parts.log.Text();
        return;
    }
    // Built only now because the view it needs comes with the launch.
    parts.input = std::make_unique<ShellInput>(*parts.application.GetVornaView());
    parts.host.SetInput(parts.application.GetWindow(), *parts.input);
    parts.lifeCycle.Activate();
    if (orientation != 0)
        host::SetDeviceOrientation(orientation, parts.application.GetWindow(),
                                   parts.application.SupportedInterfaceOrientationsForWindow(parts.application.GetWindow()));
    const int width = static_cast<int>(static_cast<float>(options.device->screenWidth) * options.device->scale);
    const int height = static_cast<int>(static_cast<float>(options.device->screenHeight) * options.device->scale);
    // Orientations 3 and 4 swap the sides: a 375 by 667 point screen at scale 2 is 750 by 1334
    // pixels, and 1334 by 750 when turned.
    const bool turned = orientation == 3 || orientation == 4;
    m_Width = turned ? height : width;
    m_Height = turned ? width : height;
}

InProcessGame::~InProcessGame()
{
    // The members are destroyed after this body, so the application still exists while it
    // terminates.
    Terminate();
}

void InProcessGame::Frame()
{
    gInProcessFrameRan = false;
    // The loop may return without an engine frame, so it is run again; the exit check keeps this
    // from spinning forever once the application has ended.
    while (!gInProcessFrameRan && !Exited())
        m_Parts->host.GetRunLoop().Run();
}

void InProcessGame::Frames(int count)
{
    for (int i = 0; i < count && !Exited(); ++i)
        Frame();
}

// At scale 2, pixel 300 becomes point 150. The frame between down and up lets the game see the
// touch held before it is released.
void InProcessGame::TapPixel(double x, double y)
{
    // Touches are given in points.
    const double scale = m_Parts->profile.scale;
    m_Parts->host.TouchDown(1, float(x / scale), float(y / scale));
    Frame();
    m_Parts->host.TouchUp(1);
    Frame();
}

// Runs no frame itself, unlike TapPixel() and PressKey(); the caller has to step the game
// afterwards.
void InProcessGame::Type(const std::string& text)
{
    m_Parts->host.TypeText(text);
}

void InProcessGame::PressKey(int32_t sdlKey)
{
    m_Parts->host.KeyDown(sdlKey);
    Frame();
    m_Parts->host.KeyUp(sdlKey);
    Frame();
}

bool InProcessGame::WaitFor(const std::string& text)
{
    return WaitUntil([&] { return Log().Contains(text); });
}

// The limit uses real time because the engine's clock is virtual. The condition is checked before
// the first frame and once more at the end, so success in the last frame counts even if the
// application exited in it; it must bear being called repeatedly.
bool InProcessGame::WaitUntil(const std::function<bool()>& condition)
{
    const auto start = std::chrono::steady_clock::now();
    while (!condition() && !Exited() &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kServerWaitSeconds)
        Frame();
    return condition();
}

// A file already at this path ends the wait after the first frame, so use a fresh path. Running
// out of frames is not reported; the caller checks for the file.
void InProcessGame::Capture(const std::string& file)
{
    m_Parts->engine.RequestScreenshot(file);
    Frame();
    // Behind a threaded device the capture is taken by a later present.
    for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i)
        Frame();
    // The file exists as soon as the writer opens it: its bytes are all there once the writer is done.
    WaitForScreenshotWriter();
}

bool InProcessGame::Exited() const
{
    return m_Parts == nullptr || m_Parts->exited.has_value();
}

const ConsoleCapture& InProcessGame::Log() const
{
    return m_Parts->log;
}

void InProcessGame::Terminate()
{
    if (m_Parts == nullptr || m_Parts->terminated || m_Parts->application.GetVornaView() == nullptr)
        return;
    // Set before the call, so a later or nested Terminate(), such as the destructor's, does
    // nothing.
    m_Parts->terminated = true;
    m_Parts->lifeCycle.Terminate();
}
}  // namespace farmplay
