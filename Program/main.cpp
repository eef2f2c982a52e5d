// The player's process entry: first initialisation, command line, start-up and shutdown callbacks,
// then the application: a window (or, with --headless, an off-screen context) and the run loop that
// drives the application controller until the application terminates.

#include "Classes/Vorna/AppController.h"
#include "Classes/Vorna/MotionSensors.h"
#include "Classes/Vorna/PlayerCommandLine.h"
#include "Classes/Vorna/PlayerShellEngine.h"
#include "Classes/Vorna/ShellInput.h"
#include "Classes/Vorna/ShellPlayerServices.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/ApplicationLifeCycle.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/RunLoop.h"
#include "Platform/Host/SdlHost.h"
#include "Platform/Host/Screens.h"
#include "Platform/Host/SdlWindowFrames.h"
#include "Platform/Host/Touches.h"
#include "Platform/Metal/Metal.h"
#include "Platform/Host/DeviceServices.h"
#include "Plugins/NativeToolkit/LocalNotifications.h"
#include "Plugins/PluginInternalCalls.h"
#include "Program/PlayerModules.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/MessageQueue/ScriptMessageReceiver.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/PlatformDependent/PlatformSetup.h"
#include "Runtime/Survey/HardwareSurvey.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Scripts/UI/Widgets/InputField.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace
{
// Stands for the program's read-only constant data in the start-up log line.
const char kProgramConstants[] = "vorna player";

// The frame count after which the player quits (--frames); 0 for none.
int gFrameLimit = 0;
// Where the last of those frames is written (--screenshot); empty for nowhere.
std::string gScreenshotPath;
// The earlier frames written as PNG files (--capture), their paths absolute.
std::vector<PlayerCapture> gCaptures;
PlayerShellEngine* gPlayerEngine = nullptr;

// The headless player's scripted waits (--wait), whether each one's text has been logged, and the frames
// played while one held its frame back, which every scripted frame comes later by.
std::vector<PlayerWait> gWaits;
std::unique_ptr<std::atomic<bool>[]> gWaitsLogged;
uint32_t gHeldFrames = 0;
// How long one wait holds at most, in real time: past it the script goes on, and what it waited for
// is missing from the log.
constexpr double kWaitDeadlineSeconds = 60.0;
std::optional<std::chrono::steady_clock::time_point> gWaitStarted;
ConsolePrintCallback* gPreviousConsolePrint = nullptr;

// The number of the frame about to run in the script's counting.
uint32_t ScriptedFrame()
{
    return GetPlayerLoopFrameCount() + 1 - gHeldFrames;
}

// Sees every printed line (from any thread) for the waits' texts, then prints it as before.
int WatchLogForWaits(int consoleKind, const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0)
    {
        std::string text(static_cast<size_t>(length), '\0');
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(text.data(), text.size() + 1, format, copy);
        va_end(copy);
        for (size_t i = 0; i < gWaits.size(); ++i)
            if (!gWaitsLogged[i].load() && text.find(gWaits[i].text) != std::string::npos)
                gWaitsLogged[i].store(true);
    }
    return gPreviousConsolePrint != nullptr ? gPreviousConsolePrint(consoleKind, format, args) : 1;
}

// True while a wait holds the frame about to run: the frame plays without scripted input.
bool HoldForWait()
{
    const uint32_t frame = ScriptedFrame();
    for (size_t i = 0; i < gWaits.size(); ++i)
    {
        if (static_cast<uint32_t>(gWaits[i].frame) != frame || gWaitsLogged[i].load())
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (!gWaitStarted)
            gWaitStarted = now;
        if (std::chrono::duration<double>(now - *gWaitStarted).count() > kWaitDeadlineSeconds)
        {
            std::fprintf(stderr, "player: frame %d waited %g seconds for '%s'; going on\n", gWaits[i].frame,
                         kWaitDeadlineSeconds, gWaits[i].text.c_str());
            gWaitsLogged[i].store(true);
            break;
        }
        ++gHeldFrames;
        return true;
    }
    gWaitStarted.reset();
    return false;
}

// The headless player's scripted tap (--tap) and what delivers it to the main view; null without one.
std::optional<PlayerTap> gTap;
host::TouchTracker* gTapTouches = nullptr;
const host::Clock* gTapClock = nullptr;
// The headless player's scripted key press (--key), its SDL key code, and where keys go; null without one.
std::optional<PlayerKey> gKey;
int32_t gKeyCode = 0;
ShellInput* gKeyInput = nullptr;

