#pragma once

#include "Classes/Vorna/DisplaySurface.h"

#include <string>

class RenderPluginDelegate;
struct VornaFrameStats;

// Everything the application shell asks of the engine and of its rendering back end: start-up,
// frames, the displays and the records over their surfaces, pause and focus, shutdown. The player
// gives the shell its implementation (PlayerShellEngine); tests use a recording one. Main thread.
class ShellEngine : public DisplaySurfaceEngine
{
public:
    virtual ~ShellEngine() = default;

    // Start-up, in the order the shell calls them. A false answer ends the process.
    virtual bool ScriptingInitializeRuntime(const std::string& managedFolder) = 0;
    virtual bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundlePath) = 0;
    // Makes the device or context of a rendering interface (2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal).
    virtual bool CreateRenderingInterface(int renderingAPI) = 0;
    // At launch, once the interface exists: the display manager, with the main display's view on the
    // interface's layer. Screens connected from then on are tracked.
    virtual void InitializeDisplayManager(int /*renderingAPI*/) {}
    virtual bool InitializeGfxDevice(int renderingAPI) = 0;
    virtual bool PlayerInitEngineGraphics() = 0;
    // Publishes the displays that have a connection to the engine and scripts, once graphics exist.
    virtual void UpdateDisplayListInVorna() = 0;
    virtual void PlayerLoadFirstLevel() = 0;
    virtual void StartFrameStatsTiming() = 0;

    // Frames. The graphics device's present ends in the shell's PresentFrameToDisplay, which presents
    // the display surfaces.
    virtual void PlayerLoop() = 0;
    virtual bool IsQuitRequested() = 0;
    virtual int GetTargetFrameRate() = 0;   // frames per second; -1 when not set
    // The main view's surface follows the requested resolution and the display settings. When it is
    // made anew, the render delegate (null for none) hears of it before, with the parameters, and after;
    // the answer says whether it was.
    virtual bool RecreateSurfaceIfNeeded(RenderPluginDelegate* delegate = nullptr) = 0;
    // The main view's surface made anew whatever it holds. An engine that keeps no surface of its own
    // has nothing to remake beyond what the check does.
    virtual void RecreateSurface(RenderPluginDelegate* delegate = nullptr) { RecreateSurfaceIfNeeded(delegate); }
    // Presents every display that has a surface; the delegate (null for none) hears each frame resolved.
    virtual void PresentDisplays(RenderPluginDelegate* delegate) = 0;
    // The main display's surface once the graphics device exists, else null.
    virtual VornaDisplaySurfaceBase* GetMainDisplaySurface() = 0;
    // The timing and device counters of the frame being presented.
    virtual void GetFrameStats(VornaFrameStats& stats) = 0;
    // While a full-screen movie plays over the paused engine: draws the movie's current frame into the
    // main display's surface and presents it. False when nothing was drawn (no surface, no frame yet).
    virtual bool PresentMovieFrame() { return false; }
    // Waits until the graphics device has finished all the rendering it was given (before a forced
    // rotation); nothing without a device.
    virtual void FinishRendering() {}

    // Pause state 0 running, 2 paused; scripts are told when a pause begins and ends.
    virtual void SetPlayerPause(int pauseState) = 0;
    virtual int GetPlayerPause() = 0;
    virtual void PlayerSendApplicationStateMessage(bool focused) = 0;
    virtual void SyncPlayerPrefs() = 0;

    virtual void PlayerCleanup(bool forceQuit) = 0;
    virtual void PlayerShutdown() = 0;
};
