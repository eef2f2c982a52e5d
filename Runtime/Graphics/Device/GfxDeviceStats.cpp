/*
 * Keeps the arithmetic of one statistics record: screen memory, frame timing, clearing and
 * copying. Counters and times accumulate until they are cleared or overwritten by a copy.
 * BeginFrame stores a start time that both EndFrame and EndClientFrame measure from, so it has to
 * come before either.
 */
#include "Runtime/Graphics/Device/GfxDeviceStats.h"

#include <algorithm>
#include <chrono>

namespace
{
double MonotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

void GfxDeviceStats::SetScreenParams(int width, int height, int colorBytes, int backBufferBytes, int depthBytes, int samples)
{
    m_ScreenWidth = width;
    m_ScreenHeight = height;
    if (colorBytes >= 0)
        m_ColorBytes = colorBytes;
    if (backBufferBytes >= 0)
        m_BackBufferBytes = backBufferBytes;
    if (depthBytes >= 0)
        m_DepthBytes = depthBytes;
    if (samples >= 0)
        m_Samples = samples;
    // A sample count of 0 still counts as one sample. With 4 bytes each for back buffer, colour
    // and depth, 4 samples need 4 + 4 x 8 = 36 bytes per pixel, so 1920 x 1080 takes 74,649,600
    // bytes.
    const int64_t bytesPerPixel = m_BackBufferBytes + int64_t(std::max(m_Samples, 1)) * (m_ColorBytes + m_DepthBytes);
    m_ScreenBytes = int64_t(m_ScreenWidth) * m_ScreenHeight * bytesPerPixel;
}

void GfxDeviceStats::ClearDrawStats()
{
    m_Draw = DrawStats();
    m_State = StateStats();
}

void GfxDeviceStats::ClearStateStats()
{
    m_State = StateStats();
    // The frame time is cleared with the state counters because CopyStateStats also moves the two
    // together.
    m_FrameTime = 0.0f;
}

void GfxDeviceStats::BeginFrame()
{
    m_InFrame = true;
    m_FrameStartTime = MonotonicSeconds();
}

void GfxDeviceStats::EndFrame()
{
    m_InFrame = false;
    // Adds instead of assigning, so several BeginFrame and EndFrame pairs sum up until
    // ClearStateStats.
    m_FrameTime += static_cast<float>(MonotonicSeconds() - m_FrameStartTime);
}

void GfxDeviceStats::EndClientFrame()
{
    m_InFrame = false;
    m_ClientFrameTime += static_cast<float>(MonotonicSeconds() - m_FrameStartTime);
}

void GfxDeviceStats::SubtractFrameTime(double seconds) { m_FrameTime = float(double(m_FrameTime) - seconds); }

void GfxDeviceStats::SubtractClientFrameTime(double seconds)
{
    m_ClientFrameTime = float(double(m_ClientFrameTime) - seconds);
}

// Screen parameters, the start time and the in-frame mark stay as the destination has them, here
// and in CopyStateStats.
void GfxDeviceStats::CopyDrawStats(GfxDeviceStats& destination, const GfxDeviceStats& source)
{
    destination.m_Draw = source.m_Draw;
    destination.m_ClientFrameTime = source.m_ClientFrameTime;
}

void GfxDeviceStats::CopyStateStats(GfxDeviceStats& destination, const GfxDeviceStats& source)
{
    destination.m_State = source.m_State;
    destination.m_FrameTime = source.m_FrameTime;
}

// Leaves the plain call, triangle and vertex counters alone, which AddDraw raises. A batch of 5
// calls adds 1 to batches and 5 to batchedCalls.
void GfxDeviceStats::AddBatch(int batchedCalls, int triangles, int vertices, int64_t elapsedTicks)
{
    m_Draw.batches += 1;
    m_Draw.batchedCalls += batchedCalls;
    m_Draw.batchedTriangles += triangles;
    m_Draw.batchedVertices += vertices;
    m_Draw.batchTimeTicks += elapsedTicks;
}