// Answers the UI library's input fields under --edit-in-place: no on-screen keyboard.
bool NoOnScreenKeyboard()
{
    return false;
}

// The headless player's scripted typing (--type); it goes where keys go.
std::optional<PlayerTyping> gTyping;

int32_t ScriptedKeyCode(const std::string& name)
{
    if (name == "left")
        return SDLK_LEFT;
    if (name == "right")
        return SDLK_RIGHT;
    if (name == "up")
        return SDLK_UP;
    if (name == "down")
        return SDLK_DOWN;
    if (name == "return")
        return SDLK_RETURN;
    return SDLK_ESCAPE;
}

// The key goes down before its frame and up before the next.
void DeliverScriptedKey()
{
    if (!gKey || gKeyInput == nullptr)
        return;
    const uint32_t frame = ScriptedFrame();
    if (frame == static_cast<uint32_t>(gKey->frame))
        gKeyInput->HandleKey(gKeyCode, true);
    else if (frame == static_cast<uint32_t>(gKey->frame) + 1)
        gKeyInput->HandleKey(gKeyCode, false);
}

// The headless player's scripted wheel turn (--wheel); unset without one.
std::optional<PlayerWheel> gWheel;

// The engine's input reads the step in the wheel's frame; the step is gone again in the next.
void DeliverScriptedWheel()
{
    InputManager* input = GetInputManager();
    if (!gWheel || input == nullptr)
        return;
    const uint32_t frame = ScriptedFrame();
    if (frame == static_cast<uint32_t>(gWheel->frame))
        input->SetScrollDelta({0.0f, gWheel->dy});
    else if (frame == static_cast<uint32_t>(gWheel->frame) + 1)
        input->SetScrollDelta({});
}

// Typings after the first --type, each typed before its own frame.
std::vector<PlayerTyping> gLaterTypings;

void DeliverScriptedTyping()
{
    if (!gTyping || gKeyInput == nullptr)
        return;
    const uint32_t frame = ScriptedFrame();
    if (frame == static_cast<uint32_t>(gTyping->frame))
        gKeyInput->HandleText(gTyping->text);
    for (const PlayerTyping& typing : gLaterTypings)
        if (frame == static_cast<uint32_t>(typing.frame))
            gKeyInput->HandleText(typing.text);
}

// The headless player's scripted clock (--scripted-clock), which the engine's time then reads; null without one.
bool gUseScriptedClock = false;
const host::VirtualClock* gScriptedClock = nullptr;

double ScriptedClockSeconds()
{
    return gScriptedClock->Now();
}

// Taps after the first --tap: each finger lands before its frame and lifts before the next.
std::vector<PlayerTap> gLaterTaps;

// The finger lands before the tap's frame, moves by the tap's step before each later frame while it is
// down, and lifts (where it got to) before the frame `frames` later.
void DeliverScriptedTap()
{
    if (!gTap || gTapTouches == nullptr)
        return;
    const uint32_t frame = ScriptedFrame();
    for (const PlayerTap& tap : gLaterTaps)
    {
        if (frame == static_cast<uint32_t>(tap.frame))
            gTapTouches->Deliver(1, tap.x, tap.y, host::Touch::kBegan, 1, gTapClock->Now());
        else if (frame == static_cast<uint32_t>(tap.frame) + 1)
            gTapTouches->Deliver(1, tap.x, tap.y, host::Touch::kEnded, 1, gTapClock->Now());
    }
    const uint32_t first = static_cast<uint32_t>(gTap->frame), last = first + static_cast<uint32_t>(gTap->frames);
    if (frame < first || frame > last)
        return;
    const float steps = static_cast<float>(frame - first);
    const float x = gTap->x + gTap->moveX * steps, y = gTap->y + gTap->moveY * steps;
    const bool moving = gTap->moveX != 0.0f || gTap->moveY != 0.0f;
    if (frame == first)
        gTapTouches->Deliver(1, x, y, host::Touch::kBegan, 1, gTapClock->Now());
    else if (frame == last)
        gTapTouches->Deliver(1, x, y, host::Touch::kEnded, 1, gTapClock->Now());
    else if (moving)
        gTapTouches->Deliver(1, x, y, host::Touch::kMoved, 1, gTapClock->Now());
}

// The headless player's scripted device turns (--rotate), in command-line order.
std::vector<PlayerRotation> gRotations;

