#include "Scripts/Game/Photos/TextureResizer.h"

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/Runtime.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Rendering/Drawables.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace FarmGame
{
using VornaEngine::Color;

namespace
{
ResizeSliceRunner g_ResizeRunner = nullptr;

struct ResizeSliceSet
{
    const ResizeJob* job;
    const std::vector<ResizeSlice>* slices;
};

// The four float channels of a colour in one vector register.
typedef float Channels4 __attribute__((vector_size(16)));
static_assert(sizeof(Color) == sizeof(Channels4), "a colour is four floats");

inline Channels4 LoadChannels(const Color* color)
{
    Channels4 v;
    std::memcpy(&v, color, sizeof(v));
    return v;
}

inline void StoreChannels(Color* color, Channels4 v) { std::memcpy(static_cast<void*>(color), &v, sizeof(v)); }

bool RunResizeSlice(void* data, int32_t index)
{
    const ResizeSliceSet* set = static_cast<const ResizeSliceSet*>(data);
    TextureResizer::FillRows(*set->job, (*set->slices)[size_t(index)]);
    return true;
}
}  // namespace

Color TextureResizer::LerpColor(const Color& a, const Color& b, float t)
{
    return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

ResizeJob TextureResizer::MakeJob(const Color* source, int32_t sourceWidth, int32_t sourceHeight, Color* target,
                                  int32_t targetWidth, int32_t targetHeight, bool bilinear)
{
    ResizeJob job{source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, 0.0f, 0.0f, bilinear};
    if (bilinear)
    {
        // Spans the source's first to last pixel centre: the corner target pixels take the corner
        // source pixels.
        job.ratioX = 1.0f / (float(targetWidth) / float(sourceWidth - 1));
        job.ratioY = 1.0f / (float(targetHeight) / float(sourceHeight - 1));
    }
    else
    {
        job.ratioX = float(sourceWidth) / float(targetWidth);
        job.ratioY = float(sourceHeight) / float(targetHeight);
    }
    return job;
}

std::vector<ResizeSlice> TextureResizer::Slices(int32_t targetHeight, int32_t processorCount)
{
    const int32_t workers = std::min(processorCount, targetHeight);
    if (workers < 2)
        return {ResizeSlice{0, targetHeight}};
    const int32_t slice = targetHeight / workers;
    std::vector<ResizeSlice> slices;
    for (int32_t i = 0; i < workers - 1; ++i)
        slices.push_back({slice * i, slice * i + slice});
    // The last slice takes the remainder rows.
    slices.push_back({slice * (workers - 1), targetHeight});
    return slices;
}

void TextureResizer::FillRows(const ResizeJob& job, ResizeSlice slice)
{
    if (job.bilinear)
        FillRowsBilinear(job, slice);
    else
        FillRowsPoint(job, slice);
}

void TextureResizer::FillRowsBilinear(const ResizeJob& job, ResizeSlice slice)
{
    if (slice.startRow >= slice.endRow)
        return;
    const int32_t lastColumn = job.sourceWidth - 1;
    const int32_t lastRow = job.sourceHeight - 1;
    // The columns' samples and weights are the same on every row: worked out once per slice. Steps
    // are never negative, so truncation is the floor.
    std::vector<int32_t> firstColumn(job.targetWidth), secondColumn(job.targetWidth);
    std::vector<float> weight(job.targetWidth);
    for (int32_t x = 0; x < job.targetWidth; ++x)
    {
        const float sx = float(x) * job.ratioX;
        const int32_t xFloor = std::min(int32_t(sx), lastColumn);
        firstColumn[x] = xFloor;
        // A source one pixel wide has no second column: the second sample repeats the first.
        secondColumn[x] = std::min(xFloor + 1, lastColumn);
        weight[x] = sx - float(xFloor);
    }
    for (int32_t y = slice.startRow; y < slice.endRow; ++y)
    {
        Color* out = job.target + size_t(y) * job.targetWidth;
        const float sy = float(y) * job.ratioY;
        const int32_t yFloor = std::min(int32_t(sy), lastRow);
        const float ty = sy - float(yFloor);
        const Color* __restrict row1 = job.source + size_t(yFloor) * job.sourceWidth;
        const Color* __restrict row2 = job.source + size_t(std::min(yFloor + 1, lastRow)) * job.sourceWidth;
        const int32_t* __restrict first = firstColumn.data();
        const int32_t* __restrict second = secondColumn.data();
        const float* __restrict weights = weight.data();
        const Channels4 rowWeight = {ty, ty, ty, ty};
        for (int32_t x = 0; x < job.targetWidth; ++x)
        {
            // A colour's four channels at once: the same operations, in the same order, per channel.
            const Channels4 a1 = LoadChannels(row1 + first[x]);
            const Channels4 b1 = LoadChannels(row1 + second[x]);
            const Channels4 a2 = LoadChannels(row2 + first[x]);
            const Channels4 b2 = LoadChannels(row2 + second[x]);
            const float tx = weights[x];
            const Channels4 columnWeight = {tx, tx, tx, tx};
            const Channels4 upper = a1 + (b1 - a1) * columnWeight;
            const Channels4 lower = a2 + (b2 - a2) * columnWeight;
            StoreChannels(out + x, upper + (lower - upper) * rowWeight);
        }
    }
}

void TextureResizer::FillRowsPoint(const ResizeJob& job, ResizeSlice slice)
{
    const int32_t lastColumn = job.sourceWidth - 1;
    const int32_t lastRow = job.sourceHeight - 1;
    for (int32_t y = slice.startRow; y < slice.endRow; ++y)
    {
        Color* out = job.target + size_t(y) * job.targetWidth;
        // Row and column are taken apart in whole numbers: a float sum of the row's offset and the
        // column loses the column's fraction on large images.
        const int32_t row = std::min(int32_t(job.ratioY * float(y)), lastRow);
        const Color* in = job.source + size_t(row) * job.sourceWidth;
        for (int32_t x = 0; x < job.targetWidth; ++x)
            out[x] = in[std::min(int32_t(job.ratioX * float(x)), lastColumn)];
    }
}

void TextureResizer::RunOnJobScheduler(const ResizeJob& job, const std::vector<ResizeSlice>& slices)
{
    if (slices.size() < 2)
    {
        for (const ResizeSlice& slice : slices)
            FillRows(job, slice);
        return;
    }
    // The engine runs the last slice on this thread and returns once every slice has ended (a slice
    // its scheduler does not take runs here too); no managed allocation happens until it returns, so
    // the workers may read and write the pixel arrays.
    static dorvan::InternalCall<int32_t(intptr_t, intptr_t, int32_t)> s_RunSlices("VornaEngine.JobScheduler::RunSlices");
    ResizeSliceSet set{&job, &slices};
    s_RunSlices(reinterpret_cast<intptr_t>(&RunResizeSlice), reinterpret_cast<intptr_t>(&set), int32_t(slices.size()));
}

ResizeSliceRunner TextureResizer::SetSliceRunner(ResizeSliceRunner runner)
{
    ResizeSliceRunner previous = g_ResizeRunner;
    g_ResizeRunner = runner;
    return previous;
}

void TextureResizer::ResizePixels(const ResizeJob& job, int32_t processorCount)
{
    const std::vector<ResizeSlice> slices = Slices(job.targetHeight, processorCount);
    ResizeSliceRunner runner = g_ResizeRunner ? g_ResizeRunner : &RunOnJobScheduler;
    runner(job, slices);
}

void TextureResizer::ResizeThreaded(VornaEngine::Texture2D* texture, int32_t newWidth, int32_t newHeight,
                                    bool bilinear)
{
    dorvan::NullCheck(texture);
    dorvan::Array<Color>* source = texture->GetPixels();
    const int32_t width = texture->get_width();
    const int32_t height = texture->get_height();
    if (source == nullptr || width < 1 || height < 1 || source->Length() != size_t(width) * size_t(height))
        dorvan::Raise<dorvan::InvalidOperationException>("The texture's pixels do not match its size");
    // A negative entry count is past any array's range (OverflowException); the texture refuses a
    // side outside its own range when it is resized.
    const int64_t entries = int64_t(newWidth) * int64_t(newHeight);
    dorvan::Array<Color>* target =
        dorvan::NewArrayOf<Color>(entries < 0 ? std::numeric_limits<size_t>::max() : size_t(entries));
    const ResizeJob job =
        MakeJob(source->Data(), width, height, target->Data(), newWidth, newHeight, bilinear);
    ResizePixels(job, VornaEngine::SystemInfo::GetProcessorCount());
    texture->Resize(newWidth, newHeight);
    texture->SetPixels(target);
    texture->Apply(true, false);
}

void TextureResizer::ResizePoint(VornaEngine::Texture2D* texture, int32_t newWidth, int32_t newHeight)
{
    ResizeThreaded(texture, newWidth, newHeight, false);
}

void TextureResizer::ResizeBilinear(VornaEngine::Texture2D* texture, int32_t newWidth, int32_t newHeight)
{
    ResizeThreaded(texture, newWidth, newHeight, true);
}
}  // namespace FarmGame
