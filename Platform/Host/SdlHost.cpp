#include "Platform/Host/SdlHost.h"

#include "Platform/Base/LeakChecker.h"
#include "Platform/Host/DeviceServices.h"
#include "Platform/Host/GameControllers.h"
#include "Platform/Host/SdlMotionSensors.h"
#include "Platform/Host/ApplicationLifeCycle.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/SystemKeyboard.h"
#include "Platform/Host/Touches.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace host
{
namespace
{
// How often the window's events are read, in seconds: well under a display refresh.
constexpr double kEventPumpInterval = 1.0 / 240.0;
// Room left on the desktop for a window's title bar and borders, which its size does not include.
constexpr int kFrameAllowanceX = 16;
constexpr int kFrameAllowanceY = 64;
}

bool DispatchSdlEvent(const SDL_Event& event, ApplicationLifeCycle& lifeCycle)
{
    switch (event.type)
    {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            lifeCycle.Terminate();
            break;
        case SDL_APP_LOWMEMORY:
            lifeCycle.MemoryWarning();
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event)
            {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    lifeCycle.Activate();
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    lifeCycle.Deactivate();
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    lifeCycle.EnterBackground();
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    lifeCycle.EnterForeground();
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return !lifeCycle.IsTerminated();
}

bool DispatchSdlInputEvent(const SDL_Event& event, SdlTouches& touches, InputSink& sink)
{
    switch (event.type)
    {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (event.key.repeat != 0)
                return true;
            sink.HandleKey(event.key.keysym.sym, event.type == SDL_KEYDOWN);
            return true;
        case SDL_TEXTINPUT:
            sink.HandleText(event.text.text);
            return true;
        default:
            return touches.HandleEvent(event);
    }
}

SdlHost::SdlHost() : m_Loop(m_Clock) {}

std::unique_ptr<SdlHost> SdlHost::Create(const WindowOptions& options, platform::Status* status)
{
    // OpenGL ES contexts come through EGL on X11 as on Wayland: the X11 driver's default (GLX) makes ES
    // contexts that Mesa never makes current. Set before the video driver loads, as SDL requires; a
    // user's own setting of the variable wins.
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_FORCE_EGL, "1", SDL_HINT_DEFAULT);
    int videoFailed;
    {
        // The video start reaches for the session's message bus. Where no bus address is set and none
        // can be launched (a virtual X server's session, for one), the bus library's failed launch
        // drops the buffer it read the launcher's answer into (1032 bytes), which nothing of ours or
        // SDL's holds.
        platform::ScopedLeakCheckerIgnore busLibraryDropsLaunchAnswer;
        videoFailed = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    if (videoFailed != 0)
    {
        if (status != nullptr)
            *status = platform::Status(platform::StatusCode::kInitializationFailed, std::string("SDL video: ") + SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<SdlHost> host(new SdlHost());
    SetSdlGLAttributes(GLContextParams());
    const WindowSize area = DesktopArea(nullptr);
    const WindowSize size = ChooseWindowSize(options.width, options.height, area.width, area.height);
    host->m_Screen.width = host->m_SizedForWidth = options.width;
    host->m_Screen.height = host->m_SizedForHeight = options.height;
    {
        // Where the window's GL comes through GLX, the GL driver it loads keeps a block (128 bytes) in its
        // own data and does not free it when it is unloaded with the GL library: after that nothing
        // holds the block.
        platform::ScopedLeakCheckerIgnore glDriverKeepsABlock;
        host->m_Window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          size.width, size.height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    }
    // A video driver without OpenGL (the dummy one) still makes a plain window.
    if (host->m_Window == nullptr)
        host->m_Window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          size.width, size.height, SDL_WINDOW_RESIZABLE);
    if (host->m_Window == nullptr)
    {
        if (status != nullptr)
            *status = platform::Status(platform::StatusCode::kInitializationFailed, std::string("SDL window: ") + SDL_GetError());
        return nullptr;
    }
    SDL_SetWindowData(host->m_Window, kSdlWindowScreenKey, &host->m_Screen);
    SetMainRunLoop(&host->m_Loop);
    host->m_MotionSensors = std::make_unique<SdlMotionSensors>();
    gMotionSensorSource.Install(host->m_MotionSensors.get());
    host->m_GameControllers = std::make_unique<SdlGameControllers>();
    gGameControllerSource.Install(host->m_GameControllers.get());
    return host;
}

SdlHost::~SdlHost()
{
    if (m_InputSink != nullptr)
        GetSystemKeyboard().SetTextInputHook(nullptr);
    SetMainRunLoop(nullptr);
    if (gMotionSensorSource.Get() == m_MotionSensors.get())
        gMotionSensorSource.Install(nullptr);
    if (gGameControllerSource.Get() == m_GameControllers.get())
        gGameControllerSource.Install(nullptr);
    m_GameControllers.reset();
    m_MotionSensors.reset();
    if (m_Window != nullptr)
    {
        SDL_SetWindowData(m_Window, kSdlWindowScreenKey, nullptr);
        SDL_DestroyWindow(m_Window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlHost::Run(ApplicationLifeCycle& lifeCycle)
{
    lifeCycle.Activate();
    const RunLoop::TimerID pump = m_Loop.AddTimer(0.0, kEventPumpInterval, [this, &lifeCycle] {
        FollowInputRootSize();
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
        {
            if (m_InputSink != nullptr && DispatchSdlInputEvent(event, *m_Touches, *m_InputSink))
                continue;
            if (!DispatchSdlEvent(event, lifeCycle))
            {
                m_Loop.Stop();
                return;
            }
        }
    });
    m_Loop.Run();
    m_Loop.CancelTimer(pump);
    // The view tree may go after the run: the window keeps the size it last showed.
    m_Screen.GetSize(m_Screen.width, m_Screen.height);
    m_Screen.root = nullptr;
}

void SdlWindowScreen::GetSize(int& outWidth, int& outHeight) const
{
    outWidth = width;
    outHeight = height;
    if (root == nullptr || root->width < 1.0f || root->height < 1.0f)
        return;
    const float scale = root->contentScaleFactor > 0.0f ? root->contentScaleFactor : 1.0f;
    outWidth = static_cast<int>(std::lround(root->width * scale));
    outHeight = static_cast<int>(std::lround(root->height * scale));
}

WindowSize SdlHost::DesktopArea(SDL_Window* window)
{
    const int display = window != nullptr ? std::max(SDL_GetWindowDisplayIndex(window), 0) : 0;
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(display, &bounds) != 0 && SDL_GetDisplayBounds(display, &bounds) != 0)
        return {};
    return {std::max(bounds.w - kFrameAllowanceX, 1), std::max(bounds.h - kFrameAllowanceY, 1)};
}

// When the screen the window shows changes its size (it turned with the interface), the window is sized
// for it again; otherwise the window keeps the size it has, which the user may have changed.
void SdlHost::FollowInputRootSize()
{
    int width = 0;
    int height = 0;
    m_Screen.GetSize(width, height);
    if (width < 1 || height < 1 || (width == m_SizedForWidth && height == m_SizedForHeight))
        return;
    m_SizedForWidth = width;
    m_SizedForHeight = height;
    const WindowSize area = DesktopArea(m_Window);
    const WindowSize size = ChooseWindowSize(width, height, area.width, area.height);
    SDL_SetWindowSize(m_Window, size.width, size.height);
    // Centred again, so that the turned window stays on its display.
    const int display = std::max(SDL_GetWindowDisplayIndex(m_Window), 0);
    SDL_SetWindowPosition(m_Window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

void SdlHost::SetInput(const View& root, InputSink& sink)
{
    m_InputSink = &sink;
    m_Screen.root = &root;
    m_Touches = std::make_unique<SdlTouches>(
        root,
        [&sink](std::span<const Touch* const> touches, std::span<const Touch* const> all) {
            sink.HandleTouches(touches, all);
        },
        [window = m_Window](int& width, int& height) { SDL_GetWindowSize(window, &width, &height); });
    // The window takes typed text while the system keyboard is up.
    GetSystemKeyboard().SetTextInputHook([](bool shown) {
        if (shown)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    });
    if (!GetSystemKeyboard().IsShown())
        SDL_StopTextInput();
}

void SdlHost::Quit()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

int PresentSdlAlert(const AlertRecord& alert)
{
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (size_t i = 0; i < alert.buttons.size(); ++i)
    {
        SDL_MessageBoxButtonData button{};
        button.flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0;
        button.buttonid = static_cast<int>(i);
        button.text = alert.buttons[i].c_str();
        buttons.push_back(button);
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = alert.title.c_str();
    box.message = alert.message.c_str();
    box.numbuttons = static_cast<int>(buttons.size());
    box.buttons = buttons.data();
    int pressed = 0;
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0)
        return 0;
    return pressed;
}
} // namespace host