// The device turns before each turn's frame, in command-line order; the interface follows as the
// platform lets it.
void DeliverScriptedRotation()
{
    AppController* controller = GetAppController();
    if (controller == nullptr)
        return;
    // Each turn is taken once; a held frame comes again.
    std::erase_if(gRotations, [controller](const PlayerRotation& rotation) {
        if (ScriptedFrame() != static_cast<uint32_t>(rotation.frame))
            return false;
        host::Window& window = controller->GetWindow();
        host::SetDeviceOrientation(rotation.orientation, window, controller->SupportedInterfaceOrientationsForWindow(window));
        return true;
    });
}

void RunPlayerFrame()
{
    if (!HoldForWait())
    {
        DeliverScriptedTap();
        DeliverScriptedKey();
        DeliverScriptedWheel();
        DeliverScriptedTyping();
        DeliverScriptedRotation();
        for (const PlayerCapture& capture : gCaptures)
            if (gPlayerEngine != nullptr && ScriptedFrame() == static_cast<uint32_t>(capture.frame))
                gPlayerEngine->RequestScreenshot(capture.file);
        if (gFrameLimit > 0 && !gScreenshotPath.empty() && gPlayerEngine != nullptr &&
            ScriptedFrame() >= static_cast<uint32_t>(gFrameLimit))
            gPlayerEngine->RequestScreenshot(gScreenshotPath);
    }
    PlayerLoop(false, true);
    if (gFrameLimit > 0 && GetPlayerLoopFrameCount() - gHeldFrames >= static_cast<uint32_t>(gFrameLimit))
        SetQuitRequested(true);
}

// Always succeeds on this platform; a failure would end the process with -1.
bool PassCommandLineToEngine(int argc, char** argv)
{
    PlayerInitializeOnce();
    SetupCommandLine(argc, argv);
    return true;
}

// How often the headless player looks for a termination request, in seconds.
constexpr double kTerminationCheckInterval = 1.0 / 60.0;

// Set by SIGINT and SIGTERM while the headless player runs; the run loop turns it into termination.
volatile std::sig_atomic_t gTerminationRequested = 0;

void RequestTermination(int)
{
    gTerminationRequested = 1;
}

host::GLESVersion GLESVersionOf(int renderingAPI)
{
    return renderingAPI == kRenderingAPIGLES2 ? host::GLESVersion::kGLES2 : host::GLESVersion::kGLES3;
}

// Prints why no context was made; with one, keeps the GL driver loaded for the process.
std::unique_ptr<host::GLContext> KeepContext(std::unique_ptr<host::GLContext> context, const platform::Status& status)
{
    if (context == nullptr)
        ReportError(("   OpenGL ES: " + status.Text()).c_str(), __LINE__);
    else
        host::KeepGLDriverLoaded();
    return context;
}

// Launches the controller and runs the application until it terminates. Start-up failures and a quit
// that scripts ask for end the process from inside.
void RunApplication(const PlayerShellEngine::GLContextFactory& makeContext,
                    const PlayerShellEngine::RenderingWarmUp& warmUp, host::RunLoop& loop,
                    const std::function<void(AppController&, host::ApplicationLifeCycle&)>& run,
                    std::vector<const char*> arguments, mtl::MetalLayerPtr mainMetalLayer = nullptr)
{
    AppController* controller = nullptr;
    PlayerShellEngine engine(loop.GetClock(), makeContext, std::move(arguments),
                             [&controller] { controller->PresentFrameToDisplay(); });
    engine.SetRenderingWarmUp(warmUp);
    engine.SetMainMetalLayer(std::move(mainMetalLayer));
    ShellPlayerServices services(engine);
    gPlayerEngine = &engine;
    ScopedInstall<PlayerServices> installServices(gPlayerServices, &services);
    // Messages from the plug-ins reach the scripts of the game object they name.
    ScriptMessageReceiver scriptMessages;
    ScopedInstall<NativeMessageReceiver> installMessages(gNativeMessageReceiver, &scriptMessages);
    ScopedInstall<PlayerLoopFunction> installLoop(gPlayerLoop, &RunPlayerFrame);
    ScopedInstall<HardwareSurveyRequestFunction> installSurvey(gSendHardwareSurvey, &SendHardwareSurveyRequest);
    ScopedInstall<HardwareSurveyRequestFunction> installSurveyRelease(gReleaseHardwareSurveyRequest,
                                                                      &ReleaseHardwareSurveyRequest);
    LocalNotifications application(engine, loop, [&engine](int code) {
        engine.FinishRenderingWarmUp();
        std::exit(code);
    });
    controller = &application;
    host::ApplicationLifeCycle lifeCycle(application);
    application.DidFinishLaunching(host::GetBundlePath());
    lifeCycle.FinishedLaunching();
    run(application, lifeCycle);
    gPlayerEngine = nullptr;
}

