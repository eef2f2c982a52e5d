#pragma once

#include "Runtime/Animation/clip/Clip.h"
#include "Runtime/Core/Math/AnimationCurve.h"

#include <cstdint>
#include <vector>

// Builds clip data in memory from its parts: the writer's side of the sampled curves, used to produce clip
// blobs and to compare sampling with the keyed curves the data was made from.
namespace sorvik
{
    struct ClipContent
    {
        std::vector<uint32_t> streamedKeys;  // a key stream, see StreamedClip
        uint32_t streamedCurveCount = 0;
        int denseFrameCount = 0;
        uint32_t denseCurveCount = 0;
        float denseSampleRate = 0.0f;
        float denseBeginTime = 0.0f;
        std::vector<float> denseSamples;  // frame-major
        std::vector<float> constants;
    };

    // The key stream of float curves (keys in increasing time): at each key, the cubic of the segment
    // that starts there, as the curve's own clamped evaluation computes it, and the held value at the
    // last key; then an end frame at +infinity. Sampling the stream at or after a curve's first key gives
    // the curve's clamped value.
    std::vector<uint32_t> BuildStreamedKeys(AnimationCurve* curves, uint32_t curveCount);

    // A clip holding copies of the content and an empty binding, made in a blob allocator (whose records
    // go only all together); null when the allocator fails.
    Clip* CreateClip(const ClipContent& content, memory::Allocator& allocator);
}
