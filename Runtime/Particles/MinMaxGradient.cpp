/*
 * Evaluates colours and gradients in integer arithmetic. A normalised time becomes a 16-bit time,
 * is clamped to the span of the keys, selects a pair of neighbouring keys and yields a blend
 * factor from 0 to 256 for the byte blend. Gradients can be read from their own keys, with colour
 * and alpha times searched separately, or from tables filled beforehand by PrepareEvaluationKeys.
 */
#include "Runtime/Particles/MinMaxGradient.h"

#include <algorithm>

namespace
{
uint32_t ClampTime(uint32_t t, uint32_t low, uint32_t high)
{
    return std::max(low, std::min(t, high));
}

// The 0..256 blend factor of t between two key times; equal times count as a span of 1.
int BlendFactor(uint32_t t, uint32_t left, uint32_t right)
{
    // A span of 1 avoids division by zero. From 0 to 65535, time 32768 gives 32768 after the
    // division and 128 after the shift. At the right key the factor is 256, which returns that key
    // exactly.
    const uint32_t span = right > left ? right - left : 1u;
    const uint32_t offset = t > left ? t - left : 0u;
    return static_cast<int>(((offset << 16) / span) >> 8);
}

uint8_t LerpByte(uint8_t from, uint8_t to, int k)
{
    // The difference is signed, so blending downwards works: from 200 to 100 with k = 128 gives
    // 200 - 50 = 150.
    return static_cast<uint8_t>(from + (((static_cast<int>(to) - static_cast<int>(from)) * k) >> 8));
}

// Index of the first key i (i + 1 < count) whose right neighbour is at or after t; -1 when none.
int FindLeftKey(const uint16_t* times, int count, uint32_t t)
{
    for (int i = 0; i + 1 < count; ++i)
        if (times[i + 1] >= t)
            return i;
    return -1;
}
}

uint32_t GradientTimeFromNormalized(float t)
{
    // Written as a negated test so that NaN also becomes 0 rather than reaching the integer
    // conversion.
    if (!(t > 0.0f))
        t = 0.0f;
    if (t > 1.0f)
        return 65535u;
    return static_cast<uint32_t>(t * 65535.0f + 0.5f);
}

ColorRGBA32 LerpColorByte(ColorRGBA32 min, ColorRGBA32 max, int k)
{
    return ColorRGBA32(LerpByte(min.r, max.r, k), LerpByte(min.g, max.g, k), LerpByte(min.b, max.b, k), LerpByte(min.a, max.a, k));
}

ColorRGBA32 MultiplyColor(ColorRGBA32 c, ColorRGBA32 g)
{
    // The added 1 makes a factor of 255 leave the value unchanged, while 0 still gives 0. A value
    // of 200 with factor 127 gives 200 * 128 / 256 = 100.
    auto channel = [](uint8_t value, uint8_t factor) { return static_cast<uint8_t>((value * (factor + 1)) >> 8); };
    return ColorRGBA32(channel(c.r, g.r), channel(c.g, g.g), channel(c.b, g.b), channel(c.a, g.a));
}

ColorRGBA32 EvaluateGradient(const Gradient& gradient, float t)
{
    const uint32_t u = GradientTimeFromNormalized(t);
    const int colorCount = std::min<int>(gradient.m_NumColorKeys, Gradient::kMaxKeys);
    const int alphaCount = std::min<int>(gradient.m_NumAlphaKeys, Gradient::kMaxKeys);

    // White stands in when there are fewer than two colour keys.
    ColorRGBA32 color(255, 255, 255, 255);
    if (colorCount >= 2)
    {
        const uint32_t tc = ClampTime(u, gradient.m_ColorTimes[0], gradient.m_ColorTimes[colorCount - 1]);
        const int i = FindLeftKey(gradient.m_ColorTimes, colorCount, tc);
        if (i >= 0)
            color = LerpColorByte(gradient.m_Keys[i], gradient.m_Keys[i + 1],
                                  BlendFactor(tc, gradient.m_ColorTimes[i], gradient.m_ColorTimes[i + 1]));
    }
    // Has to follow the colour step, whose blend also writes alpha; this replaces it with the
    // value found by the alpha times.
    if (alphaCount >= 2)
    {
        const uint32_t ta = ClampTime(u, gradient.m_AlphaTimes[0], gradient.m_AlphaTimes[alphaCount - 1]);
        const int j = FindLeftKey(gradient.m_AlphaTimes, alphaCount, ta);
        if (j >= 0)
            color.a = LerpByte(gradient.m_Keys[j].a, gradient.m_Keys[j + 1].a,
                               BlendFactor(ta, gradient.m_AlphaTimes[j], gradient.m_AlphaTimes[j + 1]));
    }
    return color;
}

ColorRGBA32 EvaluateGradientKeys(const GradientEvaluationKeys& keys, float t)
{
    const int count = static_cast<int>(std::min<uint32_t>(keys.count, GradientEvaluationKeys::kMaxEntries));
    if (count < 2)
        return ColorRGBA32(255, 255, 255, 255);
    const uint32_t u = ClampTime(GradientTimeFromNormalized(t), keys.times[0], keys.times[count - 1]);
    int i = 0;
    // Stops at the last pair at the latest, so i + 1 stays inside the table. A time equal to a key
    // remains in the segment to its left.
    while (i + 2 < count && keys.times[i + 1] < u)
        ++i;
    // The stored scale replaces a division by the span, and the product is widened to 64 bits so
    // it cannot overflow. The clamp above keeps u from falling below the first time.
    const int f = static_cast<int>((static_cast<uint64_t>(keys.scales[i + 1]) * (u - keys.times[i])) >> 16);
    return LerpColorByte(ColorRGBA32::FromUInt32(keys.colors[i]), ColorRGBA32::FromUInt32(keys.colors[i + 1]), f);
}

ColorRGBA32 MinMaxGradient::Evaluate(float t, int k) const
{
    switch (minMaxState)
    {
    case kMinMaxGradientSingleGradient:
        return EvaluateGradient(maxGradient, t);
    case kMinMaxGradientTwoColors:
        return LerpColorByte(minColor, maxColor, k);
    case kMinMaxGradientTwoGradients:
        return EvaluateRandomGradients(t, k);
    // Covers the single colour and also any state value outside the enum, since Transfer does not
    // check what it reads.
    default:
        return maxColor;
    }
}

ColorRGBA32 MinMaxGradient::EvaluateRandomGradients(float t, int k) const
{
    return LerpColorByte(EvaluateGradient(minGradient, t), EvaluateGradient(maxGradient, t), k);
}

void MinMaxGradient::PrepareEvaluationKeys(GradientEvaluationKeys keys[2]) const
{
    Gradient::BuildEvaluationKeys(maxGradient, keys[0]);
    // In the other states keys[1] is not written, so EvaluatePreparedRandomGradients may be used
    // only after preparing with two gradients.
    if (minMaxState == kMinMaxGradientTwoGradients)
        Gradient::BuildEvaluationKeys(minGradient, keys[1]);
}

ColorRGBA32 MinMaxGradient::EvaluatePreparedRandomGradients(const GradientEvaluationKeys keys[2], float t, int k)
{
    // The table order is the reverse of the blend order: keys[1] is the min side, returned at k =
    // 0, and keys[0] the max side.
    return LerpColorByte(EvaluateGradientKeys(keys[1], t), EvaluateGradientKeys(keys[0], t), k);
}
