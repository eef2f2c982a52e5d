/*
 * Computes the colour of one graph output at one point. EvaluateOutput branches on the generator;
 * a blend calls it again for its two sources, while the other generators finish on their own.
 * Input values and image pixels come through the callbacks in EvaluationInputs, either of which
 * may be empty. Nothing is kept between calls, and the colour stays unclamped until
 * QuantizeChannel turns a channel into a byte.
 */
#include "Platform/Procedural/Generators.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace procedural
{
float NoiseLatticeValue(int32_t x, int32_t y, uint32_t seed)
{
    // Unsigned arithmetic lets the products wrap without undefined behaviour. Changing a constant
    // or shift changes the noise of existing seeds.
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return float(h & 0xFFFF) / 65535.0f;
}

float FirstComponent(uint32_t type, const uint32_t value[4])
{
    // Integer words are read as signed, so 0xFFFFFFFF gives -1. Other types hold the bits of a
    // float, which memcpy takes over unchanged.
    if (IsIntegerInputType(type))
        return float(int32_t(value[0]));
    float result;
    std::memcpy(&result, &value[0], 4);
    return result;
}

uint8_t QuantizeChannel(float value)
{
    // Written as a negated test so that NaN gives 0 too. Further down, 0.5 becomes 127.5 + 0.5 =
    // 128.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return uint8_t(value * 255.0f + 0.5f);
}

namespace
{
float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

void LerpColour(const float a[4], const float b[4], float t, float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = Lerp(a[c], b[c], t);
}

int LatticeCells(float parameter)
{
    // NaN and values below 1 give one cell, and 3.7 gives 3. The result is at least 1, which
    // WrapCell needs for its modulo.
    if (!(parameter >= 1.0f))
        return 1;
    return parameter > 4096.0f ? 4096 : int(parameter);
}

int WrapCell(int value, int cells)
{
    // The remainder of a negative value is negative in C++: for -1 and 4 cells it is -1, and
    // adding 4 gives cell 3.
    return ((value % cells) + cells) % cells;
}

float NoiseAt(float u, float v, int cells, uint32_t seed)
{
    const float fx = u * float(cells), fy = v * float(cells);
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const float tx = fx - float(ix), ty = fy - float(iy);
    // Smoothed weights with zero slope at 0 and 1, so cell borders show no crease; 0.25 becomes
    // 0.15625.
    const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
    // The lattice wraps, so that the texture tiles.
    const int x0 = WrapCell(ix, cells), x1 = WrapCell(ix + 1, cells);
    const int y0 = WrapCell(iy, cells), y1 = WrapCell(iy + 1, cells);
    const float top = Lerp(NoiseLatticeValue(x0, y0, seed), NoiseLatticeValue(x1, y0, seed), sx);
    const float bottom = Lerp(NoiseLatticeValue(x0, y1, seed), NoiseLatticeValue(x1, y1, seed), sx);
    return Lerp(top, bottom, sy);
}
} // namespace

void EvaluateOutput(const PackageGraph& graph, const PackageOutput& output, float u, float v,
                    const EvaluationInputs& inputs, float colour[4])
{
    switch (output.generator)
    {
    case kGeneratorGradient:
        LerpColour(output.colourA, output.colourB, output.parameters[0] == 1.0f ? v : u, colour);
        return;
    case kGeneratorChecker:
    {
        const int cells = LatticeCells(output.parameters[0]);
        // At u = 1 with 8 cells the product is 8, one past the end; min brings it back to 7.
        const int cx = std::min(int(u * float(cells)), cells - 1), cy = std::min(int(v * float(cells)), cells - 1);
        std::memcpy(colour, ((cx + cy) & 1) ? output.colourB : output.colourA, sizeof(float) * 4);
        return;
    }
    case kGeneratorNoise:
    {
        uint32_t seedValue[4] = {};
        uint32_t seed = 0;
        const PackageInput* seedInput = graph.FindInput(output.inputUID);
        if (seedInput != nullptr && inputs.value && inputs.value(output.inputUID, seedValue))
        {
            // Integer seeds are taken as they are; a float seed by its whole part, out-of-range values
            // (and NaN) giving 0.
            const float asFloat = FirstComponent(seedInput->type, seedValue);
            // The raw word is used because a float cannot hold every large integer: 16777217 would
            // become 16777216.
            if (IsIntegerInputType(seedInput->type))
                seed = seedValue[0];
            else if (asFloat > -2147483648.0f && asFloat < 2147483648.0f)
                seed = uint32_t(int32_t(asFloat));
        }
        LerpColour(output.colourA, output.colourB, NoiseAt(u, v, LatticeCells(output.parameters[0]), seed), colour);
        return;
    }
    case kGeneratorBlend:
    {
        float factor = output.parameters[0];
        uint32_t value[4] = {};
        const PackageInput* factorInput = graph.FindInput(output.inputUID);
        if (factorInput != nullptr && inputs.value && inputs.value(output.inputUID, value))
            factor = FirstComponent(factorInput->type, value);
        // NaN is replaced first, since std::clamp would pass it through.
        factor = std::clamp(std::isnan(factor) ? 0.0f : factor, 0.0f, 1.0f);
        float a[4], b[4];
        // Package reading rejects missing sources and cycles.
        EvaluateOutput(graph, *graph.FindOutput(output.sourceA), u, v, inputs, a);
        EvaluateOutput(graph, *graph.FindOutput(output.sourceB), u, v, inputs, b);
        LerpColour(a, b, factor, colour);
        return;
    }
    case kGeneratorImage:
    {
        const ImageView view = inputs.image ? inputs.image(output.inputUID) : ImageView();
        if (view.pixels == nullptr || view.width <= 0 || view.height <= 0)
        {
            colour[0] = colour[1] = colour[2] = colour[3] = 0.0f;
            return;
        }
        const int x = std::min(int(u * float(view.width)), view.width - 1);
        const int y = std::min(int(v * float(view.height)), view.height - 1);
        // Pixels are 4 bytes with no padding between rows. The size_t arithmetic keeps big images
        // from overflowing int.
        const uint8_t* p = view.pixels + (size_t(y) * size_t(view.width) + size_t(x)) * 4;
        // colourA scales each channel: byte 255 with a factor of 0.5 gives 0.5.
        for (int c = 0; c < 4; ++c)
            colour[c] = float(p[c]) / 255.0f * output.colourA[c];
        return;
    }
    case kGeneratorConstant:
    default:
        std::memcpy(colour, output.colourA, sizeof(float) * 4);
        return;
    }
}
} // namespace procedural
