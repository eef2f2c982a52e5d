#pragma once

// The screen as the engine's screen manager answers it on this platform: kept current by the main
// view, with the resolution and orientation that scripts requested, applied by the shell at its own
// pace. Main thread. Sizes are pixels.
//
// Orientation codes: 1 portrait, 2 portrait upside down, 3 landscape left, 4 landscape right, and 5
// (auto-rotation) as a request only.
class ScreenState
{
public:
    static constexpr int kAutoRotation = 5;
    static constexpr int kRefreshRate = 60;

    // From the main view whenever its surface changes: its pixel size and interface orientation. The
    // orientation is corrected to the view's shape, and a requested size is turned to agree with it.
    void UpdateSurfaceSize(int width, int height, int orientation);
    // The back buffer's size, once the surface for a new target size exists.
    void SetCurrentSize(int width, int height);

    // A request with a non-positive width or height clears the request.
    void RequestResolution(int width, int height);
    void RequestOrientation(int orientation);

    // The size the engine renders at.
    int GetWidth() const { return m_CurrentWidth; }
    int GetHeight() const { return m_CurrentHeight; }
    int GetScreenOrientation() const { return m_CurrentOrientation; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    // The requested render size; false (and the sizes untouched) when none is set.
    bool GetRequestedResolution(int* width, int* height) const;
    // The requested render size where one is set, else the current size.
    void GetTargetRenderSize(int* width, int* height) const;
    // The main view's pixel size.
    void GetSystemRenderSize(int* width, int* height) const;

    // 15 (seconds) while the screen may sleep, -1 while it is kept awake; setting -1 keeps it awake,
    // any other value lets it sleep.
    static int GetIdleTimerSetting();
    static void SetIdleTimerSetting(int value);

private:
    bool HasRequestedSize() const { return m_RequestedWidth > 0 && m_RequestedHeight > 0; }
    // Turns a requested size to agree with the orientation.
    void FitRequestedSizeTo(int orientation);

    int m_SystemWidth = 0;
    int m_SystemHeight = 0;
    int m_CurrentWidth = 0;
    int m_CurrentHeight = 0;
    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    int m_CurrentOrientation = 0;
    int m_RequestedOrientation = 0;
};

// The process's screen state.
ScreenState& GetScreenState();
