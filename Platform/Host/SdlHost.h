#pragma once

#include "Platform/Base/Status.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/RunLoop.h"
#include "Platform/Host/SdlTouches.h"
#include "Platform/Host/WindowFit.h"

#include <memory>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace host
{
class ApplicationLifeCycle;
class GameControllerSource;
class MotionSensorSource;
class InputSink;
struct View;

// Passes one of the window's events on as the life cycle: focus gained and lost, minimised and
// restored, low memory, quit. Other events are not its business. Answers false once the application
// has been told to terminate.
bool DispatchSdlEvent(const SDL_Event& event, ApplicationLifeCycle& lifeCycle);

// Passes one of the window's events on as input: fingers and the left mouse button through `touches`,
// keys (without repeats) and typed text to the sink. Answers whether the event was input.
bool DispatchSdlInputEvent(const SDL_Event& event, SdlTouches& touches, InputSink& sink);

// The screen a window shows, in pixels, kept on the window (its SDL window data under
// kSdlWindowScreenKey) for the window's GL context: the engine renders at the screen's size whatever the
// window's size, and the frame is fitted into the window when it is presented. The size is the view tree
// the window shows, when it has one (it turns with the interface), else the size the window opened for.
struct SdlWindowScreen
{
    int width = 0;
    int height = 0;
    const View* root = nullptr;

    void GetSize(int& outWidth, int& outHeight) const;
};
inline constexpr const char* kSdlWindowScreenKey = "vorna.screen";

// The host with a real window: SDL2's video, a window made for OpenGL ES, and the main run loop on the
// real clock, which pumps the window's events between turns.
class SdlHost
{
public:
    // The device's screen in pixels: the window opens at this size, scaled down (keeping its shape) only
    // as far as the desktop needs (WindowFit.h).
    struct WindowOptions
    {
        std::string title = "player";
        int width = 640;
        int height = 1136;
    };

    // Null, with kInitializationFailed and the reason in *status (when asked for), when there is no
    // video or the window cannot be made.
    static std::unique_ptr<SdlHost> Create(const WindowOptions& options, platform::Status* status);
    ~SdlHost();
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    SDL_Window* GetWindow() const { return m_Window; }
    RunLoop& GetRunLoop() { return m_Loop; }

    // Activates the application, then runs the loop until it is told to terminate (the window is closed
    // or Quit is called).
    void Run(ApplicationLifeCycle& lifeCycle);
    // Any thread: ends Run as closing the window would.
    static void Quit();

    // From now on the window's input goes to `sink`; fingers land in the views of `root`, which spans
    // the screen (when the screen turns, the window turns with it); typed text comes while the system
    // keyboard is up. Both outlive the host's run.
    void SetInput(const View& root, InputSink& sink);

    // The desktop area a window may take: the display's usable bounds less room for the window's frame.
    static WindowSize DesktopArea(SDL_Window* window);

private:
    SdlHost();
    void FollowInputRootSize();

    RealClock m_Clock;
    RunLoop m_Loop;
    // The window's motion sensors and game controllers, installed while the host lives.
    std::unique_ptr<MotionSensorSource> m_MotionSensors;
    std::unique_ptr<GameControllerSource> m_GameControllers;
    SDL_Window* m_Window = nullptr;
    InputSink* m_InputSink = nullptr;
    // The screen the window shows, and the size in pixels the window was last sized for: a new one (the
    // screen turned) sizes the window again, a window resized by the user keeps its size and the
    // screen's image re-fits.
    SdlWindowScreen m_Screen;
    int m_SizedForWidth = 0;
    int m_SizedForHeight = 0;
    std::unique_ptr<SdlTouches> m_Touches;
};
// An alert as a message box of the window system: the buttons in order, the first also answering the
// escape key. Answers the pressed button's index, or 0 when no box could be shown.
struct AlertRecord;
int PresentSdlAlert(const AlertRecord& alert);
} // namespace host
