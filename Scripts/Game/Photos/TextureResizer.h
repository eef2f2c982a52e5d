#pragma once

// Scales a readable texture in place, by nearest-pixel sampling or bilinear filtering. The target rows
// are cut into contiguous slices, one per processor (never more slices than rows); all slices but the
// last run on the engine's job scheduler, the last on the calling thread, which then waits for the
// others. The pixel work itself is plain C++ over colour arrays (ResizePixels), so it can be measured
// and tested without an engine texture.

#include "Scripts/Engine/Math/Color.h"

#include <cstdint>
#include <vector>

namespace VornaEngine
{
class Texture2D;
}

namespace FarmGame
{
// Target rows [startRow, endRow).
struct ResizeSlice
{
    int32_t startRow;
    int32_t endRow;
};

// One resize's pixels and steps, shared read-only by its slices; each slice writes its own rows of
// target.
struct ResizeJob
{
    const VornaEngine::Color* source;
    int32_t sourceWidth;
    int32_t sourceHeight;
    VornaEngine::Color* target;
    int32_t targetWidth;
    int32_t targetHeight;
    float ratioX;
    float ratioY;
    bool bilinear;
};

// Runs the slices (the last one on the calling thread) and returns once every slice has ended.
using ResizeSliceRunner = void (*)(const ResizeJob& job, const std::vector<ResizeSlice>& slices);

class TextureResizer
{
public:
    static void ResizePoint(VornaEngine::Texture2D* texture, int32_t newWidth, int32_t newHeight);
    static void ResizeBilinear(VornaEngine::Texture2D* texture, int32_t newWidth, int32_t newHeight);
    // Reads the pixels (an unreadable texture fails there, before anything changes), resizes them and
    // stores them with the new size, mip maps updated, the texture kept readable. Returns once every
    // slice is done.
    static void ResizeThreaded(VornaEngine::Texture2D* texture, int32_t newWidth, int32_t newHeight, bool bilinear);

    // a + (b - a) * t per channel, t not clamped.
    static VornaEngine::Color LerpColor(const VornaEngine::Color& a, const VornaEngine::Color& b, float t);

    // The steps and the slices as ResizeThreaded uses them.
    static ResizeJob MakeJob(const VornaEngine::Color* source, int32_t sourceWidth, int32_t sourceHeight,
                             VornaEngine::Color* target, int32_t targetWidth, int32_t targetHeight, bool bilinear);
    static std::vector<ResizeSlice> Slices(int32_t targetHeight, int32_t processorCount);
    // The rows of one slice, by the job's kind: FillRowsBilinear or FillRowsPoint.
    static void FillRows(const ResizeJob& job, ResizeSlice slice);
    static void FillRowsBilinear(const ResizeJob& job, ResizeSlice slice);
    static void FillRowsPoint(const ResizeJob& job, ResizeSlice slice);
    // Fills the whole target over the slices for the processor count.
    static void ResizePixels(const ResizeJob& job, int32_t processorCount);

    // The runner of the slices: the engine's job scheduler by default (all slices on the calling thread
    // when there is none). Tests put in their own; null restores the default. Answers the previous one.
    static ResizeSliceRunner SetSliceRunner(ResizeSliceRunner runner);
    static void RunOnJobScheduler(const ResizeJob& job, const std::vector<ResizeSlice>& slices);
};
}  // namespace FarmGame
