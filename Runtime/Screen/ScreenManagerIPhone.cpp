/*
 * Forwards the engine's screen queries and requests to the one ScreenState, the DPI query to the
 * device and the sleep timeout to the idle timer setting. A resolution or orientation request goes
 * to the base class first and then to the screen state, which may swap its own copy of the size.
 */
#include "Runtime/Screen/ScreenManagerIPhone.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/PlatformQueries/DeviceInfo.h"
#include "Runtime/Screen/ScreenState.h"

void ScreenManagerIPhone::SetResolutionRequest(int width, int height, int fullScreen, int refreshRate)
{
    ScreenManager::SetResolutionRequest(width, height, fullScreen, refreshRate);
    GetScreenState().RequestResolution(width, height);
}

Resolution ScreenManagerIPhone::GetCurrentResolution() const
{
    const ScreenState& state = GetScreenState();
    // The rate is the constant 60, whatever refreshRate a request carried, because the screen
    // state is given just the width and height.
    return Resolution{state.GetWidth(), state.GetHeight(), ScreenState::kRefreshRate};
}

int ScreenManagerIPhone::GetSleepTimeout() const
{
    return ScreenState::GetIdleTimerSetting();
}

void ScreenManagerIPhone::SetSleepTimeout(int timeout)
{
    ScreenState::SetIdleTimerSetting(timeout);
}

int ScreenManagerIPhone::GetWidth() const
{
    return GetScreenState().GetWidth();
}

int ScreenManagerIPhone::GetHeight() const
{
    return GetScreenState().GetHeight();
}

float ScreenManagerIPhone::GetDPI() const
{
    return DeviceScreenDPI();
}

void ScreenManagerIPhone::RequestOrientation(int orientation)
{
    ScreenManager::RequestOrientation(orientation);
    GetScreenState().RequestOrientation(orientation);
}

int ScreenManagerIPhone::GetScreenOrientation() const
{
    return GetScreenState().GetScreenOrientation();
}

void ScreenManagerIPhone::SetScreenOrientation(int)
{
    PrintConsole("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void InstallPlatformScreenManager()
{
    // The unary plus turns the captureless lambda into a plain function pointer. The caller of the
    // factory receives a new object.
    gScreenManagerFactory.Install(+[]() -> ScreenManager* { return new ScreenManagerIPhone(); });
}
