/*
 * Sets up, repairs and bakes gradients whose colour and alpha keys have separate times. A new
 * gradient gets its defaults from InitKeys and a read one passes through RepairKeyCounts, so both
 * end up with at least two keys of each kind. BuildEvaluationKeys then merges the two time lines
 * and samples both kinds at each distinct time, in integer arithmetic throughout. It expects the
 * times of each kind in ascending order.
 */
#include "Runtime/Core/Math/Gradient.h"

#include <algorithm>

#include "Runtime/Core/Utilities/LogAssert.h"

namespace
{
const uint16_t kTimeEnd = 65535;
const uint32_t kOpaqueWhite = 0xFFFFFFFFu;

uint32_t ClampTime(uint32_t t, uint32_t low, uint32_t high)
{
    return t < low ? low : (t > high ? high : t);
}

// Interpolation step 0..256 of t between the times of the keys left and right (t in between).
int InterpolationStep(uint32_t t, uint32_t leftTime, uint32_t rightTime)
{
    // A span that is not positive becomes 1, which avoids a division by zero. The product fits 32
    // bits because times stay at or below 65535. Time 32768 between 0 and 65535 gives 32768 / 256
    // = 128, half way.
    uint32_t span = rightTime > leftTime ? rightTime - leftTime : 1;
    uint32_t offset = t > leftTime ? t - leftTime : 0;
    return static_cast<int>(((offset * 65536u) / span) / 256u);
}

// Step 256 reaches the target exactly. From 255 to 0 at step 128, -32640 >> 8 is -128, which gives
// 127.
uint8_t LerpByte(uint8_t from, uint8_t to, int step)
{
    // >> 8 on a signed value rounds toward minus infinity, which is the floor we want.
    return static_cast<uint8_t>(from + (((static_cast<int>(to) - static_cast<int>(from)) * step) >> 8));
}

// The first key from 1 on whose time is not below t; the last key when the times are out of order.
int FindRightKey(const uint16_t* times, int count, uint32_t t)
{
    // Starting at 1 guarantees that a left key r - 1 exists.
    for (int r = 1; r < count; ++r)
        if (times[r] >= t)
            return r;
    return count - 1;
}
}

void Gradient::InitKeys()
{
    for (int i = 0; i < kMaxKeys; ++i)
    {
        m_Keys[i] = ColorRGBA32();
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_Keys[0] = m_Keys[1] = ColorRGBA32(255, 255, 255, 255);
    m_ColorTimes[1] = kTimeEnd;
    m_AlphaTimes[1] = kTimeEnd;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
}

void Gradient::RepairKeyCounts()
{
    // The arrays hold 8 keys of each kind; a larger stored count would read past them.
    if (m_NumColorKeys > kMaxKeys || m_NumAlphaKeys > kMaxKeys)
    {
        ReportError("Gradient: stored key count above 8; only the first 8 keys are used", __LINE__);
        m_NumColorKeys = std::min<uint8_t>(m_NumColorKeys, kMaxKeys);
        m_NumAlphaKeys = std::min<uint8_t>(m_NumAlphaKeys, kMaxKeys);
    }

    if (m_NumColorKeys < 2)
    {
        m_NumColorKeys = 2;
        // Copies rgb alone, because the alpha byte of m_Keys[1] belongs to alpha key 1. The colour
        // is then constant over the whole time.
        m_Keys[1].r = m_Keys[0].r;
        m_Keys[1].g = m_Keys[0].g;
        m_Keys[1].b = m_Keys[0].b;
        m_ColorTimes[0] = 0;
        m_ColorTimes[1] = kTimeEnd;
    }
    if (m_NumAlphaKeys < 2)
    {
        m_NumAlphaKeys = 2;
        m_Keys[1].a = m_Keys[0].a;
        m_AlphaTimes[0] = 0;
        m_AlphaTimes[1] = kTimeEnd;
    }
}

void Gradient::BuildEvaluationKeys(const Gradient& gradient, GradientEvaluationKeys& out)
{
    // With both counts limited to 8, the merged times cannot exceed the 16 entries.
    const int colorCount = std::min<int>(gradient.m_NumColorKeys, kMaxKeys);
    const int alphaCount = std::min<int>(gradient.m_NumAlphaKeys, kMaxKeys);

    uint32_t times[GradientEvaluationKeys::kMaxEntries];
    int count = 0;
    for (int i = 0; i < colorCount; ++i)
        times[count++] = gradient.m_ColorTimes[i];
    for (int i = 0; i < alphaCount; ++i)
        times[count++] = gradient.m_AlphaTimes[i];

    // Drop repeated times; the first occurrence stays.
    for (int k = 0; k < count; ++k)
    {
        // j stays put after a removal, since the last time has moved into its place and still
        // needs checking. The sort below restores the order.
        for (int j = k + 1; j < count;)
        {
            if (times[j] == times[k])
                times[j] = times[--count];
            else
                ++j;
        }
    }
    std::sort(times, times + count);

    for (int k = 0; k < count; ++k)
    {
        const uint32_t t = times[k];
        ColorRGBA32 color = ColorRGBA32::FromUInt32(kOpaqueWhite);
        if (colorCount >= 2)
        {
            const uint32_t tc = ClampTime(t, gradient.m_ColorTimes[0], gradient.m_ColorTimes[colorCount - 1]);
            const int r = FindRightKey(gradient.m_ColorTimes, colorCount, tc);
            const int l = r - 1;
            const int step = InterpolationStep(tc, gradient.m_ColorTimes[l], gradient.m_ColorTimes[r]);
            const ColorRGBA32& left = gradient.m_Keys[l];
            const ColorRGBA32& right = gradient.m_Keys[r];
            color = ColorRGBA32(LerpByte(left.r, right.r, step), LerpByte(left.g, right.g, step),
                                LerpByte(left.b, right.b, step), LerpByte(left.a, right.a, step));
        }
        // Alpha keys have their own times, so this replaces the alpha interpolated at the colour
        // keys' times.
        if (alphaCount >= 2)
        {
            const uint32_t ta = ClampTime(t, gradient.m_AlphaTimes[0], gradient.m_AlphaTimes[alphaCount - 1]);
            const int r = FindRightKey(gradient.m_AlphaTimes, alphaCount, ta);
            const int l = r - 1;
            const int step = InterpolationStep(ta, gradient.m_AlphaTimes[l], gradient.m_AlphaTimes[r]);
            color.a = LerpByte(gradient.m_Keys[l].a, gradient.m_Keys[r].a, step);
        }
        out.colors[k] = color.GetUInt32();
        out.times[k] = t;
        if (k >= 1)
        {
            // Entry 0 has no predecessor and so no scale. A gap of 65535 gives 256 + 1 = 257.
            uint32_t difference = t - times[k - 1];
            out.scales[k] = 0x1000000u / (difference == 0 ? 1 : difference) + 1;
        }
    }
    out.count = static_cast<uint32_t>(count);
}
