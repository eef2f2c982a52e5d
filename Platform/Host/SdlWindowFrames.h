#pragma once

// Frames rendered away from the window (the Metal stand-in's drawables) shown in an SDL window: any
// thread hands over a frame's pixels, and the window's thread puts the newest one on the window's own
// surface, scaled to the window's size (the Metal stand-in's frames keep the screen's portrait size
// whichever way the interface turned, so they are stretched to the window rather than fitted into it).
// The window is drawn by the window system's plain pixel path, not through a GL context of its own.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

struct SDL_Window;

namespace host
{
class SdlWindowFrames
{
public:
    explicit SdlWindowFrames(SDL_Window* window);

    // Any thread: keeps a copy of the frame (BGRA, 8 bits a channel, top row first, rows of rowBytes) as
    // the one to show next, replacing one not shown yet. Sizes of 0 or rows too short are ignored.
    void Submit(const uint8_t* bgra, int width, int height, size_t rowBytes);
    // The window's thread: the frame handed over since the last call onto the window. False when there
    // was none or the window has no surface to draw into.
    bool ShowPending();
    // How many frames reached the window.
    int GetShownCount() const { return m_Shown; }

private:
    SDL_Window* m_Window;
    std::mutex m_Mutex;
    std::vector<uint8_t> m_Pending;   // tightly packed rows
    int m_PendingWidth = 0;
    int m_PendingHeight = 0;
    bool m_HasPending = false;
    std::vector<uint8_t> m_Showing;
    int m_Shown = 0;
};
} // namespace host
