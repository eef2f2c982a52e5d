#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/Textures/Texture.h"

#include <cstdint>
#include <vector>

// The texture through which the platform shell draws a lower-resolution back buffer onto the screen. The
// shell writes its size and texel size and maps its texture ID to the native texture of its target; it
// is not in the class registry, so its class ID reads as Texture's.
class LowerResBlitTexture : public Texture
{
public:
    explicit LowerResBlitTexture(MemoryLabel label) : Texture(label) {}

    int GetDimension() const override { return kTexDim2D; }
    bool CopyPixelsToImage(const ImageReference&, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return false; }
    int CountMipmaps() const override { return 1; }
    void ApplySettings() override {}
    void UnloadFromDevice(bool) override {}
    void UploadToDevice() override {}

    // The shell's lower-resolution target size; the texel size goes with it: (1 / width, 1 / height),
    // the height's negative for a target whose rows run from the top, which the texture blit then draws
    // flipped.
    void SetSize(int width, int height, bool rowsFromTop = false);

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

struct Resolution
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

// The shell re-evaluates the device orientation after the allowed orientations changed (installed by the
// platform layer; nothing happens without it).
using AllowedOrientationsChanged = void();
extern InstallSlot<AllowedOrientationsChanged> gAllowedOrientationsChanged;

// The process-wide owner of the screen state the engine exposes. This base class stores requests and
// answers with neutral values; the platform's subclass overrides what the platform implements.
// Orientations: 1 and 2 portrait (1 upright), 3 and 4 landscape. Main thread.
class ScreenManager
{
public:
    ScreenManager() = default;
    virtual ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // fullScreen: -1 none, 0 windowed, 1 full screen.
    virtual void SetResolutionRequest(int width, int height, int fullScreen, int refreshRate);
    // Requests the resolution again, so that the rendering surface is made anew (a new multisampling
    // setting): the pending request, with the current value for each part that none is pending for.
    void RequestResolutionAgain();
    // Applies the pending resolution or full-screen request; whether one was applied.
    virtual bool ApplyPendingRequests();
    virtual bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) { return false; }
    virtual std::vector<Resolution> GetResolutions() const { return {}; }
    virtual Resolution GetCurrentResolution() const { return Resolution{GetWidth(), GetHeight(), 0}; }
    virtual bool GetCursorVisible() const { return true; }
    virtual void SetCursorVisible(bool visible) {}
    virtual bool GetCursorLocked() const { return false; }
    virtual void SetCursorLocked(bool locked) {}
    virtual int GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int timeout) {}
    virtual bool GetHasFocus() const { return m_HasFocus; }
    virtual void SetHasFocus(bool focus);
    virtual int GetWidth() const { return int(m_Width); }
    virtual int GetHeight() const { return int(m_Height); }
    virtual float GetDPI() const { return 0.0f; }
    virtual bool IsFullScreen() const { return m_FullScreen; }
    // When true the player renders each frame once per display.
    virtual bool IsStereoRendering() const { return false; }
    virtual void RequestOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() const { return m_Orientation; }
    virtual void SetScreenOrientation(int orientation) { m_Orientation = orientation; }
    // Rounds to the nearest pixel.
    virtual void SetScreenSize(float width, float height);
    // Sets or clears the bits (1 << (orientation - 1)) of the allowed orientations.
    virtual void EnableOrientation(uint32_t bits, bool enabled);

    // Whether the mouse lies inside the screen; the player loop tells it once a frame.
    void SetMouseInsideScreen(bool inside) { m_MouseInsideScreen = inside; }
    bool IsMouseInsideScreen() const { return m_MouseInsideScreen; }

    // When cursor lock is no longer allowed, the cursor is unlocked.
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    // The allowed orientations from the player settings' auto-rotation flags.
    void SetDefaultAllowedOrientations();
    // Requests the orientation of a player-setting index (0..3); higher indexes do nothing.
    void DispatchDefaultOrientation(int settingIndex);
    uint32_t GetAllowedOrientations() const { return m_AllowedOrientations; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    // Created on first use; lives as long as the screen manager.
    LowerResBlitTexture* GetLowerResBlitTexture();

private:
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_RequestedFullScreen = -1;
    int m_RequestedRefreshRate = -1;
    bool m_AllowCursorLock = true;
    bool m_HasFocus = false;
    bool m_MouseInsideScreen = false;
    bool m_FullScreen = false;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_AllowedOrientations = 0;
    int m_Orientation = 1;
    int m_RequestedOrientation = 0;
    LowerResBlitTexture* m_BlitTexture = nullptr;
};

// The platform's screen manager is made by the platform layer (installed; the base class without it).
using ScreenManagerFactory = ScreenManager*();
extern InstallSlot<ScreenManagerFactory> gScreenManagerFactory;
// Also installs the player loop's step that applies the pending requests once a frame
// (gPlayerLoopHooks.ApplyPendingResolutionChange).
void CreateScreenManager();
void ReleaseScreenManager();
// Null before CreateScreenManager and after ReleaseScreenManager.
ScreenManager* GetScreenManager();
