/*
 * Passes frames from a rendering thread to the window's thread through a single pending slot.
 * Submit packs the pixels into m_Pending under m_Mutex; ShowPending swaps them into m_Showing and
 * draws after releasing the lock, so drawing does not hold up a submitter. A frame submitted
 * before the previous one was taken overwrites it.
 */
#include "Platform/Host/SdlWindowFrames.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace host
{
SdlWindowFrames::SdlWindowFrames(SDL_Window* window) : m_Window(window) {}

void SdlWindowFrames::Submit(const uint8_t* bgra, int width, int height, size_t rowBytes)
{
    // Rows may carry padding: at width 100 a row needs 400 bytes, so a rowBytes of 512 is accepted
    // and 399 is refused.
    if (bgra == nullptr || width <= 0 || height <= 0 || rowBytes < size_t(width) * 4)
        return;
    const size_t packedRow = size_t(width) * 4;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Pending.resize(packedRow * size_t(height));
    for (int row = 0; row < height; ++row)
        std::memcpy(m_Pending.data() + packedRow * size_t(row), bgra + rowBytes * size_t(row), packedRow);
    m_PendingWidth = width;
    m_PendingHeight = height;
    m_HasPending = true;
}

bool SdlWindowFrames::ShowPending()
{
    int width = 0;
    int height = 0;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_HasPending)
            return false;
        // The swap copies no pixels and hands the old buffer's storage back to Submit for reuse.
        m_Showing.swap(m_Pending);
        width = m_PendingWidth;
        height = m_PendingHeight;
        m_HasPending = false;
    }
    // The window's surface is written by the window system's pixel path: a surface through a renderer
    // would need a GL context on the window, which the frames do not come from.
    if (m_Shown == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* target = m_Window != nullptr ? SDL_GetWindowSurface(m_Window) : nullptr;
    if (target == nullptr)
        return false;
    // The surface borrows m_Showing's memory instead of copying it, so the buffer must stay
    // untouched until SDL_FreeSurface.
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(m_Showing.data(), width, height, 32, width * 4,
                                                            SDL_PIXELFORMAT_BGRA32);
    if (frame == nullptr)
        return false;
    // Without blending the pixels replace the target's, whatever their alpha holds.
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    const bool drawn = (frame->w == target->w && frame->h == target->h ? SDL_BlitSurface(frame, nullptr, target, nullptr)
                                                                        : SDL_BlitScaled(frame, nullptr, target, nullptr)) == 0;
    SDL_FreeSurface(frame);
    if (!drawn || SDL_UpdateWindowSurface(m_Window) != 0)
        return false;
    ++m_Shown;
    return true;
}
} // namespace host
