#pragma once

// The engine's screen manager on this platform: it answers from the screen state that the shell's views
// keep current, and records resolution and orientation requests there for the shell to apply at its own
// pace (the main view makes its surface anew, the application controller turns the interface). Main thread.

#include "Runtime/Graphics/ScreenManager.h"

class ScreenManagerIPhone final : public ScreenManager
{
public:
    // The base records the request; the screen state keeps it turned to agree with the orientation.
    void SetResolutionRequest(int width, int height, int fullScreen, int refreshRate) override;
    // The size changes once the main view has made its surface for the request.
    bool SetResolutionImmediate(int, int, bool, int) override { return true; }
    Resolution GetCurrentResolution() const override;
    int GetSleepTimeout() const override;
    void SetSleepTimeout(int timeout) override;
    int GetWidth() const override;
    int GetHeight() const override;
    float GetDPI() const override;
    void RequestOrientation(int orientation) override;
    int GetScreenOrientation() const override;
    // The interface turns only through requests: a call is reported and does nothing else.
    void SetScreenOrientation(int orientation) override;
};

// Makes CreateScreenManager create the platform's screen manager.
void InstallPlatformScreenManager();
