#pragma once

#include <cstdint>
#include <functional>

#include "Platform/Procedural/Package.h"

// Evaluation of a graph's outputs: every generator is a closed formula of the pixel centre, the graph's
// input values and (for images) the pixels the engine hands over, so results are exact and repeatable.
namespace procedural
{
// An image input's pixels: RGBA, 8 bits a channel, rows top to bottom.
struct ImageView
{
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

struct EvaluationInputs
{
    // The current raw value of an input (4 x 32 bits); false when the graph has no such input.
    std::function<bool(uint32_t uid, uint32_t value[4])> value;
    // The pixels of an image input; an empty view reads as transparent black.
    std::function<ImageView(uint32_t uid)> image;
};

// The colour (4 floats, unclamped) of output at the pixel centre (u, v) in [0, 1].
void EvaluateOutput(const PackageGraph& graph, const PackageOutput& output, float u, float v,
                    const EvaluationInputs& inputs, float colour[4]);

// The lattice value of the noise generator at cell (x, y) for a seed, in [0, 1].
float NoiseLatticeValue(int32_t x, int32_t y, uint32_t seed);

// An input's first component as a float (integers converted).
float FirstComponent(uint32_t type, const uint32_t value[4]);

// Channel value [0, 1] (clamped) to a byte, rounded to nearest.
uint8_t QuantizeChannel(float value);
} // namespace procedural