// Off-screen at the device's pixel size, on the real clock; SIGINT and SIGTERM terminate it.
int RunHeadless(std::vector<const char*> arguments)
{
    const host::DeviceProfile& device = host::CurrentDeviceProfile();
    host::GLContextParams params;
    params.width = static_cast<int>(static_cast<float>(device.screenWidth) * device.scale);
    params.height = static_cast<int>(static_cast<float>(device.screenHeight) * device.scale);
    const auto makeContext = [params](int renderingAPI) mutable {
        params.version = GLESVersionOf(renderingAPI);
        platform::Status status;
        std::unique_ptr<host::GLContext> context = host::CreateHeadlessGLContext(params, &status);
        return KeepContext(std::move(context), status);
    };
    // On the scripted clock the run loop jumps to each next timer, so frames come one display refresh apart
    // of the clock's time whatever the rendering takes.
    host::RealClock realClock;
    host::VirtualClock scriptedClock;
    host::Clock& clock = gUseScriptedClock ? static_cast<host::Clock&>(scriptedClock) : realClock;
    std::optional<ScopedInstall<MonotonicClockFunction>> installTime;
    if (gUseScriptedClock)
    {
        gScriptedClock = &scriptedClock;
        installTime.emplace(gMonotonicClock, &ScriptedClockSeconds);
    }
    host::RunLoop loop(clock);
    host::SetMainRunLoop(&loop);
    std::signal(SIGINT, &RequestTermination);
    std::signal(SIGTERM, &RequestTermination);
    const auto warmUp = [] { return std::shared_ptr<void>(std::make_shared<host::HeadlessGLDriverWarmUp>()); };
    RunApplication(makeContext, warmUp, loop, [&loop, &clock](AppController& application, host::ApplicationLifeCycle& lifeCycle) {
        // Scripted touches reach the main view as a window's would.
        std::optional<ShellInput> input;
        std::optional<host::TouchTracker> touches;
        if ((gKey || gTyping) && application.GetVornaView() != nullptr)
        {
            input.emplace(*application.GetVornaView());
            gKeyInput = &*input;
        }
        if (gTap && application.GetVornaView() != nullptr)
        {
            if (!input)
                input.emplace(*application.GetVornaView());
            touches.emplace(application.GetWindow(),
                            [&input](std::span<const host::Touch* const> changed, std::span<const host::Touch* const> all) {
                                input->HandleTouches(changed, all);
                            });
            gTapTouches = &*touches;
            gTapClock = &clock;
        }
        lifeCycle.Activate();
        loop.AddTimer(0.0, kTerminationCheckInterval, [&] {
            if (gTerminationRequested == 0)
                return;
            lifeCycle.Terminate();
            loop.Stop();
        });
        loop.Run();
        gTapTouches = nullptr;
        gKeyInput = nullptr;
    }, std::move(arguments));
    host::SetMainRunLoop(nullptr);
    installTime.reset();
    gScriptedClock = nullptr;
    return 0;
}

