#pragma once

#include "Platform/Host/Clock.h"
#include "Platform/Host/RunLoop.h"

#include <memory>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace host
{
class ApplicationLifeCycle;

// Passes one of the window's events on as the life cycle: focus gained and lost, minimised and
// restored, low memory, quit. Other events are not its business. Answers false once the application
// has been told to terminate.
bool DispatchSdlEvent(const SDL_Event& event, ApplicationLifeCycle& lifeCycle);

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

    // Null with the reason in `error` when there is no video or the window cannot be made.
    static std::unique_ptr<SdlHost> Create(const WindowOptions& options, std::string* error);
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

private:
    SdlHost();

    RealClock m_Clock;
    RunLoop m_Loop;
    SDL_Window* m_Window = nullptr;
};
} // namespace host
