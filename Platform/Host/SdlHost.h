#pragma once

#include "Platform/Base/Status.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/RunLoop.h"
#include "Platform/Host/SdlTouches.h"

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

// The host with a real window: SDL2's video, a window made for OpenGL ES, and the main run loop on the
// real clock, which pumps the window's events between turns.
class SdlHost
{
public:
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
    // the window (the window follows its size); typed text comes while the system keyboard is up. Both
    // outlive the host's run.
    void SetInput(const View& root, InputSink& sink);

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
    const View* m_InputRoot = nullptr;
    std::unique_ptr<SdlTouches> m_Touches;
};
// An alert as a message box of the window system: the buttons in order, the first also answering the
// escape key. Answers the pressed button's index, or 0 when no box could be shown.
struct AlertRecord;
int PresentSdlAlert(const AlertRecord& alert);
} // namespace host