// In a window that shows the device's screen at its pixel size, or smaller where the desktop needs it
// (the window may be resized; the screen's image fits itself into it); closing it terminates the
// application. The window's touches, mouse, keys and typed text reach the main view, the keyboard and
// the input manager.
int RunInWindow(std::vector<const char*> arguments)
{
    platform::Status status;
    const host::DeviceProfile& device = host::CurrentDeviceProfile();
    host::SdlHost::WindowOptions options;
    const host::Screen screen = host::Screens().GetMainScreen();
    options.width = screen.width;
    options.height = screen.height;
    std::unique_ptr<host::SdlHost> host = host::SdlHost::Create(options, &status);
    if (host == nullptr)
    {
        std::fprintf(stderr, "player: no window (%s); playing headless\n", status.Text().c_str());
        return RunHeadless(std::move(arguments));
    }
    // A display whose GL offers no OpenGL ES context at all still gives a window: play headless then,
    // rather than failing the device later.
    {
        host::GLContextParams probe;
        probe.version = host::GLESVersion::kGLES2;
        host::SetSdlGLAttributes(probe);
        platform::Status made;
        if (host::CreateSdlGLContext(host->GetWindow(), probe, &made) == nullptr)
        {
            std::fprintf(stderr, "player: the window has no OpenGL ES context (%s); playing headless\n",
                         made.Text().c_str());
            host.reset();
            return RunHeadless(std::move(arguments));
        }
    }
    const auto makeContext = [window = host->GetWindow()](int renderingAPI) {
        host::GLContextParams params;
        params.version = GLESVersionOf(renderingAPI);
        host::SetSdlGLAttributes(params);
        platform::Status created;
        std::unique_ptr<host::GLContext> context = host::CreateSdlGLContext(window, params, &created);
        return KeepContext(std::move(context), created);
    };
    // On Metal the window shows the main display's drawables: the GPU's thread hands each presented one
    // over, and the window's thread puts the newest on the window.
    auto frames = std::make_shared<host::SdlWindowFrames>(host->GetWindow());
    mtl::MetalLayerPtr mainMetalLayer = device.hasMetalGPU ? std::make_shared<mtl::MetalLayer>() : nullptr;
    if (mainMetalLayer != nullptr)
        mainMetalLayer->show = [frames](const mtl::TexturePtr& texture) {
            const uint32_t width = texture->GetWidth();
            const uint32_t height = texture->GetHeight();
            if (texture->GetPixelFormat() != mtl::kPixelFormatBGRA8Unorm || width == 0 || height == 0)
                return;
            std::vector<uint8_t> pixels(size_t(width) * height * 4);
            if (texture->GetBytes(0, 0, 0, 0, width, height, pixels.data(), size_t(width) * 4))
                frames->Submit(pixels.data(), int(width), int(height), size_t(width) * 4);
        };
    constexpr double kWindowFrameInterval = 1.0 / 120.0;
    const host::RunLoop::TimerID showFrames =
        host->GetRunLoop().AddTimer(0.0, kWindowFrameInterval, [frames] { frames->ShowPending(); });
    // Plug-in alerts show as the window system's message boxes.
    ScopedInstall<host::AlertPresenter> installAlerts(host::gAlertPresenter, &host::PresentSdlAlert);
    RunApplication(
        makeContext, nullptr, host->GetRunLoop(),
        [&host](AppController& application, host::ApplicationLifeCycle& lifeCycle) {
            if (application.GetVornaView() == nullptr)
                return host->Run(lifeCycle);
            ShellInput input(*application.GetVornaView());
            host->SetInput(application.GetWindow(), input);
            host->Run(lifeCycle);
        },
        std::move(arguments), mainMetalLayer);
    host->GetRunLoop().CancelTimer(showFrames);
    return 0;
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
    // After the platform's own console hook, which the waits' watch passes every line on to.
    gWaits = options.waits;
    if (!gWaits.empty())
    {
        gWaitsLogged = std::make_unique<std::atomic<bool>[]>(gWaits.size());
        gPreviousConsolePrint = gConsolePrintCallback.Get();
        gConsolePrintCallback.Install(&WatchLogForWaits);
    }
    // Gyroscope and device-motion updates stay off; the accelerometer is not affected.
    SetGyroscopeFeatureEnabled(false);

    if (!PassCommandLineToEngine(argc, argv))
        return -1;
    RegisterPlayerModules();
    InstallPluginsModule();
    gFrameLimit = options.frames;
    // The engine reads a relative screenshot path against the bundle's data folder; on the command line it
    // means the caller's working directory.
    if (options.screenshot)
        gScreenshotPath = std::filesystem::absolute(*options.screenshot).string();
    for (PlayerCapture capture : options.captures)
    {
        capture.file = std::filesystem::absolute(capture.file).string();
        gCaptures.push_back(std::move(capture));
    }
    gTap = options.tap;
    gLaterTaps = options.laterTaps;
    gKey = options.key;
    gWheel = options.wheel;
    gTyping = options.typing;
    gLaterTypings = options.laterTypings;
    gRotations = options.rotations;
    if (gKey)
        gKeyCode = ScriptedKeyCode(gKey->key);
    gUseScriptedClock = options.scriptedClock;
    if (options.editInPlace)
        VornaEngine::UI::gKeyboardSupportQuery.Install(&NoOnScreenKeyboard);

    PrintConsole("-> registered dorvan modules %p\n", static_cast<const void*>(kProgramConstants));

    // A write to a closed socket then fails in the caller instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<const char*> arguments(argv, argv + argc);
    return options.headless ? RunHeadless(std::move(arguments)) : RunInWindow(std::move(arguments));
}
